/*
 * Keeps one shared pointer for the whole program behind a mutex; a caller gets its own reference,
 * which stays valid when another object is installed later.
 */
#include "db/meter_web_sync.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &syncMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<MeterWebSync> &installedSync()
{
    static std::shared_ptr<MeterWebSync> sync;
    return sync;
}

} // namespace

void installMeterWebSync(std::shared_ptr<MeterWebSync> sync)
{
    const QMutexLocker lock(&syncMutex());
    installedSync() = std::move(sync);
}

std::shared_ptr<MeterWebSync> installedMeterWebSync()
{
    const QMutexLocker lock(&syncMutex());
    return installedSync();
}
