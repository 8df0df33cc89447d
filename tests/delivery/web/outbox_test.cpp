#include "delivery/web/http_call.h"
#include "delivery/web/outbox_pass.h"
#include "delivery/web/outbox_queueing.h"
#include "delivery/web/secret_box.h"

#include "web_fixture.h"

#include <QThread>

#include <functional>
#include <optional>
#include <thread>

namespace {

const QByteArray kEvents = "/api/delphi/events";

bool waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

// --- back-off and stored times --------------------------------------------

struct DelayCase
{
    int failures;
    int seconds;
};

class OutboxDelayTest : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(OutboxDelayTest, DoublesFromTenSecondsUpToHalfAnHour)
{
    EXPECT_EQ(outboxRetryDelaySeconds(GetParam().failures), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Table, OutboxDelayTest,
                         ::testing::Values(DelayCase{0, 5}, DelayCase{1, 10}, DelayCase{2, 20}, DelayCase{3, 40},
                                           DelayCase{4, 80}, DelayCase{5, 160}, DelayCase{6, 320},
                                           DelayCase{7, 640}, DelayCase{8, 1280}, DelayCase{9, 1800},
                                           DelayCase{40, 1800}, DelayCase{100000, 1800}));

struct TimeCase
{
    const char *name;
    const char *text;
    const char *expected; // "yyyy-MM-dd HH:mm:ss", or nullptr when unreadable
};

void PrintTo(const TimeCase &c, std::ostream *out)
{
    *out << c.name;
}

class OutboxTimeTest : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(OutboxTimeTest, ReadsTheAcceptedForms)
{
    const std::optional<QDateTime> time = parseOutboxTime(QString::fromUtf8(GetParam().text));
    if (!GetParam().expected) {
        EXPECT_FALSE(time.has_value());
        return;
    }
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(outboxTimeText(*time).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, OutboxTimeTest,
    ::testing::Values(TimeCase{"Own", "2024-05-01 12:30:15", "2024-05-01 12:30:15"},
                      TimeCase{"Iso", "2024-05-01T12:30:15", "2024-05-01 12:30:15"},
                      TimeCase{"InvariantMonthFirst", "05/01/2024 12:30:15", "2024-05-01 12:30:15"},
                      TimeCase{"InvariantDateOnly", "12/31/2024", "2024-12-31 00:00:00"},
                      TimeCase{"DottedFull", "01.05.2024 12:30:15", "2024-05-01 12:30:15"},
                      TimeCase{"DottedShortYearNew", "1.5.24 7:05", "2024-05-01 07:05:00"},
                      TimeCase{"DottedShortYearOld", "31.12.99", "1999-12-31 00:00:00"},
                      TimeCase{"Garbage", "soon", nullptr},
                      TimeCase{"Empty", "", nullptr},
                      TimeCase{"ImpossibleDate", "31.02.2024", nullptr}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --- passes over the outbox file ------------------------------------------

class OutboxTest : public WebFixture
{
protected:
    qint64 enqueue(const QString &serverUrl, const QString &path = QString::fromLatin1(kEvents),
                   const QString &payload = QStringLiteral("{\"n\":1}"))
    {
        return EnqueueOutbox(serverUrl, QStringLiteral("key-7"), path, payload, QStringLiteral("web_sync"),
                             QString(), QStringLiteral("first failure"));
    }

    void setNextTry(qint64 id, const QString &text)
    {
        Database db = openOutboxFile();
        db.prepare("UPDATE WebOutbox SET NextTryAt=:t WHERE Id=:id").bind(":t", text).bind(":id", id).execute();
    }

    OutboxPassResult pass(const QDateTime &now = QDateTime::currentDateTime())
    {
        Database db = openOutboxFile();
        HttpCall http;
        std::atomic_bool stop{false};
        return runOutboxPass(db, http, stop, now);
    }

    // A pass as the worker makes them, starting at its lowest unsent id.
    OutboxPassResult passFrom(qint64 &firstUnsent)
    {
        Database db = openOutboxFile();
        HttpCall http;
        std::atomic_bool stop{false};
        return runOutboxPass(db, http, stop, QDateTime::currentDateTime(), &firstUnsent);
    }
};

TEST_F(OutboxTest, EnqueueStoresTheRowAndReturnsItsId)
{
    const QString longError(1500, QLatin1Char('e'));
    const qint64 id = EnqueueOutbox(QStringLiteral("http://h"), QStringLiteral("key-7"), QStringLiteral("/p"),
                                    QStringLiteral("{}"), QStringLiteral("web_sync"), QString(), longError);
    EXPECT_GT(id, 0);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].lastError.size(), 1000);
    EXPECT_EQ(rows[0].retryCount, 0);
    EXPECT_FALSE(rows[0].sent);
    EXPECT_TRUE(parseOutboxTime(rows[0].nextTryAt).has_value());
    EXPECT_EQ(OutboxPendingCount(), 1);
}

TEST_F(OutboxTest, PendingCountWithoutAFileIsZeroAndMakesNone)
{
    EXPECT_EQ(OutboxPendingCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(OutboxDbPath()));
}

TEST_F(OutboxTest, DeliveredRowIsMarkedSentWithItsKeyAndBody)
{
    m_server.script(kEvents, {ScriptedAnswer::ok()});
    enqueue(m_server.baseUrl() + QStringLiteral("/api"), QString::fromLatin1(kEvents),
            QStringLiteral("{\"serial\":\"\\u00C7\"}"));
    const OutboxPassResult result = pass();
    EXPECT_EQ(result.sent, 1);
    const auto requests = m_server.requestsTo("/api/delphi/events");
    ASSERT_EQ(requests.size(), 1); // one "/api" level, as the first attempt
    EXPECT_EQ(requests[0].headers.value("x-api-key"), "key-7");
    EXPECT_EQ(requests[0].body, "{\"serial\":\"\\u00C7\"}");
    const auto rows = outboxRows();
    EXPECT_TRUE(rows[0].sent);
    EXPECT_TRUE(rows[0].lastError.isEmpty());
    EXPECT_EQ(OutboxPendingCount(), 0);
    EXPECT_EQ(pass().sent, 0); // a sent row is never posted again
}

TEST_F(OutboxTest, FailedRowBacksOffAndCountsItsFailures)
{
    m_server.script(kEvents, {ScriptedAnswer::withStatus(503, "Service Unavailable")});
    const qint64 id = enqueue(m_server.baseUrl());

    QDateTime before = QDateTime::currentDateTime();
    EXPECT_EQ(pass(before).failed, 1);
    QDateTime after = QDateTime::currentDateTime();
    auto rows = outboxRows();
    EXPECT_EQ(rows[0].retryCount, 1);
    EXPECT_EQ(rows[0].lastError, QStringLiteral("http=503 Service Unavailable"));
    EXPECT_GE(rows[0].nextTryAt, outboxTimeText(before.addSecs(10)));
    EXPECT_LE(rows[0].nextTryAt, outboxTimeText(after.addSecs(10)));

    const QDateTime nextTry = parseOutboxTime(rows[0].nextTryAt).value();
    EXPECT_EQ(pass(nextTry.addSecs(-1)).failed, 0); // not yet due
    before = QDateTime::currentDateTime();
    EXPECT_EQ(pass(nextTry).failed, 1);
    after = QDateTime::currentDateTime();
    rows = outboxRows();
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].retryCount, 2);
    EXPECT_GE(rows[0].nextTryAt, outboxTimeText(before.addSecs(20)));
    EXPECT_LE(rows[0].nextTryAt, outboxTimeText(after.addSecs(20)));
}

// A pass that began long before a row's turn (fifty rows that each wait out
// the time-out take minutes): the row still waits its full delay after its
// own failed post, not a delay counted from the start of the pass, which
// could already lie behind it.
TEST_F(OutboxTest, BackOffCountsFromTheEndOfTheRowsOwnPost)
{
    m_server.script(kEvents, {ScriptedAnswer::withStatus(503, "Service Unavailable")});
    const qint64 id = enqueue(m_server.baseUrl());
    const QDateTime passStart = QDateTime::currentDateTime().addSecs(-3600);
    setNextTry(id, outboxTimeText(passStart.addSecs(-60)));

    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_EQ(pass(passStart).failed, 1);
    const QDateTime after = QDateTime::currentDateTime();
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].retryCount, 1);
    EXPECT_GE(rows[0].nextTryAt, outboxTimeText(before.addSecs(10)));
    EXPECT_LE(rows[0].nextTryAt, outboxTimeText(after.addSecs(10)));
}

