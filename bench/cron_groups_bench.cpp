// Scheduler measurement: 1,000 reading groups with mixed schedules on one
// scheduler.
//  - StartAll of the 1,000 groups (parse and first next-run search each),
//  - one tick when nothing is due (the usual second), on a fixed clock and
//    on the system clock,
//  - a tick in which the minutely, five-minute and hourly groups fire, and
//    one in which all of them fire (date range, handler, next-run search),
//    with a handler that only counts,
//  - the next-run search stepping through ten years of the sparse plan
//    "0 0 0 29 2 *" (leap days only).
// Usage: cron_groups_bench [groups]   (default 1000)

#include "schedule/cron/max_cron.h"
#include "schedule/groups/oto_okuma_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

const char *const kPlans[] = {"0 * * * * *",    "0 */5 * * * *",  "0 0 * * * *",   "0 0 8 * * *",
                              "0 0 8 * * 1",    "0 0 0 1 * *",    "0 0 0 L * *",   "0 30 8 * * 1-5",
                              "0 0 */6 * * *",  "0 15,45 * * * *"};

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void buildGroups(TOtoOkumaManager &manager, int count)
{
    for (int i = 0; i < count; ++i) {
        TSayacTanim s;
        s.SayacId = i + 1;
        s.Seri = QString::number(10000000 + i);
        s.BaglantiTip = TBaglantiTipi::btTCPIP;
        s.IpNo = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
        s.IpPort = QStringLiteral("502");
        s.CronExpr = QString::fromLatin1(kPlans[i % std::size(kPlans)]);
        s.OkumaListesi = QStringLiteral("110000000000");
        manager.AddMeter(s);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int groups = argc > 1 ? std::atoi(argv[1]) : 1000;

    WallTime now = makeWallTime(QDate(2026, 12, 1), QTime(9, 59, 30, 250));
    TmaxCron cron([&now] { return now; });
    cron.timer().stop();
    cron.setLogSink([](const QString &line) { std::fprintf(stderr, "log: %s\n", qPrintable(line)); });
    TOtoOkumaManager manager([&now] { return now; });
    manager.SetCronScheduler(&cron);
    long fired = 0;
    manager.OnGrupOkumaBasla = [&fired](int, const std::vector<TSayacTanim> &, int, TBaglantiTipi, const WallTime &,
                                        const WallTime &) { ++fired; };
    buildGroups(manager, groups);

    constexpr int kStartRounds = 20;
    double startMs = 0;
    for (int round = 0; round < kStartRounds; ++round) {
        manager.StopAll();
        QElapsedTimer timer;
        timer.start();
        manager.StartAll();
        startMs += msSince(timer);
    }
    std::printf("groups: %d, events: %d\n", manager.GrupSayisi(), cron.Count());
    std::printf("StartAll: %.3f ms (mean of %d)\n", startMs / kStartRounds, kStartRounds);

    constexpr int kIdleTicks = 10000;
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kIdleTicks; ++i)
            cron.PollEvents();
        std::printf("idle tick, fixed clock: %.4f ms (mean of %d)\n", msSince(timer) / kIdleTicks, kIdleTicks);
    }
    {
        TmaxCron systemCron;
        systemCron.timer().stop();
        for (int i = 0; i < groups; ++i)
            systemCron.Add(QStringLiteral("e%1").arg(i), QStringLiteral("0 0 1 1 * 2999"), {})->Run();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kIdleTicks; ++i)
            systemCron.PollEvents();
        std::printf("idle tick, system clock, %d events: %.4f ms (mean of %d)\n", systemCron.Count(),
                    msSince(timer) / kIdleTicks, kIdleTicks);
    }

    // 10:00:00: the minutely, five-minute and hourly groups are due. A month
    // later every group is due (each fires once, missed runs are not made up).
    now = makeWallTime(QDate(2026, 12, 1), QTime(10, 0, 0, 300));
    {
        const long before = fired;
        QElapsedTimer timer;
        timer.start();
        cron.PollEvents();
        std::printf("busy tick at 10:00:00: %ld groups fired in %.3f ms\n", fired - before, msSince(timer));
    }
    now = makeWallTime(QDate(2027, 1, 1), QTime(0, 0, 0, 300));
    {
        const long before = fired;
        QElapsedTimer timer;
        timer.start();
        cron.PollEvents();
        std::printf("busy tick at 2027-01-01 00:00:00: %ld groups fired in %.3f ms\n", fired - before,
                    msSince(timer));
    }

    TCronSchedulePlan plan;
    plan.Parse(planTextOfStoredCron(QStringLiteral("0 0 0 29 2 *")));
    constexpr int kSearchRounds = 1000;
    int runsFound = 0;
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < kSearchRounds; ++round) {
        WallTime from = makeWallTime(QDate(2025, 1, 1));
        const WallTime end = makeWallTime(QDate(2035, 1, 1));
        WallTime next;
        runsFound = 0;
        while (plan.FindNextScheduleDate(from, next) && next < end) {
            ++runsFound;
            from = next;
        }
    }
    std::printf("\"0 0 0 29 2 *\" over ten years (2025-2034): %d runs, %.4f ms per ten years (mean of %d)\n",
                runsFound, msSince(timer) / kSearchRounds, kSearchRounds);
    {
        WallTime next;
        QElapsedTimer single;
        single.start();
        TCronSchedulePlan never;
        never.Parse(QStringLiteral("0 0 30 2 *"));
        const bool found = never.FindNextScheduleDate(makeWallTime(QDate(2025, 1, 1)), next);
        std::printf("\"0 0 0 30 2 *\" (never) searched to the year 3000: %s in %.3f ms\n",
                    found ? "found" : "no run", msSince(single));
    }
    return 0;
}
