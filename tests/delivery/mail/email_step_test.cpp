#include "delivery/mail/email_step.h"

#include "db/tf_dm.h"
#include "delivery/postactions/post_action_log.h"
#include "platform/ini_file.h"

#include "support/smtp_test_server.h"
#include "support/station_fixture.h"

#include <QJsonArray>
#include <atomic>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A station with scenario 5 ("Gece") over meters 1 and 2, their readings,
// a "Mail.ini" and a real SMTP server on loopback.
class EmailStepTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        m_db.emplace(Database::open(m_dm->conQDB1().params()));
        m_db->exec("INSERT INTO Meter (Id, MeterCode, SerialNumber, Eposta) VALUES "
                   "(1, 'Trafo 1', '1001', 'ops@example.org'), (2, 'Trafo 2', '1002', 'ops@example.org;b@example.org');"
                   "INSERT INTO Senaryo (Id, Ad) VALUES (5, 'Gece');"
                   "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (5, 1), (5, 2);"
                   "INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, ReadAt, Val1, Exponent, Description) "
                   "VALUES (1, '1.8.0', '', '1.8.0', '2026-03-01 10:00:00', '123.4', 'kWh', 'Aktif <ithal>');");
        m_scope.emplace(*m_db);
        SetPostActionLogSink([this](const QString &tag, const QString &text) { m_log << tag + u' ' + text; });
        writeMailIni(1);
    }
    void TearDown() override
    {
        SetPostActionLogSink({});
        m_scope.reset();
        m_db.reset();
        m_dm.reset();
        StationFixture::TearDown();
    }

    void writeMailIni(int authType)
    {
        IniFile ini(productPath() + QStringLiteral("/Mail.ini"));
        ini.writeBool(QStringLiteral("Smtp"), QStringLiteral("EmailEtkin"), true);
        ini.writeInteger(QStringLiteral("Smtp"), QStringLiteral("SMTPAuthenticationType"), authType);
        ini.writeString(QStringLiteral("Smtp"), QStringLiteral("FromAddress"), QStringLiteral("station@example.org"));
        ini.writeBool(QStringLiteral("Web"), QStringLiteral("BulkRaporEtkin"), true);
    }

    EmailStepRun run(const SmtpTestServer &server) const
    {
        EmailStepRun r;
        r.action.EmailEtkin = true;
        r.action.EmailRaporEk = true;
        r.action.SmtpHost = QStringLiteral("127.0.0.1");
        r.action.SmtpPort = server.port();
        r.action.SmtpTls = false;
        r.scenarioId = 5;
        r.scenarioName = QStringLiteral("Gece");
        r.runAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        r.now = QDateTime(QDate(2026, 3, 1), QTime(11, 0));
        r.caFile = server.certificateFile();
        return r;
    }

    static QJsonObject parsed(const SmtpTestServer::Received &message)
    {
        return QJsonDocument::fromJson(parseWithPythonEmail(message.content)).object();
    }

    std::unique_ptr<TfDm> m_dm;
    std::optional<Database> m_db;
    std::optional<PostActionConnectionScope> m_scope;
    QStringList m_log;
};

#define START_OR_SKIP(server)                                                                                    \
    if (!(server).started())                                                                                      \
    GTEST_SKIP() << "SMTP test server did not start: " << (server).startError().toStdString()

} // namespace

TEST_F(EmailStepTest, SingleModeSendsOneMessagePerListedAddressWithItsTablesAndWorkbook)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    EmailStepRun r = run(server);
    r.action.EmailAlici = QStringLiteral("a@example.org; b@example.org,A@example.org");
    r.action.EmailExcelEk = true;
    RunEmailStep(*m_db, r);

    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].recipients, QStringList{QStringLiteral("a@example.org")});
    EXPECT_EQ(received[1].recipients, QStringList{QStringLiteral("b@example.org")});
    const QJsonObject first = parsed(received[0]);
    EXPECT_EQ(first.value(QStringLiteral("subject")).toString(), QStringLiteral("Vemra-Lok Senaryo #5 \"Gece\" Raporu - 01.03.2026 11:00"));
    const QString html = first.value(QStringLiteral("html")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Alıcı:</b> a@example.org</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Aktif &lt;ithal&gt;</td><td>123.4</td>")));
    const QJsonArray files = first.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].toObject().value(QStringLiteral("name")).toString().endsWith(QStringLiteral("_Okumalar.xlsx")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Send mode=single recipient=a@example.org meterCount=2")));
    // The second message got files of its own.
    EXPECT_NE(parsed(received[1]).value(QStringLiteral("attachments")).toArray()[0].toObject().value(QStringLiteral("name")),
              files[0].toObject().value(QStringLiteral("name")));
}

TEST_F(EmailStepTest, WithoutAListEachStoredAddressCoversItsOwnMeters)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    RunEmailStep(*m_db, run(server));
    ASSERT_EQ(server.received().size(), 2);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Send mode=single recipient=ops@example.org meterCount=2")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Send mode=single recipient=b@example.org meterCount=1")));
}

