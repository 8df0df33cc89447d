// Every delivery of a scenario's rows (its web post, its single export file,
// its e-mail) under every fault that can come between a run and what it
// delivers: a stop or a kill inside the delivery's step, a stop while the run
// waits for the worker, the clock set ten minutes forward and then back, and
// the autumn change of summer time (the rows and the program's times are
// local-time texts). The real program runs once with the fault and once more
// with everything answering; every row of every run reaches the delivery,
// and only the rows in flight at the fault reach it twice.
#include "db/tf_dm.h"
#include "delivery/web/secret_box.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/event_wait.h"
#include "support/refused_meter_scenario.h"
#include "support/silent_tcp_server.h"
#include "support/smtp_test_server.h"
#include "support/station_process.h"

#include "delivery/web/web_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

enum class Delivery { Web, Export, Mail };
enum class Fault { SigtermInStep, KillInStep, StopWhileWaiting, ClockForwardThenBack, AutumnChange };

struct DeliveryFault
{
    Delivery delivery;
    Fault fault;
};

std::string nameOf(const DeliveryFault &row)
{
    static const std::map<Delivery, std::string> deliveries{
        {Delivery::Web, "Web"}, {Delivery::Export, "Export"}, {Delivery::Mail, "Mail"}};
    static const std::map<Fault, std::string> faults{{Fault::SigtermInStep, "SigtermInStep"},
                                                     {Fault::KillInStep, "KillInStep"},
                                                     {Fault::StopWhileWaiting, "StopWhileWaiting"},
                                                     {Fault::ClockForwardThenBack, "ClockForwardThenBack"},
                                                     {Fault::AutumnChange, "AutumnChange"}};
    return deliveries.at(row.delivery) + '_' + faults.at(row.fault);
}

void PrintTo(const DeliveryFault &row, std::ostream *out)
{
    *out << nameOf(row);
}

constexpr int kNeverMs = 3600 * 1000;
constexpr int kExportPauseMs = 2500;

// The clock of one start of the program: its time zone and how far its clock
// stands from this machine's (through libfaketime, which moves the wall clock
// only; timers keep the monotonic one).
struct ProgramClock
{
    QString zone;          // empty: the machine's
    std::optional<qint64> atUtcSecs; // the program's clock at its start; none: the machine's
    qint64 offsetSecs = 0;            // or this much away from the machine's

    qint64 nowSecs() const
    {
        return atUtcSecs ? *atUtcSecs : QDateTime::currentSecsSinceEpoch() + offsetSecs;
    }
    QDateTime localAt(qint64 secs) const
    {
        return zone.isEmpty() ? QDateTime::fromSecsSinceEpoch(secs)
                              : QDateTime::fromSecsSinceEpoch(secs, QTimeZone(zone.toLatin1()));
    }
};

