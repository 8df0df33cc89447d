// The real station left reading: the built program, offscreen, with reading
// groups and a scenario (CSV export, mail to a loopback SMTP server, web post
// to a local service) firing every few seconds against simulated TCP meters.
// Prints the station's resident size and its allocator's live heap at the
// start, after the warm-up and at the end, and the growth per 100 runs after
// the warm-up. The runs leave the channels idle between them, as the station's
// post-actions and its memory trimming wait for that. Not a test; run by hand:
//   station_soak [--minutes 8] [--warmup 2] [--groups 8] [--group-seconds 10]
//                [--scenario-seconds 30] [--sample-seconds 10]
//                [--env NAME=VALUE]...   (passed to the station, e.g. MALLOC_ARENA_MAX=2)
//                [--station PATH]        (another build of the station, e.g. an older one)
//                [--keep 1]              (keeps the station's folders and output)

#include "soak_station_setup.h"

#include "../web_post/bench_http_server.h"
#include "support/meter_simulator.h"
#include "support/smtp_test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The defaults stand for each option that parse does not meet. The number of scenario meters has
// no option, so it stays at 4; the station's path comes from the build through VEMRALOK_EXE.
struct Options
{
    double minutes = 8;
    double warmupMinutes = 2;
    int groups = 8;
    int scenarioMeters = 4;
    int groupSeconds = 10;
    int scenarioSeconds = 30;
    int sampleSeconds = 10;
    QStringList env;
    bool keep = false;
    QString station = QStringLiteral(VEMRALOK_EXE);
};

// Walks the arguments in pairs of name and value, starting after the program's name. That is why
// --keep takes a value: a name left without one at the end is not looked at, and an unknown name
// is passed over together with its value. --env adds to a list and may be repeated; for the others
// the last one given counts.
Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == u"--minutes")
            o.minutes = value.toDouble();
        else if (name == u"--warmup")
            o.warmupMinutes = value.toDouble();
        else if (name == u"--groups")
            o.groups = value.toInt();
        else if (name == u"--group-seconds")
            o.groupSeconds = value.toInt();
        else if (name == u"--scenario-seconds")
            o.scenarioSeconds = value.toInt();
        else if (name == u"--sample-seconds")
            o.sampleSeconds = value.toInt();
        else if (name == u"--env")
            o.env << value;
        else if (name == u"--station")
            o.station = value;
        else if (name == u"--keep")
            o.keep = value == u"1";
    }
    return o;
}

// One look at the station, with sizes in KB. The heap fields start at -1, meaning not read, and
// slopePer100Runs leaves such samples out. A resident size of 0 serves main as the sign that no
// start sample has been taken yet.
struct Sample
{
    double minutes = 0;
    double runs = 0;
    qint64 residentKb = 0;
    qint64 anonymousKb = 0;
    qint64 liveHeapKb = -1;
    qint64 keptFreeKb = -1;
    int threads = 0;
};

// Picks one number out of the text of /proc/<pid>/status. From "VmRSS:   123456 kB" it cuts the
// name and colon, trims, and converts the first word, giving 123456. The colon in the match keeps
// a longer name with the same beginning from being taken. A missing line gives 0.
qint64 statusValue(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Joins the kernel's view of the process with the line the heap probe last wrote. A file that
// cannot be opened leaves its fields at their defaults; minutes and runs are filled in by the
// caller.
Sample sample(qint64 pid, const QString &heapFile)
{
    Sample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray text = status.readAll();
        s.residentKb = statusValue(text, "VmRSS");
        s.anonymousKb = statusValue(text, "RssAnon");
        s.threads = int(statusValue(text, "Threads"));
    }
    QFile heap(heapFile);
    if (heap.open(QIODevice::ReadOnly)) {
        // The probe writes bytes: live first, with the mmapped blocks already included, then the
        // free ones kept. A first field of 1048576 becomes 1024 KB.
        const QList<QByteArray> fields = heap.readAll().trimmed().split(' ');
        if (fields.size() >= 2) {
            s.liveHeapKb = fields[0].toLongLong() / 1024;
            s.keptFreeKb = fields[1].toLongLong() / 1024;
        }
    }
    return s;
}

