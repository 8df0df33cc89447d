// The built program leaving while a scenario's post-actions run: a web service
// on 127.0.0.1 that takes the readouts and answers the reading posts slowly or
// never, an SMTP server that never greets, a damaged outbox. Told to stop by
// the service manager (or killed), the station ends within seconds, no post
// starts after the stop, and every row that was due reaches the service or
// waits in the outbox, each once.
#include "db/outbox_schema.h"
#include "db/tf_dm.h"
#include "delivery/web/secret_box.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/event_wait.h"
#include "support/refused_meter_scenario.h"
#include "support/damaged_sqlite.h"
#include "support/silent_tcp_server.h"
#include "support/smtp_test_server.h"
#include "support/station_process.h"

#include "delivery/web/web_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace {

constexpr int kNeverMs = 3600 * 1000;

class ProgramLeavingTest : public WebFixture
{
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        ASSERT_TRUE(m_root.isValid());
        // The program and this test share the settings file: the database
        // key and the secret key of the outbox are read from it.
        installSettingsStore(std::make_unique<FileSettingsStore>(config() + QStringLiteral("/Vemra-Lok/settings.ini")));
        m_params = TfDm().conQDB1().params();
        // A station that has run before, set to start its scenarios.
        WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("True"));
        WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("0"));
        WriteRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat"), QStringLiteral("True"));
        for (const char *path : {"/api/delphi/health", "/api/delphi/metrics", "/api/delphi/sync-meters",
                                 "/api/delphi/load-profile", "/api/delphi/events", "/api/delphi/obis-snapshot",
                                 "/api/delphi/readout"})
            m_server.script(path, {ScriptedAnswer::ok("{}")});
        m_server.script("/api/delphi/reading", {ScriptedAnswer{200, "OK", "{}", {}, kNeverMs, false, false}});
    }

    QString config() const { return m_root.filePath(QStringLiteral("config")); }

    void exec(const QString &sql) const { Database::open(m_params).exec(sql.toStdString()); }

    // A scenario that runs at once when the station starts: one TCP meter
    // that refuses the connection (the session ends at once, and the
    // post-actions follow), its web post to this service, and readings of
    // the last minute in every table that the web post sends. Scenario and
    // meter `n` (from 1, in order) have their own rows ("SN<n>").
    void addScenarioWithDueRows(const QDateTime &first = QDateTime::currentDateTime().addSecs(-60), int n = 1)
    {
        addRefusedMeterScenario(m_params, n);
        exec(QStringLiteral("INSERT INTO SenaryoAksiyon (SenaryoId, WebPostEtkin, WebServerUrl, WebApiKey) "
                            "VALUES (%1, 1, '%2', 'key-9')")
                 .arg(n)
                 .arg(m_server.baseUrl()));
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (%2, '%1', '%1', 4.5)")
                     .arg(at(first.addSecs(10 * i)))
                     .arg(n));
        for (int i = 0; i < 2; ++i) {
            const QString t = at(first.addSecs(10 * i));
            exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, ReadAt, c1, c2) "
                                "VALUES (%2, '%1', '%1', 1, 2)")
                     .arg(t)
                     .arg(n));
            exec(QStringLiteral("INSERT INTO MeterDataExt (MeterId, MeterDateTime, ReadAt, c1) VALUES (%2, '%1', '%1', 7)")
                     .arg(t)
                     .arg(n));
            exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) "
                                "VALUES (%2, 'P.98', '%1', '1')")
                     .arg(t)
                     .arg(n));
            exec(QStringLiteral("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) "
                                "VALUES (%2, '%1', 'raw', 'TABLO')")
                     .arg(t)
                     .arg(n));
        }
    }

    // Web posting on in "Mail.ini", with `more` (whole sections) after it.
    void writeMailIni(const QString &more = QString()) const
    {
        QFile mailIni(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(mailIni.open(QIODevice::WriteOnly));
        mailIni.write(QStringLiteral("[Web]\r\nWebPostEtkin=1\r\nWebServerUrl=%1\r\nWebApiKey=key-9\r\n%2")
                          .arg(m_server.baseUrl(), more)
                          .toUtf8());
    }

    // E-mail on, to an SMTP server on 127.0.0.1 at `port`, without TLS.
    static QString smtpSection(quint16 port)
    {
        return QStringLiteral("[Smtp]\r\nEmailEtkin=1\r\nServerName=127.0.0.1\r\nServerPort=%1\r\n"
                              "ServerUser=station@example.com\r\nFromAddress=station@example.com\r\nUseTLS=0\r\n")
            .arg(port);
    }

    // The dedupe keys the service got on each path.
    std::map<std::string, std::set<std::string>> receivedKeys() const
    {
        std::map<std::string, std::set<std::string>> keys;
        for (const RecordedRequest &request : m_server.requests())
            keys[request.path.toStdString()].insert(keyOf(QString::fromUtf8(request.body)));
        return keys;
    }

    // Every row of addScenarioWithDueRows (of `scenarios` of them), by the
    // path it is posted to.
    static bool allDueRowsIn(const std::map<std::string, std::set<std::string>> &keys, size_t scenarios = 1)
    {
        const std::map<std::string, size_t> due{{"/api/delphi/reading", 3},
                                                {"/api/delphi/load-profile", 4},
                                                {"/api/delphi/events", 2},
                                                {"/api/delphi/readout", 2}};
        for (const auto &[path, count] : due) {
            const auto found = keys.find(path);
            if (found == keys.end() || found->second.size() < count * scenarios)
                return false;
        }
        return true;
    }

    // The outbox's rows as dedupe keys by path; a key found twice is a fault.
    std::map<std::string, std::set<std::string>> queuedKeys() const
    {
        std::map<std::string, std::set<std::string>> keys;
        for (const OutboxRow &row : outboxRows()) {
            const std::string key = keyOf(SecretBox::unprotect(row.payload).value_or(QString()));
            EXPECT_FALSE(key.empty());
            EXPECT_TRUE(keys[row.endpoint.toStdString()].insert(key).second) << "queued twice: " << key;
        }
        return keys;
    }

    // `guardMs` guards against a hang, it is no measure: the station leaves
    // within seconds, or when the rows it is queueing are in the outbox.
    void stopProgram(int guardMs = 8000)
    {
        m_program.terminate(); // SIGTERM
        ASSERT_TRUE(m_program.waitForFinished(guardMs)) << "still running " << guardMs << " ms after SIGTERM";
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0) << m_program.readAll().toStdString();
    }

    // `rows` posts waiting in the outbox for `path` on this service, their
    // dedupe keys "queued|<i>" in their order. This process's own worker
    // (suspended) is stopped: the station's worker posts them.
    void fillOutbox(const QByteArray &path, int rows) const
    {
        QList<OutboxPost> posts;
        for (int i = 0; i < rows; ++i)
            posts.append(OutboxPost{m_server.baseUrl(), QStringLiteral("key-9"), QString::fromLatin1(path),
                                    QStringLiteral("{\"dedupe_key\":\"queued|%1\"}").arg(i),
                                    QStringLiteral("web_sync"), QStringLiteral("queued|%1").arg(i),
                                    QStringLiteral("first failure")});
        ASSERT_EQ(EnqueueOutboxBatch(posts).size(), rows);
        StopOutboxWorker();
    }

    // The scenario's web marks, table by table.
    QString storedWebWindow() const
    {
        Database db = Database::open(m_params);
        Statement query = db.prepare("SELECT COALESCE(group_concat(TableName || '=' || RowId, ' '), '') FROM "
                                     "(SELECT TableName, RowId FROM DeliveryMark WHERE Delivery = 'WebPost' "
                                     "AND RowId IS NOT NULL ORDER BY TableName)");
        return query.step() ? query.text(0) : QString();
    }

    bool allQueuedRowsSent() const
    {
        const auto rows = outboxRows();
        return std::all_of(rows.begin(), rows.end(), [](const OutboxRow &row) { return row.sent; });
    }

    static QString at(const QDateTime &when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

    // `pauseAfterQueueingMs`: a poster pauses this long once the posts it
    // took at the stop are written, a web step that outlasts the leaving's
    // own wait.
    void startProgram(int pauseAfterQueueingMs = 0)
    {
        QProcessEnvironment env = stationProcessEnvironment(docsFolder(), m_root.path());
        if (pauseAfterQueueingMs > 0)
            env.insert(QStringLiteral("VEMRALOK_PAUSE_AFTER_STOP_QUEUEING_MS"), QString::number(pauseAfterQueueingMs));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(VEMRALOK_EXE), {});
        ASSERT_TRUE(m_program.waitForStarted(10000));
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
        WebFixture::TearDown();
    }

    static std::string keyOf(const QString &body)
    {
        const nlohmann::json json = nlohmann::json::parse(body.toStdString(), nullptr, false);
        return json.is_object() ? json.value("dedupe_key", std::string()) : std::string();
    }

    std::string requestedPaths() const
    {
        std::string paths = "requests:";
        for (const RecordedRequest &request : m_server.requests())
            paths += ' ' + request.path.toStdString();
        return paths;
    }

    QTemporaryDir m_root;
    ConnectionParams m_params;
    QProcess m_program;
};

