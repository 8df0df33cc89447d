/*
 * Drives TKivoWebClient against scripted HTTP servers and looks at three things after each call:
 * the returned result, the requests the server recorded and the rows left in the outbox. A test
 * scripts its answers first, then builds the client from settings, because the client takes its
 * settings at construction. Posts may be retried and then queued, while the health tests expect an
 * answer or an error text. The later parts cover redirects, the health check and reading a meter
 * count out of JSON.
 */
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/secret_box.h"

#include "web_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

const QByteArray kReading = "/api/delphi/reading";

class WebClientTest : public WebFixture
{
protected:
    // The defaults suit tests that should succeed. Tests of failures pass retryMax 0 to get a
    // single attempt, or a short timeoutMs so that a slow answer runs over it.
    TWebSettings settingsFor(const QString &url, int retryMax = 3, int timeoutMs = 2000) const
    {
        TWebSettings settings = TWebSettings::Default();
        settings.ServerUrl = url;
        settings.ApiKey = QStringLiteral("k-123");
        settings.RetryMax = retryMax;
        settings.TimeoutMS = timeoutMs;
        return settings;
    }
};

// --- attempts and outbox rows --------------------------------------------

struct PostCase
{
    const char *name;
    // Served in order. When the list is shorter than the number of attempts the last answer is
    // repeated, so one 503 is enough for a server that is down every time.
    QList<ScriptedAnswer> answers;
    // Attempts after the first one, so a failing post is tried retryMax + 1 times unless the
    // connection is refused.
    int retryMax;
    // Sends the post to a port where nothing listens. The fixture's own server is then never
    // contacted and its request count stays 0.
    bool refused;
    int expectedAttempts; // -1: not counted (the server cannot see them)
    bool expectSuccess;
    // What the client reports, not what the server sent: 201 and 204 are both reported as 200, and
    // a failure without an HTTP answer gives 0.
    int expectedCode;
    const char *expectedQueuedErrorPrefix; // nullptr: nothing queued
};

void PrintTo(const PostCase &c, std::ostream *out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from the fixture.
class PostPolicyTest : public WebClientTest, public ::testing::WithParamInterface<PostCase>
{
};

TEST_P(PostPolicyTest, AttemptsAndOutboxRowsFollowThePolicy)
{
    const PostCase &c = GetParam();
    m_server.script(kReading, c.answers);
    const QString url = c.refused ? QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::refusedPort())
                                  : m_server.baseUrl();
    // The 300 ms timeout lies well below the 4000 ms delay of the ReadTimeOut case, and keeps that
    // case short although it waits twice.
    TKivoWebClient client(settingsFor(url, c.retryMax, 300));
    const TWebSyncResult result = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{\"a\":1}"));

    EXPECT_EQ(result.Success, c.expectSuccess) << result.Message.toStdString();
    EXPECT_EQ(result.HttpCode, c.expectedCode);
    if (c.expectedAttempts >= 0) {
        EXPECT_EQ(m_server.requestsTo(kReading).size(), c.expectedAttempts);
    }

    const auto rows = outboxRows();
    if (!c.expectedQueuedErrorPrefix) {
        EXPECT_TRUE(rows.empty());
        // The message must not speak of a queued row when there is none, since the caller learns
        // of the queueing from this text.
        EXPECT_FALSE(result.Message.contains(QLatin1String("queued")));
        return;
    }
    // ASSERT and not EXPECT, because the lines below index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].lastError.startsWith(QLatin1String(c.expectedQueuedErrorPrefix))) << rows[0].lastError.toStdString();
    // The row keeps server and endpoint apart, as they were given, and not the joined URL.
    EXPECT_EQ(rows[0].serverUrl, url);
    EXPECT_EQ(rows[0].endpoint, QString::fromLatin1(kReading));
    // The row's id is appended to whatever error text the message already holds, so only the end
    // is compared.
    EXPECT_TRUE(result.Message.endsWith(QStringLiteral(" | queued outboxId=%1").arg(rows[0].id)))
        << result.Message.toStdString();
    // The key and the body never lie in the file in the clear.
    EXPECT_FALSE(rows[0].apiKey.contains(QLatin1String("k-123")));
    EXPECT_TRUE(SecretBox::isProtected(rows[0].payload));
    // Opening the row again shows that the outbox still holds all it needs for a later attempt:
    // the exact body and the key.
    EXPECT_EQ(SecretBox::unprotect(rows[0].payload).value_or(QString()), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(SecretBox::unprotect(rows[0].apiKey).value_or(QString()), QStringLiteral("k-123"));
}

