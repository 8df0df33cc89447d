/*
 * Checks how PostActionRunner takes queued work through its enabled steps on a worker thread, one
 * worker at a time, with a run id and a database connection of its own. The tests queue work from
 * work(), hold, fail or stop a step through a callback or a promise, wait until the runner is
 * idle, and compare the noted calls with the log. Removing the log sink counts as a shut-down. The
 * recorder is declared before the runner in each test, so it is destroyed after it and workers can
 * log until the end.
 */
#include "delivery/postactions/post_action_runner.h"

#include "post_action_recorder.h"
#include "support/event_wait.h"
#include "support/scenario_db_fixture.h"
#include "util/left_threads.h"

#include <algorithm>
#include <chrono>
#include <future>

using namespace std::chrono_literals;

namespace {

// Worker steps that note their name, run id and what the connection sees.
struct RecordingSteps
{
    std::mutex mutex;
    QStringList calls;

    // The step keeps a pointer to this object, so the object must outlive the runner. The call is
    // noted before extra runs; a step whose extra throws is therefore still in the list.
    PostActionWorkerStep step(const QString &name, std::function<void()> extra = {})
    {
        return [this, name, extra](const PostActionStepContext &context) {
            // COUNT(*) gives one row even for an empty table, so this is 1 whenever the connection
            // can run a query; it is not the number of meters.
            const int meters = context.Connection.prepare("SELECT COUNT(*) FROM Meter").step() ? 1 : 0;
            {
                // The lock ends with this block, before extra is called, so an extra that takes
                // long does not hold up taken().
                std::lock_guard lock(mutex);
                // The run id is noted twice, once from the context and once from the thread, and
                // the two must agree. The last field is 1 only if the thread's connection is the
                // very one in the context and the query worked.
                calls.append(QStringLiteral("%1 %2 %3 %4")
                                 .arg(name, context.RunId, PostActionRunId())
                                 .arg(&PostActionConnection() == &context.Connection && meters == 1));
            }
            if (extra)
                extra();
        };
    }
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class PostActionRunnerTest : public ScenarioDbFixture
{
protected:
    PostActionWork work(int scenarioId)
    {
        PostActionWork w;
        w.ScenarioId = scenarioId;
        w.ScenarioName = QStringLiteral("Senaryo %1").arg(scenarioId);
        w.DatabaseParams = params();
        // The run id is built from this time and the scenario id: scenario 7 gives
        // 20250131_140509_123_7.
        w.RunAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 123));
        w.Action.ExportEtkin = w.Action.EmailEtkin = w.Action.SmsEtkin = w.Action.WebPostEtkin = true;
        return w;
    }
    // The extra is tied to Export because it is the first step, so its effect on the three later
    // steps can be seen.
    PostActionSteps allSteps(std::function<void()> exportExtra = {})
    {
        PostActionSteps s;
        s.Export = m_steps.step(QStringLiteral("Export"), std::move(exportExtra));
        s.Email = m_steps.step(QStringLiteral("Email"));
        s.Sms = m_steps.step(QStringLiteral("SMS"));
        s.WebPost = m_steps.step(QStringLiteral("WebPost"));
        return s;
    }
    RecordingSteps m_steps;
};