TEST_F(EmailStepTest, BulkModeHidesTheRecipientsBehindTheSmtpUser)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    EmailStepRun r = run(server);
    r.action.BulkEtkin = true;
    r.action.BulkMailEtkin = true;
    r.action.BulkMailAlici = QStringLiteral("x@example.org;y@example.org;boss@example.org");
    r.action.SmtpUser = QStringLiteral("Boss@Example.org");
    writeMailIni(0);
    RunEmailStep(*m_db, r);

    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received()[0].recipients,
              (QStringList{QStringLiteral("boss@example.org"), QStringLiteral("x@example.org"), QStringLiteral("y@example.org")}));
    EXPECT_TRUE(server.received()[0].login.isEmpty());
    const QJsonObject message = parsed(server.received()[0]);
    EXPECT_EQ(message.value(QStringLiteral("to")).toString(), QStringLiteral("boss@example.org"));
    EXPECT_TRUE(message.value(QStringLiteral("html")).toString().contains(QStringLiteral("<b>Toplam Alıcı:</b> 3")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Policy bulkMail=1 ayrikGonder=0 recipientCount=3")));

    // Without an address as SMTP user the first address is the To address.
    r.action.SmtpUser = QStringLiteral("station");
    RunEmailStep(*m_db, r);
    ASSERT_EQ(server.received().size(), 2);
    EXPECT_EQ(server.received()[1].recipients.first(), QStringLiteral("boss@example.org"));
    EXPECT_EQ(server.received()[1].recipients.size(), 3);

    // Split bulk: one message per address.
    r.action.BulkMailAyrikGonder = true;
    RunEmailStep(*m_db, r);
    EXPECT_EQ(server.received().size(), 5);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Policy bulkMail=1 ayrikGonder=1 recipientCount=3")));
}

TEST_F(EmailStepTest, ABulkSubjectSaysBulkWhileItsFilesSayToplu)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    EmailStepRun r = run(server);
    r.action.BulkEtkin = true;
    r.action.BulkMailEtkin = true;
    r.action.BulkMailAlici = QStringLiteral("x@example.org");
    r.action.EmailExcelEk = true;
    r.action.BulkDosyaAdSablon = QStringLiteral("{ALICI}_{SENARYO}");
    r.action.EmailKonu = QStringLiteral("{ALICI} / {SENARYO}");
    RunEmailStep(*m_db, r);

    ASSERT_EQ(server.received().size(), 1);
    const QJsonObject message = parsed(server.received()[0]);
    EXPECT_EQ(message.value(QStringLiteral("subject")).toString(), QStringLiteral("bulk / Gece"));
    const QJsonArray files = message.value(QStringLiteral("attachments")).toArray();
    ASSERT_FALSE(files.isEmpty());
    for (const QJsonValue &file : files)
        EXPECT_TRUE(file.toObject().value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Toplu_Gece")))
            << file.toObject().value(QStringLiteral("name")).toString().toStdString();
}

TEST_F(EmailStepTest, ARefusedAddressIsCountedAndTheOthersAreSent)
{
    SmtpTestServer server({SmtpTestServer::Tls::None, {}, {QStringLiteral("gone@example.org")}});
    START_OR_SKIP(server);
    EmailStepRun r = run(server);
    r.action.EmailAlici = QStringLiteral("a@example.org;gone@example.org;z@example.org");
    try {
        RunEmailStep(*m_db, r);
        FAIL() << "a refused message was not reported";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "1 e-posta gonderilemedi; Eposta logunu kontrol edin.");
    }
    EXPECT_EQ(server.received().size(), 2);
}

TEST_F(EmailStepTest, FixedErrorsAndTheSkip)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    EmailStepRun r = run(server);
    r.action.EmailEtkin = false;
    RunEmailStep(*m_db, r);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Skip reason=disabled_by_scenario_or_global_mail_settings")));

    r = run(server);
    r.action.SmtpHost = QStringLiteral("  ");
    EXPECT_THROW(RunEmailStep(*m_db, r), std::runtime_error);

    r = run(server);
    m_db->exec("UPDATE Meter SET Eposta = ''");
    try {
        RunEmailStep(*m_db, r);
        FAIL() << "sent without recipients";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "E-posta alicisi bulunamadi. Senaryo veya sayac e-posta adreslerini kontrol edin.");
    }

    r.action.EmailAlici = QStringLiteral("bad address@example.org");
    EXPECT_THROW(RunEmailStep(*m_db, r), std::runtime_error);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Policy gecersiz adres atlandi: \"bad address@example.org\"")));
    EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(EmailStepTest, AStopRequestBetweenMessagesSendsNoFurtherMessage)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    std::atomic_bool stop{false};
    // The program's end comes right after the first message went out.
    SetPostActionLogSink([this, &stop](const QString &tag, const QString &text) {
        m_log << tag + u' ' + text;
        if (tag == QStringLiteral("Email.Send"))
            stop = true;
    });
    EmailStepRun r = run(server);
    r.action.EmailAlici = QStringLiteral("a@example.org; b@example.org");
    r.stop = &stop;
    EXPECT_NO_THROW(RunEmailStep(*m_db, r));
    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].recipients, QStringList{QStringLiteral("a@example.org")});
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Skip reason=program_closing unsent=1"))) << m_log.join(u'\n').toStdString();
}
