// A scenario end to end: two meters on the meter simulator (TCP and a
// pseudo-terminal), the scenario on the scheduler with a clock the test
// moves, the reading engine's real channels, and once the pool is idle the
// scenario's post-actions on their worker with a recording step.
#include "app/reading_engine.h"
#include "comm/kanal_log.h"
#include "comm/tick_clock.h"
#include "db/database.h"
#include "db/tf_dm.h"
#include "delivery/postactions/post_action_executor.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"
#include "readings/fake_readings_host.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "schedule/cron/max_cron.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "support/scenario_db_fixture.h"
#include "support/tcp_and_serial_meters.h"
#include "util/log_lines.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

namespace {

// The main window's part: the engine's pool behind the scenario runs, the
// run hooks answered by the scenario controller.
class EngineHost final : public SenaryoRunHost, public ReadRunHooks
{
public:
    // Fixed answers here and below leave the pool's two counts and the controller's state as the
    // only live values a caller sees.
    bool useKanalFrame() const override { return true; }
    bool classicPortOpen() const override { return false; }
    int activeKanalCount() const override { return engine->pool().activeKanalCount(); }
    int waitingToStartCount() const override { return 0; }
    int waitingBundleCount() const override { return engine->pool().waitingBundleCount(); }
    void DispatchKanalIs(const QString &key, std::vector<PSayacNokta> items) override
    {
        // The key is noted before the items move on to the pool, so the test can tell which
        // channels a firing asked for even while they are still reading.
        dispatchedKeys << key;
        engine->pool().DispatchKanalIs(key, std::move(items));
    }
    void AddOtoLog(const QString &message) override { log << message; }
    void RefreshSenaryoList() override {}
    void UpdateSenaryoButtons() override {}

    bool OtoGrupAktifMi() const override { return false; }
    bool SenaryoAktifMi() const override { return controller->SenaryoAktifMi(); }
    void RunPendingSenaryoPostActions() override
    {
        // Counted before forwarding, so the test can prove that the end of the run asks for the
        // post-actions once and not once per channel.
        ++pendingRuns;
        controller->RunPendingSenaryoPostActions();
    }
    void RefreshOtoGrupList() override {}

    // Neither pointer is owned. The engine and the controller both take this host in their
    // constructors, so the test can set these only afterwards, and nothing may call the forwarding
    // methods before that.
    ReadingEngine *engine = nullptr;
    SenaryoRunController *controller = nullptr;
    QStringList dispatchedKeys;
    QStringList log;
    int pendingRuns = 0;
};

class ScenarioRunReadingTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        ForgetTcpKanalCloses();
        // LogLevel is shared by the whole process; exchange hands back the old value, which
        // TearDown restores so that later tests log as before.
        m_previousLevel = LogLevel.exchange(2);
        capturePostActionLog();
    }

    void TearDown() override
    {
        LogLevel.store(m_previousLevel);
        ScenarioDbFixture::TearDown();
        ForgetTcpKanalCloses();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it covers the whole
    // test body.
    ScopedTickScale m_fastTicks{0.04};
    int m_previousLevel = 1;
};

} // namespace