TEST_F(PostActionRunnerTest, StepsRunInOrderOnTheWorkerWithRunIdAndOwnConnection)
{
    PostActionLogRecorder log;
    PostActionRunner runner(allSteps());
    runner.QueuePostActionWork(work(7));
    ASSERT_TRUE(runner.waitForIdle(10s));
    const QString id = QStringLiteral("20250131_140509_123_7");
    EXPECT_EQ(m_steps.taken(), (QStringList{QStringLiteral("Export %1 %1 1").arg(id),
                                            QStringLiteral("Email %1 %1 1").arg(id),
                                            QStringLiteral("SMS %1 %1 1").arg(id),
                                            QStringLiteral("WebPost %1 %1 1").arg(id)}));
    // "scheduled_async" is logged once the thread runs, so it may come after the worker's first line.
    QStringList worker = log.linesTagged(QStringLiteral("PostAction.Worker"));
    // removeAll both counts the line and takes it out, which leaves the worker's own lines to be
    // compared in their fixed order.
    EXPECT_EQ(worker.removeAll(QStringLiteral("scenario=7 scheduled_async")), 1);
    EXPECT_EQ(worker, (QStringList{QStringLiteral("[run=%1] start").arg(id), QStringLiteral("[run=%1] finished").arg(id)}));
    EXPECT_EQ(log.linesTagged(QStringLiteral("SMS")),
              (QStringList{QStringLiteral("[run=%1] start").arg(id), QStringLiteral("[run=%1] ok").arg(id)}));
    // The run id belongs to the worker's thread; the thread that queued the work must not see it.
    EXPECT_TRUE(PostActionRunId().isEmpty());
}

TEST_F(PostActionRunnerTest, OnlyTheStepsSwitchedOnRunAndMissingStepsAreLeftOut)
{
    PostActionLogRecorder log;
    PostActionSteps steps = allSteps();
    // A step that is switched on but has no function is passed over without a log line, while the
    // email step that is switched off below logs why it was skipped.
    steps.WebPost = nullptr;
    PostActionRunner runner(steps);
    PostActionWork w = work(3);
    w.Action.EmailEtkin = w.Action.SmsEtkin = false;
    runner.QueuePostActionWork(w);
    ASSERT_TRUE(runner.waitForIdle(10s));
    ASSERT_EQ(m_steps.taken().size(), 1);
    EXPECT_TRUE(m_steps.taken().first().startsWith(u"Export"));
    EXPECT_EQ(log.linesTagged(QStringLiteral("Email.Skip")),
              QStringList{QStringLiteral("[run=20250131_140509_123_3] reason=scenario_email_and_bulk_mail_are_disabled")});
    EXPECT_TRUE(log.linesTagged(QStringLiteral("WebPost")).isEmpty());
}

TEST_F(PostActionRunnerTest, ASecondTriggerWhileQueuedIsSkippedAndOtherScenariosWaitTheirTurn)
{
    PostActionLogRecorder log;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> firstEntered;
    // A promise can be set only once, and scenario 5 runs a second time at the end of the test.
    // The flag lets only its first run report that it has entered.
    std::atomic<bool> entered{false};
    PostActionSteps steps;
    steps.Export = [this, released, &firstEntered, &entered](const PostActionStepContext &c) {
        if (c.Work.ScenarioId == 5 && !entered.exchange(true))
            firstEntered.set_value();
        released.wait();
        std::lock_guard lock(m_steps.mutex);
        m_steps.calls.append(QStringLiteral("Export %1").arg(c.Work.ScenarioId));
    };
    PostActionRunner runner(steps);
    PostActionWork first = work(5);
    first.Action = {};
    first.Action.ExportEtkin = true;
    runner.QueuePostActionWork(first);
    firstEntered.get_future().wait(); // the first worker holds the worker lock
    // The same scenario again while its first job is held is dropped, not queued; the different
    // scenario below is accepted and waits.
    runner.QueuePostActionWork(first);
    PostActionWork other = first;
    other.ScenarioId = 6;
    runner.QueuePostActionWork(other);
    EXPECT_TRUE(runner.isScenarioRunning(5));
    // Scenario 6 counts as running although it has not entered a step: the mark is set when work
    // is queued, which is what blocks a second trigger.
    EXPECT_TRUE(runner.isScenarioRunning(6));
    EXPECT_EQ(log.linesTagged(QStringLiteral("PostAction.Skip")),
              QStringList{QStringLiteral("scenario=5 previous_job_still_running")});
    release.set_value();
    ASSERT_TRUE(runner.waitForIdle(10s));
    EXPECT_EQ(m_steps.taken(), (QStringList{QStringLiteral("Export 5"), QStringLiteral("Export 6")}));
    runner.QueuePostActionWork(first); // free again
    ASSERT_TRUE(runner.waitForIdle(10s));
    // Two runs of scenario 5 and one of scenario 6. The dropped trigger was not made up for later.
    EXPECT_EQ(m_steps.taken().size(), 3);
}

