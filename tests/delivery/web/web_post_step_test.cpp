/*
 * Runs the scenario's web-post step at three levels against a scripted local service: single table
 * posters with a client of their own, the whole step through DoWebPost(), and RunWebPostStep() as
 * the post-action worker calls it. A test stores meters, rules and rows, sets the service's
 * answers or damages the outbox, runs the code, and then compares requests, log lines, outbox rows
 * and delivery marks. The order matters: rows, answers and damage must be in place before the run.
 * The window tests also check the mark in DeliveryMark that decides where the next run begins.
 */
#include "delivery/postactions/post_action_recorder.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/web/do_web_post.h"
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/outbox_queueing.h"
#include "delivery/web/web_table_queries.h"
#include "db/outbox_schema.h"
#include "support/damaged_sqlite.h"
#include "support/event_wait.h"
#include "delivery/web/secret_box.h"
#include "util/log_lines.h"


#include "web_post_fixture.h"

#include <set>
#include <thread>

namespace {

// The start handed to DoWebPost(). Rows at 12:01 or later on this day are new to the step, while
// rows of April 2024 are old and show what is sent when nothing is new.
const QDateTime kSince(QDate(2024, 5, 1), QTime(12, 0));

// Adds to the fixture the settings, scenarios, rules and rows that the tests below combine. Each
// helper commits its rows before it returns, so the code under test finds them through its own
// connection.
class WebPostStepTest : public WebPostFixture
{
protected:
    // Settings that pass each of the step's checks. Tests change single fields of the returned
    // copy, and "key-7" is the value they look for in the request headers.
    TSenaryoAksiyon action() const
    {
        TSenaryoAksiyon settings;
        settings.WebPostEtkin = true;
        settings.WebServerUrl = m_server.baseUrl();
        settings.WebApiKey = QStringLiteral("key-7");
        return settings;
    }

    // A complete context. WebPostSkipTest takes the database out again to see how the step reports
    // that it has none.
    WebPostStepContext context()
    {
        WebPostStepContext ctx;
        ctx.workerDatabase = m_params;
        ctx.log = log();
        ctx.runStep = runStep();
        return ctx;
    }

    // A scenario with the given meters.
    int addScenario(const QList<int> &meters)
    {
        // The same connection serves the insert and lastInsertRowId(), which would not know the
        // row on another connection. The meters are then tied to the new id; a meter without such
        // a row is outside the scenario.
        Database db = open();
        db.exec("INSERT INTO Senaryo (Ad) VALUES ('s')");
        const int id = static_cast<int>(db.lastInsertRowId());
        for (int meter : meters)
            db.prepare("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (:s, :m)")
                .bind(":s", id)
                .bind(":m", meter)
                .execute();
        return id;
    }

    // `keepRaw` and `postRaw` are separate flags on the rule, and a raw readout is posted only
    // when both are set. `okumaIdx` picks the readout kind, as ReadoutRuleTest shows.
    void addRule(int scenario, int okumaIdx, bool keepRaw, bool postRaw)
    {
        open()
            .prepare("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, HamVeriKaydet, WebPostRaw) VALUES (:s, :i, :k, :p)")
            .bind(":s", scenario)
            .bind(":i", okumaIdx)
            .bind(":k", keepRaw)
            .bind(":p", postRaw)
            .execute();
    }

    // The text is always 'raw', since these tests tell readouts apart by meter, time and kind
    // only.
    void addReadout(int meter, const QString &time, const QString &type)
    {
        open()
            .prepare("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) VALUES (:m, :t, 'raw', :r)")
            .bind(":m", meter)
            .bind(":t", time)
            .bind(":r", type)
            .execute();
    }

    // Stores one reading whose used channels are exactly those named in `channels`, a list of SQL
    // assignments such as "c1 = 1.5, c2 = 2". With the default only c1 is used, which is why most
    // keys expected below end in "|1".
    void addMeterData(int meter, const QString &time, const QString &channels = QStringLiteral("c1 = 1.5"))
    {
        Database db = open();
        db.prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt) VALUES (:m, :t, :t)")
            .bind(":m", meter)
            .bind(":t", time)
            .execute();
        // Clears the sixteen channels explicitly, so that the row does not depend on the column
        // defaults of the schema. Without this a default value could count as a used channel and
        // change both the body and its key.
        db.prepare(QStringLiteral("UPDATE MeterData SET c1 = NULL, c2 = NULL, c3 = NULL, c4 = NULL, c5 = NULL, "
                                  "c6 = NULL, c7 = NULL, c8 = NULL, c9 = NULL, c10 = NULL, c11 = NULL, c12 = NULL, "
                                  "c13 = NULL, c14 = NULL, c15 = NULL, c16 = NULL WHERE MeterId = :m AND MeterDateTime = :t")
                       .toStdString())
            .bind(":m", meter)
            .bind(":t", time)
            .execute();
        // An empty string leaves the row with no channel at all, the case that the poster has to
        // skip.
        if (!channels.isEmpty())
            db.prepare(QStringLiteral("UPDATE MeterData SET %1 WHERE MeterId = :m AND MeterDateTime = :t")
                           .arg(channels)
                           .toStdString())
                .bind(":m", meter)
                .bind(":t", time)
                .execute();
    }
};

// --- skips ------------------------------------------------------------------

struct SkipCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    // The station's own switch, set through switchWeb(); `stepOn` is the switch in the scenario's
    // settings.
    bool webOn;
    bool stepOn;
    // Null keeps the good URL of action(), while an empty or blank string replaces it. `key`
    // follows the same rule.
    const char *url;
    const char *key;
    bool withDatabase;
    // The exact text expected after "WebPost.Skip | ".
    const char *reason;
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of the bytes
// of the struct.
void PrintTo(const SkipCase &c, std::ostream *out)
{
    *out << c.name;
}

