// The built program leaving while a scenario's web post hangs: a web service
// on 127.0.0.1 that takes the readouts and never answers the reading posts.
// Told to stop by the service manager, the station ends within seconds, no
// post starts after the stop, and every row that was due and not answered
// waits in the outbox, each once.
#include "db/tf_dm.h"
#include "delivery/web/secret_box.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/event_wait.h"
#include "support/station_process.h"

#include "delivery/web/web_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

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
    // the last minute in every table that the web post sends.
    void addScenarioWithDueRows()
    {
        exec(QStringLiteral("INSERT INTO Meter (MeterCode, SerialNumber, ComType, TcpIpNo, TcpPortNo, Pws, Mult) "
                            "VALUES ('M1', 'SN1', 'TCPIP', '127.0.0.1', %1, '00000000', 1)")
                 .arg(HttpTestServer::refusedPort()));
        exec(QStringLiteral("INSERT INTO Senaryo (Ad, CronExpr, OkumaListesi, Enabled) "
                            "VALUES ('s', 'HEMEN', '100000000000', 1)"));
        exec(QStringLiteral("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, 1)"));
        exec(QStringLiteral("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, HamVeriKaydet, WebPostRaw) VALUES (1, 0, 1, 1)"));
        exec(QStringLiteral("INSERT INTO SenaryoAksiyon (SenaryoId, WebPostEtkin, WebServerUrl, WebApiKey) "
                            "VALUES (1, 1, '%1', 'key-9')")
                 .arg(m_server.baseUrl()));
        const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
        for (int i = 0; i < 3; ++i)
            exec(QStringLiteral("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (1, '%1', '%1', 4.5)")
                     .arg(at(first.addSecs(10 * i))));
        for (int i = 0; i < 2; ++i) {
            const QString t = at(first.addSecs(10 * i));
            exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES (1, '%1', '%1', 1, 2)")
                     .arg(t));
            exec(QStringLiteral("INSERT INTO MeterDataExt (MeterId, MeterDateTime, ReadAt, c1) VALUES (1, '%1', '%1', 7)")
                     .arg(t));
            exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) "
                                "VALUES (1, 'P.98', '%1', '1')")
                     .arg(t));
            exec(QStringLiteral("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) "
                                "VALUES (1, '%1', 'raw', 'TABLO')")
                     .arg(t));
        }
    }

    static QString at(const QDateTime &when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

    void startProgram()
    {
        const QProcessEnvironment env = stationProcessEnvironment(docsFolder(), m_root.path());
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
        return nlohmann::json::parse(body.toStdString(), nullptr, false).value("dedupe_key", std::string());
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

} // namespace

TEST_F(ProgramLeavingTest, SigtermDuringAHungWebPostEndsWithinSecondsAndQueuesTheRest)
{
    QFile mailIni(productPath() + QStringLiteral("/Mail.ini"));
    ASSERT_TRUE(mailIni.open(QIODevice::WriteOnly));
    mailIni.write(QStringLiteral("[Web]\r\nWebPostEtkin=1\r\nWebServerUrl=%1\r\nWebApiKey=key-9\r\n")
                      .arg(m_server.baseUrl())
                      .toUtf8());
    mailIni.close();
    addScenarioWithDueRows();
    startProgram();

    ASSERT_TRUE(spinUntil([this] { return !m_server.requestsTo("/api/delphi/reading").isEmpty(); }))
        << m_program.readAll().toStdString() << requestedPaths();
    const int requestsAtTheStop = int(m_server.requests().size());

    m_program.terminate(); // SIGTERM
    // A guard against a hang, not a measure: the station leaves in about 6 s.
    ASSERT_TRUE(m_program.waitForFinished(8000)) << "still running 8 s after SIGTERM";
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 0) << m_program.readAll().toStdString();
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