const ScriptedAnswer k503 = ScriptedAnswer::withStatus(503, "Service Unavailable");

// Retrying and queueing are separate decisions. With retryMax 3 a lasting 503 takes 1 + 3 = 4
// attempts and is then queued, while a 404 takes the same 4 attempts and leaves no row. A refused
// connection is queued without using its retries. The prefix of the stored error tells the kinds
// apart: http= for a status, socket-offline for a refusal, network= for a connection closed early
// or timed out.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostPolicyTest,
    ::testing::Values(
        PostCase{"Ok", {ScriptedAnswer::ok("{}")}, 3, false, 1, true, 200, nullptr},
        PostCase{"Created", {ScriptedAnswer::withStatus(201, "Created")}, 3, false, 1, true, 200, nullptr},
        PostCase{"NoContent", {ScriptedAnswer::withStatus(204, "No Content")}, 3, false, 1, true, 200, nullptr},
        PostCase{"TwoUnavailableThenOk", {k503, k503, ScriptedAnswer::ok()}, 3, false, 3, true, 200, nullptr},
        PostCase{"UnavailableWithoutRetryIsQueuedAtOnce", {k503}, 0, false, 1, false, 503, "http=503 msg=Service Unavailable"},
        PostCase{"UnavailableEveryTime", {k503}, 3, false, 4, false, 503, "http=503 msg=Service Unavailable"},
        PostCase{"NotFoundIsRetriedButNeverQueued", {ScriptedAnswer::withStatus(404, "Not Found")}, 3, false, 4, false, 404, nullptr},
        PostCase{"WrongKeyIsNeverQueued", {ScriptedAnswer::withStatus(401, "Unauthorized")}, 1, false, 2, false, 401, nullptr},
        PostCase{"RefusedIsQueuedAfterOneAttempt", {}, 3, true, 0, false, 0, "socket-offline msg="},
        PostCase{"CloseWithoutAnswer", {ScriptedAnswer{200, "OK", {}, {}, 0, true, false}}, 2, false, 3, false, 0, "network="},
        PostCase{"ReadTimeOut", {ScriptedAnswer{200, "OK", {}, {}, 4000, false, false}}, 1, false, 2, false, 0, "network=Read timed out"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// A server that sends a status without a reason phrase (every HTTP/2 server
// does) leaves the status text empty: no text is made up for it.
TEST_F(WebClientTest, StatusWithoutReasonPhraseKeepsAnEmptyStatusText)
{
    m_server.script(kReading, {ScriptedAnswer::withStatus(500, "")});
    TKivoWebClient client(settingsFor(m_server.baseUrl(), 0));
    const TWebSyncResult result = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}"));
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.HttpCode, 500);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].lastError, QStringLiteral("http=500 msg="));
    // With no status text the message consists of the queue note alone, so it begins with the
    // separator.
    EXPECT_EQ(result.Message, QStringLiteral(" | queued outboxId=%1").arg(rows[0].id));
}

TEST_F(WebClientTest, RequestCarriesHeadersAndBody)
{
    m_server.script(kReading, {ScriptedAnswer::ok("done")});
    // The address already ends in /api/, and the path below starts with /api as well. The request
    // only reaches the scripted path if that level is not doubled.
    TKivoWebClient client(settingsFor(m_server.baseUrl() + QStringLiteral("/api/")));
    // The body holds the six characters of a JSON escape, not the letter itself. It must arrive
    // unchanged, which shows that the client does not parse and rewrite the text it is given.
    const TWebSyncResult result = client.PostJson(QStringLiteral("/api/delphi/reading"), QStringLiteral("{\"x\":\"\\u00E7\"}"));
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.Message, QStringLiteral("done"));
    const auto requests = m_server.requestsTo(kReading);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers.value("x-api-key"), "k-123");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[0].headers.value("accept"), "application/json");
    EXPECT_EQ(requests[0].body, "{\"x\":\"\\u00E7\"}");
}