// --- the error text a failed re-post leaves in the row ----------------------

struct RepostErrorCase
{
    const char *name;
    ScriptedAnswer answer;
    bool refused;          // the server's port refuses connections
    const char *expected;  // the whole `LastError`, or its start when `prefixOnly`
    bool prefixOnly;
};

void PrintTo(const RepostErrorCase &c, std::ostream *out)
{
    *out << c.name;
}

class OutboxRepostErrorTest : public OutboxTest, public ::testing::WithParamInterface<RepostErrorCase>
{
};

TEST_P(OutboxRepostErrorTest, RowKeepsTheStatusOrTheFailureAsItCame)
{
    const RepostErrorCase &c = GetParam();
    m_server.script(kEvents, {c.answer});
    const QString server = c.refused ? QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::refusedPort())
                                     : m_server.baseUrl();
    enqueue(server);
    EXPECT_EQ(pass().failed, 1);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    if (c.prefixOnly)
        EXPECT_TRUE(rows[0].lastError.startsWith(QLatin1String(c.expected))) << rows[0].lastError.toStdString();
    else
        EXPECT_EQ(rows[0].lastError, QLatin1String(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OutboxRepostErrorTest,
    ::testing::Values(
        RepostErrorCase{"ErrorWithItsStatusText", ScriptedAnswer::withStatus(503, "Service Unavailable"), false,
                        "http=503 Service Unavailable", false},
        // No status text is made up when the server sent none.
        RepostErrorCase{"ErrorWithoutStatusText", ScriptedAnswer::withStatus(500, ""), false, "http=500 ", false},
        RepostErrorCase{"ClientError", ScriptedAnswer::withStatus(404, "Not Found"), false, "http=404 Not Found",
                        false},
        // A status that is neither success nor an error: its code alone.
        RepostErrorCase{"OtherStatus", ScriptedAnswer::withStatus(304, "Not Modified"), false, "http=304", false},
        RepostErrorCase{"RedirectToAnotherAddress",
                        ScriptedAnswer::redirect(302, QStringLiteral("http://127.0.0.1:1/elsewhere")), false,
                        "http=302 redirect to another address refused", false},
        // No answer at all: the failure's own text, no status.
        RepostErrorCase{"ConnectionRefused", ScriptedAnswer::ok(), true, "Connection refused (10061)", true}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(OutboxTest, UnreadableNextTryIsDueAtEveryPass)
{
    m_server.script(kEvents, {ScriptedAnswer::withStatus(500, "Internal Server Error")});
    const qint64 id = enqueue(m_server.baseUrl());
    for (int i = 0; i < 2; ++i) {
        setNextTry(id, QStringLiteral("not a time"));
        EXPECT_EQ(pass().failed, 1);
    }
    EXPECT_EQ(m_server.requestsTo(kEvents).size(), 2);
}

TEST_F(OutboxTest, APassHandlesAtMostFiftyDueRows)
{
    m_server.script(kEvents, {ScriptedAnswer::ok()});
    const QString future = outboxTimeText(QDateTime::currentDateTime().addDays(1));
    for (int i = 0; i < 5; ++i)
        setNextTry(enqueue(m_server.baseUrl()), future);
    for (int i = 0; i < 60; ++i)
        enqueue(m_server.baseUrl());

    EXPECT_EQ(pass().sent, 50);
    EXPECT_EQ(OutboxPendingCount(), 15);
    EXPECT_EQ(pass().sent, 10);
    EXPECT_EQ(OutboxPendingCount(), 5);
    const auto rows = outboxRows();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(rows[i].sent) << "row not yet due was posted";
}

// The worker's passes start at its lowest unsent row: a row passed over
// because it was not due is still taken once it is, and rows queued later
// are met too.
TEST_F(OutboxTest, PassesFromTheFirstUnsentRowMissNoRow)
{
    m_server.script(kEvents, {ScriptedAnswer::ok()});
    const qint64 waiting = enqueue(m_server.baseUrl());
    setNextTry(waiting, outboxTimeText(QDateTime::currentDateTime().addDays(1)));
    enqueue(m_server.baseUrl());
    enqueue(m_server.baseUrl());

    qint64 firstUnsent = 0;
    EXPECT_EQ(passFrom(firstUnsent).sent, 2);
    EXPECT_EQ(firstUnsent, waiting);

    setNextTry(waiting, outboxTimeText(QDateTime::currentDateTime().addSecs(-1)));
    const qint64 later = enqueue(m_server.baseUrl());
    EXPECT_EQ(passFrom(firstUnsent).sent, 2);
    EXPECT_EQ(passFrom(firstUnsent).sent, 0);
    enqueue(m_server.baseUrl());
    EXPECT_EQ(passFrom(firstUnsent).sent, 1);
    EXPECT_GT(firstUnsent, later);
    EXPECT_EQ(OutboxPendingCount(), 0);
    EXPECT_EQ(m_server.requestsTo(kEvents).size(), 5);
}

TEST_F(OutboxTest, FullAddressEndpointIsPostedThereWhateverTheServer)
{
    m_server.script("/hook", {ScriptedAnswer::ok()});
    enqueue(QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::refusedPort()), m_server.baseUrl() + QStringLiteral("/hook"));
    EXPECT_EQ(pass().sent, 1);
    EXPECT_EQ(m_server.requestsTo("/hook").size(), 1);
}

TEST_F(OutboxTest, RowWrittenInTheClearIsPostedAsItStands)
{
    m_server.script(kEvents, {ScriptedAnswer::ok()});
    EnsureOutboxSchema();
    {
        Database db = openOutboxFile();
        db.prepare("INSERT INTO WebOutbox (ServerUrl, ApiKey, EndpointPath, Payload, NextTryAt, CreatedAt) "
                   "VALUES (:s, 'clear-key', :p, '{\"c\":1}', '2020-01-01 00:00:00', '2020-01-01 00:00:00')")
            .bind(":s", m_server.baseUrl())
            .bind(":p", QString::fromLatin1(kEvents))
            .execute();
    }
    EXPECT_EQ(pass().sent, 1);
    ASSERT_EQ(m_server.requestsTo(kEvents).size(), 1);
    EXPECT_EQ(m_server.requestsTo(kEvents)[0].headers.value("x-api-key"), "clear-key");
    EXPECT_EQ(m_server.requestsTo(kEvents)[0].body, "{\"c\":1}");
}

TEST_F(OutboxTest, BlockedNoteWhileWebIsOffIsClearedWhenItIsOn)
{
    const qint64 blocked = enqueue(m_server.baseUrl());
    const qint64 other = enqueue(m_server.baseUrl());
    switchWeb(false);
    BlockPendingOutbox();
    for (const auto &row : outboxRows())
        EXPECT_TRUE(row.lastError.startsWith(QLatin1String("blocked_web_disabled @ "))) << row.lastError.toStdString();
    EXPECT_EQ(enqueue(m_server.baseUrl()), -1);
    EXPECT_FALSE(isOutboxWorkerRunning());
    {
        Database db = openOutboxFile();
        db.prepare("UPDATE WebOutbox SET LastError='http=500 x' WHERE Id=:id").bind(":id", other).execute();
    }

    switchWeb(true);
    StartOutboxWorker();
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, blocked);
    EXPECT_TRUE(rows[0].lastError.isEmpty());
    EXPECT_EQ(rows[1].lastError, QStringLiteral("http=500 x"));
    EXPECT_TRUE(isOutboxWorkerRunning());
}

TEST_F(OutboxTest, ProgramStartWithWebOffBlocksAndProgramEndStopsTheWorker)
{
    enqueue(m_server.baseUrl());
    switchWeb(false);
    {
        const OutboxProgramLifetime lifetime;
        EXPECT_TRUE(outboxRows()[0].lastError.startsWith(QLatin1String("blocked_web_disabled @ ")));
        switchWeb(true);
        StartOutboxWorker();
        EXPECT_TRUE(isOutboxWorkerRunning());
    }
    EXPECT_FALSE(isOutboxWorkerRunning());
}

TEST_F(OutboxTest, WorkerDeliversQueuedRows)
{
    m_server.script(kEvents, {ScriptedAnswer::ok()});
    setOutboxPassInterval(std::chrono::milliseconds(20));
    enqueue(m_server.baseUrl());
    enqueue(m_server.baseUrl());
    setOutboxWorkerSuspended(false);
    StartOutboxWorker();
    EXPECT_TRUE(waitFor([] { return OutboxPendingCount() == 0; }));
    StopOutboxWorker();
    EXPECT_FALSE(isOutboxWorkerRunning());
    EXPECT_EQ(m_server.requestsTo(kEvents).size(), 2);
}

TEST_F(OutboxTest, StopDuringAPassLeavesTheRestForLater)
{
    const ScriptedAnswer slow{200, "OK", {}, {}, 300, false, false};
    m_server.script(kEvents, {slow, slow, slow, slow, slow});
    // The worker that queuing starts is suspended: its next look must come soon.
    setOutboxPassInterval(std::chrono::milliseconds(20));
    for (int i = 0; i < 5; ++i)
        enqueue(m_server.baseUrl());
    // Queuing started the worker, suspended; it now takes the rows.
    setOutboxWorkerSuspended(false);
    ASSERT_TRUE(waitFor([this] { return !m_server.requestsTo(kEvents).isEmpty(); }));
    StopOutboxWorker(); // the post in flight ends, no further row is taken
    EXPECT_FALSE(isOutboxWorkerRunning());
    const qsizetype posted = m_server.requestsTo(kEvents).size();
    EXPECT_LT(posted, 5) << "the stop came while rows were left";
    EXPECT_GE(OutboxPendingCount(), 5 - posted);
    QThread::msleep(400);
    EXPECT_EQ(m_server.requestsTo(kEvents).size(), posted) << "nothing is posted after the stop";
}

TEST_F(OutboxTest, StopAbandonsThePostInFlightAndLeavesItsRowAsItWas)
{
    // The service would answer only long after the worker's own time-out.
    m_server.script(kEvents, {ScriptedAnswer{200, "OK", {}, {}, 60000, false, false}});
    setOutboxPassInterval(std::chrono::milliseconds(20));
    const qint64 id = enqueue(m_server.baseUrl());
    // Queuing started the worker, suspended; it now takes the row.
    setOutboxWorkerSuspended(false);
    ASSERT_TRUE(waitFor([this] { return !m_server.requestsTo(kEvents).isEmpty(); }));
    StopOutboxWorker();
    EXPECT_FALSE(isOutboxWorkerRunning());
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_FALSE(rows[0].sent);
    EXPECT_EQ(rows[0].retryCount, 0);
    EXPECT_EQ(rows[0].lastError, QStringLiteral("first failure"));
}

// Each row is marked as soon as its post has ended, not at the end of the
// pass: a station killed while the pass posts the third row sends again at
// most that row. The one in flight, cut short by the stop, stays as it was.
TEST_F(OutboxTest, EachRowIsMarkedAsSoonAsItsPostHasEnded)
{
    m_server.script(kEvents, {ScriptedAnswer::ok(), ScriptedAnswer::withStatus(503, "Service Unavailable"),
                              ScriptedAnswer{200, "OK", {}, {}, 60000, false, false}});
    const qint64 first = enqueue(m_server.baseUrl());
    const qint64 second = enqueue(m_server.baseUrl());
    const qint64 third = enqueue(m_server.baseUrl());
    std::atomic_bool stop{false};
    std::thread passThread([this, &stop] {
        Database db = openOutboxFile();
        HttpCall http;
        runOutboxPass(db, http, stop, QDateTime::currentDateTime());
    });
    const bool inFlight = waitFor([this] { return m_server.requestsTo(kEvents).size() == 3; });

    const auto rows = outboxRows();
    stop = true;
    passThread.join();
    ASSERT_TRUE(inFlight);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, first);
    EXPECT_TRUE(rows[0].sent) << "a row answered 200 is marked while the pass goes on";
    EXPECT_EQ(rows[1].id, second);
    EXPECT_FALSE(rows[1].sent);
    EXPECT_EQ(rows[1].retryCount, 1);
    EXPECT_EQ(rows[1].lastError, QStringLiteral("http=503 Service Unavailable"));
    EXPECT_EQ(rows[2].id, third);
    EXPECT_FALSE(rows[2].sent);
    EXPECT_EQ(rows[2].retryCount, 0);
    const auto after = outboxRows();
    EXPECT_FALSE(after[2].sent);
    EXPECT_EQ(after[2].retryCount, 0);
    EXPECT_EQ(after[2].lastError, QStringLiteral("first failure"));
}

