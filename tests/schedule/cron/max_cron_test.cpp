/*
 * Drives the scheduler through whole runs without waiting: the test owns the clock, moves it and
 * calls PollEvents by hand. Add registers an event with its plan and callback, Run computes the
 * first due moment, and a later poll at or after that moment fires the callback and looks for the
 * next one. The tests record firings and log lines, then check counts and times. They cover
 * limits, stopping, deletion and exceptions inside callbacks, plans that run out, and clocks that
 * jump forward or back.
 */
#include "schedule/cron/max_cron.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A scheduler on a clock the test moves; ticks are called by hand.
class MaxCronTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the scheduler's own timer stopped, events fire only where a test polls, so the
        // counts below are exact.
        cron.timer().stop();
        cron.setLogSink([this](const QString &line) { log << line; });
    }

    void setNow(const char *text)
    {
        // The text needs its milliseconds: the first 10 characters are the date, and from index 11
        // the time must fit HH:mm:ss.zzz. The assertion catches a text that does not.
        now = makeWallTime(QDate::fromString(QString::fromLatin1(text).left(10), Qt::ISODate),
                           QTime::fromString(QString::fromLatin1(text).mid(11), QStringLiteral("HH:mm:ss.zzz")));
        ASSERT_TRUE(now.isValid()) << text;
    }

    // Ticks once a second from now for the given number of seconds, with the
    // clock `offsetMs` after each whole second.
    void tickFor(int seconds, int offsetMs = 300)
    {
        // Cutting the milliseconds keeps the offset from adding up over repeated calls. From
        // 10:00:10.000, tickFor(180) polls at 10:00:11.300 first and at 10:03:10.300 last.
        const WallTime start = makeWallTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                               now.time().second()));
        for (int i = 1; i <= seconds; ++i) {
            now = start.addSecs(i).addMSecs(offsetMs);
            cron.PollEvents();
        }
    }

    WallTime now;
    // The lambda reads the clock at the moment of the call, so a change to now takes effect at the
    // next poll. The clock is declared before the scheduler and so exists for the whole life of
    // the scheduler.
    TmaxCron cron{[this] { return now; }};
    QStringList log;
    std::vector<WallTime> fired;
};

TEST_F(MaxCronTest, AnEventThatIsNeverRunNeverFires)
{
    setNow("2025-03-10 10:00:00.000");
    // Add only registers the event; without Run it has no due moment, even though three full
    // minutes pass below.
    cron.Add(QStringLiteral("e"), QStringLiteral("* * * * *"), [this](TmaxCronEvent *) { fired.push_back(now); });
    tickFor(180);
    EXPECT_TRUE(fired.empty());
}

TEST_F(MaxCronTest, EveryMinutePlanFiresOncePerMinuteAtTheFirstTickAfterSecondZero)
{
    setNow("2025-03-10 10:00:10.000");
    cron.Add(QStringLiteral("e"), QStringLiteral("* * * * *"), [this](TmaxCronEvent *) { fired.push_back(now); })
        ->Run();
    tickFor(180);
    // The ticks end at 10:03:10.300, so the runs are those of 10:01, 10:02 and 10:03.
    ASSERT_EQ(fired.size(), 3u);
    for (const WallTime &t : fired) {
        EXPECT_EQ(t.time().second(), 0);
        EXPECT_EQ(t.time().msec(), 300);
    }
    EXPECT_EQ(fired[1].secsTo(fired[2]), 60);
}

TEST_F(MaxCronTest, RunJustBeforeTheDueSecondSkipsToTheNextDay)
{
    // Run at 07:59:59.500 searches from 08:00:01: the first run is the next day.
    setNow("2025-03-10 07:59:59.500");
    // A plain plan search from this same base gives 08:00 of the same day; the jump to the 11th
    // comes from where Run starts its search.
    TmaxCronEvent *event = cron.Add(QStringLiteral("e"), QStringLiteral("0 8 * * *"), {})->Run();
    EXPECT_EQ(event->NextSchedule(), makeWallTime(QDate(2025, 3, 11), QTime(8, 0)));
}