// Least-squares slope of value against runs, per 100 runs.
double slopePer100Runs(const std::vector<Sample> &samples, qint64 Sample::*value)
{
    // For runs 0, 100, 200 with values 1000, 1050, 1100 the sums are n 3, sx 300, sy 3150, sxx
    // 50000, sxy 325000. Then d is 60000 and the slope 30000 / 60000 = 0.5 KB a run, returned as
    // 50.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample &s : samples) {
        if (s.*value < 0)
            continue; // not read at that moment
        const double x = s.runs;
        const double y = double(s.*value);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    // d is 0 when all the samples have the same run count; no slope exists then, and 0 is returned
    // instead of a division by zero.
    const double d = n * sxx - sx * sx;
    return n < 2 || d == 0 ? 0 : 100 * (n * sxy - sx * sy) / d;
}

// Flushed at once, so that the lines also show up during the run when the output goes to a pipe or
// file.
void printSample(const char *when, const Sample &s)
{
    std::printf("%-14s %6.1f min %7.0f runs  resident %7lld KB (anonymous %7lld KB)  live heap %7lld KB  "
                "kept free %7lld KB  threads %3d\n",
                when, s.minutes, s.runs, s.residentKb, s.anonymousKb, s.liveHeapKb, s.keptFreeKb, s.threads);
    std::fflush(stdout);
}

// Resolved against the program's own folder, so that the preloaded library is found from whatever
// directory the soak is started.
QString besideThisProgram(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(relative);
}

} // namespace

