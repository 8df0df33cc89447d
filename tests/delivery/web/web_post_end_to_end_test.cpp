// Stored readings of every kind reach the web service through the web-post
// step; while the service is down they wait in the outbox and arrive once
// when it is back.
#include "delivery/web/do_web_post.h"

#include "web_post_fixture.h"

#include <QSet>
#include <QThread>

#include <functional>

namespace {

// These are the endpoints that carry stored rows. The health and sync-meters calls are left out
// because the tests count row posts and make only those fail.
const QByteArray kPaths[] = {"/api/delphi/reading", "/api/delphi/load-profile", "/api/delphi/events",
                             "/api/delphi/obis-snapshot", "/api/delphi/readout"};

// Polls every 10 ms for up to 1500 rounds, so it gives up after about 15 seconds plus the time the
// condition itself takes. The check after the loop catches a condition that turned true during the
// last sleep.
bool waitFor(const std::function<bool()> &condition)
{
    for (int i = 0; i < 1500; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return condition();
}

class WebPostEndToEndTest : public WebPostFixture
{
protected:
    // One meter of a scenario whose table readout is posted, with one row in
    // each table, all stored after `kSince`.
    int storeReadings()
    {
        // The meter comes first because its id goes into each of the later inserts.
        const int meter = addMeter(QStringLiteral("EMH-42"));
        exec(QStringLiteral("INSERT INTO Senaryo (Id, Ad) VALUES (5, 'Gece')"));
        exec(QStringLiteral("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (5, %1)").arg(meter));
        // Rule index 0 selects the TABLO readout. Both flags must be 1, otherwise the MeterRL row
        // stored next is not posted.
        exec(QStringLiteral("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, HamVeriKaydet, WebPostRaw) VALUES (5, 0, 1, 1)"));
        exec(QStringLiteral("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) VALUES "
                            "(%1, '2024-05-01 12:05:00', '/EMH5\r\n1.8.0(000123.450*kWh)\r\n!', 'TABLO')").arg(meter));
        exec(QStringLiteral("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES "
                            "(%1, '2024-05-01 12:00:00', '2024-05-01 12:05:00', 1.25, 0.5)").arg(meter));
        // Only ReadAt lies after the 12:00 start here; the row's own time, 11:00, is an hour
        // before it, and the row is still expected at the service.
        exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES "
                            "(%1, '2024-05-01 11:00:00', '2024-05-01 12:05:00', 10, 20)").arg(meter));
        exec(QStringLiteral("INSERT INTO MeterDataExt (MeterId, MeterDateTime, ReadAt, c1) VALUES "
                            "(%1, '2024-05-01 12:00:00', '2024-05-01 12:05:00', 3)").arg(meter));
        exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode, Description) VALUES "
                            "(%1, 'P.98', '2024-05-01 12:01:00', '0x0004', 'Kapak')").arg(meter));
        exec(QStringLiteral("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, ReadAt, Val1, Exponent) "
                            "VALUES (%1, '1.8.0', 'Enerji', '', '2024-05-01 12:00:00', '2024-05-01 12:05:00', '000123.450', 'kWh')")
                 .arg(meter));
        return meter;
    }

    void runStep()
    {
        // Uses scenario id 5 and the 12:00 start that storeReadings() builds its rows around, so
        // it belongs after that call.
        WebPostSettings action;
        action.WebPostEtkin = true;
        action.WebServerUrl = m_server.baseUrl();
        action.WebApiKey = QStringLiteral("e2e-key");
        WebPostStepContext context;
        context.workerDatabase = m_params;
        context.log = log();
        DoWebPost(action, 5, QDateTime(QDate(2024, 5, 1), QTime(12, 0)), context);
    }

    // The dedupe keys of the bodies the service took (answered 200), per path.
    QStringList deliveredKeys(qsizetype fromRequest) const
    {
        // `fromRequest` is an index into the recorded requests. The answer status is not looked
        // at: the caller passes an index past the refused posts and has scripted ok answers for
        // what follows.
        QStringList keys;
        const QList<RecordedRequest> all = m_server.requests();
        for (qsizetype i = fromRequest; i < all.size(); ++i) {
            // Skipping the meter sync leaves only bodies of stored rows, which must carry a
            // dedupe_key: operator[] on a const json object requires the key to exist.
            if (all[i].method != "POST" || all[i].path == "/api/delphi/sync-meters")
                continue;
            const auto body = nlohmann::json::parse(all[i].body.toStdString());
            // The path goes in front of the key, so that two rows count as the same only when both
            // path and key agree.
            keys.append(QString::fromUtf8(all[i].path) + QLatin1Char(' ')
                        + QString::fromStdString(body["dedupe_key"].get<std::string>()));
        }
        return keys;
    }
};

