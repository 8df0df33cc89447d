/*
 * Reads the global mail, SMS and web settings from an ini file and combines them with a scenario's
 * own action settings. EffectiveActionSettings joins the two halves: it loads a fresh config, then
 * hands it with the found flag to mergeActionSettings, which works on the given values and touches
 * no file. The merge switches actions off but never on, and blank scenario fields take the global
 * connection values.
 */
#include "delivery/postactions/mail_server_config.h"

#include "delivery/web/secret_box.h"
#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/shared_folders.h"
#include "platform/web_switch.h"

#include <QFileInfo>

namespace {

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

QString secret(const IniFile &ini, const QString &section, const QString &key)
{
    return SecretBox::unprotect(ini.readString(section, key, QString())).value_or(QString());
}

void readConfig(const IniFile &ini, TMailServerConfig &c)
{
    const QString smtp = QStringLiteral("Smtp");
    const QString sms = QStringLiteral("SMSSrv");
    const QString web = QStringLiteral("Web");
    c.EmailEtkin = ini.readBool(smtp, QStringLiteral("EmailEtkin"), false);
    c.SmsEtkin = ini.readBool(sms, QStringLiteral("SmsEtkin"), false);
    c.WebEtkin = mailIniWebSwitch(ini);
    c.BulkRaporEtkin = ini.readBool(web, QStringLiteral("BulkRaporEtkin"), false);
    c.DocExportEtkin = ini.readBool(web, QStringLiteral("DocExportEtkin"), false);
    c.SmtpServerName = ini.readString(smtp, QStringLiteral("ServerName"), QString());
    c.SmtpServerPort = ini.readInteger(smtp, QStringLiteral("ServerPort"), 587);
    c.SmtpServerUser = ini.readString(smtp, QStringLiteral("ServerUser"), QString());
    c.SmtpServerPassword = secret(ini, smtp, QStringLiteral("ServerPassword"));
    c.SmtpAuthType = ini.readInteger(smtp, QStringLiteral("SMTPAuthenticationType"), 0);
    c.SmtpTls = ini.readBool(smtp, QStringLiteral("UseTLS"), true);
    c.SmsServerAdr = ini.readString(sms, QStringLiteral("SMSServerAdr"), QString());
    c.SmsUserName = ini.readString(sms, QStringLiteral("SMSUserName"), QString());
    c.SmsPassword = secret(ini, sms, QStringLiteral("SMSPassword"));
    c.SmsChannelCode = ini.readString(sms, QStringLiteral("SMSChannelCode"), QString());
    c.SmsOriginator = ini.readString(sms, QStringLiteral("SMSOriginator"), QString());
    c.WebServerUrl = ini.readString(web, QStringLiteral("WebServerUrl"), QString());
    c.WebApiKey = secret(ini, web, QStringLiteral("WebApiKey"));
}

} // namespace

QString MailIniPath()
{
    const QString found = findMailIni(MailIniSearch::ProductFolderOnly);
    return found.isEmpty() ? productFolder() + QStringLiteral("/Mail.ini") : found;
}

bool LoadMailServerConfig(TMailServerConfig &config)
{
    return loadMailServerConfigFrom(findMailIni(MailIniSearch::ProductFolderOnly), config);
}

bool loadMailServerConfigFrom(const QString &path, TMailServerConfig &config)
{
    // Reset first, so a caller reusing a config object gets defaults and not an earlier file's
    // values when the path is missing.
    config = TMailServerConfig{};
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    try {
        const IniFile ini(path);
        readConfig(ini, config);
    } catch (const std::exception &) {
        // The throw may come after some fields were filled; a second reset keeps a half-read file
        // out of the result.
        config = TMailServerConfig{};
        return false; // an unreadable file counts as none
    }
    return true;
}

TSenaryoAksiyon mergeActionSettings(const TSenaryoAksiyon &source, const TMailServerConfig &config, bool found)
{
    TSenaryoAksiyon r = source;
    // Without a file the config holds defaults, whose e-mail, SMS, bulk and export switches are
    // off. Merging those would disable the scenario's actions.
    if (!found)
        return r;
    if (!config.EmailEtkin) {
        r.EmailEtkin = false;
        r.BulkMailEtkin = false;
    }
    if (!config.SmsEtkin)
        r.SmsEtkin = false;
    if (!config.WebEtkin)
        r.WebPostEtkin = false;
    if (!config.BulkRaporEtkin) {
        r.BulkEtkin = false;
        r.BulkMailEtkin = false;
    }
    if (!r.BulkEtkin)
        r.BulkMailEtkin = false; // bulk e-mail needs the bulk export
    if (!config.DocExportEtkin)
        r.ExportEtkin = false;

    // Host, port and TLS move as one set, since a port belongs to its server. With a blank host, a
    // stored port 25 and a global port 587, the result is the global host on 587; a scenario with
    // its own host keeps 25.
    if (blank(r.SmtpHost)) {
        r.SmtpHost = config.SmtpServerName;
        r.SmtpPort = config.SmtpServerPort;
        r.SmtpTls = config.SmtpTls;
    }
    // Matters for a scenario that names its own host but stores a port of 0 or less.
    if (r.SmtpPort <= 0)
        r.SmtpPort = config.SmtpServerPort;
    if (blank(r.SmtpUser))
        r.SmtpUser = config.SmtpServerUser;
    if (blank(r.SmtpPass))
        r.SmtpPass = config.SmtpServerPassword;
    if (blank(r.SmsApiUrl))
        r.SmsApiUrl = config.SmsServerAdr;
    if (blank(r.SmsApiKey))
        r.SmsApiKey = config.SmsUserName;
    if (blank(r.WebServerUrl))
        r.WebServerUrl = config.WebServerUrl;
    if (blank(r.WebApiKey))
        r.WebApiKey = config.WebApiKey;

    // The user is blank here only when neither the scenario nor the config gave one. A password
    // may still have been filled in above, so it is dropped along with the user.
    if (config.SmtpAuthType == 0 && blank(r.SmtpUser)) {
        r.SmtpUser.clear();
        r.SmtpPass.clear(); // no credentials are sent
    }
    return r;
}

TSenaryoAksiyon EffectiveActionSettings(const TSenaryoAksiyon &source)
{
    TMailServerConfig config;
    const bool found = LoadMailServerConfig(config);
    return mergeActionSettings(source, config, found);
}
