#include "support/station_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

QProcessEnvironment stationProcessEnvironment(const QString &docs, const QString &root)
{
    const QString home = root + QStringLiteral("/home");
    const QString config = root + QStringLiteral("/config");
    const QString tmp = root + QStringLiteral("/tmp");
    for (const QString &folder : {docs, home, config, tmp})
        QDir().mkpath(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("VEMRALOK_DOCS"), docs);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("VEMRALOK_LOCK_DIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

bool pollUntil(const std::function<bool()> &condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}
