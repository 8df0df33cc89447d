/*
 * Runs the built program in folders of its own and watches what it prints. One function prepares
 * the folders and variables, another takes a single start from launch to exit, and the polling
 * loop between them also serves tests that watch a program themselves.
 */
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
    // The system environment is the base, so that settings such as PATH stay in force.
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
    // The condition is looked at before the clock, so it is tried at least once even with a limit
    // of 0.
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

StationStart startStationUntil(const QString &program, const QProcessEnvironment &env, const QString &awaited,
                               const std::function<void()> &inChild)
{
    QProcess station;
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    if (inChild)
        station.setChildProcessModifier(inChild);
    station.start(program, {});
    StationStart start;
    // A program that cannot be launched is reported with `told` false, exit code -1 and the reason
    // as its output.
    if (!station.waitForStarted(10000)) {
        start.output = station.errorString();
        return start;
    }
    QByteArray output;
    const QByteArray needle = awaited.toUtf8();
    // The search covers all output so far, because the awaited text may be split between two
    // reads.
    start.told = pollUntil(
        [&] {
            station.waitForReadyRead(100);
            output += station.readAll();
            return output.contains(needle) || station.state() == QProcess::NotRunning;
        },
        30000);
    station.terminate();
    if (!station.waitForFinished(60000)) {
        station.kill();
        station.waitForFinished(10000);
    }
    output += station.readAll();
    // Worked out again over the full output: the poll also succeeds when the program merely ended,
    // and the text may come only while it closes.
    start.told = output.contains(needle);
    // A crash or a kill leaves no usable exit code and is given as -1.
    start.exitCode = station.exitStatus() == QProcess::NormalExit ? station.exitCode() : -1;
    start.output = QString::fromUtf8(output);
    return start;
}
