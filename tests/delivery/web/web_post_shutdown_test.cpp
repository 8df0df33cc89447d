// The end of the program while a post hangs: a web service on 127.0.0.1
// that accepts the reading posts and never answers them. The scenario's
// web-post step (run by the real post-action runner) and the recent-readings
// poster give up when told to stop and make no further request; the post
// that was cut short and every row still due wait in the outbox for the next
// start, each once, so nothing that was due is lost.
#include "delivery/postactions/post_action_recorder.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/web/secret_box.h"
#include "delivery/web/web_poster.h"
#include "support/event_wait.h"
#include "util/left_threads.h"

#include "web_post_fixture.h"

#include <map>
#include <set>
#include <string>

using namespace std::chrono_literals;

namespace {

const QDateTime kSince(QDate(2024, 5, 1), QTime(12, 0));
constexpr int kNeverMs = 3600 * 1000;

using PathCounts = std::map<std::string, int>;

class WebPostShutdownTest : public WebPostFixture
{
protected:
    void SetUp() override
    {
        WebPostFixture::SetUp();
        writeMailIni(m_server.baseUrl(), QStringLiteral("key-9"));
        m_server.script("/api/delphi/reading", {ScriptedAnswer{200, "OK", "{}", {}, kNeverMs, false, false}});
    }

    static QString at(const QDateTime &when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

    void addReading(int meter, const QDateTime &when)
    {
        open()
            .prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (:m, :t, :t, 4.5)")
            .bind(":m", meter)
            .bind(":t", at(when))
            .execute();
    }

    // Two rows of each other table that a pass or a step posts, at `first`
    // and a minute later.
    void addOtherRows(int meter, const QDateTime &first)
    {
        for (int i = 0; i < 2; ++i) {
            const QString t = at(first.addSecs(60 * i));
            exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES (%1, '%2', '%2', 1, 2)")
                     .arg(meter)
                     .arg(t));
            exec(QStringLiteral("INSERT INTO MeterDataExt (MeterId, MeterDateTime, ReadAt, c1) VALUES (%1, '%2', '%2', 7)")
                     .arg(meter)
                     .arg(t));
            exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES "
                                "(%1, 'P.98', '%2', '1')")
                     .arg(meter)
                     .arg(t));
            exec(QStringLiteral("INSERT INTO MeterTable (MeterId, ObisCode, HistoriID, MeterDateTime, ReadAt, Val1) "
                                "VALUES (%1, '1.8.0', '%3', '%2', '%2', '5')")
                     .arg(meter)
                     .arg(t)
                     .arg(i));
            exec(QStringLiteral("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) VALUES "
                                "(%1, '%2', 'raw', 'TABLO')")
                     .arg(meter)
                     .arg(t));
        }
    }

    int addScenario(int meter)
    {
        Database db = open();
        db.exec("INSERT INTO Senaryo (Ad) VALUES ('s')");
        const int id = static_cast<int>(db.lastInsertRowId());
        db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:s, :m)").bind(":s", id).bind(":m", meter).execute();
        // The raw index readouts are posted too.
        db.prepare("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, HamVeriKaydet, WebPostRaw) VALUES (:s, 0, 1, 1)")
            .bind(":s", id)
            .execute();
        return id;
    }

    // Waits until the silent service holds the first reading post.
    bool firstPostHangs()
    {
        return spinUntil([this] { return !m_server.requestsTo("/api/delphi/reading").isEmpty(); });
    }

    static std::string keyOf(const nlohmann::json &body) { return body.value("dedupe_key", std::string()); }

    // After the stop: the service got exactly `received` requests per path
    // (the reading post it never answered among them), the outbox holds
    // exactly `queued` rows per path, each row once, none of them one that
    // the service answered, the hung reading post among them, and each as the
    // post would have gone: this server and key, a note that it was queued at
    // the stop.
    void expectEveryDueRowReceivedOrQueuedOnce(const PathCounts &received, const PathCounts &queued)
    {
        std::set<std::string> answeredKeys;
        for (const char *path : {"/api/delphi/readout", "/api/delphi/reading", "/api/delphi/load-profile",
                                 "/api/delphi/events", "/api/delphi/obis-snapshot"}) {
            const auto expected = received.find(path);
            EXPECT_EQ(m_server.requestsTo(path).size(), expected == received.end() ? 0 : expected->second)
                << "requests to " << path;
            if (std::string(path) != "/api/delphi/reading")
                for (const nlohmann::json &body : bodiesTo(path))
                    answeredKeys.insert(keyOf(body));
        }
        const QList<nlohmann::json> hung = bodiesTo("/api/delphi/reading");
        ASSERT_EQ(hung.size(), 1);

        PathCounts queuedPerPath;
        std::set<std::string> queuedKeys;
        for (const OutboxRow &row : outboxRows()) {
            ++queuedPerPath[row.endpoint.toStdString()];
            EXPECT_FALSE(row.sent);
            EXPECT_EQ(row.serverUrl, m_server.baseUrl());
            EXPECT_EQ(SecretBox::unprotect(row.apiKey).value_or(QString()), QStringLiteral("key-9"));
            EXPECT_TRUE(row.lastError.startsWith(QStringLiteral("stopped"))) << row.lastError.toStdString();
            const nlohmann::json body =
                nlohmann::json::parse(SecretBox::unprotect(row.payload).value_or(QString()).toStdString());
            const std::string key = keyOf(body);
            EXPECT_FALSE(key.empty());
            EXPECT_TRUE(queuedKeys.insert(key).second) << "queued twice: " << key;
            EXPECT_EQ(answeredKeys.count(key), 0u) << "answered and queued: " << key;
        }
        EXPECT_EQ(queuedPerPath, queued);
        EXPECT_EQ(queuedKeys.count(keyOf(hung.front())), 1u) << "the post cut short waits in the outbox";
    }
};

} // namespace