TEST_F(ScenarioRunReadingTest, AFiredScenarioReadsItsMetersAndRunsItsPostActionsOnceWhenThePoolIsIdle)
{
    TcpAndSerialMeters meters;
    const std::string error = meters.start();
    ASSERT_TRUE(error.empty()) << error;
    MeterSimulator &tcpMeter = meters.tcp;
    MeterSimulator &serialMeter = meters.serial;
    const int tcpId = addMeter(QStringLiteral("11111111"), QStringLiteral("TCPIP"), QString(), 0,
                               QStringLiteral("127.0.0.1"), tcpMeter.tcpPort());
    const int serialId = addMeter(QStringLiteral("22222222"), QStringLiteral("RS485"), QStringLiteral("COM3"), 300);

    QDateTime now(QDate(2026, 12, 1), QTime(9, 59, 40));
    // Captures now by reference: each later assignment to now moves the time for the executor and
    // the controller, and the cron's own lambda follows the same variable.
    const auto clock = [&now] { return now; };
    TmaxCron cron([&now] { return wallTimeOf(now); });
    // With its timer stopped the cron acts only on the explicit PollEvents calls, so the waits
    // further down cannot fire the scenario a second time.
    cron.timer().stop();

    // The recording step stands for the export: what it was given, once.
    std::mutex stepMutex;
    // Written by the step on the worker, hence the mutex. It is declared before the runner and so
    // outlives it; the test reads it without the lock only after waitForIdle.
    QStringList stepCalls;
    PostActionSteps steps;
    steps.Export = [&](const PostActionStepContext &context) {
        // Compares addresses on the step's own thread: the connection in the context must be the
        // one PostActionConnection() gives there. The result ends the recorded text as 1 or 0.
        const bool ownConnection = &PostActionConnection() == &context.Connection;
        std::lock_guard lock(stepMutex);
        stepCalls << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(context.Work.ScenarioName, context.Work.RunAt.toString(QStringLiteral("HH:mm:ss")),
                              context.RunId)
                         .arg(context.Work.MeterCount)
                         .arg(ownConnection);
    };
    PostActionRunner runner(steps);
    PostActionExecutor executor(runner, params(), clock);

    EngineHost host;
    FakeReadingsHost readingsHost;
    ReadingEngine::Options options;
    options.database = params(); // the writers store into the test's database
    ReadingEngine engine(readingsHost, host, std::move(options));
    SenaryoRunController controller(host, cron, &conQDB1(), &executor, clock);
    host.engine = &engine;
    host.controller = &controller;
    int runEnds = 0;
    QObject::connect(&engine.readDone(), &ReadDoneController::runEnded, [&runEnds] { ++runEnds; });

    TSenaryoManager &manager = controller.manager();
    // Six fields with the seconds first: second 0 of every minute. From 09:59:40 the next due
    // moment is 10:00:00.
    const int id = manager.CreateSenaryo(QStringLiteral("İki sayaç"), QStringLiteral("0 * * * * *"),
                                         QStringLiteral("100000000000"), true, QStringLiteral("BUGUN"), QString());
    ASSERT_TRUE(manager.AddMeter(id, tcpId));
    ASSERT_TRUE(manager.AddMeter(id, serialId));
    TSenaryoAksiyon aksiyon;
    aksiyon.ExportEtkin = true;
    manager.SaveAksiyon(id, aksiyon);
    controller.startUpScenarios(true);
    ASSERT_TRUE(controller.SenaryoAktifMi());

    // 100 ms before the due second: a poll here must dispatch nothing.
    now = QDateTime(QDate(2026, 12, 1), QTime(9, 59, 59, 900));
    cron.PollEvents();
    EXPECT_TRUE(host.dispatchedKeys.isEmpty());

    // 300 ms past the due second, so this poll fires. The odd milliseconds are kept on purpose in
    // the run ids checked below, which end in _300_ and the scenario's id.
    now = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 0, 300));
    cron.PollEvents();
    const QString tcpKey = QStringLiteral("TCP@127.0.0.1:%1").arg(tcpMeter.tcpPort());
    // One key per channel: address and port for the TCP meter, port name and baud for the serial
    // one, so COM3 at 300 gives COM3@300.
    EXPECT_EQ(host.dispatchedKeys.size(), 2);
    EXPECT_TRUE(host.dispatchedKeys.contains(tcpKey));
    EXPECT_TRUE(host.dispatchedKeys.contains(QStringLiteral("COM3@300")));
    EXPECT_EQ(controller.pendingPostActions(), QList<int>{id});

    // The order of the waits matters: the run ends, its queued writes finish, the pending list
    // empties, and then the runner goes idle. An empty pending list means only that the work was
    // handed over, not that the export has run.
    ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    ASSERT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
    // The pending post-actions start once the run's queued writes are done.
    ASSERT_TRUE(spinUntil([&controller] { return controller.pendingPostActions().isEmpty(); }));
    ASSERT_TRUE(runner.waitForIdle(std::chrono::seconds(30)));
    // Delivers events still queued for this thread, so that a surplus run end would show in the
    // counts below.
    QCoreApplication::processEvents();

    EXPECT_EQ(runEnds, 1);
    EXPECT_EQ(host.pendingRuns, 1);
    EXPECT_EQ(tcpMeter.signOnCount(), 1);
    EXPECT_EQ(serialMeter.signOnCount(), 1);
    // DISTINCT counts meters, not rows, so the check holds however many TABLO rows each meter
    // stored.
    EXPECT_EQ(rows("SELECT count(DISTINCT MeterId) FROM MeterRL WHERE RType = 'TABLO'"), QStringList{QStringLiteral("2")});

    // Never run before: the data window starts five minutes before the run.
    const QString runId = QStringLiteral("20261201_095500_300_%1").arg(id);
    // The run at 10:00:00.300 less five minutes gives 09:55:00.300, hence 095500_300 in the id and
    // 09:55:00 in the text. The closing 2 and 1 are the meter count and the matching connection; a
    // single entry proves the step ran once.
    EXPECT_EQ(stepCalls, QStringList{QStringLiteral("İki sayaç 09:55:00 %1 2 1").arg(runId)});
    const QStringList lines = postActionLog();
    EXPECT_TRUE(lines.contains(QStringLiteral("WebPost.Window|runat_missing => fallback_last_5m")));
    // Queued on the window thread under the run id made from now; the worker's
    // lines carry the one made from the window's start.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("PostAction.Worker|[run=20261201_100000_300_%1] scenario=%1 scheduled_async").arg(id)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Export|[run=%1] ok").arg(runId)));
    EXPECT_TRUE(lines.contains(QStringLiteral("PostAction.Worker|[run=%1] finished").arg(runId)));
    EXPECT_TRUE(controller.pendingPostActions().isEmpty());
    // The stored time is that of the firing, cut to whole seconds, and not the 09:55 start of the
    // data window.
    EXPECT_EQ(rows("SELECT LastRunAt FROM Senaryo"), QStringList{QStringLiteral("2026-12-01 10:00:00")});
    EXPECT_TRUE(host.log.contains(QStringLiteral("Senaryo #%1 tetiklendi — 2 sayaç").arg(id)));
}