// How the service answers the reading posts: never, or each after 1.5 s
// (which an order of leaving that waits before it stops would let through).
struct SlowPost
{
    const char *name;
    int delayMs;
};

void PrintTo(const SlowPost &answer, std::ostream *out)
{
    *out << answer.name;
}

class ProgramLeavingDuringAPost : public ProgramLeavingTest, public ::testing::WithParamInterface<SlowPost>
{
};

// Each stop runs the scenarios' post-actions into an SMTP server that never
// greets, then a restart with services that answer. A scenario that ran
// before has its last run and web window ten minutes back; a new one has
// neither. With two scenarios, one is in its e-mail step at the stop and
// the other waits for the worker lock behind it.
struct StopKind
{
    const char *name;
    bool kill;
    bool firstRun;
    int scenarios;
};

void PrintTo(const StopKind &stop, std::ostream *out)
{
    *out << stop.name;
}

class ProgramLeavingDuringMail : public ProgramLeavingTest, public ::testing::WithParamInterface<StopKind>
{
};

} // namespace

// The outbox worker is posting rows of its own at the stop, each answered
// after 700 ms, and the scenario's web step stays 3 s after it has queued
// its rows: a poster told to stop only once that wait is over would post
// again meanwhile.
TEST_P(ProgramLeavingDuringAPost, SigtermEndsWithinSecondsStartsNoPostAfterTheStopAndQueuesTheRest)
{
    const QByteArray outboxPath = "/api/delphi/queued";
    m_server.script("/api/delphi/reading", {ScriptedAnswer{200, "OK", "{}", {}, GetParam().delayMs, false, false}});
    m_server.script(outboxPath, {ScriptedAnswer{200, "OK", "{}", {}, 700, false, false}});
    writeMailIni();
    addScenarioWithDueRows();
    fillOutbox(outboxPath, 30);
    startProgram(3000);

    ASSERT_TRUE(spinUntil([&] {
        return !m_server.requestsTo("/api/delphi/reading").isEmpty() && !m_server.requestsTo(outboxPath).isEmpty();
    })) << m_program.readAll().toStdString() << requestedPaths();
    // The stop comes just after an outbox post has started: the next one
    // would be 700 ms away.
    const qsizetype outboxPosts = m_server.requestsTo(outboxPath).size();
    ASSERT_TRUE(spinUntil([&] { return m_server.requestsTo(outboxPath).size() > outboxPosts; }));
    const int requestsAtTheStop = int(m_server.requests().size());

    stopProgram(15000);
    EXPECT_EQ(m_server.requests().size(), requestsAtTheStop) << "a post started after the stop";

    std::set<std::string> answered;
    for (const char *path : {"/api/delphi/readout", "/api/delphi/load-profile", "/api/delphi/events",
                             "/api/delphi/obis-snapshot"})
        for (const RecordedRequest &request : m_server.requestsTo(path))
            answered.insert(keyOf(QString::fromUtf8(request.body)));
    const QList<RecordedRequest> hung = m_server.requestsTo("/api/delphi/reading");
    ASSERT_EQ(hung.size(), 1);

    std::map<QString, int> queuedPerPath;
    std::set<std::string> queued;
    for (const OutboxRow &row : outboxRows()) {
        if (row.endpoint == QString::fromLatin1(outboxPath))
            continue;
        ++queuedPerPath[row.endpoint];
        EXPECT_FALSE(row.sent);
        EXPECT_EQ(row.serverUrl, m_server.baseUrl());
        const std::string key = keyOf(SecretBox::unprotect(row.payload).value_or(QString()));
        EXPECT_FALSE(key.empty());
        EXPECT_TRUE(queued.insert(key).second) << "queued twice: " << key;
        EXPECT_EQ(answered.count(key), 0u) << "answered and queued: " << key;
    }
    EXPECT_EQ(queued.count(keyOf(QString::fromUtf8(hung.front().body))), 1u) << "the post cut short is queued";
    // The three readings (the hung one among them), the four load-profile
    // rows of the OSF and extended tables and the two events.
    const std::map<QString, int> expected{{QStringLiteral("/api/delphi/reading"), 3},
                                          {QStringLiteral("/api/delphi/load-profile"), 4},
                                          {QStringLiteral("/api/delphi/events"), 2}};
    EXPECT_EQ(queuedPerPath, expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, ProgramLeavingDuringAPost,
                         ::testing::Values(SlowPost{"Never", kNeverMs}, SlowPost{"AfterOneAndAHalfSeconds", 1500}),
                         [](const ::testing::TestParamInfo<SlowPost> &param) { return std::string(param.param.name); });

// The run is stopped in its e-mail step, before its web step. A SIGTERM
// queues the rows of the run in that step, a kill leaves them to the web
// window, as it leaves those of a run still waiting for the worker lock:
// either way the restart with answering services gets them all, a new
// scenario's first run included.
TEST_P(ProgramLeavingDuringMail, EveryDueRowOfTheStoppedRunReachesTheServiceAfterARestart)
{
    const StopKind &stop = GetParam();
    const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-600);
    for (const char *path : {"/api/delphi/reading", "/api/delphi/readout", "/api/delphi/load-profile",
                             "/api/delphi/events"})
        m_server.script(path, {ScriptedAnswer::ok("{}")});
    for (int n = 1; n <= stop.scenarios; ++n)
        addScenarioWithDueRows(stop.firstRun ? QDateTime::currentDateTime().addSecs(-60) : lastRun.addSecs(120), n);
    if (!stop.firstRun)
        exec(QStringLiteral("UPDATE Senaryo SET LastRunAt = '%1', WebPostedUntil = '%1'").arg(at(lastRun)));
    exec(QStringLiteral("UPDATE SenaryoAksiyon SET EmailEtkin = 1, EmailAlici = 'ops@example.com', "
                        "EmailExcelEk = 0, EmailRaporEk = 0"));
    {
        const SilentTcpServer silentSmtp;
        writeMailIni(smtpSection(silentSmtp.port()));
        startProgram();
        ASSERT_TRUE(spinUntil([&] { return silentSmtp.accepted() > 0; })) << m_program.readAll().toStdString();
        if (stop.kill) {
            m_program.kill();
            ASSERT_TRUE(m_program.waitForFinished(8000));
        } else {
            stopProgram();
        }
    }
    EXPECT_FALSE(allDueRowsIn(receivedKeys())) << "the web step came before the e-mail step";
    // Stopped in order, the web step of the run in its e-mail step put its
    // rows in the outbox.
    if (!stop.kill) {
        EXPECT_TRUE(allDueRowsIn(queuedKeys())) << outboxRows().size() << " rows queued";
    }

    SmtpTestServer smtp(SmtpTestServer::Options{});
    ASSERT_TRUE(smtp.started()) << smtp.startError().toStdString();
    writeMailIni(smtpSection(smtp.port()));
    startProgram();
    EXPECT_TRUE(spinUntil([&] { return allDueRowsIn(receivedKeys(), size_t(stop.scenarios)); }))
        << requestedPaths() << m_program.readAll().toStdString();
    stopProgram();
}

