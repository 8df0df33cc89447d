/*
 * Checks which start time a post-action run gets and which deliveries PostActionExecutor starts
 * from a scenario's saved switches, its last run and Mail.ini. The fixture joins a real scenario
 * database, manager and runner to fake steps that only note their call. run() saves the switches,
 * triggers the executor, waits until the runner is idle and returns the noted calls. The clock is
 * fixed, so run ids and window times can be compared as exact text. Worker steps write from
 * another thread, so the notes are shared under a mutex.
 */
#include "delivery/postactions/post_action_executor.h"
#include "delivery/postactions/post_action_runner.h"
#include "schedule/scenarios/senaryo_manager.h"

#include "post_action_recorder.h"
#include "readings/qt_printers.h"
#include "support/scenario_db_fixture.h"

#include <QFile>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The 250 milliseconds are there because run ids carry them: this moment becomes
// 20250310_143005_250 followed by the scenario id.
const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 30, 5, 250));

struct WindowCase
{
    const char *name;
    QDateTime lastRunAt;
    QDateTime expected;
    const char *logLine; // empty: none
};

class RunWindowTest : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(RunWindowTest, StartsAtTheLastRunWithinADay)
{
    PostActionLogRecorder log;
    EXPECT_EQ(postActionRunWindowStart(GetParam().lastRunAt, kNow), GetParam().expected);
    const QStringList window = log.linesTagged(QStringLiteral("WebPost.Window"));
    if (*GetParam().logLine)
        EXPECT_EQ(window, QStringList{QString::fromLatin1(GetParam().logLine)});
    else
        EXPECT_TRUE(window.isEmpty());
}

// The limit is not exact to the second: a run 24 hours and 59 seconds ago still keeps its own
// start, while two days ago is cut to now minus 86400 seconds. A last run in the future gets the
// same cut and the same log line, so a clock that was set back cannot give a window that starts
// after now.
const WindowCase kWindows[] = {
    {"NeverRun", QDateTime(), kNow.addSecs(-300), "runat_missing => fallback_last_5m"},
    {"AnHourAgo", kNow.addSecs(-3600), kNow.addSecs(-3600), ""},
    {"ExactlyADay", kNow.addSecs(-86400 - 59), kNow.addSecs(-86400 - 59), ""},
    {"TwoDaysOld", kNow.addDays(-2), kNow.addSecs(-86400), "runat_too_old => clamp_last_24h"},
    {"TwoDaysAhead", kNow.addDays(2), kNow.addSecs(-86400), "runat_too_old => clamp_last_24h"},
};