// Joins the step's helpers with the case as a parameter, so that each case runs with a fixture set
// up afresh.
class WebPostSkipTest : public WebPostStepTest, public ::testing::WithParamInterface<SkipCase>
{
};

// The settings start out valid and are then spoiled as the case says, so the reason logged can
// come only from what the case changed.
TEST_P(WebPostSkipTest, LogsOnlyTheFirstReasonAndSendsNothing)
{
    const SkipCase &c = GetParam();
    switchWeb(c.webOn);
    TSenaryoAksiyon settings = action();
    settings.WebPostEtkin = c.stepOn;
    if (c.url)
        settings.WebServerUrl = QString::fromUtf8(c.url);
    if (c.key)
        settings.WebApiKey = QString::fromUtf8(c.key);
    WebPostStepContext ctx = context();
    if (!c.withDatabase)
        ctx.workerDatabase.reset();

    // No scenario with id 1 has been stored. That does not matter here, because the step has to
    // stop at its settings before it looks for rows.
    DoWebPost(settings, 1, QStringLiteral("s"), kSince, ctx);

    // Compares the whole log, so a second reason or a line from a poster would fail the test as
    // well.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("WebPost.Skip | ") + QString::fromUtf8(c.reason)});
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// Each case also breaks the conditions checked after its own, which fixes the order: station
// switch, step switch, URL, key, database. BlankUrlBeforeKey, for instance, has a blank URL, an
// empty key and no database, yet must report only the URL. The blank strings show that spaces
// alone count as empty.
INSTANTIATE_TEST_SUITE_P(
    Order, WebPostSkipTest,
    ::testing::Values(
        SkipCase{"WebOffBeforeAll", false, false, "", "", false, "reason=web_posting_switched_off"},
        SkipCase{"StepOffBeforeUrl", true, false, "", "", false, "reason=action_webpost_disabled"},
        SkipCase{"BlankUrlBeforeKey", true, true, "  ", "", false, "reason=web_server_url_empty"},
        SkipCase{"BlankKeyBeforeDatabase", true, true, nullptr, " ", false, "reason=web_api_key_empty"},
        SkipCase{"NoDatabase", true, true, nullptr, nullptr, false, "reason=datamodule_not_assigned"}),
    [](const ::testing::TestParamInfo<SkipCase> &param) { return std::string(param.param.name); });

// --- the whole step ---------------------------------------------------------

TEST(WebPostStepInstalled, IsThePostActionsWebPostStep)
{
    // Only shows that the slot is filled; which function it holds is not compared.
    EXPECT_TRUE(static_cast<bool>(installedPostActionSteps().WebPost));
}

// The health check is informative only: its failure is logged with code and message, and the meter
// sync and the posters go on as usual.
TEST_F(WebPostStepTest, FailedHealthCheckIsLoggedAndThePostersStillRun)
{
    // Only the health path fails. The other paths keep the ok answers from SetUp(), so what is
    // sent afterwards succeeds.
    m_server.script("/api/delphi/health", {ScriptedAnswer::withStatus(500, "Down")});
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    addMeterData(meter, QStringLiteral("2024-05-01 12:15:00"));

    DoWebPost(action(), scenario, QStringLiteral("s"), kSince, context());

    EXPECT_EQ(linesOf(QStringLiteral("Web.Connect")),
              QStringList{QStringLiteral("hata url=%1 code=500 msg=Down").arg(m_server.baseUrl())});
    EXPECT_EQ(m_server.requestsTo("/api/delphi/sync-meters").size(), 1);
    EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 1);
    // The whole list is compared, so order and number of the sync lines count too.
    EXPECT_EQ(linesOf(QStringLiteral("SyncMeters")),
              (QStringList{QStringLiteral("start"), QStringLiteral("ok"), QStringLiteral("ok")}));
    EXPECT_EQ(linesOf(QStringLiteral("MeterData")), QStringList{QStringLiteral("sent=1 failed=0 pendingOutbox=0")});
    EXPECT_EQ(lines().last(), QStringLiteral("Web.Outbox | end pending=0"));
    // The key is required on the POST requests only; requests with another method are passed over.
    for (const RecordedRequest &request : m_server.requests()) {
        if (request.method == "POST") {
            EXPECT_EQ(request.headers.value("x-api-key"), QByteArray("key-7"));
        }
    }
}

