/*
 * Exercises the sending of meters to the web service against a scripted local server and an
 * encrypted test database. The client tests cover the full push, the comparison of local and
 * remote meter counts that can trigger it, and the single-meter post that is followed by that
 * comparison. The queue tests cover the background route, which reads its settings from Mail.ini,
 * keeps changes in order and stores unsent ones in the outbox. Answers must be scripted before the
 * client or queue is used, and requests are checked afterwards.
 */
#include "db/main_schema.h"
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/secret_box.h"
#include "delivery/web/web_meter_sync_queue.h"

#include "web_fixture.h"

#include <QFile>
#include <QThread>

#include <memory>

#include <nlohmann/json.hpp>

namespace {

// The four paths share the twelve-character prefix /api/delphi/, which the queue's order test cuts
// off by length.
const QByteArray kOne = "/api/delphi/sync-meter";
const QByteArray kAll = "/api/delphi/sync-meters";
const QByteArray kDelete = "/api/delphi/delete-meter";
const QByteArray kMetrics = "/api/delphi/metrics";

// Wraps the count in the nested form the client reads: 5 gives
// {"metrics":{"devices":{"total_delphi":5}}}.
QByteArray metricsAnswer(int count)
{
    return R"({"metrics":{"devices":{"total_delphi":)" + QByteArray::number(count) + "}}}";
}

// A station with a new encrypted main database.
class MeterSyncTest : public WebFixture
{
protected:
    // The base set-up must run first because the database is placed under its product path. The
    // connection opened here is local and closes on return; later steps open their own from
    // m_params.
    void SetUp() override
    {
        WebFixture::SetUp();
        m_params.path = productPath() + QStringLiteral("/kivodb32.dbz");
        m_params.key = QStringLiteral("123456");
        Database db = Database::open(m_params);
        main_schema::runNewFileList(db);
    }

    // Serials run from SN0 upwards in insertion order, which the full push test expects back.
    // Columns not named here, such as the meter model, are left to the table's defaults.
    void addMeters(int count)
    {
        Database db = Database::open(m_params);
        for (int i = 0; i < count; ++i)
            db.prepare("INSERT INTO Meter (SerialNumber, MeterCode, Pws, TcpPortNo, EndBaud, Mult, Auto) "
                       "VALUES (:s, 'code', 'secret-pw', 4001, 9600, 2.5, 1)")
                .bind(":s", QStringLiteral("SN%1").arg(i))
                .execute();
    }

    TWebSettings settings() const
    {
        TWebSettings web = TWebSettings::Default();
        web.ServerUrl = m_server.baseUrl();
        web.ApiKey = QStringLiteral("key-1");
        web.RetryMax = 0;
        return web;
    }

    // Hands over the database parameters, so this client can count local meters. Tests that need a
    // client without a database construct it from settings() alone.
    TKivoWebClient client() const { return TKivoWebClient(settings(), m_params); }

    // Posts one meter with fixed values. The meter does not come from the database, so the local
    // count is unaffected by the call. The password pw is the text the outbox test later searches
    // for.
    TWebSyncResult sendOne(TKivoWebClient &web, const QString &serial = QStringLiteral("SN0"))
    {
        return web.SendMeterSync(serial, QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("EMH"),
                                 QStringLiteral("m"), QStringLiteral("a"), QStringLiteral("f"), QStringLiteral("k"),
                                 QStringLiteral("555"), QStringLiteral("e@x"), QStringLiteral("TCPIP"),
                                 QStringLiteral("1"), QStringLiteral("10.0.0.9"), QStringLiteral("pw"),
                                 QStringLiteral("COM1"), QStringLiteral("110000000000"), QStringLiteral("0 0 3 * * *"),
                                 4001, 9600, true);
    }

    // Path and key of the main database, shared by the direct connections, the client and most of
    // the queue calls.
    ConnectionParams m_params;
};

TEST_F(MeterSyncTest, FullPushSendsEveryRowInOrderWithNullsAsEmpty)
{
    addMeters(2);
    {
        Database db = Database::open(m_params);
        // This third row holds explicit NULLs. They must arrive as 0 for the port and false for
        // auto, and the unset model as an empty string.
        db.exec("INSERT INTO Meter (SerialNumber, TcpPortNo, Auto) VALUES ('NULLS', NULL, NULL)");
    }
    m_server.script(kAll, {ScriptedAnswer::ok("ok")});
    TKivoWebClient web = client();
    const TWebSyncResult result = web.SyncMeters();
    ASSERT_TRUE(result.Success) << result.Message.toStdString();
    ASSERT_EQ(m_server.requestsTo(kAll).size(), 1);
    // ordered_json keeps the members as they were sent. The plain json type sorts its keys, so the
    // check of the first member would find abone_no instead.
    const auto body = nlohmann::ordered_json::parse(m_server.requestsTo(kAll)[0].body.toStdString());
    ASSERT_TRUE(body.is_array());
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0]["serial_number"], "SN0");
    EXPECT_EQ(body[1]["serial_number"], "SN1");
    EXPECT_EQ(body[0]["mult"], 2.5);
    EXPECT_EQ(body[0]["auto"], true);
    // One more than the twenty members of a single-meter post: the full push also carries mult.
    EXPECT_EQ(body[0].size(), 21u);
    EXPECT_EQ(body[0].begin().key(), "serial_number");
    EXPECT_EQ(body[2]["tcp_port_no"], 0);
    EXPECT_EQ(body[2]["auto"], false);
    EXPECT_EQ(body[2]["meter_model"], "");
    EXPECT_FALSE(body[0].contains("source"));
}