INSTANTIATE_TEST_SUITE_P(Stops, ProgramLeavingDuringMail,
                         ::testing::Values(StopKind{"Sigterm", false, false, 1}, StopKind{"Kill", true, false, 1},
                                           StopKind{"KillOnAFirstRun", true, true, 1},
                                           StopKind{"SigtermOnTwoFirstRunsTheSecondWaiting", false, true, 2}),
                         [](const ::testing::TestParamInfo<StopKind> &param) { return std::string(param.param.name); });

// A scenario of 32 meters with four minutes of readings each, stopped while
// its first reading post hangs: every reading is in the outbox, each once.
TEST_F(ProgramLeavingTest, ThirtyTwoMetersRowsAtAStopAreAllInTheOutbox)
{
    writeMailIni();
    exec(QStringLiteral("INSERT INTO Senaryo (Ad, CronExpr, OkumaListesi, Enabled) "
                        "VALUES ('s', 'HEMEN', '100000000000', 1)"));
    exec(QStringLiteral("INSERT INTO SenaryoAksiyon (SenaryoId, WebPostEtkin, WebServerUrl, WebApiKey) "
                        "VALUES (1, 1, '%1', 'key-9')")
             .arg(m_server.baseUrl()));
    constexpr int kMeters = 32;
    constexpr int kSecondsOfReadings = 240;
    for (int meter = 1; meter <= kMeters; ++meter) {
        exec(QStringLiteral("INSERT INTO Meter (MeterCode, SerialNumber, ComType, TcpIpNo, TcpPortNo, Pws, Mult) "
                            "VALUES ('M%1', 'SN%1', 'TCPIP', '127.0.0.%1', %2, '00000000', 1)")
                 .arg(meter)
                 .arg(HttpTestServer::refusedPort()));
        exec(QStringLiteral("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, %1)").arg(meter));
    }
    exec(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                        "INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) "
                        "SELECT m.Id, datetime('%2', '-' || s.i || ' seconds'), datetime('%2', '-' || s.i || ' seconds'), "
                        "4.5 FROM Meter m, s")
             .arg(kSecondsOfReadings)
             .arg(at(QDateTime::currentDateTime())));
    startProgram();

    ASSERT_TRUE(spinUntil([this] { return !m_server.requestsTo("/api/delphi/reading").isEmpty(); }))
        << m_program.readAll().toStdString() << requestedPaths();
    // Its 7,680 rows are queued before the station ends, however long a slow
    // build takes for them.
    stopProgram(120000);

    EXPECT_EQ(m_server.requestsTo("/api/delphi/reading").size(), 1);
    const auto queued = queuedKeys();
    const auto readings = queued.find("/api/delphi/reading");
    ASSERT_NE(readings, queued.end());
    EXPECT_EQ(readings->second.size(), size_t(kMeters * kSecondsOfReadings));
}

