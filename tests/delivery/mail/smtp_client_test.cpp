/*
 * Sends real messages from SmtpClient to a scripted SMTP server on the loopback address and checks
 * what arrived: envelope, headers, attachments, login and whether TLS was used. A test picks the
 * server's TLS mode, login and refused recipients, builds matching settings with settingsFor() and
 * a mail with message(), and reads server.received() afterwards. Message content is decoded by
 * Python's email parser, so the composed MIME is judged by a separate implementation. The last
 * part repeats one send under several local time zones to check the Date header.
 */
#include "delivery/mail/smtp_client.h"

#include "support/smtp_test_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using Tls = SmtpTestServer::Tls;

// The server must already be started, since its port is read here. Its own certificate is passed
// as the CA file, so TLS verification can succeed unless a test clears that field.
SmtpSettings settingsFor(const SmtpTestServer &server, bool useTls)
{
    SmtpSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.useTls = useTls;
    settings.caFile = server.certificateFile();
    settings.connectTimeoutMs = 5000;
    settings.readTimeoutMs = 10000;
    return settings;
}

// The sender name, subject and body are chosen to be awkward: the subject mixes quotes with
// non-ASCII letters and so needs header encoding. Hidden copies are empty unless given.
MailMessage message(const QString &to, const QStringList &bcc = {})
{
    MailMessage mail;
    mail.fromAddress = QStringLiteral("station@example.org");
    mail.fromName = QStringLiteral("Vemra-Lok Otomasyon");
    mail.to = to;
    mail.bcc = bcc;
    mail.subject = QStringLiteral("Vemra-Lok Senaryo #3 \"Şehir İçi\" Raporu");
    mail.htmlBody = QStringLiteral("<html><body><b>Alıcı:</b> %1</body></html>").arg(to);
    return mail;
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body; in a
// helper it would leave only the helper. The caller's semicolon ends the stream expression.
#define START_OR_SKIP(server)                                                                                    \
    if (!(server).started())                                                                                      \
    GTEST_SKIP() << "SMTP test server did not start: " << (server).startError().toStdString()

} // namespace

TEST(SmtpClient, SendsToTheToAddressAndHiddenCopiesWithAttachments)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    MailMessage mail = message(QStringLiteral("boss@example.org"),
                               {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")});
    // The directory part must not reach the mail: the parsed attachment is named
    // Okumalar_Şubat.xlsx only.
    mail.attachments << MailAttachment{QStringLiteral("/var/exports/Okumalar_Şubat.xlsx"), QByteArray(5000, 'x')};
    SmtpClient client(settingsFor(server, false));
    client.connect();
    client.send(mail);

    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].from, QStringLiteral("station@example.org"));
    // These are the envelope recipients, the To address first and then the hidden copies in order.
    // The parsed Bcc header further down has to be empty, or the hidden addresses would be visible
    // to the others.
    EXPECT_EQ(received[0].recipients, (QStringList{QStringLiteral("boss@example.org"), QStringLiteral("a@example.org"),
                                                   QStringLiteral("b@example.org")}));
    const QJsonObject parsed = QJsonDocument::fromJson(parseWithPythonEmail(received[0].content)).object();
    EXPECT_EQ(parsed.value(QStringLiteral("subject")).toString(), mail.subject);
    EXPECT_EQ(parsed.value(QStringLiteral("from")).toString(),
              QStringLiteral("Vemra-Lok Otomasyon <station@example.org>"));
    EXPECT_EQ(parsed.value(QStringLiteral("to")).toString(), QStringLiteral("boss@example.org"));
    EXPECT_EQ(parsed.value(QStringLiteral("bcc")).toString(), QString());
    EXPECT_TRUE(parsed.value(QStringLiteral("html")).toString().contains(QStringLiteral("<b>Alıcı:</b>")));
    const QJsonArray attachments = parsed.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Okumalar_Şubat.xlsx"));
    EXPECT_EQ(attachments[0].toObject().value(QStringLiteral("size")).toInt(), 5000);
}

TEST(SmtpClient, UpgradesWithStartTlsAndAuthenticates)
{
    SmtpTestServer server({Tls::StartTls, QStringLiteral("station:s3cret"), {}});
    START_OR_SKIP(server);
    SmtpSettings settings = settingsFor(server, true);
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("s3cret");
    SmtpClient client(settings);
    client.connect();
    client.send(message(QStringLiteral("a@example.org")));

    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].tls);
    EXPECT_EQ(received[0].login, QStringLiteral("station"));
}

