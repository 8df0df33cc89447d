/*
 * Runs the complete mail step against a local SMTP server and judges it by the messages received,
 * the lines logged and the exception thrown. Each test starts from the fixture's run and changes
 * only the settings it is about: recipient list, bulk mode, name templates, refused addresses or a
 * stop flag. Where one test runs the step several times, the server's list of messages keeps
 * growing, so later counts include earlier runs. The last test also goes through the post action
 * runner, to see how a stopped step is reported.
 */
#include "delivery/mail/email_step.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/post_action_steps.h"
#include "util/log_lines.h"

#include "email_step_fixture.h"

#include <QJsonArray>
#include <atomic>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST_F(EmailStepTest, SingleModeSendsOneMessagePerListedAddressWithItsTablesAndWorkbook)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    EmailStepRun r = run(server);
    // Both separators are used, and the third address differs from the first only in case, so
    // three entries give two messages.
    r.action.EmailAlici = QStringLiteral("a@example.org; b@example.org,A@example.org");
    r.action.EmailExcelEk = true;
    RunEmailStep(*m_db, r);

    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].recipients, QStringList{QStringLiteral("a@example.org")});
    EXPECT_EQ(received[1].recipients, QStringList{QStringLiteral("b@example.org")});
    const QJsonObject first = parsed(received[0]);
    // The time in the subject is the run's now, 11:00, not its start at 09:00.
    EXPECT_EQ(first.value(QStringLiteral("subject")).toString(), QStringLiteral("Vemra-Lok Senaryo #5 \"Gece\" Raporu - 01.03.2026 11:00"));
    const QString html = first.value(QStringLiteral("html")).toString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Alıcı:</b> a@example.org</div>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td>Aktif &lt;ithal&gt;</td><td>123.4</td>")));
    const QJsonArray files = first.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].toObject().value(QStringLiteral("name")).toString().endsWith(QStringLiteral("_Okumalar.xlsx")));
    // A listed address covers the whole scenario, hence 2 meters, whatever addresses are stored
    // with them.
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
    // The user name matches a listed address except for case. It must be recognised as the same
    // one and moved to the front: three recipients, not four.
    r.action.SmtpUser = QStringLiteral("Boss@Example.org");
    writeMailIni(0);
    RunEmailStep(*m_db, r);

    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received()[0].recipients,
              (QStringList{QStringLiteral("boss@example.org"), QStringLiteral("x@example.org"), QStringLiteral("y@example.org")}));
    // Authentication type 0 was written just before the run, so no login takes place even though a
    // user name is set.
    EXPECT_TRUE(server.received()[0].login.isEmpty());
    const QJsonObject message = parsed(server.received()[0]);
    // The header names only the SMTP user; the other two addresses appear in the envelope
    // recipients alone.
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
    // The count runs on over the three steps: 1 + 1 bulk messages, then 3 single ones, makes 5.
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
    // The same placeholder stands in both templates on purpose: {ALICI} becomes "Toplu" in a file
    // name and "bulk" in the subject, so the two must be filled in separately.
    r.action.BulkDosyaAdSablon = QStringLiteral("{ALICI}_{SENARYO}");
    r.action.EmailKonu = QStringLiteral("{ALICI} / {SENARYO}");
    RunEmailStep(*m_db, r);

    ASSERT_EQ(server.received().size(), 1);
    const QJsonObject message = parsed(server.received()[0]);
    EXPECT_EQ(message.value(QStringLiteral("subject")).toString(), QStringLiteral("bulk / Gece"));
    const QJsonArray files = message.value(QStringLiteral("attachments")).toArray();
    // Without this check an empty list would let the loop below pass with nothing compared.
    ASSERT_FALSE(files.isEmpty());
    for (const QJsonValue &file : files)
        EXPECT_TRUE(file.toObject().value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Toplu_Gece")))
            << file.toObject().value(QStringLiteral("name")).toString().toStdString();
}

TEST_F(EmailStepTest, ARefusedAddressIsCountedAndTheOthersAreSent)
{
    // The last list holds the addresses this server refuses.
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
    // A disabled step is not an error: it returns normally and leaves only the log line.
    RunEmailStep(*m_db, r);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Skip reason=disabled_by_scenario_or_global_mail_settings")));

    r = run(server);
    // A host made of spaces counts as no host.
    r.action.SmtpHost = QStringLiteral("  ");
    EXPECT_THROW(RunEmailStep(*m_db, r), std::runtime_error);

    r = run(server);
    // The run has no list of its own, so emptying the stored addresses leaves no source of
    // recipients.
    m_db->exec("UPDATE Meter SET Eposta = ''");
    try {
        RunEmailStep(*m_db, r);
        FAIL() << "sent without recipients";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "E-posta alicisi bulunamadi. Senaryo veya sayac e-posta adreslerini kontrol edin.");
    }

    // Stored addresses are still empty here. The one listed address is skipped with a log line,
    // nobody is left, and the step throws as it does without a list.
    r.action.EmailAlici = QStringLiteral("bad address@example.org");
    EXPECT_THROW(RunEmailStep(*m_db, r), std::runtime_error);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Policy gecersiz adres atlandi: \"bad address@example.org\"")));
    // Covers all four runs above, since they share the server.
    EXPECT_TRUE(server.received().isEmpty());
}

// The step cut short by the stop is not "ok": the run's rows stay due for
// the next run's message.
TEST_F(EmailStepTest, AStopRequestBetweenMessagesSendsNoFurtherMessageAndTheStepIsNotOk)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    // The sink set below replaces the fixture's, so it has to fill m_log itself. Raising the flag
    // from inside the log call places the stop exactly between two messages, with no timing
    // involved.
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
    // A type of its own lets the caller tell a stop from a failed delivery. Of two addresses one
    // was served, so the log must say unsent=1.
    EXPECT_THROW(RunEmailStep(*m_db, r), PostActionStepStopped);
    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].recipients, QStringList{QStringLiteral("a@example.org")});
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Skip reason=program_closing unsent=1"))) << m_log.join(u'\n').toStdString();

    // As the worker runs it: "start", the skip, and no "ok".
    m_log.clear();
    // With the flag up before the step begins, not even the first message goes out, which is why
    // unsent is 2 this time.
    stop = true;
    // The level is shared by the whole process, so the old value is kept and put back for the
    // tests that follow.
    const int level = LogLevel.exchange(2);
    // The runner has to absorb the stop exception: one that escaped would fail the test here. What
    // remains visible is the start line without a matching "ok".
    PostActionRunner::RunPostActionStep(QStringLiteral("Email"), [&] { RunEmailStep(*m_db, r); });
    LogLevel.store(level);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email start"))) << m_log.join(u'\n').toStdString();
    EXPECT_TRUE(m_log.contains(QStringLiteral("Email.Skip reason=program_closing unsent=2")))
        << m_log.join(u'\n').toStdString();
    EXPECT_FALSE(m_log.contains(QStringLiteral("Email ok"))) << m_log.join(u'\n').toStdString();
}