// An empty table is not an error and not a reason to skip the post: one request goes out with an
// empty array.
TEST_F(MeterSyncTest, EmptyTablePostsAnEmptyArray)
{
    m_server.script(kAll, {ScriptedAnswer::ok()});
    TKivoWebClient web = client();
    EXPECT_TRUE(web.SyncMeters().Success);
    ASSERT_EQ(m_server.requestsTo(kAll).size(), 1);
    EXPECT_EQ(m_server.requestsTo(kAll)[0].body, "[]");
}

TEST_F(MeterSyncTest, NoDatabaseIsReportedNotSent)
{
    TKivoWebClient web(settings());
    const TWebSyncResult result = web.SyncMeters();
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("DB not connected"));
    // -1 stands for a count that could not be taken, which keeps it apart from 0, an empty table.
    EXPECT_EQ(web.CountLocalMeters(), -1);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// With 5 meters on both sides the check ends after the metrics request, and the code 200 in the
// result comes from that request.
TEST_F(MeterSyncTest, CountsMatchingNeedNoPush)
{
    addMeters(5);
    m_server.script(kMetrics, {ScriptedAnswer::ok(metricsAnswer(5))});
    TKivoWebClient web = client();
    const TWebSyncResult result = web.EnsureMeterCountAligned();
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.HttpCode, 200);
    EXPECT_EQ(result.Message, QStringLiteral("meter_count_match(local=5 remote=5)"));
    EXPECT_TRUE(m_server.requestsTo(kAll).isEmpty());
}

// 3 local meters against 1 remote lead to one full push. The result's message joins the push's own
// answer and the reason, with both counts.
TEST_F(MeterSyncTest, DifferentCountsPushEveryMeter)
{
    addMeters(3);
    m_server.script(kMetrics, {ScriptedAnswer::ok(metricsAnswer(1))});
    m_server.script(kAll, {ScriptedAnswer::ok("pushed")});
    TKivoWebClient web = client();
    const TWebSyncResult result = web.EnsureMeterCountAligned();
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("pushed | startup_full_sync_triggered(local=3 remote=1)"));
    EXPECT_EQ(m_server.requestsTo(kAll).size(), 1);
}

// The push decides the result: the metrics request succeeds, but the refused push makes the whole
// check fail, and the message says so with the same counts.
TEST_F(MeterSyncTest, FailedPushAfterDifferentCountsIsSaid)
{
    addMeters(3);
    m_server.script(kMetrics, {ScriptedAnswer::ok(metricsAnswer(1))});
    m_server.script(kAll, {ScriptedAnswer::withStatus(400, "Bad Request")});
    TKivoWebClient web = client();
    const TWebSyncResult result = web.EnsureMeterCountAligned();
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("Bad Request | startup_full_sync_failed(local=3 remote=1)"));
}

// The answer [] is valid JSON without a count, so the remote side is reported as unavailable. The
// second client has no database, and then the local count is the one named.
TEST_F(MeterSyncTest, CountsThatCannotBeHadAreSaid)
{
    m_server.script(kMetrics, {ScriptedAnswer::ok("[]")});
    TKivoWebClient web = client();
    EXPECT_EQ(web.EnsureMeterCountAligned().Message, QStringLiteral("remote_meter_count_unavailable"));
    TKivoWebClient noDb(settings());
    EXPECT_EQ(noDb.EnsureMeterCountAligned().Message, QStringLiteral("local_meter_count_unavailable"));
}