int main(int argc, char **argv)
{
    const BenchHttpServer http = startBenchHttpServer(); // forks: before any thread
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());

    // Declared before the station's QProcess and so destroyed after it: on an early return the
    // process is ended first, then its folder is removed.
    QTemporaryDir root;
    root.setAutoRemove(!options.keep);
    SoakStationPlan plan;
    plan.docsFolder = root.filePath(QStringLiteral("docs"));
    plan.configFolder = root.filePath(QStringLiteral("config"));
    plan.groupSeconds = options.groupSeconds;
    plan.scenarioSeconds = options.scenarioSeconds;
    plan.httpPort = http.port;

    // These own the simulators for the whole run; the station connects to their ports, and the
    // sign-ons of the group meters are counted from here.
    std::vector<std::unique_ptr<MeterSimulator>> groupMeters, scenarioMeters;
    for (int i = 0; i < options.groups + options.scenarioMeters; ++i) {
        MeterIdentity identity;
        // With 8 groups and 4 scenario meters, serials 70010001 to 70010008 go to the groups and
        // 70010009 to 70010012 to the scenario.
        identity.serial = std::to_string(70010001 + i);
        auto meter = std::make_unique<MeterSimulator>(identity);
        std::string error;
        if (!meter->startTcp(0, &error)) {
            std::fprintf(stderr, "meter simulator: %s\n", error.c_str());
            return 1;
        }
        // Started with port 0, the simulator is asked afterwards for the port it really has.
        const SoakMeter soakMeter{meter->tcpPort(), QString::fromStdString(identity.serial)};
        (i < options.groups ? plan.groupMeters : plan.scenarioMeters) << soakMeter;
        (i < options.groups ? groupMeters : scenarioMeters).push_back(std::move(meter));
    }
    SmtpTestServer smtp({});
    if (!smtp.started()) {
        std::fprintf(stderr, "SMTP server: %s\n", qPrintable(smtp.startError()));
        return 1;
    }
    plan.smtpPort = smtp.port();

    // Set in this process too, before prepareSoakStation, which uses the station's own database
    // code; the station gets the same two values below.
    qputenv("VEMRALOK_DOCS", QFile::encodeName(plan.docsFolder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(plan.configFolder));
    if (const QString error = prepareSoakStation(plan); !error.isEmpty()) {
        std::fprintf(stderr, "station files: %s\n", qPrintable(error));
        return 1;
    }

    const QString heapFile = root.filePath(QStringLiteral("heap.txt"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEMRALOK_DOCS"), plan.docsFolder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), plan.configFolder);
    // Home, temporary and lock folders all lie under the root, so the run stays apart from the
    // user's own station and goes away with the folder.
    env.insert(QStringLiteral("HOME"), root.path());
    env.insert(QStringLiteral("TMPDIR"), root.path());
    env.insert(QStringLiteral("VEMRALOK_LOCK_DIR"), root.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LD_PRELOAD"), besideThisProgram(QStringLiteral("libsoak_heap_probe.so")));
    env.insert(QStringLiteral("VEMRA_SOAK_HEAP_FILE"), heapFile);
    // Inserted last, so a pair from the command line wins over the values above. The split is at
    // the first '=': "A=b=c" sets A to "b=c".
    for (const QString &pair : options.env)
        env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));

    QProcess station;
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    // A file rather than a pipe, since nothing here reads the output while the loop sleeps, and a
    // full pipe would block the station.
    station.setStandardOutputFile(root.filePath(QStringLiteral("station.log")));
    station.start(options.station, {});
    if (!station.waitForStarted(10000)) {
        std::fprintf(stderr, "station: %s\n", qPrintable(station.errorString()));
        return 1;
    }
    std::printf("station %s, %d groups every %d s (table + OSF), a scenario over %d meters every %d s "
                "(CSV export, mail, web post); %.1f min, warm-up %.1f min%s%s\n",
                qPrintable(options.station), options.groups, options.groupSeconds, options.scenarioMeters, options.scenarioSeconds,
                options.minutes, options.warmupMinutes, options.env.isEmpty() ? "" : ", station environment ",
                qPrintable(options.env.join(u' ')));

    // A run: one firing of a group (two sign-ons on its meter) or one
    // scenario run (one mail).
    const auto runs = [&] {
        // With 16 sign-ons and 3 mails this gives 8 + 3 = 11 runs. A sample taken between the two
        // sign-ons of a firing counts half a run.
        int signOns = 0;
        for (const auto &meter : groupMeters)
            signOns += meter->signOnCount();
        return signOns / 2.0 + double(smtp.received().size());
    };
    const qint64 pid = station.processId();
    std::vector<Sample> afterWarmup;
    Sample first, warm, last;
    bool warmedUp = false;
    QElapsedTimer clock;
    clock.start();
    // The time is checked before each sleep, so the run can go over its minutes by up to about one
    // sample interval.
    while (clock.elapsed() < qint64(options.minutes * 60000) && station.state() == QProcess::Running) {
        QThread::sleep(static_cast<unsigned long>(options.sampleSeconds));
        Sample s = sample(pid, heapFile);
        s.minutes = double(clock.elapsed()) / 60000;
        s.runs = runs();
        if (first.residentKb == 0) {
            first = s;
            printSample("start", s);
        }
        // The first sample at or past the warm-up is the baseline for the differences, and also
        // the first point of the slopes.
        if (!warmedUp && s.minutes >= options.warmupMinutes) {
            warmedUp = true;
            warm = s;
            printSample("after warm-up", s);
        }
        if (warmedUp)
            afterWarmup.push_back(s);
        last = s;
    }
    if (station.state() != QProcess::Running) {
        std::fprintf(stderr, "the station ended early (exit code %d)\n", station.exitCode());
        return 1;
    }
    printSample("end", last);
    // Stays 0 when the baseline is also the last sample; the print below tests for that before
    // dividing. Growth of 600 KB in 6 minutes is 0.1 hours, so 6000 KB/h.
    const double hours = (last.minutes - warm.minutes) / 60;
    // The plain differences rest on two samples only, while the slopes use every sample since the
    // warm-up, so one odd reading at either end sways them less.
    std::printf("after warm-up: %.0f runs in %.1f min; resident %+lld KB (%+.0f KB per 100 runs, %+.0f KB/h), "
                "live heap %+lld KB (%+.0f KB per 100 runs)\n",
                last.runs - warm.runs, last.minutes - warm.minutes, last.residentKb - warm.residentKb,
                slopePer100Runs(afterWarmup, &Sample::residentKb),
                hours > 0 ? double(last.residentKb - warm.residentKb) / hours : 0.0, last.liveHeapKb - warm.liveHeapKb,
                slopePer100Runs(afterWarmup, &Sample::liveHeapKb));
    // Totals since the start, warm-up included, unlike the figures above.
    std::printf("mails %lld, web posts %lld\n", qint64(smtp.received().size()), benchHttpReceived(http));

    // The station gets a minute to close in order before it is killed. The web service is stopped
    // only afterwards, so posts sent while closing still find it.
    station.terminate();
    if (!station.waitForFinished(60000))
        station.kill();
    stopBenchHttpServer(http);
    if (options.keep)
        std::printf("kept: %s\n", qPrintable(root.path()));
    return 0;
}