// An outbox that fails its check does not keep the rows from a service that
// answers; the file is left as it was.
TEST_F(ProgramLeavingTest, ADamagedOutboxAndAnAnsweringServiceTheRowsAreReceived)
{
    for (const char *path : {"/api/delphi/reading", "/api/delphi/readout", "/api/delphi/load-profile",
                             "/api/delphi/events"})
        m_server.script(path, {ScriptedAnswer::ok("{}")});
    writeMailIni();
    addScenarioWithDueRows();
    EnsureOutboxSchema();
    const QByteArray damaged = overwriteSecondPage(OutboxDbPath());
    ASSERT_FALSE(damaged.isEmpty());
    startProgram();

    EXPECT_TRUE(spinUntil([this] { return allDueRowsIn(receivedKeys()); }))
        << requestedPaths() << m_program.readAll().toStdString();
    stopProgram();
    QFile outbox(OutboxDbPath());
    ASSERT_TRUE(outbox.open(QIODevice::ReadOnly));
    EXPECT_EQ(outbox.readAll(), damaged);
}

// The web step that queued its rows at the stop goes on past the leaving's
// own five-second wait: the station still ends with the rows and with the
// web window that records them, so the restart with answering services
// sends each row once, from the outbox or from the run, never from both.
TEST_F(ProgramLeavingTest, AQueueingThatOutlastsTheLeavingsWaitKeepsItsWindowAndEachRowIsSentOnce)
{
    writeMailIni();
    addScenarioWithDueRows();
    startProgram(6000);
    ASSERT_TRUE(spinUntil([this] { return !m_server.requestsTo("/api/delphi/reading").isEmpty(); }))
        << m_program.readAll().toStdString() << requestedPaths();
    stopProgram(60000);
    const auto queued = queuedKeys();
    ASSERT_EQ(queued.count("/api/delphi/reading"), 1u) << m_program.readAll().toStdString();
    EXPECT_EQ(queued.at("/api/delphi/reading").size(), 3u);
    const QString windowAtTheStop = storedWebWindow();
    // New readings for the restart's run: a run that finds none sends the
    // latest rows again by design, which is not what this test is about.
    const QString now = at(QDateTime::currentDateTime());
    for (const char *table : {"MeterData", "OsfData", "MeterDataExt"})
        exec(QStringLiteral("INSERT INTO %1 (MeterId, MeterDateTime, ReadAt, c1) VALUES (1, '%2', '%2', 1)")
                 .arg(QString::fromLatin1(table), now));

    for (const char *path : {"/api/delphi/reading", "/api/delphi/readout", "/api/delphi/load-profile",
                             "/api/delphi/events"})
        m_server.script(path, {ScriptedAnswer::ok("{}")});
    const qsizetype before = m_server.requests().size();
    startProgram();
    // The restart's run has moved the window and the outbox has sent its rows.
    EXPECT_TRUE(spinUntil([&] { return allQueuedRowsSent() && storedWebWindow() != windowAtTheStop; }))
        << m_program.readAll().toStdString();
    stopProgram();

    std::map<std::string, int> received;
    const QList<RecordedRequest> requests = m_server.requests();
    for (qsizetype i = before; i < requests.size(); ++i)
        if (requests[i].path != "/api/delphi/health" && requests[i].path != "/api/delphi/metrics")
            ++received[keyOf(QString::fromUtf8(requests[i].body))];
    for (const auto &[path, keys] : queued)
        for (const std::string &key : keys)
            EXPECT_EQ(received[key], 1) << path << " " << key;
}

