/*
 * Checks how Mail.ini is read and how its values combine with the settings a scenario stored. The
 * fixture tests write a real file under the product path and go through LoadMailServerConfig or
 * EffectiveActionSettings. The table-driven tests skip the file and call mergeActionSettings
 * directly, each row changing a configuration that has its switches on. The pattern that emerges
 * is that the file's switches can turn an action off but not on, and its addresses and credentials
 * fill what the scenario left blank.
 */
#include "delivery/postactions/mail_server_config.h"
#include "delivery/web/secret_box.h"

#include "support/station_fixture.h"

#include <QFile>

namespace {

class MailServerConfigTest : public StationFixture
{
protected:
    void writeMailIni(const QString &text, const QString &name = QStringLiteral("Mail.ini"))
    {
        // Opening with WriteOnly truncates, so a second call replaces the whole file and keeps no
        // earlier keys. The QFile destructor closes it before the caller loads it.
        QFile file(productPath() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
};

TEST_F(MailServerConfigTest, WithoutTheFileTheScenarioKeepsWhatItStored)
{
    TSenaryoAksiyon stored;
    stored.EmailEtkin = true;
    stored.BulkMailEtkin = true;
    stored.BulkEtkin = false;
    TMailServerConfig config;
    EXPECT_FALSE(LoadMailServerConfig(config));
    EXPECT_TRUE(config.WebEtkin);
    // A failed load still leaves usable defaults in the configuration: web posts on and port 587.
    EXPECT_EQ(config.SmtpServerPort, 587);
    const TSenaryoAksiyon effective = EffectiveActionSettings(stored);
    EXPECT_EQ(effective, stored);
    EXPECT_TRUE(effective.SmtpHost.isEmpty());
    // Without a file the settings pass through untouched, even bulk mail without the bulk export.
    // The merge with a loaded file would clear that flag, as the BulkMailNeedsTheBulkExport row
    // shows.
    EXPECT_TRUE(effective.BulkMailEtkin);
}

TEST_F(MailServerConfigTest, OnlyTheOlderWebKeyAtZeroTurnsWebPostsOff)
{
    writeMailIni(QStringLiteral("[Web]\nWebPostEtkin=0\n"));
    TMailServerConfig config;
    ASSERT_TRUE(LoadMailServerConfig(config));
    EXPECT_FALSE(config.WebEtkin);
    TSenaryoAksiyon stored;
    stored.WebPostEtkin = true;
    EXPECT_FALSE(EffectiveActionSettings(stored).WebPostEtkin);
}

TEST_F(MailServerConfigTest, TheNameOfTheFileMayBeInAnyCase)
{
    // Matters where file names are case-sensitive: "mail.INI" must still be found as the mail
    // settings file.
    writeMailIni(QStringLiteral("[Smtp]\nServerName=smtp.example.org\n"), QStringLiteral("mail.INI"));
    TMailServerConfig config;
    ASSERT_TRUE(LoadMailServerConfig(config));
    EXPECT_EQ(config.SmtpServerName, QStringLiteral("smtp.example.org"));
}

TEST_F(MailServerConfigTest, ProtectedPasswordsAndKeysAreOpened)
{
    // The two-argument arg() fills both places in one pass, so a percent sign in the first
    // protected text cannot be taken for a placeholder. The SMS password is written unprotected
    // and has to come back as it is.
    writeMailIni(QStringLiteral("[Smtp]\nServerPassword=%1\n[Web]\nWebApiKey=%2\n[SMSSrv]\nSMSPassword=plain\n")
                     .arg(SecretBox::protect(QStringLiteral("gizli")), SecretBox::protect(QStringLiteral("key-1"))));
    TMailServerConfig config;
    ASSERT_TRUE(LoadMailServerConfig(config));
    EXPECT_EQ(config.SmtpServerPassword, QStringLiteral("gizli"));
    EXPECT_EQ(config.WebApiKey, QStringLiteral("key-1"));
    EXPECT_EQ(config.SmsPassword, QStringLiteral("plain"));
}

// The merge's edge cases, one row each: the file's values, the scenario's
// stored settings and what the run must see.
struct MergeCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // Starts from allOn(), while the stored settings start from a default TSenaryoAksiyon, so a
    // row states only what differs.
    std::function<void(TMailServerConfig &)> file;
    std::function<void(TSenaryoAksiyon &)> stored;
    std::function<void(const TSenaryoAksiyon &)> check;
};

class MergeTest : public ::testing::TestWithParam<MergeCase>
{
};

// With the switches on, a flag that ends up off was either off in the stored settings or switched
// off by the row itself.
TMailServerConfig allOn()
{
    TMailServerConfig c;
    c.EmailEtkin = c.SmsEtkin = c.WebEtkin = c.BulkRaporEtkin = c.DocExportEtkin = true;
    return c;
}

TEST_P(MergeTest, GivesTheEffectiveSettings)
{
    TMailServerConfig config = allOn();
    GetParam().file(config);
    TSenaryoAksiyon stored;
    GetParam().stored(stored);
    GetParam().check(mergeActionSettings(stored, config, true));
}

const MergeCase kMergeCases[] = {
    {"EmailOffAlsoEndsBulkMail", [](TMailServerConfig &c) { c.EmailEtkin = false; },
     [](TSenaryoAksiyon &a) { a.EmailEtkin = a.BulkEtkin = a.BulkMailEtkin = true; },
     [](const TSenaryoAksiyon &r) {
         // Switching e-mail off removes the mailing of the bulk report but not its export, so
         // BulkEtkin survives.
         EXPECT_FALSE(r.EmailEtkin);
         EXPECT_FALSE(r.BulkMailEtkin);
         EXPECT_TRUE(r.BulkEtkin);
     }},
    {"BulkReportOffEndsBulkExportAndMail", [](TMailServerConfig &c) { c.BulkRaporEtkin = false; },
     [](TSenaryoAksiyon &a) { a.BulkEtkin = a.BulkMailEtkin = true; },
     [](const TSenaryoAksiyon &r) {
         EXPECT_FALSE(r.BulkEtkin);
         EXPECT_FALSE(r.BulkMailEtkin);
     }},
    {"BulkMailNeedsTheBulkExport", [](TMailServerConfig &) {},
     [](TSenaryoAksiyon &a) { a.BulkMailEtkin = true; },
     [](const TSenaryoAksiyon &r) { EXPECT_FALSE(r.BulkMailEtkin); }},
    {"DocExportOffEndsTheExport", [](TMailServerConfig &c) { c.DocExportEtkin = false; },
     [](TSenaryoAksiyon &a) { a.ExportEtkin = true; }, [](const TSenaryoAksiyon &r) { EXPECT_FALSE(r.ExportEtkin); }},
    {"NothingIsTurnedOn", [](TMailServerConfig &) {}, [](TSenaryoAksiyon &) {},
     [](const TSenaryoAksiyon &r) {
         // The file has its switches on and the scenario stored none, so this shows that a switch
         // in the file only permits an action.
         EXPECT_FALSE(r.EmailEtkin || r.SmsEtkin || r.WebPostEtkin || r.ExportEtkin || r.BulkEtkin);
     }},
    {"BlankHostTakesHostPortAndTlsTogether",
     [](TMailServerConfig &c) {
         c.SmtpServerName = QStringLiteral("smtp.example.org");
         c.SmtpServerPort = 465;
         c.SmtpTls = false;
     },
     [](TSenaryoAksiyon &a) {
         // A host of blanks counts as not set. The stored port 2525 is then dropped too, since
         // host, port and TLS are taken as one group: 465 and no TLS, both from the file.
         a.SmtpHost = QStringLiteral("  ");
         a.SmtpPort = 2525;
     },
     [](const TSenaryoAksiyon &r) {
         EXPECT_EQ(r.SmtpHost, QStringLiteral("smtp.example.org"));
         EXPECT_EQ(r.SmtpPort, 465);
         EXPECT_FALSE(r.SmtpTls);
     }},
    {"OwnHostWithPortZeroTakesTheFilePort", [](TMailServerConfig &) {},
     [](TSenaryoAksiyon &a) {
         a.SmtpHost = QStringLiteral("mx.local");
         a.SmtpPort = 0;
     },
     [](const TSenaryoAksiyon &r) {
         EXPECT_EQ(r.SmtpHost, QStringLiteral("mx.local"));
         // The scenario's own host is kept; only the port is filled in, here with the
         // configuration's default of 587.
         EXPECT_EQ(r.SmtpPort, 587);
     }},
    {"NoAuthenticationAndNoUserSendsNoCredentials",
     [](TMailServerConfig &c) { c.SmtpServerPassword = QStringLiteral("file-pass"); },
     [](TSenaryoAksiyon &a) { a.SmtpPass = QStringLiteral("own-pass"); },
     [](const TSenaryoAksiyon &r) {
         // Both sides hold a password, but with no authentication chosen and no user neither of
         // them may be passed on.
         EXPECT_TRUE(r.SmtpUser.isEmpty());
         EXPECT_TRUE(r.SmtpPass.isEmpty());
     }},
    {"AuthenticationKeepsTheFileCredentials",
     [](TMailServerConfig &c) {
         c.SmtpAuthType = 1;
         c.SmtpServerUser = QStringLiteral("user");
         c.SmtpServerPassword = QStringLiteral("file-pass");
     },
     [](TSenaryoAksiyon &) {},
     [](const TSenaryoAksiyon &r) {
         EXPECT_EQ(r.SmtpUser, QStringLiteral("user"));
         EXPECT_EQ(r.SmtpPass, QStringLiteral("file-pass"));
     }},
    {"SmsFallsBackToGatewayAndUserName",
     [](TMailServerConfig &c) {
         c.SmsServerAdr = QStringLiteral("https://sms.example.org/send");
         c.SmsUserName = QStringLiteral("sms-user");
     },
     [](TSenaryoAksiyon &a) { a.SmsApiKey = QStringLiteral(" "); },
     [](const TSenaryoAksiyon &r) {
         // The blank key is replaced by the gateway's user name, because the SMS step posts
         // SmsApiKey as the user field of its form.
         EXPECT_EQ(r.SmsApiUrl, QStringLiteral("https://sms.example.org/send"));
         EXPECT_EQ(r.SmsApiKey, QStringLiteral("sms-user"));
     }},
    {"WebAddressAndKeyFallBack",
     [](TMailServerConfig &c) {
         c.WebServerUrl = QStringLiteral("https://web.example.org");
         c.WebApiKey = QStringLiteral("k");
     },
     [](TSenaryoAksiyon &a) { a.WebApiKey = QStringLiteral("own"); },
     [](const TSenaryoAksiyon &r) {
         // Address and key fall back separately, unlike the mail host group: the address comes
         // from the file while the scenario keeps its own key.
         EXPECT_EQ(r.WebServerUrl, QStringLiteral("https://web.example.org"));
         EXPECT_EQ(r.WebApiKey, QStringLiteral("own"));
     }},
};

INSTANTIATE_TEST_SUITE_P(MailIni, MergeTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MailServerConfigTest, TlsAsAWordReadsAsTheDefaultAndZeroTurnsItOff)
{
    // "true" is not a number, so the TLS setting keeps its default, which is on. 0x24b is 2 * 256
    // + 4 * 16 + 11 = 587.
    writeMailIni(QStringLiteral("[Smtp]\nUseTLS=true\nServerPort=0x24b\n"));
    TMailServerConfig config;
    ASSERT_TRUE(LoadMailServerConfig(config));
    EXPECT_TRUE(config.SmtpTls);
    EXPECT_EQ(config.SmtpServerPort, 587);
    // The scenario stores no host, so it takes the mail group from the file, and that is how the
    // zero for TLS reaches the effective settings.
    writeMailIni(QStringLiteral("[Smtp]\nUseTLS=0\nServerName=h\nEmailEtkin=1\n"));
    TSenaryoAksiyon stored;
    stored.EmailEtkin = true;
    const TSenaryoAksiyon effective = EffectiveActionSettings(stored);
    EXPECT_FALSE(effective.SmtpTls);
    EXPECT_TRUE(effective.EmailEtkin);
}

} // namespace