QString fakeTimeLibrary()
{
    for (const char *path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/faketime/libfaketimeMT.so.1"})
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    return QString();
}

class DeliveryUnderAFault : public WebFixture, public ::testing::WithParamInterface<DeliveryFault>
{
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        ASSERT_TRUE(m_root.isValid());
        installSettingsStore(std::make_unique<FileSettingsStore>(m_root.filePath(QStringLiteral("config"))
                                                                 + QStringLiteral("/Vemra-Lok/settings.ini")));
        m_params = TfDm().conQDB1().params();
        WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("True"));
        WriteRegString(kRegistryKey, QStringLiteral("Dil"), QStringLiteral("0"));
        WriteRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat"), QStringLiteral("True"));
        // The step lines on stderr tell the test where the run is.
        WriteRegString(kRegistryKey, QStringLiteral("LogLevel"), QStringLiteral("2"));
        answerEverything();
        m_exports = m_root.filePath(QStringLiteral("exports"));
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(10000);
        }
        WebFixture::TearDown();
    }

    void answerEverything()
    {
        for (const char *path : {"/api/delphi/health", "/api/delphi/metrics", "/api/delphi/sync-meters",
                                 "/api/delphi/reading", "/api/delphi/load-profile", "/api/delphi/events",
                                 "/api/delphi/obis-snapshot", "/api/delphi/readout"})
            m_server.script(path, {ScriptedAnswer::ok("{}")});
    }

    void exec(const QString &sql) const { Database::open(m_params).exec(sql.toStdString()); }

    Delivery delivery() const { return GetParam().delivery; }
    Fault fault() const { return GetParam().fault; }
    int scenarios() const { return fault() == Fault::StopWhileWaiting ? 2 : 1; }

    // Scenario and meter `n`: one TCP meter that refuses the connection, so
    // that the post-actions follow the run at once, with only the delivery
    // under test switched on.
    void addScenario(int n) const
    {
        addRefusedMeterScenario(m_params, n);
        switch (delivery()) {
        case Delivery::Web:
            exec(QStringLiteral("INSERT INTO SenaryoAksiyon (SenaryoId, WebPostEtkin, WebServerUrl, WebApiKey) "
                                "VALUES (%1, 1, '%2', 'key-9')")
                     .arg(n)
                     .arg(m_server.baseUrl()));
            break;
        case Delivery::Export:
            exec(QStringLiteral("INSERT INTO SenaryoAksiyon (SenaryoId, ExportEtkin, ExportFormat, ExportKlasor) "
                                "VALUES (%1, 1, 'JSON', '%2')")
                     .arg(n)
                     .arg(m_exports));
            break;
        case Delivery::Mail:
            exec(QStringLiteral("INSERT INTO SenaryoAksiyon (SenaryoId, EmailEtkin, EmailAlici, EmailExcelEk, "
                                "EmailRaporEk) VALUES (%1, 1, 'ops@example.com', 0, 1)")
                     .arg(n));
            break;
        }
    }

    // The rows one run of scenario `n` finds, read by `clock` (the first
    // run's within the minute before its start, a later run's just now, after
    // the run before it): readings, load-profile periods, an event, a raw readout and two
    // index values, all with local-time texts of that clock.
    void addRunRows(int n, int run, const ProgramClock &clock) const
    {
        const qint64 now = clock.nowSecs();
        const QString first = at(clock.localAt(run == 1 ? now - 50 : now - 2));
        const QString second = at(clock.localAt(run == 1 ? now - 40 : now - 1));
        for (const QString &t : {first, second}) {
            exec(QStringLiteral("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (%1, '%2', '%2', 4.5)")
                     .arg(n)
                     .arg(t));
            exec(QStringLiteral("INSERT INTO OsfData (MeterId, MeterDateTime, ReadAt, c1, c2) VALUES (%1, '%2', '%2', 1, 2)")
                     .arg(n)
                     .arg(t));
        }
        exec(QStringLiteral("INSERT INTO MeterDataExt (MeterId, MeterDateTime, ReadAt, c1) VALUES (%1, '%2', '%2', 7)")
                 .arg(n)
                 .arg(first));
        exec(QStringLiteral("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) "
                            "VALUES (%1, 'P.98', '%2', 'r%3')")
                 .arg(n)
                 .arg(first)
                 .arg(run));
        exec(QStringLiteral("INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) "
                            "VALUES (%1, '%2', 'raw %3', 'TABLO')")
                 .arg(n)
                 .arg(first)
                 .arg(run));
        for (const char *code : {"1.8.%1", "2.8.%1"})
            exec(QStringLiteral("INSERT INTO MeterTable (MeterId, ObisCode, MeterDateTime, ReadAt, HistoriID, Val1) "
                                "VALUES (%1, '%2', '%3', '%3', '', '12.5')")
                     .arg(n)
                     .arg(QString::fromLatin1(code).arg(run))
                     .arg(first));
    }

    // How many distinct rows of `runs` runs of every scenario the delivery
    // must have got.
    size_t dueRows(int runs) const
    {
        const size_t perRun = delivery() == Delivery::Web ? 7 : delivery() == Delivery::Export ? 7 : 2;
        return perRun * size_t(runs) * size_t(scenarios());
    }

    // The web paths of the rows a run delivers once; the index values go at
    // every run, whatever their dates.
    static bool isDeliveredPath(const QByteArray &path)
    {
        return path == "/api/delphi/reading" || path == "/api/delphi/load-profile" || path == "/api/delphi/events"
               || path == "/api/delphi/readout";
    }

    // Each row the delivery got, with how many times it got it.
    std::map<std::string, int> delivered() const
    {
        std::map<std::string, int> rows;
        switch (delivery()) {
        case Delivery::Web:
            for (const RecordedRequest &request : m_server.requests())
                if (isDeliveredPath(request.path))
                    ++rows[keyOf(QString::fromUtf8(request.body))];
            break;
        case Delivery::Export:
            for (const QString &name : QDir(m_exports).entryList({QStringLiteral("*.json")}, QDir::Files)) {
                QFile file(QDir(m_exports).filePath(name));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QJsonArray lines = QJsonDocument::fromJson(file.readAll()).object().value(u"rows").toArray();
                for (const QJsonValue &line : lines) {
                    const QJsonObject row = line.toObject();
                    ++rows[(row.value(u"serial").toString() + u'|' + row.value(u"meter_datetime").toString() + u'|'
                            + row.value(u"RecordType").toString() + u'|' + row.value(u"ObisCode").toString())
                               .toStdString()];
                }
            }
            break;
        case Delivery::Mail:
            if (m_smtp)
                for (const SmtpTestServer::Received &message : m_smtp->received()) {
                    const QString html = QString::fromStdString(
                        nlohmann::json::parse(parseWithPythonEmail(message.content).toStdString(), nullptr, false)
                            .value("html", std::string()));
                    static const QRegularExpression obisRow(QStringLiteral("<tr><td>([^<]*)</td><td>([^<]*)</td>"));
                    for (auto match = obisRow.globalMatch(html); match.hasNext();) {
                        const QRegularExpressionMatch row = match.next();
                        ++rows[(row.captured(1) + u'|' + row.captured(2)).toStdString()];
                    }
                }
            break;
        }
        return rows;
    }

    bool allDelivered(int runs) const
    {
        if (delivered().size() < dueRows(runs))
            return false;
        // A post queued at a stop is delivered once the outbox has sent it.
        if (delivery() == Delivery::Web)
            for (const OutboxRow &row : outboxRows())
                if (!row.sent && isDeliveredPath(row.endpoint.toUtf8()))
                    return false;
        return true;
    }

    // Rows that may go twice: the post in flight at the fault.
    int rowsInFlight() const
    {
        const bool inStep = fault() == Fault::SigtermInStep || fault() == Fault::KillInStep
                            || fault() == Fault::StopWhileWaiting;
        return delivery() == Delivery::Web && inStep ? 1 : 0;
    }

    void writeMailIni(quint16 smtpPort) const
    {
        QFile mailIni(productPath() + QStringLiteral("/Mail.ini"));
        ASSERT_TRUE(mailIni.open(QIODevice::WriteOnly));
        const bool web = delivery() == Delivery::Web;
        const bool mail = delivery() == Delivery::Mail;
        mailIni.write(QStringLiteral("[Web]\r\nWebPostEtkin=%1\r\nWebServerUrl=%2\r\nWebApiKey=key-9\r\nDocExportEtkin=%5\r\n"
                                     "[Smtp]\r\nEmailEtkin=%3\r\nServerName=127.0.0.1\r\nServerPort=%4\r\n"
                                     "ServerUser=station@example.com\r\nFromAddress=station@example.com\r\nUseTLS=0\r\n")
                          .arg(web ? 1 : 0)
                          .arg(m_server.baseUrl())
                          .arg(mail ? 1 : 0)
                          .arg(smtpPort)
                          .arg(delivery() == Delivery::Export ? 1 : 0)
                          .toUtf8());
    }

    void startProgram(const ProgramClock &clock, bool pauseInExport)
    {
        QProcessEnvironment env = stationProcessEnvironment(docsFolder(), m_root.path());
        if (!clock.zone.isEmpty())
            env.insert(QStringLiteral("TZ"), clock.zone);
        const qint64 offset = clock.nowSecs() - QDateTime::currentSecsSinceEpoch();
        if (offset != 0) {
            const QString library = fakeTimeLibrary();
            ASSERT_FALSE(library.isEmpty()) << "libfaketime is needed to set the program's clock";
            env.insert(QStringLiteral("LD_PRELOAD"), library);
            env.insert(QStringLiteral("FAKETIME"), QStringLiteral("%1%2").arg(offset > 0 ? QStringLiteral("+") : QString()).arg(offset));
            env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
            env.insert(QStringLiteral("FAKETIME_DONT_RESET"), QStringLiteral("1"));
            env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
        }
        if (pauseInExport)
            env.insert(QStringLiteral("VEMRALOK_PAUSE_IN_EXPORT_STEP_MS"), QString::number(kExportPauseMs));
        m_output.clear();
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        m_program.start(QStringLiteral(VEMRALOK_EXE), {});
        ASSERT_TRUE(m_program.waitForStarted(10000));
    }

    const QByteArray &output()
    {
        m_output += m_program.readAll();
        return m_output;
    }

    void stopProgram()
    {
        m_program.terminate(); // SIGTERM
        ASSERT_TRUE(m_program.waitForFinished(20000)) << "still running 20 s after SIGTERM";
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0) << output().toStdString();
    }

    void killProgram()
    {
        m_program.kill();
        ASSERT_TRUE(m_program.waitForFinished(10000));
    }

    // The run is inside the delivery's step (of its first scenario), and
    // every scenario's run is queued.
    bool insideTheStep(const SilentTcpServer &silentSmtp)
    {
        const QByteArray &out = output();
        for (int n = 1; n <= scenarios(); ++n)
            if (!out.contains(QStringLiteral("scenario=%1 scheduled_async").arg(n).toUtf8()))
                return false;
        switch (delivery()) {
        case Delivery::Web: return !m_server.requestsTo("/api/delphi/reading").isEmpty();
        case Delivery::Export: return out.contains("[PostAction][Export] start");
        case Delivery::Mail: return silentSmtp.accepted() > 0;
        }
        return false;
    }

    static QString at(const QDateTime &when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

    static std::string keyOf(const QString &body)
    {
        const nlohmann::json json = nlohmann::json::parse(body.toStdString(), nullptr, false);
        return json.is_object() ? json.value("dedupe_key", std::string()) : std::string();
    }

    std::string report()
    {
        std::string text = "delivered:";
        for (const auto &[row, times] : delivered())
            text += "\n  " + row + " x" + std::to_string(times);
        return text + "\noutput:\n" + output().toStdString();
    }

    QTemporaryDir m_root;
    ConnectionParams m_params;
    QProcess m_program;
    QByteArray m_output;
    QString m_exports;
    std::unique_ptr<SmtpTestServer> m_smtp;
};

} // namespace