// Everything stored here is older than kSince. Readings, profiles and index values are sent all
// the same, for the scenario's own meter only, while events and raw readouts are not, and each
// table still logs its count line.
TEST_F(WebPostStepTest, ScenarioWithNothingNewSendsTheFallbacksAndLogsEveryCount)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int other = addMeter(QStringLiteral("SN2"));
    const int scenario = addScenario({meter});
    {
        // One transaction and one prepared statement keep the 502 inserts quick, as SQLite would
        // otherwise commit each row on its own.
        Database db = open();
        Transaction transaction(db);
        Statement insert = db.prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (:m, :t, :t, 1)");
        // One row per minute from midnight: the last one, i = 501, falls on 08:21, because 501 = 8
        // * 60 + 21. Two rows more than the 500 expected below make the limit visible.
        for (int i = 0; i < 502; ++i) {
            insert.bind(":m", meter)
                .bind(":t", QStringLiteral("2024-04-01 %1:%2:00")
                                .arg(i / 60, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')));
            insert.execute();
            // A stepped SQLite statement must be reset before new values can be bound for the next
            // round.
            insert.reset();
        }
        transaction.commit();
    }
    // This meter is not in the scenario. Its reading here and its index value further down must
    // stay out of the counts.
    addMeterData(other, QStringLiteral("2024-04-01 00:00:00"));
    exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES (%1, '2024-04-02 10:00:00', 1, 2), "
                        "(%1, '2024-04-02 11:00:00', 3, NULL)").arg(meter));
    exec(QStringLiteral("INSERT INTO MeterDataExt (MeterId, MeterDateTime, c1) VALUES (%1, '2024-04-03 10:00:00', 7)").arg(meter));
    exec(QStringLiteral("INSERT INTO MeterTable (MeterId, ObisCode, HistoriID, MeterDateTime, ReadAt, Val1) VALUES "
                        "(%1, '1.8.0', '', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '5'), "
                        "(%2, '1.8.0', '', '2020-01-01 00:00:00', '2020-01-01 00:00:00', '6')").arg(meter).arg(other));
    exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES "
                        "(%1, 'P.98', '2024-04-01 00:00:00', '1')").arg(meter));
    // The rule allows the raw readout, so it is only the readout's age that keeps it from being
    // sent.
    addRule(scenario, 0, true, true);
    addReadout(meter, QStringLiteral("2024-04-01 00:00:00"), QStringLiteral("TABLO"));

    DoWebPost(action(), scenario, QStringLiteral("s"), kSince, context());

    const QList<nlohmann::json> readings = bodiesTo("/api/delphi/reading");
    // 502 readings are stored and 500 are sent, beginning with the newest, the one of 08:21.
    ASSERT_EQ(readings.size(), 500);
    EXPECT_EQ(readings.first()["reading_date"].get<std::string>().substr(0, 19), "2024-04-01T08:21:00");
    // Two OsfData rows and one MeterDataExt row share this path. The OsfData row whose c2 is NULL
    // counts like the other.
    EXPECT_EQ(bodiesTo("/api/delphi/load-profile").size(), 3);
    // The index value dates from 2020 and is sent nevertheless; the single body is the scenario's
    // meter, not the other one.
    EXPECT_EQ(bodiesTo("/api/delphi/obis-snapshot").size(), 1);
    EXPECT_TRUE(m_server.requestsTo("/api/delphi/events").isEmpty());
    EXPECT_TRUE(m_server.requestsTo("/api/delphi/readout").isEmpty());
    // The raw readouts' count line has no pendingOutbox part, unlike those of the other tables.
    EXPECT_EQ(linesOf(QStringLiteral("MeterRL")), QStringList{QStringLiteral("sent=0 failed=0")});
    EXPECT_EQ(linesOf(QStringLiteral("MeterData")), QStringList{QStringLiteral("sent=500 failed=0 pendingOutbox=0")});
    EXPECT_EQ(linesOf(QStringLiteral("OsfData")), QStringList{QStringLiteral("sent=2 failed=0 pendingOutbox=0")});
    EXPECT_EQ(linesOf(QStringLiteral("MeterDataExt")), QStringList{QStringLiteral("sent=1 failed=0 pendingOutbox=0")});
    EXPECT_EQ(linesOf(QStringLiteral("MeterEvent")), QStringList{QStringLiteral("sent=0 failed=0 pendingOutbox=0")});
    EXPECT_EQ(linesOf(QStringLiteral("MeterTable")), QStringList{QStringLiteral("sent=1 failed=0 pendingOutbox=0")});
}

// With the setting on, a reading's body has a WebPostRowData member, while an event keeps its
// fields at the top level. The event is stored to show that the setting leaves it alone.
TEST_F(WebPostStepTest, TheWrapperSettingWrapsReadingsAndProfilesOnly)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    addMeterData(meter, QStringLiteral("2024-05-01 12:15:00"));
    exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES "
                        "(%1, 'P.98', '2024-05-01 12:10:00', '1')").arg(meter));
    TSenaryoAksiyon settings = action();
    settings.WebPostRowData = true;

    DoWebPost(settings, scenario, QStringLiteral("s"), kSince, context());

    ASSERT_EQ(bodiesTo("/api/delphi/reading").size(), 1);
    EXPECT_TRUE(bodiesTo("/api/delphi/reading")[0].contains("WebPostRowData"));
    ASSERT_EQ(bodiesTo("/api/delphi/events").size(), 1);
    EXPECT_EQ(bodiesTo("/api/delphi/events")[0]["event_code"], "1");
}

// --- rows and their channels ------------------------------------------------

