/*
 * Sends the e-mails of one scenario run over a single SMTP connection. RunEmailStep settles the
 * effective settings, the window and the recipients, then sends one message per recipient or one
 * bulk message with hidden recipients. messageFor builds subject, body and attachments of each
 * message right before it is sent. A MailError while sending is counted and the next recipient
 * follows, whereas a failed connection or a message that cannot be built ends the step. The marks
 * are saved only after a run in which no message failed or was left unsent.
 */
#include "delivery/mail/email_step.h"

#include "db/database.h"
#include "delivery/mail/email_attachments.h"
#include "delivery/mail/email_html.h"
#include "delivery/mail/smtp_client.h"
#include "delivery/postactions/mail_server_config.h"
#include "delivery/postactions/delivery_marks.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/postactions/post_action_templates.h"
#include "platform/ini_file.h"
#include "platform/mail_ini.h"

#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace {

const QString kDisplayName = QStringLiteral("Vemra-Lok Otomasyon");

QString yesNo(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString zeroOrOne(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The text is stored as UTF-8, which is how the handlers below read it back for the log.
[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// Takes FromAddress from the Smtp section of Mail.ini, and the SMTP user when the file is absent,
// cannot be read or holds a blank value.
QString senderAddress(const TSenaryoAksiyon &a)
{
    const QString user = a.SmtpUser.trimmed();
    QString sender = user;
    // The station's Mail.ini only: another user's file is passed by.
    const QString path = findMailIni(MailIniSearch::ProductFolderOnly);
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        try {
            sender = IniFile(path).readString(QStringLiteral("Smtp"), QStringLiteral("FromAddress"), user).trimmed();
        } catch (const std::exception &) {
            // An unreadable file does not stop the mail; the SMTP user is good enough as sender.
            sender = user;
        }
    }
    if (sender.isEmpty())
        sender = user;
    // The "@" needs at least one character before it: position 0 and a missing "@" (-1) are both
    // refused. Nothing more of the address is checked here.
    if (sender.indexOf(u'@') <= 0)
        fail(QStringLiteral("Gecerli bir SMTP gonderen e-posta adresi gerekli."));
    return sender;
}

// The recipient map: the listed addresses with every meter of the scenario,
// else the addresses stored with the meters. Unusable addresses are logged
// and left out.
RecipientMap recipientsOf(const TSenaryoAksiyon &a, int scenarioId, bool bulkMail)
{
    RecipientMap map;
    // A bulk mail reads its own list in place of the ordinary one; the two are not merged.
    const QString listText = bulkMail ? a.BulkMailAlici : a.EmailAlici;
    if (!listText.trimmed().isEmpty()) {
        QStringList addresses;
        SplitContacts(listText, true, addresses);
        // Loaded once: all listed addresses share the same meters.
        PostActionIdList ids;
        LoadScenarioMeterIds(scenarioId, ids);
        for (const QString &address : addresses)
            if (!map.contains(address))
                map.insert(address, ids);
    }
    // Also reached when the list has text but gave no address. It comes before the check below, so
    // a list of unusable addresses alone does not fall back to the meters' contacts; the map ends
    // up empty and the caller fails.
    if (map.isEmpty())
        LoadScenarioContacts(scenarioId, ContactColumn::Eposta, true, map);
    // The iterator moves on by itself only past a kept entry; erase already returns the next one,
    // and the erased one may not be used again. The address is logged before it goes.
    for (auto it = map.begin(); it != map.end();) {
        if (isUsableMailAddress(it.key())) {
            ++it;
            continue;
        }
        LogWebPost(QStringLiteral("Email.Policy"), QStringLiteral("gecersiz adres atlandi: \"%1\"").arg(it.key()));
        it = map.erase(it);
    }
    return map;
}

struct MessageParts
{
    QString subject;
    QString body;
    QList<MailAttachment> attachments;
};

// Who one message is for: the recipient text of its subject, that of its
// attachment names (a bulk message says "bulk" in one and "Toplu" in the
// other) and the line of its body.
struct Addressee
{
    QString subjectName;
    QString fileName;
    QString bodyLine;
};

// dateFrom and dateTo serve the subject and the attachments; the body tables go by the marks or by
// the start of the run. `ids` limits all parts to the meters of this addressee.
MessageParts messageFor(Database &db, const EmailStepRun &run, const TSenaryoAksiyon &a, const QDateTime &now,
                        const QDateTime &dateFrom, const QDateTime &dateTo, const Addressee &to,
                        const PostActionIdList &ids, const QString &defaultSubject)
{
    MessageParts parts;
    // A blank subject setting falls back to defaultSubject, with %1 for the scenario id, %2 for
    // its name and %3 for the time. Name and time go in by one call, so a "%3" inside the name is
    // not replaced.
    if (!a.EmailKonu.trimmed().isEmpty())
        parts.subject = ExpandTextTemplate(a.EmailKonu, run.scenarioName, run.scenarioId, run.runAt, to.subjectName,
                                           static_cast<int>(ids.size()), &ids, PeriodName(a), dateFrom, dateTo);
    else
        parts.subject = defaultSubject.arg(run.scenarioId)
                            .arg(run.scenarioName, now.toString(QStringLiteral("dd.MM.yyyy HH:mm")));

    EmailBodyContent body;
    body.scenarioName = run.scenarioName;
    body.scenarioId = run.scenarioId;
    body.now = now;
    body.runAt = run.runAt;
    body.recipientLine = to.bodyLine;
    body.withTables = a.EmailRaporEk;
    if (body.withTables) {
        // Without marks the tables select by time since run.runAt; with marks, each by the row-id
        // range of its own table.
        const auto marked = [&run](const char *table) -> std::optional<RowIdRange> {
            if (!run.marks)
                return std::nullopt;
            return run.marks->range(QString::fromLatin1(table));
        };
        body.displayTable = BuildDisplayHtmlTable(db, run.scenarioId, run.runAt, ids, marked("MeterDisplay"));
        body.obisTable = BuildObisHtmlTable(db, run.scenarioId, run.runAt, ids, marked("MeterTable"));
    }
    parts.body = BuildEmailBody(body);

    EmailAttachmentRequest files;
    files.action = a;
    files.scenarioId = run.scenarioId;
    files.scenarioName = run.scenarioName;
    files.dateFrom = dateFrom;
    files.dateTo = dateTo;
    files.meterIds = ids;
    files.runAt = run.runAt;
    files.recipient = to.fileName;
    // Handed on as it came, not as the local `now`: if it is invalid, BuildEmailAttachments reads
    // the clock itself.
    files.now = run.now;
    files.lang = run.lang;
    // Left unset without marks, which makes the readings workbook select by date.
    if (run.marks)
        files.rows = run.marks->ranges();
    parts.attachments = BuildEmailAttachments(db, files);
    return parts;
}

} // namespace

// Returns normally when mail is switched off or all messages were accepted. Missing settings, no
// recipients or failed messages throw a runtime_error, and a stop request that left messages
// unsent throws PostActionStepStopped.
void RunEmailStep(Database &db, const EmailStepRun &run)
{
    TMailServerConfig config;
    const bool found = LoadMailServerConfig(config);
    // From here on `a` decides; run.action is used only to log the scenario's own switches beside
    // the effective ones.
    const TSenaryoAksiyon a = EffectiveActionSettings(run.action);
    const bool bulkMail = a.BulkEtkin && a.BulkMailEtkin;
    // Logged before the checks, so a skip or failure right after it can be explained from the log.
    LogWebPost(QStringLiteral("Email.Policy"),
               QStringLiteral("actionEmail=%1 actionBulkMail=%2 globalEmail=%3 globalBulkReport=%4 effectiveEmail=%5 "
                              "effectiveBulkMail=%6 smtpHostSet=%7 smtpPort=%8 tls=%9 configFound=%10")
                   .arg(yesNo(run.action.EmailEtkin), yesNo(run.action.BulkMailEtkin), yesNo(config.EmailEtkin),
                        yesNo(config.BulkRaporEtkin), yesNo(a.EmailEtkin), yesNo(bulkMail),
                        yesNo(!a.SmtpHost.trimmed().isEmpty()), QString::number(a.SmtpPort), yesNo(a.SmtpTls))
                   .arg(yesNo(found)));
    // One of the two switches is enough to go on. Being switched off is no error, and the marks
    // stay untouched.
    if (!a.EmailEtkin && !bulkMail) {
        LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=disabled_by_scenario_or_global_mail_settings"));
        return;
    }
    if (a.SmtpHost.trimmed().isEmpty())
        fail(QStringLiteral("SMTP sunucu adresi bos. Sistem ayarlarindan SMTP bilgilerini girin."));
    const QString sender = senderAddress(a);

    const QDateTime now = run.now.isValid() ? run.now : QDateTime::currentDateTime();
    QDateTime dateFrom = run.runAt;
    QDateTime dateTo = now;
    // With the clock before the start of the run, the window is the whole current day instead of a
    // backward range.
    if (now < run.runAt) {
        dateFrom = QDateTime(now.date(), QTime(0, 0));
        dateTo = QDateTime(now.date(), QTime(23, 59, 59, 999));
    }
    // The values above serve a message that is not bulk; only a bulk mail passes them through its
    // period.
    if (bulkMail)
        PeriodRange(a, dateFrom, dateTo, now);

    const RecipientMap recipients = recipientsOf(a, run.scenarioId, bulkMail);
    if (recipients.isEmpty())
        fail(QStringLiteral("E-posta alicisi bulunamadi. Senaryo veya sayac e-posta adreslerini kontrol edin."));
    LogWebPost(QStringLiteral("Email.Policy"), QStringLiteral("bulkMail=%1 ayrikGonder=%2 recipientCount=%3")
                                                   .arg(zeroOrOne(bulkMail), zeroOrOne(a.BulkMailAyrikGonder))
                                                   .arg(recipients.size()));

    SmtpSettings smtp;
    smtp.host = a.SmtpHost.trimmed();
    smtp.port = a.SmtpPort;
    smtp.useTls = a.SmtpTls;
    // A login needs a configuration that was found and an authentication type other than 0; a user
    // name alone does not cause one.
    smtp.authenticate = found && config.SmtpAuthType != 0;
    smtp.user = a.SmtpUser;
    smtp.password = a.SmtpPass;
    smtp.caFile = run.caFile;
    smtp.implicitTlsPort = run.implicitTlsPort;
    // The same flag that `stopped` reads, which lets the handlers below tell a send cut short by
    // closing from a real failure.
    smtp.cancel = run.stop;
    // Without a flag the step counts as not stopped.
    const auto stopped = [&run] { return run.stop && run.stop->load(); };

    int failures = 0;
    int unsent = 0;
    try {
        SmtpClient client(smtp);
        client.connect();
        // Catches only errors of the sending itself. messageFor runs outside it, so a MailError
        // from building the attachments reaches the outer handler and ends the step.
        const auto send = [&](MailMessage &message, const QString &okText) {
            try {
                client.send(message);
                LogWebPost(QStringLiteral("Email.Send"), okText);
            } catch (const MailError &error) {
                // Asked first, so that an error during closing counts as unsent, not as a failure.
                if (stopped()) {
                    ++unsent;
                    return;
                }
                LogWebPost(QStringLiteral("Email.Send"), QStringLiteral("hata: ") + QString::fromUtf8(error.what()));
                ++failures;
            }
        };
        // Separate messages for ordinary mail, and for bulk mail when BulkMailAyrikGonder is set.
        if (!bulkMail || a.BulkMailAyrikGonder) {
            for (auto it = recipients.cbegin(); it != recipients.cend(); ++it) {
                // Goes on counting instead of leaving the loop: with five recipients and a stop
                // after the second, unsent becomes 3.
                if (stopped()) {
                    ++unsent;
                    continue;
                }
                const MessageParts parts =
                    messageFor(db, run, a, now, dateFrom, dateTo, {it.key(), it.key(), SingleRecipientLine(it.key())},
                               it.value(), QStringLiteral("Vemra-Lok Senaryo #%1 \"%2\" Raporu - %3"));
                MailMessage message{sender, kDisplayName, it.key(), {}, parts.subject, parts.body, parts.attachments};
                send(message, QStringLiteral("mode=single recipient=%1 meterCount=%2").arg(it.key()).arg(it.value().size()));
            }
        } else {
            // The single message covers the meters of all recipients.
            PostActionIdList all;
            for (const PostActionIdList &ids : recipients)
                AddUniqueIds(all, ids);
            const QString user = a.SmtpUser.trimmed().toLower();
            // The visible recipient is the SMTP user if it looks like an address, else the first
            // recipient; all others are hidden from each other.
            const QString to = user.indexOf(u'@') > 0 ? user : recipients.firstKey();
            QStringList hidden;
            for (auto it = recipients.cbegin(); it != recipients.cend(); ++it)
                if (it.key().compare(to, Qt::CaseInsensitive) != 0)
                    hidden << it.key();
            const MessageParts parts =
                messageFor(db, run, a, now, dateFrom, dateTo,
                           {QStringLiteral("bulk"), QStringLiteral("Toplu"),
                            BulkRecipientLine(static_cast<int>(recipients.size()))},
                           all,
                           QStringLiteral("Vemra-Lok Senaryo #%1 \"%2\" Toplu Raporu - %3"));
            MailMessage message{sender, kDisplayName, to, hidden, parts.subject, parts.body, parts.attachments};
            send(message,
                 QStringLiteral("mode=bulk recipients=%1 meterCount=%2").arg(recipients.size()).arg(all.size()));
        }
    } catch (const std::exception &error) {
        // An error that comes up while the program closes is reported as a stop, so the step does
        // not count as failed.
        if (stopped()) {
            LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=program_closing unsent=%1").arg(recipients.size()));
            throw PostActionStepStopped();
        }
        // Building errors arrive here as well as connection errors; the rethrow keeps their type
        // for the caller.
        LogWebPost(QStringLiteral("Email.Connect"), QStringLiteral("hata: ") + QString::fromUtf8(error.what()));
        throw;
    }
    if (unsent > 0)
        LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=program_closing unsent=%1").arg(unsent));
    // Failures win over a stop: with 1 failed and 2 unsent, the unsent count is logged above and
    // the failure is thrown. Either case leaves before the marks are saved, even if other messages
    // were accepted.
    if (failures > 0)
        fail(QStringLiteral("%1 e-posta gonderilemedi; Eposta logunu kontrol edin.").arg(failures));
    if (unsent > 0)
        throw PostActionStepStopped();
    // Every message was accepted: the rows they carried are delivered.
    if (run.marks)
        run.marks->saveAll();
}