TEST_F(PostActionRunnerTest, AFailingStepIsLoggedAndTheNextStepRuns)
{
    PostActionLogRecorder log;
    PostActionRunner runner(allSteps([] { throw std::runtime_error("disk full"); }));
    runner.QueuePostActionWork(work(2));
    ASSERT_TRUE(runner.waitForIdle(10s));
    // All four are noted: Export writes its line before it throws, and the other three run in
    // spite of the failure.
    EXPECT_EQ(m_steps.taken().size(), 4);
    EXPECT_EQ(log.linesTagged(QStringLiteral("Export")).last(),
              QStringLiteral("[run=20250131_140509_123_2] hata: disk full"));
}

// The shut-down skips the mail and SMS steps, not the web rows: the web step
// still runs, with the stop raised, so it queues them without a request.
TEST_F(PostActionRunnerTest, ShutDownBetweenStepsSkipsTheLaterOnesButTheWebStepQueuesItsRows)
{
    PostActionLogRecorder log;
    // Export removes the sink from inside its own step, so the shut-down comes after the first
    // step has begun and before the later ones.
    PostActionSteps steps = allSteps([] { SetPostActionLogSink(nullptr); });
    std::atomic<bool> webSawStop{false};
    // This copy is needed because the step is replaced on the next line by one that calls it;
    // calling steps.WebPost from there would call itself without end.
    const PostActionWorkerStep recordWeb = steps.WebPost;
    steps.WebPost = [&](const PostActionStepContext &context) {
        webSawStop = context.stopRequested();
        recordWeb(context);
    };
    PostActionRunner runner(steps);
    runner.QueuePostActionWork(work(4));
    ASSERT_TRUE(runner.waitForIdle(10s));
    const QStringList taken = m_steps.taken();
    // Only Export and WebPost are left. The check on the size must stop the test on failure, since
    // the lines below read both entries.
    ASSERT_EQ(taken.size(), 2) << taken.join(u'\n').toStdString();
    EXPECT_TRUE(taken[0].startsWith(u"Export "));
    EXPECT_TRUE(taken[1].startsWith(u"WebPost "));
    EXPECT_TRUE(webSawStop);
    // The sink is gone: nothing more is queued, and nothing is logged.
    const qsizetype lines = log.lines().size();
    runner.QueuePostActionWork(work(4));
    EXPECT_FALSE(runner.isScenarioRunning(4));
    EXPECT_EQ(log.lines().size(), lines);
}

TEST_F(PostActionRunnerTest, AWorkerWithoutAConnectionRunsNoStepAndFreesTheScenario)
{
    PostActionLogRecorder log;
    PostActionRunner runner(allSteps());
    PostActionWork w = work(9);
    // SQLite cannot open a folder as a database, so the worker fails before its first step.
    w.DatabaseParams.path = docsFolder(); // a folder, not a database
    runner.QueuePostActionWork(w);
    ASSERT_TRUE(runner.waitForIdle(10s));
    EXPECT_TRUE(m_steps.taken().isEmpty());
    const QStringList worker = log.linesTagged(QStringLiteral("PostAction.Worker"));
    // "scheduled_async" (window thread) and the worker's failure come in
    // either order.
    ASSERT_EQ(worker.size(), 2);
    const auto failed = [](const QString &line) { return line.startsWith(u"[run=20250131_140509_123_9] hata: "); };
    EXPECT_TRUE(std::any_of(worker.cbegin(), worker.cend(), failed)) << worker.join(u'\n').toStdString();
    // The scenario must be freed on this path too, or later triggers would be skipped as still
    // running.
    EXPECT_FALSE(runner.isScenarioRunning(9));
}

