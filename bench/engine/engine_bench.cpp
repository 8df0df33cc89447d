// The reading engine against the meter simulator: jobs per hour, engine time
// per job against the protocol floor, event-loop lag of the window thread,
// and what the process holds after many jobs. Not a test; run by hand:
//   engine_bench [--scale S] [--jobs N] [--channels 1,8,32,64] [--kinds pty,tcp]
//                [--soak JOBS] [--soak-channels N] [--soak-kinds pty,tcp]
//                [--readings FILLER_LINES]
// With --readings every readout goes down the station's readings road (parsed,
// saved as its sheets, stored by the writers), each table readout padded with
// FILLER_LINES register lines.

#include "classic_run.h"
#include "engine_run.h"
#include "process_stats.h"

#include "comm/kanal_log.h"
#include "comm/tick_clock.h"
#include "platform/settings_store.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

struct Options
{
    double scale = 1.0;
    int jobsPerChannel = 4;
    QList<int> channels = {1, 8, 32, 64};
    QStringList kinds = {QStringLiteral("pty"), QStringLiteral("tcp")};
    int soakJobs = 10000;
    int soakChannels = 64;
    QStringList soakKinds = {QStringLiteral("pty"), QStringLiteral("tcp")};
    int readingsFiller = -1; // -1: the channels alone
};

Options parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString &name = args[i];
        const QString &value = args[i + 1];
        if (name == u"--scale")
            o.scale = value.toDouble();
        else if (name == u"--jobs")
            o.jobsPerChannel = value.toInt();
        else if (name == u"--soak")
            o.soakJobs = value.toInt();
        else if (name == u"--soak-channels")
            o.soakChannels = value.toInt();
        else if (name == u"--soak-kinds")
            o.soakKinds = value.split(u',');
        else if (name == u"--readings")
            o.readingsFiller = value.toInt();
        else if (name == u"--kinds")
            o.kinds = value.split(u',');
        else if (name == u"--channels") {
            o.channels.clear();
            for (const QString &n : value.split(u','))
                o.channels << n.toInt();
        }
    }
    return o;
}

void printRun(const char *kind, int channels, const EngineRunResult &r)
{
    if (!r.error.isEmpty()) {
        std::printf("%-4s %3d  could not run: %s\n", kind, channels, qPrintable(r.error));
        return;
    }
    // The ratio is taken against the pauses: a pseudo-terminal and a local
    // socket move their bytes at once, so the wire time never shows.
    const double ratio = r.pauseMsPerJob > 0 ? r.engineMsPerJob / r.pauseMsPerJob : 0;
    std::printf("%-4s %3d %6d %5d %9.1f %9.1f %9.1f %7.3f %10.0f %7.2f %7.2f %7.2f\n", kind, channels, r.jobs,
                r.failedJobs, r.engineMsPerJob, r.pauseMsPerJob, r.floorMsPerJob, ratio, r.jobsPerHour, r.lagP50Ms,
                r.lagP99Ms, r.lagMaxMs);
    std::printf("          window thread per %d ms: ran p99 %.2f ms, waited for a CPU p99 %.2f ms\n", 10, r.runP99Ms,
                r.waitP99Ms);
    if (r.storedRows > 0)
        std::printf("          stored %d index rows, all stored %.2f s after the start (%.0f rows/s), "
                    "%.0f ms after the last job\n",
                    r.storedRows, r.storedWallSeconds, r.storedRows / r.storedWallSeconds, r.drainMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    installSettingsStore(std::make_unique<MemorySettingsStore>());
    setKanalLogLevel(1);
    const Options options = parse(app.arguments());
    TickClock::setScale(options.scale);

    std::printf("tick scale %.3f, %d table jobs per channel\n", options.scale, options.jobsPerChannel);
    std::printf("engine ms/job against the fixed pauses (pause/job) and the wire floor on a real line at the\n"
                "sign-on rate and the letter's rate (wire/job); lag of the window thread's event loop in ms\n");
    std::printf("kind  ch   jobs  fail   ms/job  pause/job  wire/job   ratio   jobs/hour lag p50 lag p99 lag max\n");
    for (const QString &kind : options.kinds) {
        for (const int channels : options.channels) {
            EngineRunConfig config;
            config.tcp = kind == u"tcp";
            config.channels = channels;
            config.jobsPerChannel = options.jobsPerChannel;
            config.readings = options.readingsFiller >= 0;
            config.fillerLines = std::max(0, options.readingsFiller);
            printRun(config.tcp ? "tcp" : "pty", channels, runEngine(config));
        }
    }

    // The classic engine of the manual bar beside the pool on one channel.
    std::printf("\nclassic engine (manual bar), one meter\n");
    std::printf("kind   jobs stored   ms/job  pause/job   ratio\n");
    for (const QString &kind : options.kinds) {
        const ClassicRunResult r = runClassic(kind == u"tcp", options.jobsPerChannel);
        if (!r.error.isEmpty()) {
            std::printf("%-4s could not run: %s\n", qPrintable(kind), qPrintable(r.error));
            continue;
        }
        std::printf("%-4s %6d %6d %8.1f %10.1f %7.3f\n", qPrintable(kind), r.jobs, r.stored, r.msPerJob,
                    r.pauseMsPerJob, r.pauseMsPerJob > 0 ? r.msPerJob / r.pauseMsPerJob : 0);
        std::fflush(stdout);
    }

    for (const QString &kind : options.soakKinds) {
        if (options.soakJobs <= 0)
            break;
        // A first round lets every lazily made resource exist before counting.
        EngineRunConfig config;
        config.tcp = kind == u"tcp";
        config.channels = options.soakChannels;
        config.jobsPerChannel = 1;
        runEngine(config);
        const ProcessStats before = ProcessStats::now();
        config.jobsPerChannel = std::max(1, options.soakJobs / options.soakChannels);
        const EngineRunResult soak = runEngine(config);
        const ProcessStats after = ProcessStats::now();
        std::printf("\nsoak: %d jobs on %d %s channels (%d failed) in %.1f s\n", soak.jobs, config.channels,
                    config.tcp ? "tcp" : "pty", soak.failedJobs, soak.wallSeconds);
        std::printf("descriptors %d -> %d, threads %d -> %d, peak resident %lld kB, resident %lld -> %lld kB\n",
                    before.openDescriptors, after.openDescriptors, before.threads, after.threads,
                    static_cast<long long>(after.peakResidentKb), static_cast<long long>(before.residentKb),
                    static_cast<long long>(after.residentKb));
        std::fflush(stdout);
    }
    return 0;
}