TEST_F(MaxCronTest, ExecutionLimitDisablesTheEventButKeepsItListed)
{
    setNow("2025-03-10 10:00:10.000");
    // The seventh field is the second and the eighth the number of runs allowed. Five minutes of
    // ticks would give five runs; the limit ends them after three.
    TmaxCronEvent *event = cron.Add(QStringLiteral("e"), QStringLiteral("* * * * * * 0 3"),
                                    [this](TmaxCronEvent *) { fired.push_back(now); });
    event->Run();
    tickFor(300);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_FALSE(event->Enabled());
    EXPECT_EQ(cron.IndexOf(event), 0);
}

TEST_F(MaxCronTest, StoppingInsideTheCallbackEndsTheRuns)
{
    setNow("2025-03-10 10:00:10.000");
    TmaxCronEvent *event = cron.Add(QStringLiteral("e"), QStringLiteral("* * * * *"), [this](TmaxCronEvent *sender) {
        fired.push_back(now);
        sender->Stop();
    });
    event->Run();
    // Taken before the first firing, this is 10:01:00. A stopped event is not searched again, so
    // the value must stay the same.
    const WallTime nextBefore = event->NextSchedule();
    tickFor(180);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(event->Enabled());
    EXPECT_EQ(event->NextSchedule(), nextBefore) << "not rescheduled";
}

TEST_F(MaxCronTest, CallbacksMayDeleteEventsDuringATick)
{
    setNow("2025-03-10 10:00:10.000");
    TmaxCronEvent *second = nullptr;
    int secondFired = 0;
    int thirdFired = 0;
    // The events take their turn in the order they were added, not in the order of Run, so this
    // callback deletes the second event before its turn. It also deletes the event whose callback
    // is running, which must therefore stay alive until the callback returns. The pointer to the
    // second event is captured by reference because it is assigned only afterwards.
    TmaxCronEvent *first = cron.Add(QStringLiteral("first"), QStringLiteral("* * * * *"), [&](TmaxCronEvent *self) {
        fired.push_back(now);
        cron.Delete(second);
        cron.Delete(self);
    });
    second = cron.Add(QStringLiteral("second"), QStringLiteral("* * * * *"), [&](TmaxCronEvent *) { ++secondFired; });
    cron.Add(QStringLiteral("third"), QStringLiteral("* * * * *"), [&](TmaxCronEvent *) { ++thirdFired; })->Run();
    first->Run();
    second->Run();
    QPointer<TmaxCronEvent> watch(first);
    // Ticking ends at 10:02:20.300 and passes two full minutes, hence two firings of the third
    // event.
    tickFor(130);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(secondFired, 0) << "deleted before its turn in the same tick";
    EXPECT_EQ(thirdFired, 2) << "the events after a deletion still fire";
    EXPECT_EQ(cron.Count(), 1);
    EXPECT_TRUE(watch.isNull()) << "freed once the tick ended";
}

TEST_F(MaxCronTest, AThrowingCallbackIsLoggedOnceAndRescheduled)
{
    setNow("2025-03-10 10:00:10.000");
    int calls = 0;
    int laterFired = 0;
    cron.Add(QStringLiteral("Grup1_COM3@9600"), QStringLiteral("* * * * *"), [&](TmaxCronEvent *) {
            ++calls;
            throw std::runtime_error("database is locked");
        })->Run();
    cron.Add(QStringLiteral("later"), QStringLiteral("* * * * *"), [&](TmaxCronEvent *) { ++laterFired; })->Run();
    // The failure comes at 10:01:00.300 and 15 more ticks follow. If the event kept its old due
    // moment after an exception, it would fire at each of them.
    tickFor(65);
    EXPECT_EQ(calls, 1) << "not fired again at every tick";
    EXPECT_EQ(laterFired, 1) << "the tick goes on after the failure";
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("HATA"))) << log.first().toStdString();
    EXPECT_TRUE(log.first().contains(QStringLiteral("Grup1_COM3@9600")));
    EXPECT_TRUE(log.first().contains(QStringLiteral("database is locked")));
}

TEST_F(MaxCronTest, APlanWithoutAFutureRunLeavesTheScheduler)
{
    setNow("2025-03-10 10:00:00.000");
    QPointer<TmaxCronEvent> event = cron.Add(QStringLiteral("feb30"), QStringLiteral("0 0 30 2 *"), {});
    event->Run();
    EXPECT_FALSE(event->Enabled());
    EXPECT_TRUE(event->isFinished());
    // Run finds no date and only marks the event as finished; the next poll removes it from the
    // list and frees it. The guarded pointer makes that visible without touching freed memory.
    cron.PollEvents();
    EXPECT_TRUE(event.isNull());
    EXPECT_EQ(cron.Count(), 0);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("feb30")));
}