// A batch is all rows or none: when its last row cannot be written, the rows
// before it are not left behind either.
TEST_F(OutboxTest, ABatchWhoseLastRowCannotBeWrittenLeavesNone)
{
    EnsureOutboxSchema();
    openOutboxFile().exec("CREATE TRIGGER refuse_last BEFORE INSERT ON WebOutbox WHEN NEW.EndpointPath = '/refused' "
                          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    QList<OutboxPost> posts;
    for (int i = 0; i < 3; ++i)
        posts.append(OutboxPost{m_server.baseUrl(), QStringLiteral("key-7"),
                                i < 2 ? QString::fromLatin1(kEvents) : QStringLiteral("/refused"),
                                QStringLiteral("{\"n\":%1}").arg(i), QStringLiteral("web_sync"),
                                QStringLiteral("event|sn1|%1").arg(i), QString()});
    EXPECT_THROW(EnqueueOutboxBatch(posts), DbError);
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(OutboxTest, QueuingDoesNotWaitForAPassThatIsPosting)
{
    // The service takes the worker's post to its time-out: a shut-down that
    // queues what it had not sent must not wait for that.
    m_server.script(kEvents, {ScriptedAnswer{200, "OK", {}, {}, 60000, false, false}});
    setOutboxPassInterval(std::chrono::milliseconds(20));
    const qint64 first = enqueue(m_server.baseUrl());
    setOutboxWorkerSuspended(false);
    ASSERT_TRUE(waitFor([this] { return !m_server.requestsTo(kEvents).isEmpty(); }));

    const qint64 second = enqueue(m_server.baseUrl());
    EXPECT_GT(second, first);
    // The pass has not written its outcome yet: the queuing did not wait for it.
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].retryCount, 0);
    EXPECT_EQ(rows[0].lastError, QStringLiteral("first failure"));
    StopOutboxWorker();
}

