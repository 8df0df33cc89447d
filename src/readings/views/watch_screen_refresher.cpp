#include "readings/views/watch_screen_refresher.h"

#include "util/lang_res.h"

#include <QMetaObject>

#include <chrono>
#include <exception>

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WatchScreenRefresher::WatchScreenRefresher(ConnectionParams source, QObject *parent, Clock clock)
    : QObject(parent), m_source(std::move(source)), m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
    m_gap.setSingleShot(true);
    connect(&m_gap, &QTimer::timeout, this, &WatchScreenRefresher::startDueFill);
    m_thread = std::thread([this] { loop(); });
}

WatchScreenRefresher::~WatchScreenRefresher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_job.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void WatchScreenRefresher::request()
{
    if (!m_source.isSet())
        return;
    m_pending = true;
    startDueFill();
}

void WatchScreenRefresher::startDueFill()
{
    if (!m_pending || m_running)
        return; // a running fill looks again when it ends
    const qint64 now = m_clock();
    if (m_lastStart && now - *m_lastStart < kMinGapMs) {
        if (!m_gap.isActive())
            m_gap.start(static_cast<int>(kMinGapMs - (now - *m_lastStart)));
        return;
    }
    m_gap.stop();
    m_pending = false;
    m_running = true;
    m_lastStart = now;
    ++m_fillsStarted;
    {
        std::lock_guard lock(m_mutex);
        m_job = Job{++m_generation, GetLangResDil(), QLocale()};
    }
    m_wake.notify_all();
}

void WatchScreenRefresher::loop()
{
    std::optional<Database> db;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_job.has_value(); });
            if (m_stop)
                return;
            job = *m_job;
            m_job.reset();
        }
        std::optional<WatchScreenCells> cells;
        QString failure;
        try {
            if (!db)
                db.emplace(Database::open(m_source));
            cells = fillWatchScreen(*db, job.lang, job.locale);
        } catch (const std::exception &error) {
            // The meter or code list could not be read (or the file could not
            // be opened): the screen keeps what it shows. The connection is
            // opened again for the next fill.
            failure = QString::fromUtf8(error.what());
            db.reset();
        } catch (...) {
            failure = QStringLiteral("unknown error");
            db.reset();
        }
        // Dropped when the refresher is gone by the time the call is taken.
        QMetaObject::invokeMethod(
            this,
            [this, generation = job.generation, cells = std::move(cells), failure]() mutable {
                finished(generation, std::move(cells), failure);
            },
            Qt::QueuedConnection);
    }
}

void WatchScreenRefresher::finished(quint64 generation, std::optional<WatchScreenCells> cells,
                                    const QString &failure)
{
    m_running = false;
    if (generation == m_generation) {
        if (cells)
            Q_EMIT filled(*cells);
        else
            Q_EMIT fillFailed(failure);
    }
    startDueFill();
}