TEST_F(WebPostStepTest, ChannelsUpToTheLastUsedAreSentAndEmptyRowsSkipped)
{
    // The channel definitions cover three situations: channel 1 is fully described, channel 2 has
    // a row with nothing in it, and channels 3 to 5 have no row. The names expected in
    // channel_meta follow from these.
    const int meter = addMeter(QStringLiteral("SN1"));
    exec(QStringLiteral("INSERT INTO MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd) VALUES "
                        "(%1, 'P.01', 1, '1.8.0', 'kWh', 'Aktif'), (%1, 'P.01', 2, NULL, NULL, NULL)").arg(meter));
    addMeterData(meter, QStringLiteral("2024-05-01 12:15:00"), QStringLiteral("c1 = 1.5, c2 = 2, c5 = 5.25"));
    // The second meter's row has no used channel and must not produce a request.
    const int bare = addMeter(QStringLiteral("SN2"));
    addMeterData(bare, QStringLiteral("2024-05-01 12:15:00"), QString());
    TKivoWebClient client(TWebSettings{m_server.baseUrl(), QStringLiteral("k"), 2000, 0});
    Database db = open();

    // Scenario 0 means that the poster is not tied to a scenario: no scenario is stored here, and
    // the row of SN1 is still sent.
    PostMeterDataRows(client, 0, QStringLiteral("2024-05-01 12:00:00"), false, db, log());

    const QList<nlohmann::json> bodies = bodiesTo("/api/delphi/reading");
    ASSERT_EQ(bodies.size(), 1);
    // The highest used channel is c5, so the list ends there. The unused c3 and c4 stay in as null
    // to keep the positions, and c6 to c16 are dropped.
    EXPECT_EQ(bodies[0]["channels"].dump(), R"({"c1":1.5,"c2":2,"c3":null,"c4":null,"c5":5.25})");
    // Channel 1 gets code, name and unit joined as "1.8.0 Aktif [kWh]". Channel 2 falls back to
    // "c2" because its definition is empty, and channels without a definition get an empty name,
    // even c5, which has a value.
    EXPECT_EQ(bodies[0]["channel_meta"].dump(),
              R"([{"index":1,"name":"1.8.0 Aktif [kWh]","value":1.5},{"index":2,"name":"c2","value":2},)"
              R"({"index":3,"name":"","value":null},{"index":4,"name":"","value":null},{"index":5,"name":"","value":5.25}])");
    // The key is built from the kind, the serial in lower case, the time down to milliseconds and
    // the number of channels sent: 5 here, counting the two nulls.
    EXPECT_EQ(bodies[0]["dedupe_key"], "reading|sn1|20240501121500000|5");
    EXPECT_EQ(linesOf(QStringLiteral("MeterData")), QStringList{QStringLiteral("sent=1 failed=0 pendingOutbox=0")});
}

// Both meters have a profile row at 12:00, but only SN1 has a readout after the 12:00 start; the
// one of SN2 is from 11:00. The readout decides, not the profile row's own time.
TEST_F(WebPostStepTest, RecentOsfRowsNeedARecentReadoutOfTheirMeter)
{
    const int withReadout = addMeter(QStringLiteral("SN1"));
    const int without = addMeter(QStringLiteral("SN2"));
    addReadout(withReadout, QStringLiteral("2024-05-01 12:01:00"), QStringLiteral("OSF"));
    addReadout(without, QStringLiteral("2024-05-01 11:00:00"), QStringLiteral("OSF"));
    exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES "
                        "(%1, '2024-05-01 12:00:00', 1, NULL), (%2, '2024-05-01 12:00:00', 3, 4)")
             .arg(withReadout)
             .arg(without));
    TKivoWebClient client(TWebSettings{m_server.baseUrl(), QStringLiteral("k"), 2000, 0});
    Database db = open();

    PostOsfDataRows(client, 0, QStringLiteral("2024-05-01 12:00:00"), false, db, log());

    const QList<nlohmann::json> bodies = bodiesTo("/api/delphi/load-profile");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0]["serial_number"], "SN1");
    // A channel that is NULL in the table keeps its place as null, so the second value cannot be
    // mistaken for a missing one.
    EXPECT_EQ(bodies[0]["periods"].dump(), R"([{"channels":[1,null],"index":0}])");
    EXPECT_EQ(bodies[0]["source_table"], "OsfData");
}

// A 400 answer counts the row as failed, yet the pending count stays 0, unlike after the 503
// answers elsewhere. The log line carries the table's name and the service's message.
TEST_F(WebPostStepTest, FailedRowsAreCountedAndLoggedWithTheirMessage)
{
    m_server.script("/api/delphi/events", {ScriptedAnswer::withStatus(400, "Bad")});
    const int meter = addMeter(QStringLiteral("SN1"));
    addReadout(meter, QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("TABLO"));
    exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES "
                        "(%1, 'P.98', '2024-05-01 12:10:00', '1')").arg(meter));
    TKivoWebClient client(TWebSettings{m_server.baseUrl(), QStringLiteral("k"), 2000, 0});
    Database db = open();

    PostMeterEventRows(client, 0, QStringLiteral("2024-05-01 12:00:00"), db, log());

    EXPECT_EQ(linesOf(QStringLiteral("Outbox.Enqueue")), QStringList{QStringLiteral("MeterEvent Bad")});
    EXPECT_EQ(linesOf(QStringLiteral("MeterEvent")), QStringList{QStringLiteral("sent=0 failed=1 pendingOutbox=0")});
}

