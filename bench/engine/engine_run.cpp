/*
 * Loads the channel pool with table jobs, one simulated meter per channel, and turns the timings
 * into figures per job. runEngine starts the meters, dispatches each channel's jobs under a key of
 * its own and runs a local event loop until the pool reports runFinished. Meanwhile the read-done
 * handler counts jobs and notes when each channel last finished, and a probe timer on the calling
 * thread samples event-loop lag and scheduler counters. The theoretical pauses and wire times are
 * worked out only after the loop has ended.
 */
#include "engine_run.h"

#include "comm/kanal_pool.h"
#include "comm/serial_device_table.h"
#include "comm/tick_clock.h"

#include "process_stats.h"
#include "readings_road.h"

#include "support/meter_simulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Fixed pauses of one table job in ticks on an RS-485 line: the sign-on
// pause, the wait before the option select and the wait for the block
// check character; between two jobs 10 ticks, the port set-up, then 60.
constexpr int kSerialJobTicks = 10 + 9 + 10;
constexpr int kSerialBetweenJobsTicks = 10 + 60;
// The TCP exchange: 150 ms after the identification, 200 ms before the
// acknowledgement; 1000 ms before the next job after a success.
constexpr int kTcpJobPauseMs = 150 + 200;
constexpr int kTcpBetweenJobsMs = 1000;
constexpr int kSignOnBaud = 300;
constexpr int kLetterBaud = 9600;   // the simulator's letter "5"
constexpr int kLagProbeMs = 10;

// Takes the nearest rank in a sorted copy, so the caller's samples keep their order. With 5 values
// and p = 0.50 the index is int(0.5 * 4 + 0.5) = 2, the middle one; no samples give 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Milliseconds the bytes of one meter's exchanges need on the wire: up to and
// including each option select at the sign-on rate, the rest at the letter's.
double serialByteMs(const MeterSimulator &sim)
{
    qint64 slowBits = 0;
    qint64 fastBits = 0;
    bool fast = false;
    bool inOptionSelect = false;
    for (const auto &e : sim.byteLog()) {
        if (e.direction != 'R' && e.direction != 'T')
            continue;
        // Drops the top bit, which carries parity on a 7-bit line, so that the comparisons below
        // see the plain character.
        const int b = e.byte & 0x7F;
        // The rate is chosen before the byte is counted, so the '/' itself already costs the slow
        // rate. Each byte counts as ten bits with its framing: 30 bytes take 1000 ms at 300 baud
        // but 31.25 ms at 9600.
        if (e.direction == 'R' && b == '/')
            fast = false;   // a new sign-on starts at the sign-on rate
        (fast ? fastBits : slowBits) += 10;
        if (e.direction == 'R' && b == 0x06)
            inOptionSelect = true;
        // Runs after the byte has been counted, so the newline that closes the option select is
        // still charged at the sign-on rate and the meter's answer is the first fast part.
        if (e.direction == 'R' && b == '\n' && inOptionSelect) {
            inOptionSelect = false;
            fast = true;
        }
    }
    return double(slowBits) * 1000.0 / kSignOnBaud + double(fastBits) * 1000.0 / kLetterBaud;
}

PSayacNokta tableJob(const EngineRunConfig &config, int channel, const MeterSimulator &sim)
{
    auto job = std::make_unique<TSayacNokta>();
    job->Grup = QStringLiteral("TABLO");
    job->Komut = QStringLiteral("0");
    job->SaySer = QStringLiteral("12345678");
    job->SayPws = QStringLiteral("00000000");
    // The read-done handler gets its channel index back as SayId - 1, so ids must run from 1
    // without gaps. They also match the meter rows that ReadingsRoad inserts.
    job->SayId = channel + 1;
    job->SayDes = QStringLiteral("Bench");
    job->ExcelKaydet = config.readings;
    job->VTKaydet = config.readings;
    if (config.tcp) {
        job->Cikis = QStringLiteral("TCPIP");
        job->Ipno = QStringLiteral("127.0.0.1");
        job->Ipport = QString::number(sim.tcpPort());
    } else {
        job->Cikis = QStringLiteral("RS485");
        job->ComPort = config.firstComNumber + channel;
        job->Baud = kSignOnBaud;
    }
    return job;
}

} // namespace