TEST_F(WebPostEndToEndTest, EveryKindOfStoredRowReachesTheService)
{
    storeReadings();

    runStep();

    // The load-profile path gets two posts because the OsfData row and the MeterDataExt row both
    // go there; each other path serves one table.
    for (const QByteArray &path : kPaths)
        EXPECT_EQ(m_server.requestsTo(path).size(), path == "/api/delphi/load-profile" ? 2 : 1) << path.constData();
    const auto readout = bodiesTo("/api/delphi/readout").at(0);
    // The text must arrive byte for byte, line ends included.
    EXPECT_EQ(readout["readout_text"], "/EMH5\r\n1.8.0(000123.450*kWh)\r\n!");
    EXPECT_EQ(readout["scenario_id"], 5);
    const auto obis = bodiesTo("/api/delphi/obis-snapshot").at(0);
    // Val1 travels as text: a number would lose the leading zeros and the last digit of
    // 000123.450.
    EXPECT_EQ(obis["val1"], "000123.450");
    EXPECT_EQ(obis["obis_group"], "Enerji");
    const auto reading = bodiesTo("/api/delphi/reading").at(0);
    EXPECT_EQ(reading["channels"]["c1"], 1.25);
    EXPECT_EQ(reading["channels"]["c2"], 0.5);
    EXPECT_EQ(reading["serial_number"], "EMH-42");
    EXPECT_EQ(OutboxPendingCount(), 0);
}

TEST_F(WebPostEndToEndTest, RowsWaitInTheOutboxWhileTheServiceIsDownAndArriveOnce)
{
    storeReadings();
    for (const QByteArray &path : kPaths)
        m_server.script(path, {ScriptedAnswer::withStatus(503, "Service Unavailable")});

    runStep();

    // Six rows on five paths, as load-profile has two.
    EXPECT_EQ(OutboxPendingCount(), 6);
    EXPECT_EQ(linesOf(QStringLiteral("Outbox.Enqueue")).size(), 5); // every poster but the readout one logs
    EXPECT_EQ(linesOf(QStringLiteral("Web.Outbox")).last(), QStringLiteral("end pending=6"));
    // Marks where the refused posts end. It is taken before the answers change, so that
    // deliveredKeys() sees only what the outbox worker sends later.
    const qsizetype before = m_server.requests().size();

    // The ok answers must be in place before the worker restarts, or its first pass would meet the
    // 503 answers again.
    for (const QByteArray &path : kPaths)
        m_server.script(path, {ScriptedAnswer::ok("{}")});
    StopOutboxWorker(); // the worker the posts started sleeps ten seconds between passes
    setOutboxPassInterval(std::chrono::milliseconds(20));
    setOutboxWorkerSuspended(false);
    StartOutboxWorker();
    // An assertion rather than an expectation: if the outbox does not drain in time, the counts
    // below would say nothing.
    ASSERT_TRUE(waitFor([] { return OutboxPendingCount() == 0; }));
    QThread::msleep(100); // a further pass would post nothing again

    const QStringList delivered = deliveredKeys(before);
    EXPECT_EQ(delivered.size(), 6) << delivered.join(QLatin1Char('\n')).toStdString();
    // Six deliveries with six different keys mean that each row came exactly once; the count alone
    // would also accept one row sent twice and another lost.
    EXPECT_EQ(QSet<QString>(delivered.begin(), delivered.end()).size(), 6) << "a row arrived twice";
    // These posts come from the outbox worker, so the key set in runStep() must have been kept
    // with each queued row.
    for (const RecordedRequest &request : m_server.requests().mid(before))
        EXPECT_EQ(request.headers.value("x-api-key"), QByteArray("e2e-key"));
}

} // namespace