// An outbox whose inner page is damaged takes no row: each post that fails
// is then kept nowhere, and the web log says so, with its endpoint and key,
// one line per row, readouts included.
TEST_F(WebPostStepTest, APostThatCannotBeQueuedIsNamedInTheLogOncePerRow)
{
    // The file must exist with its tables before a page inside it can be overwritten. An empty
    // result ends the test here, because without the damage the rows would simply be queued.
    EnsureOutboxSchema();
    ASSERT_FALSE(overwriteSecondPage(OutboxDbPath()).isEmpty());
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    // Without this rule the readouts would not be posted at all, and the two MeterRL lines
    // expected below would be missing.
    addRule(scenario, 0, true, true);
    addReadout(meter, QStringLiteral("2024-05-01 12:01:00"), QStringLiteral("TABLO"));
    addReadout(meter, QStringLiteral("2024-05-01 12:02:00"), QStringLiteral("TABLO"));
    addMeterData(meter, QStringLiteral("2024-05-01 12:01:00"));
    addMeterData(meter, QStringLiteral("2024-05-01 12:02:00"));
    // Nobody listens: every post fails at once and goes for the outbox.
    TKivoWebClient client(TWebSettings{QStringLiteral("http://127.0.0.1:%1").arg(HttpTestServer::refusedPort()),
                                       QStringLiteral("k"), 2000, 0});
    Database db = open();

    // The readout poster runs before the reading poster, and the expected lines below rely on that
    // order.
    PostMeterRLRows(client, scenario, QStringLiteral("2024-05-01 12:00:00"), db, log());
    PostMeterDataRows(client, scenario, QStringLiteral("2024-05-01 12:00:00"), false, db, log());

    const QStringList lost = linesOf(QStringLiteral("Outbox.Enqueue"));
    const QStringList expectedStarts{
        QStringLiteral("MeterRL "), QStringLiteral("MeterRL "), QStringLiteral("MeterData "), QStringLiteral("MeterData ")};
    // The last part of the key differs by kind. For the two readouts it is 1 and 2, so it tells
    // the rows apart; for the readings it is the number of channels, 1 in both, and the time makes
    // the difference.
    const QStringList expectedPosts{
        QStringLiteral("endpoint=/api/delphi/readout key=readout|sn1|20240501120100000|1"),
        QStringLiteral("endpoint=/api/delphi/readout key=readout|sn1|20240501120200000|2"),
        QStringLiteral("endpoint=/api/delphi/reading key=reading|sn1|20240501120100000|1"),
        QStringLiteral("endpoint=/api/delphi/reading key=reading|sn1|20240501120200000|1")};
    // Must hold before the loop, which uses one index for the three lists.
    ASSERT_EQ(lost.size(), expectedPosts.size()) << lost.join(u'\n').toStdString();
    for (int i = 0; i < lost.size(); ++i) {
        // Each line has to name the table, the lost post with endpoint and key, and the damage as
        // the cause, so that the row can be found again from the log alone.
        EXPECT_TRUE(lost[i].startsWith(expectedStarts[i])) << lost[i].toStdString();
        EXPECT_TRUE(lost[i].contains(QStringLiteral("not queued ") + expectedPosts[i])) << lost[i].toStdString();
        EXPECT_TRUE(lost[i].contains(QStringLiteral("is damaged"))) << lost[i].toStdString();
    }
}

// --- a damaged outbox ------------------------------------------------------

// A damaged outbox is named once at the start and does not keep a single
// post from a service that answers.
TEST_F(WebPostStepTest, ADamagedOutboxDoesNotStopThePostsToAServiceThatAnswers)
{
    EnsureOutboxSchema();
    ASSERT_FALSE(overwriteSecondPage(OutboxDbPath()).isEmpty());
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    addMeterData(meter, QStringLiteral("2024-05-01 12:01:00"));
    addMeterData(meter, QStringLiteral("2024-05-01 12:02:00"));

    // The result is true although the outbox cannot be used: no row needed it, so none was lost.
    EXPECT_TRUE(DoWebPost(action(), scenario, QStringLiteral("s"), kSince, context()));

    EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 2);
    const QStringList outbox = linesOf(QStringLiteral("Web.Outbox"));
    ASSERT_FALSE(outbox.isEmpty());
    // The damage has to be the first thing logged under this tag, marked as an error with "hata:
    // ".
    EXPECT_TRUE(outbox.first().startsWith(QStringLiteral("hata: ")) && outbox.first().contains(u"is damaged"))
        << outbox.join(u'\n').toStdString();
    // Lines under this tag belong to posts that failed, and here each post was answered.
    EXPECT_TRUE(linesOf(QStringLiteral("Outbox.Enqueue")).isEmpty());
}

// A row that must be queued and cannot be is named once, in an error line,
// and the step says that not every row was kept.
TEST_F(WebPostStepTest, WithADamagedOutboxEachRowThatCannotBeQueuedIsNamedOnceAsAnError)
{
    EnsureOutboxSchema();
    ASSERT_FALSE(overwriteSecondPage(OutboxDbPath()).isEmpty());
    // A single scripted answer serves for repeated requests, so each attempt for both rows meets
    // the 503.
    m_server.script("/api/delphi/reading", {ScriptedAnswer::withStatus(503, "Service Unavailable")});
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    addMeterData(meter, QStringLiteral("2024-05-01 12:01:00"));
    addMeterData(meter, QStringLiteral("2024-05-01 12:02:00"));

    // False tells the caller that some due rows were neither sent nor queued. The window tests
    // show what follows from it: the mark stays in front of those rows.
    EXPECT_FALSE(DoWebPost(action(), scenario, QStringLiteral("s"), kSince, context()));

    EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 8); // four attempts a row
    const QStringList lost = linesOf(QStringLiteral("Outbox.Enqueue"));
    // One line per row, not one per attempt: the eight requests leave two lines.
    ASSERT_EQ(lost.size(), 2) << lost.join(u'\n').toStdString();
    const QStringList keys{QStringLiteral("reading|sn1|20240501120100000|1"),
                           QStringLiteral("reading|sn1|20240501120200000|1")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(lost[i].contains(QStringLiteral("hata: not queued endpoint=/api/delphi/reading key=") + keys[i]))
            << lost[i].toStdString();
        // The line is put together as in the log, tag first, because IsErrorLogLine() judges a
        // whole line.
        EXPECT_TRUE(IsErrorLogLine(QStringLiteral("Outbox.Enqueue ") + lost[i])) << lost[i].toStdString();
    }
}

// --- the web window --------------------------------------------------------