// A successful single post is followed by the count check. 10 local against 9 remote starts a full
// push, whose answer is added to the message after the colon.
TEST_F(MeterSyncTest, OneMeterThenFullPushWhenCountsDiffer)
{
    addMeters(10);
    m_server.script(kOne, {ScriptedAnswer::ok("one")});
    m_server.script(kMetrics, {ScriptedAnswer::ok(metricsAnswer(9))});
    m_server.script(kAll, {ScriptedAnswer::ok()});
    TKivoWebClient web = client();
    const TWebSyncResult result = sendOne(web);
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.HttpCode, 200);
    EXPECT_EQ(result.Message, QStringLiteral("one | full_sync_triggered(local=10 remote=9): ok"));
    ASSERT_EQ(m_server.requestsTo(kOne).size(), 1);
    const auto body = nlohmann::ordered_json::parse(m_server.requestsTo(kOne)[0].body.toStdString());
    EXPECT_EQ(body.size(), 20u);
    EXPECT_FALSE(body.contains("mult"));
    EXPECT_EQ(body["cron_expr"], "0 0 3 * * *");
    EXPECT_EQ(m_server.requestsTo(kAll).size(), 1);
}

// Without a remote count there is nothing to compare, so no push starts. The failed metrics
// request does not spoil the result of the meter already sent.
TEST_F(MeterSyncTest, OneMeterWithoutRemoteCountMakesNoFullPush)
{
    addMeters(2);
    m_server.script(kOne, {ScriptedAnswer::ok("one")});
    m_server.script(kMetrics, {ScriptedAnswer::withStatus(500, "Internal Server Error")});
    TKivoWebClient web = client();
    const TWebSyncResult result = sendOne(web);
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("one"));
    EXPECT_TRUE(m_server.requestsTo(kAll).isEmpty());
}

TEST_F(MeterSyncTest, OneMeterWithoutLocalCountAsksTheServiceButMakesNoFullPush)
{
    m_server.script(kOne, {ScriptedAnswer::ok("one")});
    m_server.script(kMetrics, {ScriptedAnswer::ok(metricsAnswer(9))});
    TKivoWebClient web(settings()); // no main database
    const TWebSyncResult result = sendOne(web);
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("one"));
    // The service is asked for its count even though the local one is missing; the comparison is
    // given up only afterwards.
    EXPECT_EQ(m_server.requestsTo(kMetrics).size(), 1);
    EXPECT_TRUE(m_server.requestsTo(kAll).isEmpty());
}

// The count check depends on the single post succeeding. After a refusal the metrics address is
// not called at all.
TEST_F(MeterSyncTest, FailedOneMeterMakesNoCountCheck)
{
    addMeters(2);
    m_server.script(kOne, {ScriptedAnswer::withStatus(422, "Unprocessable")});
    TKivoWebClient web = client();
    EXPECT_FALSE(sendOne(web).Success);
    EXPECT_TRUE(m_server.requestsTo(kMetrics).isEmpty());
}

// A post answered with 503 is kept in the outbox. The stored payload must not show the password
// value, and the database file is also read as raw bytes to look for the member name outside the
// column itself.
TEST_F(MeterSyncTest, QueuedMeterBodyHoldsNoPasswordInTheClear)
{
    m_server.script(kOne, {ScriptedAnswer::withStatus(503, "Service Unavailable")});
    TKivoWebClient web = client();
    EXPECT_FALSE(sendOne(web).Success);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].payload.contains(QLatin1String("\"pw\"")));
    QFile file(OutboxDbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("\"pws\""));
}

// --- the background queue of the data module --------------------------------

class MeterSyncQueueTest : public MeterSyncTest
{
protected:
    // Replaces the whole file on each call, so a test can switch the setting midway. The key is
    // written in protected form, and the queue has to unprotect it before it can send it as key-q.
    void writeMailIni(bool webOn)
    {
        QFile file(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Web]\nWebEtkin=" + QByteArray(webOn ? "1" : "0") + "\nWebServerUrl=" + m_server.baseUrl().toUtf8()
                   + "\nWebApiKey=" + SecretBox::protect(QStringLiteral("key-q")).toUtf8() + "\n");
    }
};

// Each change is followed by a deletion of the same meter, so a swapped pair would leave the
// service with the wrong final state. The 404 for the metrics keeps full pushes out of the
// picture.
TEST_F(MeterSyncQueueTest, ChangesAndDeletesArriveInTheOrderMade)
{
    writeMailIni(true);
    m_server.script(kOne, {ScriptedAnswer::ok()});
    m_server.script(kDelete, {ScriptedAnswer::ok()});
    m_server.script(kMetrics, {ScriptedAnswer::withStatus(404, "Not Found")});
    {
        WebMeterSyncQueue queue;
        MeterWebSync &sync = queue;
        for (int i = 0; i < 3; ++i) {
            MeterSyncValues meter;
            meter.SerialNumber = QStringLiteral("Q%1").arg(i);
            sync.syncMeterAsync(m_params, meter);
            sync.syncMeterDeleteAsync(m_params, {meter.SerialNumber, {}, {}, {}});
        }
        // The calls above return before their posts are done, so the recorded requests are
        // complete only after this wait.
        queue.waitUntilIdle();
    }
    QStringList order;
    for (const RecordedRequest &request : m_server.requests()) {
        // Count checks come in between the changes and are not part of the order under test.
        if (request.path == kMetrics)
            continue;
        EXPECT_EQ(request.headers.value("x-api-key"), "key-q");
        const auto body = nlohmann::json::parse(request.body.toStdString());
        // Turns a request into a short label: /api/delphi/sync-meter with serial Q0 becomes
        // sync-meter:Q0.
        order << QString::fromLatin1(request.path.mid(12)) + QLatin1Char(':')
                     + QString::fromStdString(body["serial_number"].get<std::string>());
    }
    EXPECT_EQ(order.join(QLatin1Char(' ')).toStdString(),
              "sync-meter:Q0 delete-meter:Q0 sync-meter:Q1 delete-meter:Q1 sync-meter:Q2 delete-meter:Q2");
}