TEST_P(DeliveryUnderAFault, EveryRowOfEveryRunIsDeliveredAndOnlyTheRowsInFlightTwice)
{
    const bool clockFault = fault() == Fault::ClockForwardThenBack || fault() == Fault::AutumnChange;
    // The two starts' clocks: ten minutes fast, then right; or 02:50 summer
    // time, then 02:10 winter time of the night the clocks go back.
    ProgramClock first;
    ProgramClock second;
    if (fault() == Fault::ClockForwardThenBack)
        first.offsetSecs = 600;
    if (fault() == Fault::AutumnChange) {
        first.zone = second.zone = QStringLiteral("Europe/Berlin");
        first.atUtcSecs = QDateTime(QDate(2026, 10, 25), QTime(0, 50), Qt::UTC).toSecsSinceEpoch();
        second.atUtcSecs = QDateTime(QDate(2026, 10, 25), QTime(1, 10), Qt::UTC).toSecsSinceEpoch();
    }

    for (int n = 1; n <= scenarios(); ++n) {
        addScenario(n);
        addRunRows(n, 1, first);
    }
    {
        const SilentTcpServer silentSmtp;
        if (!clockFault) {
            // The delivery's step is held up: the service does not answer
            // the reading post, the SMTP server never greets, the export
            // step pauses.
            m_server.script("/api/delphi/reading", {ScriptedAnswer{200, "OK", "{}", {}, kNeverMs, false, false}});
            writeMailIni(silentSmtp.port());
        } else {
            m_smtp = std::make_unique<SmtpTestServer>(SmtpTestServer::Options{});
            ASSERT_TRUE(m_smtp->started()) << m_smtp->startError().toStdString();
            writeMailIni(m_smtp->port());
        }
        startProgram(first, !clockFault && delivery() == Delivery::Export);
        if (clockFault) {
            ASSERT_TRUE(spinUntil([&] { return allDelivered(1); }, std::chrono::seconds(60))) << report();
            stopProgram();
        } else {
            ASSERT_TRUE(spinUntil([&] { return insideTheStep(silentSmtp); }, std::chrono::seconds(60))) << report();
            if (fault() == Fault::KillInStep)
                killProgram();
            else
                stopProgram();
        }
    }

    // The next run, with everything answering.
    answerEverything();
    if (!m_smtp) {
        m_smtp = std::make_unique<SmtpTestServer>(SmtpTestServer::Options{});
        ASSERT_TRUE(m_smtp->started()) << m_smtp->startError().toStdString();
    }
    writeMailIni(m_smtp->port());
    for (int n = 1; n <= scenarios(); ++n)
        addRunRows(n, 2, second);
    startProgram(second, false);
    EXPECT_TRUE(spinUntil([&] { return allDelivered(2); }, std::chrono::seconds(60))) << report();
    stopProgram();

    const std::map<std::string, int> rows = delivered();
    EXPECT_EQ(rows.size(), dueRows(2)) << report();
    int twice = 0;
    for (const auto &[row, times] : rows) {
        EXPECT_LE(times, 2) << row;
        twice += times > 1 ? 1 : 0;
    }
    EXPECT_LE(twice, rowsInFlight()) << report();
}

std::vector<DeliveryFault> everyDeliveryUnderEveryFault()
{
    std::vector<DeliveryFault> rows;
    for (Delivery delivery : {Delivery::Web, Delivery::Export, Delivery::Mail})
        for (Fault fault : {Fault::SigtermInStep, Fault::KillInStep, Fault::StopWhileWaiting,
                            Fault::ClockForwardThenBack, Fault::AutumnChange})
            rows.push_back({delivery, fault});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Faults, DeliveryUnderAFault, ::testing::ValuesIn(everyDeliveryUnderEveryFault()),
                         [](const ::testing::TestParamInfo<DeliveryFault> &param) { return nameOf(param.param); });