// A kill while the outbox worker posts its rows: the rows the service
// answered before it are marked, and only the one in flight goes again.
TEST_F(ProgramLeavingTest, AKillDuringAnOutboxPassSendsAgainAtMostTheRowInFlight)
{
    constexpr int kRows = 6;
    const QByteArray queuedPath = "/api/delphi/queued";
    m_server.script(queuedPath, {ScriptedAnswer::ok("{}"), ScriptedAnswer::ok("{}"), ScriptedAnswer::ok("{}"),
                                 ScriptedAnswer{200, "OK", "{}", {}, kNeverMs, false, false}});
    writeMailIni();
    addScenarioWithDueRows(); // its web step starts the outbox worker
    fillOutbox(queuedPath, kRows);
    startProgram();
    ASSERT_TRUE(spinUntil([&] { return m_server.requestsTo(queuedPath).size() == 4; }))
        << m_program.readAll().toStdString() << requestedPaths();
    m_program.kill();
    ASSERT_TRUE(m_program.waitForFinished(8000));

    for (const QByteArray &path : {queuedPath, QByteArray("/api/delphi/reading")})
        m_server.script(path, {ScriptedAnswer::ok("{}")});
    startProgram();
    EXPECT_TRUE(spinUntil([&] { return allQueuedRowsSent(); })) << m_program.readAll().toStdString()
                                                                << requestedPaths();
    stopProgram();

    std::map<std::string, int> received;
    for (const RecordedRequest &request : m_server.requestsTo(queuedPath))
        ++received[keyOf(QString::fromUtf8(request.body))];
    for (int i = 0; i < kRows; ++i)
        EXPECT_EQ(received[QStringLiteral("queued|%1").arg(i).toStdString()], i == 3 ? 2 : 1) << "row " << i;
}
