// The real station's start with many reading groups: N automatic TCP meters,
// each on its own connection with its own group row (stored by SQL in one
// transaction), groups started at opening, none due for hours. The built
// station runs offscreen with the heartbeat probe on its window thread.
// Prints, per N, when the window's event loop first ran after the launch
// (the window is built and shown and the groups are set up before it), the
// window thread's CPU time until then (/proc, in clock ticks), the machine's
// load, and the holds of the window thread in the seconds after. Not a test;
// run by hand:
//   station_start_bench [--groups 1000,3000,10000] [--watch-seconds 10]
//                       [--station PATH]

#include "window_bench_station.h"
#include "window_holds.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>

namespace {

struct Options
{
    QList<int> groups = {1000, 3000, 10000};
    int watchSeconds = 10;
    QString station = QStringLiteral(VEMRALOK_EXE);
};

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == u"--groups") {
            o.groups.clear();
            for (const QString &count : value.split(u','))
                o.groups << count.toInt();
        } else if (name == u"--watch-seconds") {
            o.watchSeconds = value.toInt();
        } else if (name == u"--station") {
            o.station = value;
        }
    }
    return o;
}

// The CPU time of a process's main thread (the window thread), in ms.
double mainThreadCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are
    // the 14th and 15th of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2) : QString();
}

int runStart(int groups, const Options &options)
{
    QTemporaryDir root;
    WindowBenchPlan plan;
    plan.docsFolder = root.filePath(QStringLiteral("docs"));
    plan.configFolder = root.filePath(QStringLiteral("config"));
    for (int i = 0; i < groups; ++i)
        plan.meterPorts << quint16(20001 + i); // nothing listens: no group is due during the run
    plan.readingList = QStringLiteral("100000000000");
    const QTime now = QTime::currentTime();
    plan.fireAt = QTime(now.hour(), now.minute()).addSecs(-2 * 3600);
    qputenv("VEMRALOK_DOCS", QFile::encodeName(plan.docsFolder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(plan.configFolder));
    if (const QString failure = prepareWindowBenchStation(plan); !failure.isEmpty()) {
        std::fprintf(stderr, "station files: %s\n", qPrintable(failure));
        return 1;
    }

    const QString holdsFile = root.filePath(QStringLiteral("holds.txt"));
    const QProcessEnvironment env = windowBenchEnvironment(plan, root.path(), holdsFile);

    QProcess station;
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.setStandardOutputFile(root.filePath(QStringLiteral("station.log")));
    const QString loadAtLaunch = loadAverage();
    const double startedAt = monotonicMs();
    station.start(options.station, {});
    if (!station.waitForStarted(10000)) {
        std::fprintf(stderr, "station: %s\n", qPrintable(station.errorString()));
        return 1;
    }

    // The window thread's CPU time is read as soon as the heartbeat has started.
    double beatStartedMs = -1;
    double cpuAtBeatMs = -1;
    while (station.state() == QProcess::Running && monotonicMs() - startedAt < 300000) {
        const double cpu = mainThreadCpuMs(station.processId());
        readHolds(holdsFile, &beatStartedMs);
        if (beatStartedMs >= 0) {
            cpuAtBeatMs = cpu;
            break;
        }
        QThread::msleep(20);
    }
    QThread::sleep(static_cast<unsigned long>(options.watchSeconds));
    const bool running = station.state() == QProcess::Running;
    station.terminate();
    if (!station.waitForFinished(60000))
        station.kill();
    std::printf("\n== %d groups (load at launch %s, after %s)\n", groups, qPrintable(loadAtLaunch),
                qPrintable(loadAverage()));
    if (!running) {
        std::printf("  the station ended early (exit code %d)\n", station.exitCode());
        return 1;
    }
    if (beatStartedMs < 0) {
        std::printf("  the station's event loop never ran the heartbeat\n");
        return 1;
    }
    std::printf("  event loop running %.2f s after the launch; window thread CPU until then %.2f s\n",
                (beatStartedMs - startedAt) / 1000, cpuAtBeatMs / 1000);
    const std::vector<WindowHold> holds = readHolds(holdsFile, &beatStartedMs);
    printHolds(holds, startedAt, SessionSpan{});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    if (options.groups.size() == 1)
        return runStart(options.groups.front(), options);
    // Each count in a process of its own: the settings store and the
    // documents folder of a process are found once.
    int failures = 0;
    for (int groups : options.groups) {
        QStringList arguments = app.arguments().mid(1);
        const qsizetype at = arguments.indexOf(QStringLiteral("--groups"));
        if (at >= 0 && at + 1 < arguments.size())
            arguments.remove(at, 2);
        arguments << QStringLiteral("--groups") << QString::number(groups);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