TEST_F(OutboxTest, WorkerThatEndedIsReplacedAtTheNextStart)
{
    setOutboxWorkerSuspended(false);
    setOutboxPassInterval(std::chrono::milliseconds(20));
    StartOutboxWorker();
    switchWeb(false); // the worker finds posting off and ends
    ASSERT_TRUE(waitFor([] { return !isOutboxWorkerRunning(); }));
    switchWeb(true);
    StartOutboxWorker();
    EXPECT_TRUE(isOutboxWorkerRunning());
}

// A batch is written in one transaction, in its order, each row as a single
// post would be.
TEST_F(OutboxTest, ABatchIsQueuedInItsOrderEachRowAsASinglePost)
{
    QList<OutboxPost> posts;
    for (int i = 0; i < 3; ++i)
        posts.append(OutboxPost{QStringLiteral("http://h"), QStringLiteral("key-7"), QStringLiteral("/p"),
                                QStringLiteral("{\"n\":%1}").arg(i), QStringLiteral("web_sync"),
                                QStringLiteral("reading|sn1|%1|1").arg(i), QStringLiteral("stopped")});
    const QList<qint64> ids = EnqueueOutboxBatch(posts);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(ids.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(SecretBox::unprotect(rows[i].payload), QStringLiteral("{\"n\":%1}").arg(i));
        EXPECT_EQ(SecretBox::unprotect(rows[i].apiKey), QStringLiteral("key-7"));
        EXPECT_EQ(rows[i].lastError, QStringLiteral("stopped"));
    }
}

