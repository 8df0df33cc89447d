// The real station's window thread, measured from inside the running program:
// the built station, offscreen, with its own documents folder, home and
// settings, and a heartbeat preloaded on its window thread (a 2 ms precise
// timer; each late beat is a hold: its wall time, the thread's own CPU time
// and its wait on the run queue). Scenarios, each on a fresh station:
//   profile  a year-long 16-channel load profile read from a simulated meter
//            and stored
//   month    a group run (table and OSF) of the meter the data tab shows,
//            which has a month of quarter-hour rows, with the data tab in
//            view: each reading stored refills it
//   groups   1,000 and 10,000 one-meter groups due on the same tick, and
//            their drain
//   folders  the first run of 10,000 one-meter groups with the reading tab
//            in view: each answering meter's new folder comes into the
//            data-files tree it shows
//   copied   no meter; 3,000 meter folders copied into the data folder at
//            100 a second while the reading tab shows its tree
// Prints, per scenario, the longest hold by CPU and by wall time and where
// they fell against the meters' sessions. Not a test; run by hand:
//   station_window_bench [--scenarios profile,month,groups,folders,copied]
//                        [--groups 1000,10000] [--folders 10000]
//                        [--tab rbTbOto] [--drain-seconds 30] [--station PATH]
//                        [--keep 1]
// --tab shows that ribbon tab in every scenario instead of its own.


#include "window_bench_station.h"
#include "window_holds.h"

#include "support/meter_simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Options
{
    QStringList scenarios = {QStringLiteral("profile"), QStringLiteral("month"), QStringLiteral("groups")};
    QList<int> groups = {1000, 10000};
    int folders = 10000;
    QString tab; // empty: each scenario's own
    int drainSeconds = 30;
    QString station = QStringLiteral(VEMRALOK_EXE);
    bool keep = false;
};

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == u"--scenarios")
            o.scenarios = value.split(u',');
        else if (name == u"--groups") {
            o.groups.clear();
            for (const QString &count : value.split(u','))
                o.groups << count.toInt();
        } else if (name == u"--folders")
            o.folders = value.toInt();
        else if (name == u"--tab")
            o.tab = value;
        else if (name == u"--drain-seconds")
            o.drainSeconds = value.toInt();
        else if (name == u"--station")
            o.station = value;
        else if (name == u"--keep")
            o.keep = value == u"1";
    }
    return o;
}

struct Scenario
{
    const char *name;
    const char *title;
    QString readingList;
    int meters = 1;
    int historyDays = 0;
    bool yearProfile = false;
    const char *tab = ""; // the ribbon tab in view; empty: the one the station starts on
    int copiedFolders = 0; // meter folders copied into the data folder, 100 a second
};

// The simulated meters of a run, started on TCP; each one's byte log is
// placed on the monotonic clock of the heartbeat.
class Meters
{
public:
    // A simulator takes two descriptors, and a process may have 20,000 here:
    // meters past this many get a connection key of their own that no
    // simulator answers (their sessions fail at once; their firings cost
    // the tick the same).
    static constexpr int kMaxSimulators = 9000;

    bool start(const Scenario &scenario, QString *error)
    {
        for (int i = 0; i < std::min(scenario.meters, kMaxSimulators); ++i) {
            MeterIdentity identity;
            identity.serial = std::to_string(70010001 + i);
            if (scenario.yearProfile) {
                identity.profileChannels = 16;
                identity.profileMaxPeriods = 365 * 96;
                identity.profileWholeMemory = true;
            }
            const double createdAt = monotonicMs();
            auto meter = std::make_unique<MeterSimulator>(identity);
            std::string reason;
            if (!meter->startTcp(0, &reason)) {
                *error = QString::fromStdString(reason);
                return false;
            }
            m_createdAt.push_back(createdAt);
            m_meters.push_back(std::move(meter));
        }
        return true;
    }
    // The port of every meter of the scenario; those past the simulators
    // reuse their ports (at another address).
    QList<quint16> ports(int meters) const
    {
        QList<quint16> list;
        for (int i = 0; i < meters; ++i)
            list << m_meters[size_t(i) % m_meters.size()]->tcpPort();
        return list;
    }
    int answering() const { return int(m_meters.size()); }
    int signOns() const
    {
        int n = 0;
        for (const auto &meter : m_meters)
            n += meter->signOnCount();
        return n;
    }
    // The sessions' bounds: the first byte a meter received, the last one it sent.
    SessionSpan span() const
    {
        SessionSpan s;
        for (size_t i = 0; i < m_meters.size(); ++i) {
            for (const MeterSimulator::LogEntry &entry : m_meters[i]->byteLog()) {
                const double at = m_createdAt[i] + double(entry.atMs);
                if (entry.direction == 'R' && (s.firstByte < 0 || at < s.firstByte))
                    s.firstByte = at;
                if (entry.direction == 'T' || entry.direction == 'C')
                    s.lastByte = std::max(s.lastByte, at);
            }
        }
        return s;
    }

private:
    std::vector<std::unique_ptr<MeterSimulator>> m_meters;
    std::vector<double> m_createdAt;
};