// Three changes are queued while the server holds the first one, and the queue is then destroyed.
// The one in progress and the two waiting must all end up in the outbox in their original order.
TEST_F(MeterSyncQueueTest, TheChangeCutShortAndThoseStillWaitingAtTheEndGoToTheOutboxInOrder)
{
    writeMailIni(true);
    ScriptedAnswer silent = ScriptedAnswer::ok();
    silent.delayMs = 3600 * 1000; // takes the post and never answers
    m_server.script(kOne, {silent});
    m_server.script(kDelete, {ScriptedAnswer::ok()});
    auto queue = std::make_unique<WebMeterSyncQueue>();
    for (const char *serial : {"W0", "W1"}) {
        MeterSyncValues meter;
        meter.SerialNumber = QString::fromLatin1(serial);
        queue->syncMeterAsync(ConnectionParams(), meter);
    }
    queue->syncMeterDeleteAsync(ConnectionParams(), {QStringLiteral("W2"), {}, {}, {}});
    // Waits up to 1000 * 10 ms, ten seconds, until the first post has reached the server. Ending
    // the queue earlier could catch W0 still waiting, and the test would not cover a post cut
    // short.
    for (int i = 0; i < 1000 && m_server.requestsTo(kOne).isEmpty(); ++i)
        QThread::msleep(10);
    ASSERT_EQ(m_server.requestsTo(kOne).size(), 1);
    queue.reset(); // the program ends while the first change hangs: it gives up at once

    EXPECT_EQ(m_server.requestsTo(kOne).size(), 1) << "no further attempt";
    EXPECT_TRUE(m_server.requestsTo(kDelete).isEmpty());
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].endpoint, QStringLiteral("/api/delphi/sync-meter"));
    // The interrupted post records why it ended; this is what marks it as stopped and not refused
    // by the server.
    EXPECT_TRUE(rows[0].lastError.startsWith(QStringLiteral("stopped"))) << rows[0].lastError.toStdString();
    EXPECT_EQ(rows[1].endpoint, QStringLiteral("/api/delphi/sync-meter"));
    EXPECT_EQ(rows[2].endpoint, QStringLiteral("/api/delphi/delete-meter"));
    // A change that was never posted still needs its destination, so the row carries the server
    // address and the protected key along with the payload.
    EXPECT_EQ(rows[1].serverUrl, m_server.baseUrl());
    EXPECT_EQ(SecretBox::unprotect(rows[1].apiKey).value_or(QString()), QStringLiteral("key-q"));
    // Payloads are stored in protected form and must be unprotected before they can be parsed.
    const auto serialOf = [](const OutboxRow &row) {
        return nlohmann::json::parse(SecretBox::unprotect(row.payload).value_or(QString()).toStdString())["serial_number"];
    };
    EXPECT_EQ(serialOf(rows[0]), "W0");
    EXPECT_EQ(serialOf(rows[1]), "W1");
    EXPECT_EQ(serialOf(rows[2]), "W2");
    const auto deleted = nlohmann::json::parse(SecretBox::unprotect(rows[2].payload).value_or(QString()).toStdString());
    EXPECT_EQ(deleted["source"], "delphi");
}

// Tries three ways of being switched off: no settings file, a file with the web setting at 0, and
// a file that allows it while switchWeb turns it off. The steps build on each other, so their
// order matters.
TEST_F(MeterSyncQueueTest, NothingQueuedWithWebOffOrWithoutSettings)
{
    m_server.script(kOne, {ScriptedAnswer::ok()});
    WebMeterSyncQueue queue;
    queue.syncMeterAsync(m_params, MeterSyncValues{}); // no Mail.ini
    writeMailIni(false);
    queue.syncMeterAsync(m_params, MeterSyncValues{});
    writeMailIni(true);
    switchWeb(false);
    queue.syncMeterDeleteAsync(m_params, MeterDeleteKey{});
    // Lets the queue finish first; otherwise an unwanted post could still be on its way when the
    // empty list is checked.
    queue.waitUntilIdle();
    EXPECT_TRUE(m_server.requests().isEmpty());
}

} // namespace