// Two posters that queue the same row (the same dedupe key for the same
// service and path) leave one row waiting; once it is sent, the row may be
// queued again.
TEST_F(OutboxTest, ARowWaitingUnderItsDedupeKeyIsQueuedOnce)
{
    const auto post = [](const QString &path, const QString &key) {
        return OutboxPost{QStringLiteral("http://h"), QStringLiteral("k"), path, QStringLiteral("{}"),
                          QStringLiteral("web_sync"), key, QString()};
    };
    const QString events = QString::fromLatin1(kEvents);
    const QList<qint64> first = EnqueueOutboxBatch({post(events, QStringLiteral("event|sn1|1"))});
    const QList<qint64> again = EnqueueOutboxBatch({post(events, QStringLiteral("event|sn1|1")),
                                                    post(events, QStringLiteral("event|sn1|2")),
                                                    post(QStringLiteral("/other"), QStringLiteral("event|sn1|1")),
                                                    post(events, QString()), post(events, QString())});
    ASSERT_EQ(again.size(), 5);
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(outboxRows().size(), 5u); // the keyless posts are each their own row
    openOutboxFile().exec("UPDATE WebOutbox SET Sent=1");
    EnqueueOutboxBatch({post(events, QStringLiteral("event|sn1|1"))});
    EXPECT_EQ(OutboxPendingCount(), 1);
}