TEST(SmtpClient, ImplicitTlsOnTheImplicitPort)
{
    SmtpTestServer server({Tls::Implicit, {}, {}});
    START_OR_SKIP(server);
    SmtpSettings settings = settingsFor(server, true);
    // The client picks TLS from the first byte by comparing the port with this value. The test
    // server's port is not a fixed one, so the setting is moved to match it.
    settings.implicitTlsPort = server.port();
    SmtpClient client(settings);
    // No connect() before this: send() opens the connection itself when there is none.
    client.send(message(QStringLiteral("a@example.org")));

    ASSERT_EQ(server.received().size(), 1);
    EXPECT_TRUE(server.received()[0].tls);
}

TEST(SmtpClient, RefusesToSendAPasswordToAServerWithoutStartTls)
{
    SmtpTestServer server({Tls::None, QStringLiteral("station:s3cret"), {}});
    START_OR_SKIP(server);
    SmtpSettings settings = settingsFor(server, true);
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("s3cret");
    SmtpClient client(settings);
    try {
        client.connect();
        // FAIL returns and does not throw, so the handler below sees only what connect() raised.
        FAIL() << "connected without TLS";
    } catch (const MailError &error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.contains(QStringLiteral("STARTTLS"))) << error.what();
        // The error text may end up in front of a reader, so it names the missing STARTTLS but
        // must not carry the password.
        EXPECT_FALSE(text.contains(QStringLiteral("s3cret")));
    }
    EXPECT_TRUE(server.received().isEmpty());
}

TEST(SmtpClient, WithoutCredentialsTlsIsOpportunistic)
{
    SmtpTestServer server({});
    START_OR_SKIP(server);
    SmtpClient client(settingsFor(server, true));
    client.send(message(QStringLiteral("a@example.org")));
    ASSERT_EQ(server.received().size(), 1);
    // TLS is asked for but not offered, and there is no password to protect, so the mail goes out
    // in plain text. With credentials the same server mode makes connect() throw.
    EXPECT_FALSE(server.received()[0].tls);
}

TEST(SmtpClient, NoAuthenticationWhenSwitchedOffEvenWithAUser)
{
    SmtpTestServer server({Tls::StartTls, {}, {}});
    START_OR_SKIP(server);
    SmtpSettings settings = settingsFor(server, true);
    // User and password stay filled in, so this flag alone decides that no login takes place. The
    // TLS upgrade does not depend on it.
    settings.authenticate = false;
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("s3cret");
    SmtpClient client(settings);
    client.send(message(QStringLiteral("a@example.org")));
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_TRUE(server.received()[0].login.isEmpty());
    EXPECT_TRUE(server.received()[0].tls);
}

TEST(SmtpClient, ARefusedMessageLeavesTheConnectionForTheNext)
{
    SmtpTestServer server({Tls::None, {}, {QStringLiteral("gone@example.org")}});
    START_OR_SKIP(server);
    SmtpClient client(settingsFor(server, false));
    client.send(message(QStringLiteral("a@example.org")));
    try {
        client.send(message(QStringLiteral("gone@example.org")));
        FAIL() << "a refused recipient was taken";
    } catch (const MailError &error) {
        // 550 is the SMTP reply for a mailbox that is not available; the server's code has to
        // survive into the error text.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("550"))) << error.what();
    }
    client.send(message(QStringLiteral("b@example.org")));

    const QList<SmtpTestServer::Received> received = server.received();
    // Two of the three mails count, the first and the last. The same client object sends again
    // after the refusal with no connect() in between.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1].recipients, QStringList{QStringLiteral("b@example.org")});
}

TEST(SmtpClient, AnUntrustedCertificateIsRefused)
{
    SmtpTestServer server({Tls::StartTls, {}, {}});
    START_OR_SKIP(server);
    SmtpSettings settings = settingsFor(server, true);
    settings.caFile.clear(); // the system's store does not know the test certificate
    settings.user = QStringLiteral("station");
    settings.password = QStringLiteral("s3cret");
    SmtpClient client(settings);
    EXPECT_THROW(client.send(message(QStringLiteral("a@example.org"))), MailError);
    EXPECT_TRUE(server.received().isEmpty());
}

TEST(MailMessage, HeaderTextsLoseLineBreaksAndAddressesWithBlanksAreRefused)
{
    // The line break is removed and not replaced, so the text stays one header value; kept, it
    // would begin a Bcc header of its own. Pure ASCII is left as it is, while "Şehir" becomes a
    // base64 encoded word.
    EXPECT_EQ(encodeHeaderWord(QStringLiteral("Rapor\r\nBcc: x@y.z")), QByteArray("RaporBcc: x@y.z"));
    EXPECT_TRUE(encodeHeaderWord(QStringLiteral("Şehir")).startsWith("=?UTF-8?B?"));
    EXPECT_FALSE(isUsableMailAddress(QStringLiteral("a b@example.org")));
    EXPECT_FALSE(isUsableMailAddress(QStringLiteral("a@example.org\r\nRCPT TO:<x@y.z>")));
    EXPECT_FALSE(isUsableMailAddress(QStringLiteral("@example.org")));
    EXPECT_TRUE(isUsableMailAddress(QStringLiteral("ops@example.org")));
    // The address check is also part of composing, so such a mail fails without any connection.
    EXPECT_THROW(composeMime(message(QStringLiteral("a b@example.org"))), MailError);
}