TEST_F(PostActionRunnerTest, LogLevelOneDropsStartAndOkButKeepsFailuresAndTheEnd)
{
    PostActionLogRecorder log(1);
    // The failing Export gives a failure line and the other steps succeed, so one run offers both
    // the lines to drop and the lines to keep.
    PostActionRunner runner(allSteps([] { throw std::runtime_error("hata var"); }));
    runner.QueuePostActionWork(work(1));
    ASSERT_TRUE(runner.waitForIdle(10s));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.endsWith(u"] start") || line.endsWith(u"] ok")) << line.toStdString();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("PostAction.Worker|[run=20250131_140509_123_1] finished")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Export|[run=20250131_140509_123_1] hata: hata var")));
}

TEST_F(PostActionRunnerTest, LogLevelZeroKeepsOnlyErrorLines)
{
    PostActionLogRecorder log(0);
    PostActionRunner runner(allSteps([] { throw std::runtime_error("boom"); }));
    runner.QueuePostActionWork(work(1));
    ASSERT_TRUE(runner.waitForIdle(10s));
    // The whole log is compared, so the queueing, start, ok and finished lines must all be missing
    // at this level.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Export|[run=20250131_140509_123_1] hata: boom")});
}

TEST_F(PostActionRunnerTest, ShutDownTellsARunningStepToStopAndJoinsTheWorker)
{
    PostActionLogRecorder log;
    std::promise<void> started;
    PostActionSteps steps;
    std::atomic<bool> sawStop{false};
    steps.Export = [&](const PostActionStepContext &c) {
        started.set_value();
        // This loop ends only through the stop request, so the test would hang here if shutDown
        // did not raise it before joining.
        while (!c.stopRequested())
            std::this_thread::sleep_for(1ms);
        sawStop = true;
    };
    steps.Email = m_steps.step(QStringLiteral("Email"));
    PostActionRunner runner(steps);
    runner.QueuePostActionWork(work(8));
    started.get_future().wait();
    EXPECT_TRUE(runner.shutDown(10s));
    EXPECT_TRUE(sawStop);
    // Email is switched on and has a step, but the stop came first, so it is not started.
    EXPECT_TRUE(m_steps.taken().isEmpty());
    runner.QueuePostActionWork(work(8));
    EXPECT_FALSE(runner.isScenarioRunning(8));
}

TEST_F(PostActionRunnerTest, AWorkerStillBusyAfterTheStopLimitIsLeftToEndByItself)
{
    PostActionLogRecorder log; // outlives the worker
    // Both promises are shared with the step because the worker goes on after the runner is gone;
    // the step must hold no reference to anything that ends with the inner block.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> hasStarted = started->get_future();
    PostActionSteps steps;
    // A step inside a call that does not look at the stop request.
    steps.Export = [released, started](const PostActionStepContext &) {
        started->set_value();
        released.wait();
    };
    steps.Email = m_steps.step(QStringLiteral("Email"));
    {
        PostActionRunner runner(steps);
        // The short limit makes the destructor give up waiting after 20 milliseconds, while the
        // step is still held by the promise.
        runner.setStopLimit(20ms);
        runner.QueuePostActionWork(work(9));
        hasStarted.wait();
    } // the destructor came back although the step still runs
    // The thread that was given up is counted, so a caller can tell that a worker is still alive.
    EXPECT_EQ(leftThreadsRunning(), 1);
    release->set_value();
    // It ends by itself, runs no later step and touches nothing of the runner.
    EXPECT_TRUE(spinUntil([] { return leftThreadsRunning() == 0; }));
    EXPECT_TRUE(m_steps.taken().isEmpty());
}

} // namespace