TEST_F(WebPostShutdownTest, DestroyingTheRunnerQueuesEveryRowTheWebPostStepHadNotSent)
{
    PostActionLogRecorder log;
    const int meter = addMeter(QStringLiteral("SN1"));
    for (int i = 0; i < 3; ++i)
        addReading(meter, kSince.addSecs(60 * (i + 1)));
    addOtherRows(meter, kSince.addSecs(60));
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
    // The raw readouts went before the readings; the index values, which a
    // scenario sends in full at every run, wait for the next run.
    expectEveryDueRowReceivedOrQueuedOnce({{"/api/delphi/readout", 2}, {"/api/delphi/reading", 1}},
                                          {{"/api/delphi/reading", 3},
                                           {"/api/delphi/load-profile", 4},
                                           {"/api/delphi/events", 2}});
    EXPECT_TRUE(log.linesTagged(QStringLiteral("WebPost.Stop")).join(u'\n').contains(QStringLiteral("program_closing")));
}

TEST_F(WebPostShutdownTest, DestroyingThePosterQueuesEveryRowItsPassHadNotSent)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0));
    for (int i = 0; i < 3; ++i)
        addReading(meter, now.addSecs(-60 * (i + 1)));
    addOtherRows(meter, now.addSecs(-120));
    {
        WebPoster poster(m_params, log());
        poster.setClock([now] { return now; });
        poster.setStopLimit(2min);
        poster.PostRecentReadingsAsync();
        ASSERT_TRUE(firstPostHangs());
    }
    EXPECT_EQ(leftThreadsRunning(), 0) << "the pass ended; none was left behind";
    expectEveryDueRowReceivedOrQueuedOnce({{"/api/delphi/reading", 1}},
                                          {{"/api/delphi/reading", 3},
                                           {"/api/delphi/load-profile", 4},
                                           {"/api/delphi/obis-snapshot", 2},
                                           {"/api/delphi/events", 2}});
}