class WebPostWindowTest : public WebPostStepTest
{
protected:
    // The run as the post-action worker gets it: queued at `kQueuedAt`.
    PostActionWork work(int scenario) const
    {
        // RunAt comes out as 12:29, later than the rows in the window tests, the last of which is
        // from 12:10. Taken as the start of the window, it would make none of them new; the kept
        // start or the mark has to do that.
        PostActionWork w;
        w.ScenarioId = scenario;
        w.ScenarioName = QStringLiteral("s");
        w.DatabaseParams = m_params;
        w.RunAt = kQueuedAt.addSecs(-60); // the last run: it moved although the web step never ended
        w.QueuedAt = kQueuedAt;
        w.Action = action();
        return w;
    }

    // The flag is set before the step begins and does not change during it. With `stopped` true
    // this is a step that starts after the stop, not one interrupted halfway.
    void runWebStep(int scenario, bool stopped)
    {
        const PostActionWork w = work(scenario);
        Database db = open();
        const std::atomic<bool> stop{stopped};
        RunWebPostStep(PostActionStepContext{w, QStringLiteral("run"), db, stop});
    }

    // The start a run kept for the scenario's web rows before it was queued.
    void keepWebStart(int scenario, const QString &start) const
    {
        // The kept start is a row with an empty TableName and a time in SeedAt. The marks that
        // markOf() reads are rows of their own, with the table's name and a RowId.
        exec(QStringLiteral("INSERT INTO DeliveryMark (SenaryoId, Delivery, TableName, SeedAt) "
                            "VALUES (%1, 'WebPost', '', '%2')")
                 .arg(scenario)
                 .arg(start));
    }

    // The scenario's web mark of `MeterData`: the last row id it sent or
    // queued; empty when it has none.
    QString markOf(int scenario) const
    {
        Statement query = open().prepare("SELECT RowId FROM DeliveryMark WHERE SenaryoId = :id AND "
                                         "Delivery = 'WebPost' AND TableName = 'MeterData'");
        query.bind(":id", scenario);
        // An empty result means that no mark was written, which differs from "0", a mark that
        // stands before the first row.
        return query.step() ? query.text(0) : QString();
    }

    static inline const QDateTime kQueuedAt{QDate(2024, 5, 1), QTime(12, 30)};
    // RunWebPostStep() is given no log function and writes to the post-action log, so the window
    // tests read their lines here and not through linesOf().
    PostActionLogRecorder m_postActionLog;
};

// A run whose rows were neither sent nor queued leaves its web mark before
// them; the next run sends them and moves the mark past them.
TEST_F(WebPostWindowTest, MovesOnlyOnceEveryDueRowWasSentOrQueued)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    keepWebStart(scenario, QStringLiteral("2024-05-01 12:00:00"));
    addMeterData(meter, QStringLiteral("2024-05-01 12:01:00"));
    EnsureOutboxSchema();
    const QByteArray damaged = overwriteSecondPage(OutboxDbPath());
    ASSERT_FALSE(damaged.isEmpty());
    const ScriptedAnswer unavailable = ScriptedAnswer::withStatus(503, "Service Unavailable");
    // The answers are used up in order: the four 503 answers cover the attempts for the one row in
    // the first run, and the fifth is left for the second run.
    m_server.script("/api/delphi/reading", {unavailable, unavailable, unavailable, unavailable, ScriptedAnswer::ok()});

    runWebStep(scenario, false);
    // The mark exists but is still in front of row 1, so the next run finds the row due again.
    EXPECT_EQ(markOf(scenario), QStringLiteral("0"));

    // Gives the second run a fresh outbox. The -wal and -shm files go too, because SQLite would
    // otherwise find the leftovers of the removed database beside the new one.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(OutboxDbPath() + QString::fromLatin1(suffix));
    runWebStep(scenario, false);
    EXPECT_EQ(markOf(scenario), QStringLiteral("1"));
    ASSERT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 5); // four attempts, then the next run's
    // The row keeps its key from one run to the next, so both runs offer the service the same row.
    EXPECT_EQ(bodiesTo("/api/delphi/reading").last().value("dedupe_key", std::string()),
              "reading|sn1|20240501120100000|1");
}

// A step that starts after the stop makes no request: the rows due after the
// web mark wait in the outbox, each once, and the mark moves past them.
TEST_F(WebPostWindowTest, AfterTheStopTheDueRowsAreQueuedWithoutARequest)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    keepWebStart(scenario, QStringLiteral("2024-05-01 12:00:00"));
    for (int i = 1; i <= 3; ++i)
        addMeterData(meter, QStringLiteral("2024-05-01 12:0%1:00").arg(i));

    runWebStep(scenario, true);

    // Not even the health check or the meter sync may go out once the stop is set.
    EXPECT_TRUE(m_server.requests().isEmpty());
    std::set<std::string> keys;
    for (const OutboxRow &row : outboxRows()) {
        EXPECT_EQ(row.endpoint, QStringLiteral("/api/delphi/reading"));
        // The outbox stores the payload protected, so it has to be unprotected before it can be
        // parsed.
        keys.insert(nlohmann::json::parse(SecretBox::unprotect(row.payload).value_or(QString()).toStdString())
                        .value("dedupe_key", std::string()));
    }
    EXPECT_EQ(keys, (std::set<std::string>{"reading|sn1|20240501120100000|1", "reading|sn1|20240501120200000|1",
                                           "reading|sn1|20240501120300000|1"}));
    // The set above would hide a row queued twice; the plain count shows it.
    EXPECT_EQ(outboxRows().size(), 3u);
    // Queued counts as done for the mark: it stands at the third row, so the next run does not
    // take the three up again.
    EXPECT_EQ(markOf(scenario), QStringLiteral("3"));
    // The rows queued at the stop share one summary line instead of a line each.
    EXPECT_EQ(m_postActionLog.linesTagged(QStringLiteral("Outbox.Enqueue")),
              QStringList{QStringLiteral("stopped queued=3")});
    // The table's count line comes after the posts taken at the stop are
    // written, and counts them.
    EXPECT_EQ(m_postActionLog.linesTagged(QStringLiteral("MeterData")),
              QStringList{QStringLiteral("sent=0 failed=3 pendingOutbox=3")});
}