INSTANTIATE_TEST_SUITE_P(Window, RunWindowTest, ::testing::ValuesIn(kWindows),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

class PostActionExecutorTest : public ScenarioDbFixture
{
protected:
    // The base set-up comes first because the manager and the executor use its database. The
    // recorder must be in place before a run is triggered, since the runner takes no work once the
    // log sink has been removed.
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        manager = std::make_unique<TSenaryoManager>(TSenaryoManager::Services{&conQDB1(), {}, [] { return kNow; }});
        log = std::make_unique<PostActionLogRecorder>();
        PostActionSteps steps;
        // Builds a step that notes its name, run id and window start, for example "Export
        // 20250310_142505_250_1 14:25:05" for scenario 1. The name is copied into the step because
        // the step runs long after SetUp has returned.
        const auto record = [this](const QString &name) {
            return [this, name](const PostActionStepContext &c) {
                std::lock_guard lock(mutex);
                calls << QStringLiteral("%1 %2 %3").arg(name, c.RunId, c.Work.RunAt.toString(QStringLiteral("HH:mm:ss")));
            };
        };
        steps.Export = record(QStringLiteral("Export"));
        steps.Email = record(QStringLiteral("Email"));
        steps.Sms = record(QStringLiteral("SMS"));
        // Besides noting the call, this step reads the stored start for WebPost through the
        // worker's own connection while the step runs. That shows the row was written before the
        // work reached the worker, not merely by the end of the run.
        steps.WebPost = [this, record](const PostActionStepContext &c) {
            record(QStringLiteral("WebPost"))(c);
            // COALESCE turns a missing row into 'none', so a start that was not stored shows up as
            // a clear text in the failed comparison.
            Statement window = c.Connection.prepare(
                "SELECT COALESCE((SELECT SeedAt FROM DeliveryMark WHERE SenaryoId = :id AND Delivery = 'WebPost' "
                "AND TableName = ''), 'none')");
            window.bind(":id", c.Work.ScenarioId);
            // The lock is taken only now because the record step above locks the same mutex, and a
            // std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mutex);
            webWindowAtTheWebStep = window.step() ? window.text(0) : QStringLiteral("no scenario");
        };
        // The command has its own context type. Its last field prints the time switch as 1 or 0,
        // so a test can see which action reached it.
        steps.Command = [this](const PostActionCommandContext &c) {
            std::lock_guard lock(mutex);
            calls << QStringLiteral("Command %1 %2 %3")
                         .arg(c.RunId, c.RunAt.toString(QStringLiteral("HH:mm:ss")))
                         .arg(c.Action.CmdSaatEtkin);
        };
        runner = std::make_unique<PostActionRunner>(steps);
        executor = std::make_unique<PostActionExecutor>(*runner, params(), [] { return kNow; });
        id = manager->CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"),
                                    QStringLiteral("110000000000"), true, QString(), QString());
        manager->AddMeter(id, addMeter(QStringLiteral("1")));
    }
    // The runner goes first, because its steps write to this fixture and its workers log to the
    // recorder. The manager holds a pointer to the base fixture's connection, so it goes before
    // the base is torn down.
    void TearDown() override
    {
        runner.reset();
        log.reset();
        manager.reset();
        ScenarioDbFixture::TearDown();
    }

    // The list of calls is not cleared between runs, so a second run in one test also returns the
    // lines of the first. The wait is needed because the executor only queues the worker steps and
    // returns before they are done.
    QStringList run(const TSenaryoAksiyon &aksiyon)
    {
        manager->SaveAksiyon(id, aksiyon);
        executor->ExecutePostActions(*manager, id);
        EXPECT_TRUE(runner->waitForIdle(10s));
        std::lock_guard lock(mutex);
        return calls;
    }
    // Call this before run(). The file is closed when the helper returns, so the whole text is on
    // disk by the time the executor looks for it.
    void writeMailIni(const QString &text)
    {
        QFile file(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // The id of a run whose time is now itself, as the time command has; worker runs normally
    // carry the start of their window instead.
    QString windowId() const { return QStringLiteral("20250310_143005_250_%1").arg(id); }

    std::unique_ptr<TSenaryoManager> manager;
    std::unique_ptr<PostActionLogRecorder> log;
    std::unique_ptr<PostActionRunner> runner;
    std::unique_ptr<PostActionExecutor> executor;
    std::mutex mutex;
    QStringList calls;
    QString webWindowAtTheWebStep;
    int id = 0;
};

TEST_F(PostActionExecutorTest, NothingSwitchedOnIsSkipped)
{
    EXPECT_TRUE(run(TSenaryoAksiyon{}).isEmpty());
    EXPECT_EQ(log->linesTagged(QStringLiteral("PostAction.Skip")), QStringList{QStringLiteral("reason=no_enabled_actions")});
}

// The command gets the present time, 14:30:05, and not the five-minute fallback 14:25:05 that a
// queued delivery would get here. The missing worker line shows that no worker was started for it.
TEST_F(PostActionExecutorTest, AScenarioWhoseOnlyActionIsTheTimeCommandQueuesNothing)
{
    TSenaryoAksiyon a;
    a.CmdSaatEtkin = true;
    EXPECT_EQ(run(a), QStringList{QStringLiteral("Command %1 14:30:05 1").arg(windowId())});
    EXPECT_TRUE(log->linesTagged(QStringLiteral("PostAction.Worker")).isEmpty());
    EXPECT_EQ(log->linesTagged(QStringLiteral("Command")),
              (QStringList{QStringLiteral("[run=%1] start").arg(windowId()), QStringLiteral("[run=%1] ok").arg(windowId())}));
    // No run id may stay behind on the calling thread, or its later log lines would carry the
    // prefix of a run that has ended.
    EXPECT_TRUE(PostActionRunId().isEmpty());
}

TEST_F(PostActionExecutorTest, MailIniWithWebOnPostsEveryScenario)
{
    // The scenario itself has nothing switched on, so the web post seen below comes from this file
    // alone.
    writeMailIni(QStringLiteral("[Web]\nWebEtkin=1\nWebServerUrl=https://w.example.org\n"));
    const QString workerId = QStringLiteral("20250310_142505_250_%1").arg(id); // never run: now - 5 min
    EXPECT_EQ(run(TSenaryoAksiyon{}), QStringList{QStringLiteral("WebPost %1 14:25:05").arg(workerId)});
    EXPECT_EQ(log->linesTagged(QStringLiteral("WebPost.Policy")),
              QStringList{QStringLiteral("global_web_enabled => force_enable_webpost")});
}

TEST_F(PostActionExecutorTest, TheWorkerWindowStartsAtTheLastRun)
{
    exec("UPDATE Senaryo SET LastRunAt = '2025-03-10 13:00:00'");
    // The UPDATE went past the manager, so it has to load the scenario again to see the new last
    // run. The stored time has no milliseconds, hence 000 in the expected run id.
    manager->LoadFromDB();
    TSenaryoAksiyon a;
    a.ExportEtkin = a.SmsEtkin = true;
    const QString workerId = QStringLiteral("20250310_130000_000_%1").arg(id);
    EXPECT_EQ(run(a), (QStringList{QStringLiteral("Export %1 13:00:00").arg(workerId),
                                   QStringLiteral("SMS %1 13:00:00").arg(workerId)}));
}

// Each delivery's start is kept before the run's work is queued, so a run
// lost to a stop or a crash leaves its rows due: a first run its fallback,
// an older station's web window that window. Saving the last run leaves it
// alone, and a run keeps a start only for the deliveries it has.
TEST_F(PostActionExecutorTest, EachDeliverysStartIsKeptBeforeTheRunsWorkIsQueued)
{
    TSenaryoAksiyon web;
    web.WebPostEtkin = true;
    web.WebServerUrl = QStringLiteral("https://w.example.org");
    web.WebApiKey = QStringLiteral("k");
    TSenaryoAksiyon exportOnly;
    exportOnly.ExportEtkin = true;
    const auto kept = [this] {
        return rows("SELECT Delivery || ' ' || SeedAt FROM DeliveryMark ORDER BY Delivery");
    };

    run(exportOnly);
    EXPECT_EQ(kept(), QStringList{QStringLiteral("Export 2025-03-10 14:25:05")}); // never run: now - 5 min
    exec("UPDATE Senaryo SET WebPostedUntil = '2025-03-09 08:00:00'");
    run(web);
    // The web start comes from WebPostedUntil, not from the five-minute fallback. It lies 30 and a
    // half hours back and is still not cut to 24 hours, which would have given 2025-03-09
    // 14:30:05.
    EXPECT_EQ(webWindowAtTheWebStep, QStringLiteral("2025-03-09 08:00:00"));
    manager->SaveLastRunAt(id);
    EXPECT_EQ(kept(), (QStringList{QStringLiteral("Export 2025-03-10 14:25:05"),
                                   QStringLiteral("WebPost 2025-03-09 08:00:00")}));
}

TEST_F(PostActionExecutorTest, MailIniSwitchesAreLoggedAsTheEmailPolicy)
{
    writeMailIni(QStringLiteral("[Smtp]\nEmailEtkin=0\n[Web]\nWebEtkin=0\nBulkRaporEtkin=0\n"));
    TSenaryoAksiyon a;
    a.EmailEtkin = a.BulkMailEtkin = true;
    EXPECT_TRUE(run(a).isEmpty());
    const QStringList policy = log->linesTagged(QStringLiteral("Email.Policy"));
    ASSERT_EQ(policy.size(), 1);
    // Only the beginning is compared because the line goes on with the path of Mail.ini, which
    // depends on the test folder.
    EXPECT_TRUE(policy.first().startsWith(
        u"scenarioEmail=True scenarioBulkMail=True globalEmail=False globalBulkReport=False configFound=True configPath="))
        << policy.first().toStdString();
    EXPECT_EQ(log->linesTagged(QStringLiteral("Email.Skip")),
              (QStringList{QStringLiteral("reason=Mail.ini Smtp.EmailEtkin is false"),
                           QStringLiteral("reason=Mail.ini Web.BulkRaporEtkin is false")}));
}

TEST_F(PostActionExecutorTest, SavedDataOnlyNeedsAnOutputAndAContent)
{
    TSenaryoAksiyon a;
    a.DbDataOnlyMode = true;
    a.BulkEtkin = a.BulkCsvEtkin = true;
    a.SmsEtkin = a.WebPostEtkin = a.CmdTarihEtkin = true;
    // An output is chosen (CSV) but no content, so the whole run is dropped, including the SMS,
    // web and date command switches that are also on.
    EXPECT_TRUE(run(a).isEmpty());
    EXPECT_EQ(log->linesTagged(QStringLiteral("HistoryOnly.Skip")),
              QStringList{QStringLiteral("reason=bulk_output_or_content_not_selected")});

    a.BulkIcerikP01 = true;
    a.BulkMailEtkin = true;
    const QString workerId = QStringLiteral("20250310_143005_250_%1").arg(id); // RunAt = now
    // With a content chosen, only Export and Email run; SMS and WebPost are still on in the same
    // action but have no part in this mode.
    EXPECT_EQ(run(a), (QStringList{QStringLiteral("Export %1 14:30:05").arg(workerId),
                                   QStringLiteral("Email %1 14:30:05").arg(workerId)}));
    EXPECT_TRUE(log->lines().contains(QStringLiteral("PostAction.Worker|scenario=%1 scheduled_async").arg(id)))
        << "no run id on the window thread in this mode";
}

TEST_F(PostActionExecutorTest, AfterTheWindowClosedNothingIsQueued)
{
    // Removing the sink is the sign that the window has closed; from then on the runner refuses
    // new work.
    SetPostActionLogSink(nullptr);
    TSenaryoAksiyon a;
    a.ExportEtkin = true;
    EXPECT_TRUE(run(a).isEmpty());
    EXPECT_FALSE(runner->isScenarioRunning(id));
}

TEST_F(PostActionExecutorTest, AScenarioThatVanishedIsSilent)
{
    // Calls the executor directly, because run() would use the existing scenario. An unknown id
    // ends without even a skip line.
    executor->ExecutePostActions(*manager, id + 100);
    EXPECT_TRUE(log->lines().isEmpty());
}

} // namespace
