// The end of the program while a post hangs: a web service on 127.0.0.1
// that accepts the post and never answers. The scenario's web-post step (run
// by the real post-action runner) and the recent-readings poster give up
// when told to stop, make no further attempt and read no further row, and
// the post that was cut short waits in the outbox for the next start.
#include "delivery/postactions/post_action_recorder.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/web/secret_box.h"
#include "delivery/web/web_poster.h"
#include "support/event_wait.h"
#include "util/left_threads.h"

#include "web_post_fixture.h"

using namespace std::chrono_literals;

namespace {

const QDateTime kSince(QDate(2024, 5, 1), QTime(12, 0));
constexpr int kNeverMs = 3600 * 1000;

class WebPostShutdownTest : public WebPostFixture
{
protected:
    void SetUp() override
    {
        WebPostFixture::SetUp();
        writeMailIni(m_server.baseUrl(), QStringLiteral("key-9"));
        m_server.script("/api/delphi/reading", {ScriptedAnswer{200, "OK", "{}", {}, kNeverMs, false, false}});
    }

    void addReading(int meter, const QDateTime &at)
    {
        const QString time = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        open()
            .prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (:m, :t, :t, 4.5)")
            .bind(":m", meter)
            .bind(":t", time)
            .execute();
    }

    int addScenario(int meter)
    {
        Database db = open();
        db.exec("INSERT INTO Senaryo (Ad) VALUES ('s')");
        const int id = static_cast<int>(db.lastInsertRowId());
        db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:s, :m)").bind(":s", id).bind(":m", meter).execute();
        return id;
    }

    // Waits until the silent service holds the first reading post.
    bool firstPostHangs()
    {
        return spinUntil([this] { return !m_server.requestsTo("/api/delphi/reading").isEmpty(); });
    }

    void expectOnlyTheCutPostInTheOutbox()
    {
        EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 1) << "no further attempt and no further row";
        const std::vector<OutboxRow> outbox = outboxRows();
        ASSERT_EQ(outbox.size(), 1u);
        EXPECT_EQ(outbox[0].endpoint, QStringLiteral("/api/delphi/reading"));
        EXPECT_FALSE(outbox[0].sent);
        EXPECT_TRUE(outbox[0].lastError.startsWith(QStringLiteral("stopped"))) << outbox[0].lastError.toStdString();
        EXPECT_EQ(nlohmann::json::parse(SecretBox::unprotect(outbox[0].payload).value_or(QString()).toStdString()).value("serial_number", std::string()), "SN1");
    }
};

} // namespace

TEST_F(WebPostShutdownTest, DestroyingTheRunnerEndsTheWebPostStepAndKeepsThePostInTheOutbox)
{
    PostActionLogRecorder log;
    const int meter = addMeter(QStringLiteral("SN1"));
    for (int i = 0; i < 3; ++i)
        addReading(meter, kSince.addSecs(60 * (i + 1)));
    PostActionWork work;
    work.ScenarioId = addScenario(meter);
    work.ScenarioName = QStringLiteral("s");
    work.DatabaseParams = m_params;
    work.RunAt = kSince;
    work.Action.WebPostEtkin = true;
    work.Action.WebServerUrl = m_server.baseUrl();
    work.Action.WebApiKey = QStringLiteral("key-9");
    PostActionSteps steps;
    steps.WebPost = installedPostActionSteps().WebPost;
    {
        PostActionRunner runner(steps);
        // A guard only: told to stop, the worker ends within about a second.
        runner.setStopLimit(2min);
        runner.QueuePostActionWork(work);
        ASSERT_TRUE(firstPostHangs());
    }
    EXPECT_EQ(leftThreadsRunning(), 0) << "the worker ended; none was left behind";
    expectOnlyTheCutPostInTheOutbox();
    EXPECT_TRUE(log.linesTagged(QStringLiteral("WebPost.Stop")).join(u'\n').contains(QStringLiteral("program_closing")));
}

TEST_F(WebPostShutdownTest, DestroyingThePosterEndsItsPassAndKeepsThePostInTheOutbox)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0));
    for (int i = 0; i < 3; ++i)
        addReading(meter, now.addSecs(-60 * (i + 1)));
    {
        WebPoster poster(m_params, log());
        poster.setClock([now] { return now; });
        poster.setStopLimit(2min);
        poster.PostRecentReadingsAsync();
        ASSERT_TRUE(firstPostHangs());
    }
    EXPECT_EQ(leftThreadsRunning(), 0) << "the pass ended; none was left behind";
    expectOnlyTheCutPostInTheOutbox();
}