// A step stopped with rows to queue: the program's end waits for the mark
// that records them as well as for the rows, however slow the step is once
// they are written; a mark left behind would have the next start send the
// rows again.
TEST_F(WebPostWindowTest, TheProgramsEndWaitsForTheMarkOfTheRowsQueuedAtTheStop)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    keepWebStart(scenario, QStringLiteral("2024-05-01 12:00:00"));
    addMeterData(meter, QStringLiteral("2024-05-01 12:01:00"));
    // Holds the step for 300 ms after its rows are written, which leaves a stretch of time where
    // the row is in the outbox but its mark may still be missing. The wait under test has to last
    // through it.
    setPauseAfterStopQueueing(std::chrono::milliseconds(300));
    // The step runs on its own thread so that this one can play the part of the program's end.
    std::thread step([&] { runWebStep(scenario, true); });
    // The result is only kept here and asserted after join(): leaving the test with the thread
    // still joinable would end the whole process through std::terminate.
    const bool written = spinUntil([this] { return outboxRows().size() == 1; });

    // Read at once when the end would go on: a connection opened before.
    Database db = open();
    // Prepared before the wait, so that the read afterwards takes as little time as possible and
    // cannot hide a mark written late. MAX with COALESCE gives a row even without a mark, which
    // then reads as 0.
    Statement window = db.prepare("SELECT COALESCE(MAX(RowId), 0) FROM DeliveryMark WHERE SenaryoId = :id AND "
                                  "Delivery = 'WebPost' AND TableName = 'MeterData'");
    window.bind(":id", scenario);
    // Stands for the program's end. It may wait up to a minute, far longer than the pause, and
    // should return only when the mark is written.
    reportPostsLeftUnqueued(std::chrono::minutes(1));
    // Read before join(), since after it the step would be finished in either case and the test
    // could not fail.
    const QString windowAtTheEnd = window.step() ? window.text(0) : QString();
    // Ends the open read, so that it holds no lock on the database while the step finishes.
    window.reset();
    step.join();
    // The pause is a global setting and would slow down later tests in the same process.
    setPauseAfterStopQueueing(std::chrono::milliseconds::zero());
    ASSERT_TRUE(written);
    EXPECT_EQ(windowAtTheEnd, QStringLiteral("1"));
    EXPECT_EQ(outboxRows().size(), 1u);
}

// A kept web start however old (a daily scenario whose run was killed, a
// station off for a day or for weeks) is not cut to the last 24 hours nor to
// any other limit: the rows of the killed run are sent with today's.
struct OldWindow
{
    const char *name;
    // The kept start, as text in the form that keepWebStart() stores.
    const char *window;
    // Times of the readings, oldest first, so that row ids grow with time.
    QStringList rows;
    // The dedupe keys expected at the service, one for each entry in `rows`.
    std::set<std::string> sent;
};

// Lets GoogleTest show the case by its name in failure messages.
void PrintTo(const OldWindow &window, std::ostream *out)
{
    *out << window.name;
}

// Runs the window helpers once for each OldWindow case, each time on a new database.
class WebPostOldWindowTest : public WebPostWindowTest, public ::testing::WithParamInterface<OldWindow>
{
};

TEST_P(WebPostOldWindowTest, EveryRowSinceTheKeptStartIsSent)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    keepWebStart(scenario, QString::fromLatin1(GetParam().window));
    for (const QString &time : GetParam().rows)
        addMeterData(meter, time);
    m_server.script("/api/delphi/reading", {ScriptedAnswer::ok(), ScriptedAnswer::ok(), ScriptedAnswer::ok()});

    runWebStep(scenario, false);

    std::set<std::string> sent;
    for (const nlohmann::json &body : bodiesTo("/api/delphi/reading"))
        sent.insert(body.value("dedupe_key", std::string()));
    // Comparing sets finds missing and surplus rows without depending on the order in which they
    // were sent.
    EXPECT_EQ(sent, GetParam().sent);
    // Row ids start at 1 in the new database, so the mark past the last of three rows is 3, the
    // number of rows.
    EXPECT_EQ(markOf(scenario), QString::number(GetParam().rows.size()));
    // No line under this tag means that the step did not report a shortened window.
    EXPECT_TRUE(m_postActionLog.linesTagged(QStringLiteral("WebPost.Window")).isEmpty());
}