EngineRunResult runEngine(const EngineRunConfig &config)
{
    EngineRunResult result;
    std::vector<std::unique_ptr<MeterSimulator>> meters;
    for (int i = 0; i < config.channels; ++i) {
        MeterIdentity identity;
        identity.tabloFillerLines = config.fillerLines;
        auto sim = std::make_unique<MeterSimulator>(identity);
        std::string error;
        const bool started = config.tcp ? sim->startTcp(0, &error) : sim->startPty(&error);
        if (!started) {
            result.error = QString::fromStdString(error);
            return result;
        }
        // The same number, firstComNumber + i, appears in the job's ComPort and in the dispatch
        // key; all three must agree for a channel to reach its own meter.
        if (!config.tcp)
            SerialDeviceTable::setDevicePath(config.firstComNumber + i, QString::fromStdString(sim->ptyPath()));
        meters.push_back(std::move(sim));
    }

    // Declared before the pool and therefore destroyed after it, because the pool's read-done
    // handler uses the road.
    std::unique_ptr<ReadingsRoad> road;
    if (config.readings)
        road = std::make_unique<ReadingsRoad>();
    KanalPool pool;
    pool.setMaxKanalFrame(64);
    QElapsedTimer clock;
    std::vector<qint64> lastDoneMs(size_t(config.channels), 0);
    pool.setHandlers([](IKanalChannel *, const QString &) {},
                     [&](IKanalChannel *, const TSayacKontekst &ctx, const QString &memo, bool ok,
                         const QString &sonuc) {
                         ++result.jobs;
                         if (!ok)
                             ++result.failedJobs;
                         // Each job overwrites the value, so what remains is the time at which the
                         // channel finished its last job.
                         lastDoneMs[size_t(ctx.SayId - 1)] = clock.elapsed();
                         if (road)
                             road->readDone(ctx, memo, ok, sonuc);
                     },
                     [](IKanalChannel *) {});

    std::vector<double> lags;
    std::vector<double> runs;
    std::vector<double> waits;
    QElapsedTimer probeClock;
    ThreadSchedStats lastSched = ThreadSchedStats::now();
    QTimer probe;
    // A coarse timer may be off by several percent of its interval, which would be counted as lag.
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kLagProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Only the delay beyond the interval counts: a gap of 13.5 ms is a lag of 3.5 ms, and an
        // early tick gives 0.
        lags.push_back(std::max(0.0, double(probeClock.nsecsElapsed()) / 1e6 - kLagProbeMs));
        probeClock.restart();
        const ThreadSchedStats sched = ThreadSchedStats::now();
        runs.push_back(double(sched.runNs - lastSched.runNs) / 1e6);
        waits.push_back(double(sched.waitNs - lastSched.waitNs) / 1e6);
        lastSched = sched;
    });

    QEventLoop loop;
    QObject::connect(&pool, &KanalPool::runFinished, &loop, &QEventLoop::quit);
    clock.start();
    probeClock.start();
    // Taken again right before the probe starts, so the first sample leaves out the set-up work
    // above.
    lastSched = ThreadSchedStats::now();
    probe.start();
    for (int i = 0; i < config.channels; ++i) {
        std::vector<PSayacNokta> jobs;
        for (int j = 0; j < config.jobsPerChannel; ++j)
            jobs.push_back(tableJob(config, i, *meters[size_t(i)]));
        const QString key = config.tcp ? QStringLiteral("TCP@127.0.0.1:%1").arg(meters[size_t(i)]->tcpPort())
                                       : QStringLiteral("COM%1@%2").arg(config.firstComNumber + i).arg(kSignOnBaud);
        pool.DispatchKanalIs(key, std::move(jobs));
    }
    loop.exec();
    probe.stop();
    // Read before the wait for the writers, so jobsPerHour covers the reading alone, while
    // storedWallSeconds on the same clock includes the storing.
    result.wallSeconds = double(clock.elapsed()) / 1000.0;
    if (road) {
        result.drainMs = road->waitUntilStored();
        result.storedWallSeconds = double(clock.elapsed()) / 1000.0;
        result.storedRows = road->storedIndexRows();
    }

    double channelMs = 0;
    double floorMs = 0;
    double pauseMs = 0;
    for (int i = 0; i < config.channels; ++i) {
        // Adds up the time each channel was busy. With 8 channels of 4 jobs that all end at 6000
        // ms, 48000 / 32 gives 1500 ms per job.
        channelMs += double(lastDoneMs[size_t(i)]);
        if (config.tcp) {
            // Four jobs at scale 1 pause for 350 * 4 + 1000 * 3 = 4400 ms, or 1100 ms per job. No
            // byte time is added for TCP, so floor and pauses are equal.
            const double pauses =
                (kTcpJobPauseMs * config.jobsPerChannel + kTcpBetweenJobsMs * (config.jobsPerChannel - 1))
                * TickClock::scale();
            pauseMs += pauses;
            floorMs += pauses;
        } else {
            const double pauses = TickClock::ticksToMs(kSerialJobTicks) * config.jobsPerChannel
                + TickClock::ticksToMs(kSerialBetweenJobsTicks) * (config.jobsPerChannel - 1);
            pauseMs += pauses;
            floorMs += pauses + serialByteMs(*meters[size_t(i)]);
        }
    }
    const int planned = config.channels * config.jobsPerChannel;
    result.engineMsPerJob = channelMs / planned;
    result.floorMsPerJob = floorMs / planned;
    result.pauseMsPerJob = pauseMs / planned;
    result.jobsPerHour = result.wallSeconds > 0 ? result.jobs / result.wallSeconds * 3600.0 : 0;
    result.lagP50Ms = percentile(lags, 0.50);
    result.lagP99Ms = percentile(lags, 0.99);
    result.lagMaxMs = lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end());
    result.runP99Ms = percentile(runs, 0.99);
    result.waitP99Ms = percentile(waits, 0.99);
    return result;
}