TEST_F(MaxCronTest, APastYearEndsTheEventAfterItsLastRun)
{
    setNow("2025-12-31 23:58:30.000");
    TmaxCronEvent *event = cron.Add(QStringLiteral("e"), QStringLiteral("59 23 31 12 * 2025"),
                                    [this](TmaxCronEvent *) { fired.push_back(now); });
    event->Run();
    // The ticks go from 23:58:31 into 2026. After the run at 23:59:00 the year field leaves no
    // further match, so the event is freed; the raw pointer must not be used from here on.
    tickFor(120);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(cron.Count(), 0);
}

TEST_F(MaxCronTest, ABlockedThreadFiresOnceAndGoesOnFromThatFiring)
{
    setNow("2025-03-10 10:00:10.000");
    cron.Add(QStringLiteral("e"), QStringLiteral("* * * * *"), [this](TmaxCronEvent *) { fired.push_back(now); })
        ->Run();
    setNow("2025-03-10 10:10:30.000");
    // Ten due minutes, 10:01 to 10:10, passed without a poll. They give one firing, and the next
    // search starts from the clock of that firing, so 10:11 is next.
    cron.PollEvents();
    ASSERT_EQ(fired.size(), 1u);
    tickFor(40);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].time(), QTime(10, 11, 0, 300));
}

TEST_F(MaxCronTest, TheNightTheClocksGoForwardFiresTheRunOnce)
{
    // The wall clock jumps from 01:59:59 to 03:00:00; the 02:30 run fires at
    // the first tick after the jump.
    setNow("2025-03-30 01:59:00.000");
    cron.Add(QStringLiteral("e"), QStringLiteral("30 2 * * *"), [this](TmaxCronEvent *) { fired.push_back(now); })
        ->Run();
    // The last of these ticks is at 01:59:59.300, just before the jump.
    tickFor(59);
    setNow("2025-03-30 03:00:00.200");
    cron.PollEvents();
    tickFor(3600);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].time(), QTime(3, 0, 0, 200));
}

TEST_F(MaxCronTest, TheRepeatedHourOfTheAutumnNightDoesNotFireTwice)
{
    setNow("2025-10-26 02:29:00.000");
    cron.Add(QStringLiteral("e"), QStringLiteral("30 2 * * *"), [this](TmaxCronEvent *) { fired.push_back(now); })
        ->Run();
    tickFor(1800); // to 02:59
    setNow("2025-10-26 02:00:00.000"); // the clocks go back
    // The clock passes 02:30 a second time, but the firing at 02:30:00.300 already set the next
    // run to 27 October, which the repeated hour does not reach.
    tickFor(3600);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(MaxCronTest, AFieldThatLosesEveryValueIsLoggedOnceWhenThePlanStarts)
{
    setNow("2025-03-10 10:00:00.000");
    // A minute of 70 is out of range and leaves the field empty. Add accepts such a plan silently;
    // the first Run logs it and the second does not repeat the line.
    TmaxCronEvent *event = cron.Add(QStringLiteral("e"), QStringLiteral("70 * * * *"), {});
    EXPECT_TRUE(log.isEmpty());
    event->Run();
    event->Run();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("minute")));
}

TEST_F(MaxCronTest, AddWithAMalformedPlanThrowsAndKeepsNoEvent)
{
    // W without a day is a syntax error, unlike the out-of-range 70 above, which Add lets through.
    EXPECT_THROW(cron.Add(QStringLiteral("e"), QStringLiteral("0 0 W * *"), {}), CronPlanError);
    EXPECT_EQ(cron.Count(), 0);
}

TEST_F(MaxCronTest, DeleteOfAnUnknownEventOrIndexReturnsFalse)
{
    // An event can be added without a plan. It is the only one, at index 0, so -1 and 1 lie just
    // outside the list on either side.
    TmaxCronEvent *event = cron.Add(QStringLiteral("e"));
    EXPECT_FALSE(cron.Delete(-1));
    EXPECT_FALSE(cron.Delete(1));
    EXPECT_TRUE(cron.Delete(event));
    EXPECT_EQ(cron.Count(), 0);
}

} // namespace