// Leaving the program stops the worker at once and starts none again, while
// posts are still queued; the program's end joins it.
TEST_F(OutboxTest, AStopRequestEndsTheWorkerAndNoneStartsAgainUntilTheProgramsEnd)
{
    setOutboxWorkerSuspended(false);
    {
        const OutboxProgramLifetime lifetime;
        StartOutboxWorker();
        ASSERT_TRUE(isOutboxWorkerRunning());
        RequestOutboxWorkerStop();
        EXPECT_TRUE(waitFor([] { return !isOutboxWorkerRunning(); }));
        EXPECT_GT(EnqueueOutbox(m_server.baseUrl(), QStringLiteral("k"), QStringLiteral("/p"), QStringLiteral("{}"),
                                QStringLiteral("web_sync"), QString(), QString()),
                  0);
        EXPECT_FALSE(isOutboxWorkerRunning());
    }
    StartOutboxWorker();
    EXPECT_TRUE(isOutboxWorkerRunning());
}

// The program's end waits for the posts still being queued and counts what
// it had to leave; posts written (or named as lost) are no longer counted.
TEST(OutboxQueueingTest, PostsStillBeingQueuedAreCountedAndWaitedFor)
{
    OutboxQueueing queueing;
    for (int i = 0; i < 3; ++i)
        queueing.add();
    EXPECT_EQ(outboxPostsBeingQueued(), 3);
    EXPECT_EQ(reportPostsLeftUnqueued(std::chrono::milliseconds::zero()), 3);
    std::thread writer([&queueing] { queueing.settle(); });
    EXPECT_EQ(reportPostsLeftUnqueued(std::chrono::minutes(1)), 0);
    writer.join();
    EXPECT_EQ(outboxPostsBeingQueued(), 0);
}

// A web step holds its window from its start until the window is saved:
// the program's end waits for it as for the posts, and names it when it had
// to leave it.
TEST(OutboxQueueingTest, AWebWindowBeingSavedIsWaitedForAndNamed)
{
    std::optional<WebWindowHold> hold;
    hold.emplace();
    EXPECT_EQ(webWindowsBeingSaved(), 1);
    EXPECT_EQ(reportPostsLeftUnqueued(std::chrono::milliseconds::zero()), 0);
    std::thread step([&hold] {
        QThread::msleep(50);
        hold.reset();
    });
    reportPostsLeftUnqueued(std::chrono::minutes(1));
    EXPECT_EQ(webWindowsBeingSaved(), 0);
    step.join();
}

} // namespace