QString benchDataFolder(const WindowBenchPlan &plan)
{
    return plan.docsFolder + QStringLiteral("/Vemra-Lok/VLOKData");
}

int meterFoldersIn(const QString &dataFolder)
{
    return int(QDir(dataFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Meter folders as an operator copies them in (a reading kind's folder and a
// sheet in each), 100 a second; false when the station ended.
bool copyMeterFoldersIn(QProcess &station, const QString &dataFolder, int folders)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < folders; ++i) {
        const QString kind = dataFolder + QStringLiteral("/%1_Kopya/1-TABLO").arg(80010001 + i);
        QDir().mkpath(kind);
        QFile sheet(kind + QStringLiteral("/1-Lst_%1_TABLO.xls").arg(80010001 + i));
        if (sheet.open(QIODevice::WriteOnly))
            sheet.write("x");
        if ((i + 1) % 100 == 0) {
            const qint64 due = (i + 1) * 10LL;
            if (clock.elapsed() < due)
                QThread::msleep(static_cast<unsigned long>(due - clock.elapsed()));
            QCoreApplication::processEvents();
            if (station.state() != QProcess::Running)
                return false;
        }
    }
    return true;
}

// Waits until `done` or the limit; false at the limit or when the station ended.
template <typename Done>
bool waitFor(QProcess &station, int limitSeconds, Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitSeconds * 1000LL) {
        if (station.state() != QProcess::Running)
            return false;
        if (done())
            return true;
        QThread::msleep(500);
        QCoreApplication::processEvents(); // the station's end is noticed here
    }
    return false;
}

int runScenario(const Scenario &scenario, const Options &options)
{
    QTemporaryDir root;
    root.setAutoRemove(!options.keep);
    Meters meters;
    QString error;
    if (!meters.start(scenario, &error)) {
        std::fprintf(stderr, "meter simulator: %s\n", qPrintable(error));
        return 1;
    }
    WindowBenchPlan plan;
    plan.docsFolder = root.filePath(QStringLiteral("docs"));
    plan.configFolder = root.filePath(QStringLiteral("config"));
    plan.meterPorts = meters.ports(scenario.meters);
    plan.answeringMeters = meters.answering();
    plan.readingList = scenario.readingList;
    plan.historyDays = scenario.historyDays;
    // Time for the station to start and set up its groups first (on a
    // loaded machine it takes tens of seconds); a stored plan fires on a
    // whole minute.
    const QTime now = QTime::currentTime();
    const QTime earliest = now.addSecs(scenario.meters > 1 ? 90 + scenario.meters / 50 : 45);
    plan.fireAt = QTime(earliest.hour(), earliest.minute()).addSecs(60);
    const int fireInSeconds = now.secsTo(plan.fireAt) < 0 ? now.secsTo(plan.fireAt) + 86400 : now.secsTo(plan.fireAt);
    const double fireAtMs = monotonicMs() + fireInSeconds * 1000.0;
    qputenv("VEMRALOK_DOCS", QFile::encodeName(plan.docsFolder));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(plan.configFolder));
    if (const QString failure = prepareWindowBenchStation(plan); !failure.isEmpty()) {
        std::fprintf(stderr, "station files: %s\n", qPrintable(failure));
        return 1;
    }
    const ConnectionParams database = windowBenchDatabase();
    const qint64 historyRows = storedPeriodsOfFirstMeter(database);

    const QString holdsFile = root.filePath(QStringLiteral("holds.txt"));
    QProcessEnvironment env = windowBenchEnvironment(plan, root.path(), holdsFile);
    const QString tab = options.tab.isEmpty() ? QString::fromLatin1(scenario.tab) : options.tab;
    if (!tab.isEmpty())
        env.insert(QStringLiteral("VEMRA_BENCH_TAB"), tab);

    QProcess station;
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.setStandardOutputFile(root.filePath(QStringLiteral("station.log")));
    const double startedAt = monotonicMs();
    station.start(options.station, {});
    if (!station.waitForStarted(10000)) {
        std::fprintf(stderr, "station: %s\n", qPrintable(station.errorString()));
        return 1;
    }
    std::printf("\n== %s: %s (%d meter(s), %d answering, reading list %s, %lld stored rows, tab %s)\n",
                scenario.name, scenario.title, scenario.meters, meters.answering(), qPrintable(scenario.readingList),
                historyRows, tab.isEmpty() ? "at start" : qPrintable(tab));
    std::fflush(stdout);

    // The groups fire once; a run is over when every meter has been signed
    // on to for each reading kind and the profile, if any, is stored; the
    // station is watched a while longer.
    if (scenario.copiedFolders > 0) {
        // Copied once the station has settled on its tab.
        waitFor(station, 20, [] { return false; });
        const double copyStart = monotonicMs();
        if (copyMeterFoldersIn(station, benchDataFolder(plan), scenario.copiedFolders))
            std::printf("  %d meter folders copied in over %.1f s\n", scenario.copiedFolders,
                        (monotonicMs() - copyStart) / 1000);
    }
    const int kinds = int(scenario.readingList.count(u'1'));
    bool finished =
        waitFor(station, fireInSeconds + 180, [&] { return meters.signOns() >= meters.answering() * kinds; });
    if (finished && scenario.yearProfile)
        finished = waitFor(station, 600, [&] { return storedPeriodsOfFirstMeter(database) >= 364 * 96; });
    QThread::sleep(static_cast<unsigned long>(options.drainSeconds));
    const bool running = station.state() == QProcess::Running;
    station.terminate();
    if (!station.waitForFinished(60000))
        station.kill();
    if (!running) {
        std::fprintf(stderr, "the station ended early (exit code %d)\n", station.exitCode());
        return 1;
    }
    if (!finished)
        std::printf("the run did not finish in time (%d sign-ons)\n", meters.signOns());
    double beatStartedMs = -1;
    const std::vector<WindowHold> holds = readHolds(holdsFile, &beatStartedMs);
    if (beatStartedMs < 0)
        std::printf("  the station's event loop never ran the heartbeat\n");
    else
        std::printf("  event loop running %.1f s after the launch; groups due %.1f s after it\n",
                    (beatStartedMs - startedAt) / 1000, (fireAtMs - startedAt) / 1000);
    std::printf("  meter folders in the data folder at the end: %d\n", meterFoldersIn(benchDataFolder(plan)));
    printHolds(holds, startedAt, meters.span());
    printTickHold(holds, fireAtMs, startedAt, meters.span());
    if (options.keep)
        std::printf("kept: %s\n", qPrintable(root.path()));
    return finished ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    const int groups = options.groups.value(0, 1000);
    const Scenario scenarios[] = {
        {"profile", "a year-long 16-channel load profile read and stored", QStringLiteral("001000000000"), 1, 0, true,
         ""},
        {"month", "a group run of the shown meter with a month of quarter-hour rows", QStringLiteral("110000000000"), 1,
         31, false, "rbTbVeri"},
        {"groups", "one-meter groups due on the same tick", QStringLiteral("100000000000"), groups, 0, false, ""},
        {"folders", "a first run of one-meter groups, their new folders in the shown data-files tree",
         QStringLiteral("100000000000"), options.folders, 0, false, "rbTbOku"},
        {"copied", "meter folders copied into the shown data-files tree", QStringLiteral("100000000000"), 0, 0,
         false, "rbTbOku", 3000},
    };
    if (options.scenarios.size() == 1 && options.groups.size() == 1) {
        for (const Scenario &scenario : scenarios)
            if (options.scenarios.front() == QString::fromLatin1(scenario.name))
                return runScenario(scenario, options);
        std::fprintf(stderr, "no scenario %s\n", qPrintable(options.scenarios.front()));
        return 1;
    }
    // Each scenario (and each number of groups) in a process of its own: the
    // settings store and the documents folder of a process are found once.
    QStringList common = app.arguments().mid(1);
    for (const QString &option : {QStringLiteral("--scenarios"), QStringLiteral("--groups")}) {
        const qsizetype at = common.indexOf(option);
        if (at >= 0 && at + 1 < common.size())
            common.remove(at, 2);
    }
    int failures = 0;
    for (const QString &name : options.scenarios) {
        const QList<int> counts = name == u"groups" ? options.groups : QList<int>{groups};
        for (const int count : counts) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        common + QStringList{QStringLiteral("--scenarios"), name, QStringLiteral("--groups"),
                                             QString::number(count)});
            if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