namespace {

// The process's local zone, set through TZ for the life of the object.
class ScopedLocalZone
{
public:
    explicit ScopedLocalZone(const char *posixZone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_oldZone(qgetenv("TZ"))
    {
        qputenv("TZ", posixZone);
        // The C library keeps the zone it last read, so a changed TZ takes effect for local time
        // only after tzset().
        tzset();
    }
    ~ScopedLocalZone()
    {
        // qgetenv gives an empty value both for an unset and for an empty TZ. The flag tells them
        // apart, so an unset variable is removed again and not left behind as an empty one.
        if (m_hadZone)
            qputenv("TZ", m_oldZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedLocalZone(const ScopedLocalZone &) = delete;
    ScopedLocalZone &operator=(const ScopedLocalZone &) = delete;

private:
    bool m_hadZone;
    QByteArray m_oldZone;
};

struct DateZoneCase
{
    const char *name;
    const char *posixZone;
    const char *headerZone;
    int offsetSeconds;
};

class MailDateHeader : public testing::TestWithParam<DateZoneCase>
{
};

} // namespace

TEST_P(MailDateHeader, ReceivedMailCarriesTheLocalTimeAndItsZone)
{
    const DateZoneCase &zone = GetParam();
    SmtpTestServer server({});
    START_OR_SKIP(server);
    // Stays alive to the end of the test, so composing the mail falls inside the changed zone, and
    // the old one is restored on every way out, a failed ASSERT included.
    const ScopedLocalZone localZone(zone.posixZone);

    // The header has whole seconds only. A mail sent at 10:00:05.700 reads 10:00:05, which would
    // lie before a start taken at 10:00:05.600; the second of slack covers that.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
    SmtpClient client(settingsFor(server, false));
    client.connect();
    client.send(message(QStringLiteral("boss@example.org")));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QList<SmtpTestServer::Received> received = server.received();
    ASSERT_EQ(received.size(), 1);
    // Mail lines end in CRLF and $ matches just before the line feed, so the carriage return has
    // to be matched explicitly.
    static const QRegularExpression dateLine(QStringLiteral("^Date: ([^\\r\\n]*)\\r$"),
                                             QRegularExpression::MultilineOption);
    const QString header = dateLine.match(QString::fromLatin1(received[0].content)).captured(1);
    // Weekday and month must be the English names whatever the locale. Group 3 is the numeric
    // zone; a zone name such as GMT does not match.
    static const QRegularExpression rfc5322(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d{2}:\\d{2}:\\d{2} ([+-]\\d{4})$"));
    const QRegularExpressionMatch match = rfc5322.match(header);
    ASSERT_TRUE(match.hasMatch()) << header.toStdString();
    EXPECT_EQ(match.captured(3), QLatin1String(zone.headerZone));

    const QJsonObject parsed = QJsonDocument::fromJson(parseWithPythonEmail(received[0].content)).object();
    const QDateTime sent = QDateTime::fromString(parsed.value(QStringLiteral("dateIso")).toString(), Qt::ISODate);
    ASSERT_TRUE(sent.isValid()) << header.toStdString();
    // The offset alone is not enough: a UTC clock reading labelled +0300 would pass here, but miss
    // the window below by three hours.
    EXPECT_EQ(sent.offsetFromUtc(), zone.offsetSeconds);
    EXPECT_GE(sent.toUTC(), before);
    EXPECT_LE(sent.toUTC(), after);
}

// A POSIX zone gives the time to add to local time to reach UTC, so its sign is the reverse of the
// header's: "<+0530>-5:30" is +0530, or 5 * 3600 + 1800 = 19800 seconds. The half-hour zones on
// both sides of UTC check that the minutes follow the sign of the hours.
INSTANTIATE_TEST_SUITE_P(
    Zones, MailDateHeader,
    testing::Values(DateZoneCase{"EastOfUtc", "<+03>-3", "+0300", 3 * 3600},
                    DateZoneCase{"EastOfUtcWithMinutes", "<+0530>-5:30", "+0530", 5 * 3600 + 1800},
                    DateZoneCase{"WestOfUtc", "<-05>5", "-0500", -5 * 3600},
                    DateZoneCase{"WestOfUtcWithMinutes", "<-0330>3:30", "-0330", -(3 * 3600 + 1800)},
                    DateZoneCase{"Utc", "UTC0", "+0000", 0}),
    [](const testing::TestParamInfo<DateZoneCase> &zone) { return std::string(zone.param.name); });