// Both cases begin well over 24 hours before the run is queued at 12:30 on 1 May. In TwoDaysBack
// the oldest row is 27.5 hours old; in TenWeeksBack the start lies 71 days back and the oldest row
// 66 days. A limit of a day or of a month would drop rows from the second case.
INSTANTIATE_TEST_SUITE_P(
    Windows, WebPostOldWindowTest,
    ::testing::Values(
        OldWindow{"TwoDaysBack",
                  "2024-04-29 12:30:00",
                  {QStringLiteral("2024-04-30 09:00:00"), QStringLiteral("2024-04-30 21:00:00"),
                   QStringLiteral("2024-05-01 12:10:00")},
                  {"reading|sn1|20240430090000000|1", "reading|sn1|20240430210000000|1",
                   "reading|sn1|20240501121000000|1"}},
        OldWindow{"TenWeeksBack",
                  "2024-02-20 12:00:00",
                  {QStringLiteral("2024-02-25 09:00:00"), QStringLiteral("2024-03-15 09:00:00"),
                   QStringLiteral("2024-05-01 12:10:00")},
                  {"reading|sn1|20240225090000000|1", "reading|sn1|20240315090000000|1",
                   "reading|sn1|20240501121000000|1"}}),
    [](const ::testing::TestParamInfo<OldWindow> &param) { return std::string(param.param.name); });

// With scenario 0 a poster that finds nothing stays silent, while a scenario's run logs a line
// with zero counts. The meter is stored without rows, so the posters have a station to look at but
// nothing to send.
TEST_F(WebPostStepTest, NothingNewForTheRecentPosterLogsNothing)
{
    addMeter(QStringLiteral("SN1"));
    TKivoWebClient client(TWebSettings{m_server.baseUrl(), QStringLiteral("k"), 2000, 0});
    Database db = open();
    const QString since = QStringLiteral("2024-05-01 12:00:00");

    // The six posters write to one log, so a single line from one of them is enough to fail the
    // test.
    PostMeterRLRows(client, 0, since, db, log());
    PostMeterDataRows(client, 0, since, false, db, log());
    PostOsfDataRows(client, 0, since, false, db, log());
    PostMeterDataExtRows(client, 0, since, false, db, log());
    PostMeterEventRows(client, 0, since, db, log());
    PostMeterTableRows(client, 0, since, db, log());

    EXPECT_TRUE(lines().isEmpty()) << lines().join(QLatin1Char('\n')).toStdString();
}

// --- raw readouts and their rules -------------------------------------------

struct RuleCase
{
    // The rule's OkumaIdx, the number that readoutTypeOfRule() turns into a readout kind.
    int okumaIdx;
    const char *posted; // the readout kind posted, or "" for none
};

// Runs once for each rule index with a new database, so the rule of one case cannot let through a
// readout in another.
class ReadoutRuleTest : public WebPostStepTest, public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(ReadoutRuleTest, RuleSelectsItsReadoutKind)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    addRule(scenario, GetParam().okumaIdx, true, true);
    // Stores one readout of each kind at the same time after the start, so that only the rule can
    // decide which is posted. "NA" belongs to none of the rule indexes tested here and must never
    // be the one sent.
    for (const char *type : {"TABLO", "OSF", "P.01", "P.02", "P.200", "P.210", "P.211", "SERVIS", "TABLO3", "KOMUTOKU", "NA"})
        addReadout(meter, QStringLiteral("2024-05-01 12:30:00"), QString::fromLatin1(type));
    TKivoWebClient client(TWebSettings{m_server.baseUrl(), QStringLiteral("k"), 2000, 0});
    Database db = open();

    PostMeterRLRows(client, scenario, QStringLiteral("2024-05-01 12:00:00"), db, log());

    const QList<nlohmann::json> bodies = bodiesTo("/api/delphi/readout");
    const std::string posted = GetParam().posted;
    // Exactly one of the eleven readouts passes, or none when the index has no kind.
    ASSERT_EQ(bodies.size(), posted.empty() ? 0 : 1);
    if (!posted.empty()) {
        EXPECT_EQ(bodies[0]["rtype"], posted);
    }
    // Checks the mapping function by itself too, so that a failure shows whether the mapping or
    // the query is at fault.
    EXPECT_EQ(readoutTypeOfRule(GetParam().okumaIdx).toStdString(), posted);
}

// The kinds do not follow one another without a gap: indexes 9 and 10 have no readout kind and
// post nothing, while 11 is KOMUTOKU again.
INSTANTIATE_TEST_SUITE_P(Map, ReadoutRuleTest,
                         ::testing::Values(RuleCase{0, "TABLO"}, RuleCase{1, "OSF"}, RuleCase{2, "P.01"},
                                           RuleCase{3, "P.02"}, RuleCase{4, "P.200"}, RuleCase{5, "P.210"},
                                           RuleCase{6, "P.211"}, RuleCase{7, "SERVIS"}, RuleCase{8, "TABLO3"},
                                           RuleCase{9, ""}, RuleCase{10, ""}, RuleCase{11, "KOMUTOKU"}));

// Each rule has just one of the two flags: index 0 posts without keeping, index 1 keeps without
// posting. Both readouts are recent and of the matching kinds, so only the missing flag can hold
// them back.
TEST_F(WebPostStepTest, ReadoutNeedsBothKeepAndPostOnTheRule)
{
    const int meter = addMeter(QStringLiteral("SN1"));
    const int scenario = addScenario({meter});
    addRule(scenario, 0, false, true);
    addRule(scenario, 1, true, false);
    addReadout(meter, QStringLiteral("2024-05-01 12:30:00"), QStringLiteral("TABLO"));
    addReadout(meter, QStringLiteral("2024-05-01 12:30:00"), QStringLiteral("OSF"));
    TKivoWebClient client(TWebSettings{m_server.baseUrl(), QStringLiteral("k"), 2000, 0});
    Database db = open();

    PostMeterRLRows(client, scenario, QStringLiteral("2024-05-01 12:00:00"), db, log());

    EXPECT_TRUE(m_server.requestsTo("/api/delphi/readout").isEmpty());
}

} // namespace