TEST_F(WebClientTest, ReadTimeOutHoldsWhenTheServerKeptTheConnectionOpen)
{
    ScriptedAnswer first = ScriptedAnswer::ok("first");
    first.keepAlive = true;
    ScriptedAnswer late = ScriptedAnswer::ok("late");
    // The first answer leaves the connection open, so the second post can go out on it. The 300 ms
    // limit has to hold there too, and not just on a fresh connection: the answer comes after 4000
    // ms.
    late.delayMs = 4000;
    m_server.script(kReading, {first, late});
    TKivoWebClient client(settingsFor(m_server.baseUrl(), 0, 300));
    EXPECT_TRUE(client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}")).Success);
    const TWebSyncResult second = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}"));
    EXPECT_FALSE(second.Success) << second.Message.toStdString();
    EXPECT_EQ(second.HttpCode, 0);
    EXPECT_TRUE(second.Message.startsWith(QLatin1String("Read timed out"))) << second.Message.toStdString();
}

// The client keeps its connection between posts; when the service was
// started again meanwhile, the next post goes out on a new connection.
TEST_F(WebClientTest, KeptConnectionToAServiceStartedAgainPostsOnANewOne)
{
    ScriptedAnswer kept = ScriptedAnswer::ok("kept");
    kept.keepAlive = true;
    auto first = std::make_unique<HttpTestServer>();
    // Kept because the second server must listen on the same port; the client's address is fixed
    // once it is built.
    const quint16 port = first->port();
    first->script(kReading, {kept});
    // With retryMax 0 there is no retry to hide behind: the change to a new connection has to
    // succeed within the single attempt.
    TKivoWebClient client(settingsFor(first->baseUrl(), 0, 2000));
    EXPECT_TRUE(client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{\"n\":1}")).Success);
    EXPECT_TRUE(client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{\"n\":2}")).Success);
    EXPECT_EQ(first->requestsTo(kReading).size(), 2);
    first.reset(); // closes the kept connection

    HttpTestServer second(port);
    second.script(kReading, {kept});
    const TWebSyncResult result = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{\"n\":3}"));
    EXPECT_TRUE(result.Success) << result.Message.toStdString();
    // Exactly one request may arrive, as a post sent twice would be stored or handled twice by the
    // service.
    ASSERT_EQ(second.requestsTo(kReading).size(), 1);
    EXPECT_EQ(second.requestsTo(kReading)[0].body, "{\"n\":3}");
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(WebClientTest, ReadTimeOutWhoseLengthIsASocketErrorNumberIsStillANetworkFailure)
{
    m_server.script(kReading, {ScriptedAnswer{200, "OK", {}, {}, 30000, false, false}});
    // The length of the timeout may show up in the error text, and here it equals a socket error
    // number. The row must still start with network= and not with socket-offline. The answer is
    // held back for 30 seconds so that the timeout comes first, which makes this test run for
    // about ten seconds.
    TKivoWebClient client(settingsFor(m_server.baseUrl(), 0, 10060));
    const TWebSyncResult result = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}"));
    EXPECT_FALSE(result.Success);
    const auto rows = outboxRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].lastError.startsWith(QLatin1String("network=Read timed out"))) << rows[0].lastError.toStdString();
}

TEST_F(WebClientTest, NoKeyMeansNoKeyHeader)
{
    m_server.script(kReading, {ScriptedAnswer::ok()});
    TWebSettings settings = settingsFor(m_server.baseUrl());
    settings.ApiKey.clear();
    TKivoWebClient client(settings);
    client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}"));
    ASSERT_EQ(m_server.requestsTo(kReading).size(), 1);
    // The header must be missing altogether, not present with an empty value.
    EXPECT_FALSE(m_server.requestsTo(kReading)[0].headers.contains("x-api-key"));
}

TEST_F(WebClientTest, KeyWithALineBreakIsNeverSentNorShown)
{
    m_server.script(kReading, {ScriptedAnswer::ok()});
    TWebSettings settings = settingsFor(m_server.baseUrl(), 0);
    // Copied into a request as it stands, the line break would end the key's header and turn the
    // rest into a header of its own. The client has to fail before it sends anything, and its
    // message may name the header but not repeat the value.
    settings.ApiKey = QStringLiteral("k-secret\r\nX-Injected: yes");
    TKivoWebClient client(settings);
    const TWebSyncResult result = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}"));
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.HttpCode, 0);
    EXPECT_TRUE(result.Message.contains(QLatin1String("X-API-Key"))) << result.Message.toStdString();
    EXPECT_FALSE(result.Message.contains(QLatin1String("k-secret")));
    EXPECT_FALSE(result.Message.contains(QLatin1String("Injected")));
    EXPECT_TRUE(m_server.requests().isEmpty());

    // The health check also carries the key, so it must refuse in the same way as a post.
    const TWebSyncResult health = client.TestConnection();
    EXPECT_FALSE(health.Success);
    EXPECT_FALSE(health.Message.contains(QLatin1String("k-secret")));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(WebClientTest, SettingsAreClampedAtConstruction)
{
    TWebSettings settings = settingsFor(m_server.baseUrl());
    settings.TimeoutMS = 0;
    settings.RetryMax = -1;
    TKivoWebClient client(settings);
    // A timeout of 0 becomes 5000 and a negative retry count becomes 3. A retry count of 0 is
    // valid and stays, as the tests with a single attempt rely on it.
    EXPECT_EQ(client.Settings().TimeoutMS, 5000);
    EXPECT_EQ(client.Settings().RetryMax, 3);
}

TEST_F(WebClientTest, WebSwitchedOffSendsAndQueuesNothing)
{
    switchWeb(false);
    // A 503 without retries would normally leave an outbox row, so an empty outbox at the end
    // means that nothing was tried.
    m_server.script(kReading, {k503});
    m_server.script("/api/delphi/sync-meters", {ScriptedAnswer::ok()});
    TKivoWebClient client(settingsFor(m_server.baseUrl(), 0));
    const TWebSyncResult meters = client.SyncMeters();
    const TWebSyncResult deleted = client.SendMeterDelete(QStringLiteral("A1"), {}, {}, {});
    EXPECT_FALSE(meters.Success);
    EXPECT_EQ(meters.HttpCode, 0);
    EXPECT_FALSE(deleted.Success);
    // The outbox checks the switch by itself: called directly, without the client, it returns -1
    // in place of a row id.
    EXPECT_EQ(EnqueueOutbox(m_server.baseUrl(), {}, QString::fromLatin1(kReading), QStringLiteral("{}"),
                            QStringLiteral("web_sync"), {}, {}),
              -1);
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_TRUE(outboxRows().empty());
}

// --- redirects -------------------------------------------------------------

TEST_F(WebClientTest, RedirectToAnotherPortDoesNotCarryTheKey)
{
    HttpTestServer elsewhere;
    elsewhere.script(kReading, {ScriptedAnswer::ok()});
    // Same host but another port, which counts as a different server. The redirect is not
    // followed; its 307 becomes the result, and the post is not queued either.
    m_server.script(kReading, {ScriptedAnswer::redirect(307, elsewhere.baseUrl() + QString::fromLatin1(kReading))});
    TKivoWebClient client(settingsFor(m_server.baseUrl(), 0));
    const TWebSyncResult result = client.PostJson(QString::fromLatin1(kReading), QStringLiteral("{}"));
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.HttpCode, 307);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_TRUE(outboxRows().empty());
}

TEST_F(WebClientTest, RedirectOnTheSameServerIsFollowedWithTheKey)
{
    // A 308 keeps the method and the body, so the second request must be the same post with its
    // key. The target is given as a path only and is resolved against the server that sent it.
    m_server.script("/old", {ScriptedAnswer::redirect(308, QStringLiteral("/api/delphi/reading"))});
    m_server.script(kReading, {ScriptedAnswer::ok("moved")});
    TKivoWebClient client(settingsFor(m_server.baseUrl(), 0));
    const TWebSyncResult result = client.PostJson(QStringLiteral("/old"), QStringLiteral("{\"b\":2}"));
    EXPECT_TRUE(result.Success) << result.Message.toStdString();
    ASSERT_EQ(m_server.requestsTo(kReading).size(), 1);
    EXPECT_EQ(m_server.requestsTo(kReading)[0].headers.value("x-api-key"), "k-123");
    EXPECT_EQ(m_server.requestsTo(kReading)[0].body, "{\"b\":2}");
}

// --- health ----------------------------------------------------------------

TEST_F(WebClientTest, HealthAnswerBodyIsTheMessage)
{
    m_server.script("/api/delphi/health", {ScriptedAnswer::ok("alive")});
    TKivoWebClient client(settingsFor(m_server.baseUrl()));
    const TWebSyncResult result = client.TestConnection();
    EXPECT_TRUE(result.Success);
    EXPECT_EQ(result.HttpCode, 200);
    EXPECT_EQ(result.Message, QStringLiteral("alive"));
    EXPECT_TRUE(outboxRows().empty());
}

// Nothing is scripted for the health path, so the client goes on to ask the server address itself,
// and that second answer decides the result. The settings allow three retries, yet the address is
// asked once: a 500 here is reported and not tried again.
TEST_F(WebClientTest, HealthNotFoundFallsBackToTheServerAddress)
{
    m_server.script("/", {ScriptedAnswer::withStatus(500, "Internal Server Error")});
    TKivoWebClient client(settingsFor(m_server.baseUrl() + QStringLiteral("/")));
    const TWebSyncResult result = client.TestConnection();
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.HttpCode, 500);
    EXPECT_EQ(result.Message, QStringLiteral("Internal Server Error"));
    EXPECT_EQ(m_server.requestsTo("/").size(), 1);
}

TEST_F(WebClientTest, HealthOfARefusedServerIsAFailureWithText)
{
    TKivoWebClient client(settingsFor(QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::refusedPort())));
    const TWebSyncResult result = client.TestConnection();
    EXPECT_FALSE(result.Success);
    EXPECT_EQ(result.HttpCode, 0);
    EXPECT_TRUE(result.Message.contains(QLatin1String("refused"), Qt::CaseInsensitive)) << result.Message.toStdString();
}

// --- metrics ---------------------------------------------------------------

struct MetricsCase
{
    const char *name;
    QByteArray body;
    // Whether the call reports success. The count is checked separately, since it is written on
    // failure as well.
    bool ok;
    int count;
};

void PrintTo(const MetricsCase &c, std::ostream *out)
{
    *out << c.name;
}

class MetricsTest : public WebClientTest, public ::testing::WithParamInterface<MetricsCase>
{
};

TEST_P(MetricsTest, CountIsReadOnlyFromTheExpectedShape)
{
    m_server.script("/api/delphi/metrics", {ScriptedAnswer::ok(GetParam().body)});
    TKivoWebClient client(settingsFor(m_server.baseUrl()));
    // A start value that no case expects, so a count left untouched by the call shows up as a
    // failure.
    int count = 99;
    EXPECT_EQ(client.GetRemoteMeterCount(count), GetParam().ok);
    EXPECT_EQ(count, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MetricsTest,
    ::testing::Values(
        MetricsCase{"Integer", R"({"metrics":{"devices":{"total_delphi":12}}})", true, 12},
        MetricsCase{"Zero", R"({"metrics":{"devices":{"total_delphi":0}}})", true, 0},
        MetricsCase{"TextNumber", R"({"metrics":{"devices":{"total_delphi":"7"}}})", true, 7},
        MetricsCase{"TextHexadecimal", R"({"metrics":{"devices":{"total_delphi":"$C"}}})", true, 12},
        MetricsCase{"TextWithTrailingBlank", R"({"metrics":{"devices":{"total_delphi":"7 "}}})", false, -1},
        MetricsCase{"Fraction", R"({"metrics":{"devices":{"total_delphi":12.5}}})", false, -1},
        MetricsCase{"WholeNumberWithFraction", R"({"metrics":{"devices":{"total_delphi":12.0}}})", false, -1},
        MetricsCase{"WholeNumberWithExponent", R"({"metrics":{"devices":{"total_delphi":1.2e1}}})", false, -1},
        MetricsCase{"TextWholeNumberWithFraction", R"({"metrics":{"devices":{"total_delphi":"12.0"}}})", false, -1},
        MetricsCase{"TextNotNumber", R"({"metrics":{"devices":{"total_delphi":"many"}}})", false, -1},
        MetricsCase{"Negative", R"({"metrics":{"devices":{"total_delphi":-3}}})", false, -3},
        MetricsCase{"BeyondInteger", R"({"metrics":{"devices":{"total_delphi":4294967308}}})", false, -1},
        MetricsCase{"BeyondInt64", R"({"metrics":{"devices":{"total_delphi":18446744073709551615}}})", false, -1},
        MetricsCase{"TextBeyondInteger", R"({"metrics":{"devices":{"total_delphi":"4294967308"}}})", false, -1},
        MetricsCase{"Array", R"([1,2,3])", false, -1},
        MetricsCase{"MissingMember", R"({"metrics":{"devices":{"total":4}}})", false, -1},
        MetricsCase{"DevicesNotObject", R"({"metrics":{"devices":[4]}})", false, -1},
        MetricsCase{"NotJson", "<html>", false, -1}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST_F(WebClientTest, MetricsRequestFailureGivesNoCount)
{
    m_server.script("/api/delphi/metrics", {ScriptedAnswer::withStatus(503, "Service Unavailable")});
    TKivoWebClient client(settingsFor(m_server.baseUrl()));
    int count = 99;
    EXPECT_FALSE(client.GetRemoteMeterCount(count));
    // The old value 99 is overwritten with -1 even though no body could be read.
    EXPECT_EQ(count, -1);
}

} // namespace
