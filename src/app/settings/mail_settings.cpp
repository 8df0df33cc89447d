/*
 * Moves the mail and web settings between the ini file and MailSettings. Loading and saving both
 * start with EnsureMailIniDefaults, which makes the file private and then fills in missing keys
 * without touching existing ones, so the secrets are read and written only after the file's access
 * is settled. The web switch is held under two keys, WebEtkin and WebPostEtkin: the defaults
 * derive one from the other, and saving writes both.
 */
#include "app/settings/mail_settings.h"

#include "delivery/web/secret_box.h"
#include "platform/ini_file.h"
#include "platform/owner_only_file.h"
#include "platform/station_folders.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

const QString kSmtp = QStringLiteral("Smtp");
const QString kWeb = QStringLiteral("Web");

// Both texts go into one arg call, so a "%2" inside the path is not taken for a place marker. The
// message is UTF-8, which the settings controller relies on when it turns what() back into a
// QString.
std::runtime_error fileError(const QString &path, const QString &what)
{
    return std::runtime_error(QStringLiteral("%1: %2").arg(path, what).toStdString());
}

// The file holds the SMTP password and the API key: only its owner may
// read it. It is made private before anything is read from or written into
// it, and every save writes it private again; another user's file (or his
// link) is refused, never read.
void makePrivateFile(const QString &path)
{
    const QFileInfo info(path);
    if (const QString reason = makeStationFolder(info.absolutePath(), FolderAccess::OwnerOnly); !reason.isEmpty())
        throw fileError(path, QStringLiteral("the folder cannot be created: ") + reason);
    ensureOwnerOnlyFile(path);
}

// Asks with an improbable default: getting that very text back means the key is absent.
bool hasKey(const IniFile &ini, const QString &section, const QString &key)
{
    // A value that is present reads back the same whatever default is given.
    const QString probe = QStringLiteral("\x01missing");
    return ini.readString(section, key, probe) != probe;
}

void writeIfMissing(IniFile &ini, const QString &section, const QString &key, const QString &value)
{
    if (!hasKey(ini, section, key))
        ini.writeString(section, key, value);
}

// " 465 " gives 465; "abc", an empty text or a number too large for int gives the fallback.
int integerOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

void EnsureMailIniDefaults(const QString &path)
{
    makePrivateFile(path);
    IniFile ini(path, FileAccess::OwnerOnly);
    writeIfMissing(ini, kSmtp, QStringLiteral("ServerName"), QString());
    writeIfMissing(ini, kSmtp, QStringLiteral("ServerPort"), QStringLiteral("587"));
    writeIfMissing(ini, kSmtp, QStringLiteral("ServerUser"), QString());
    writeIfMissing(ini, kSmtp, QStringLiteral("ServerPassword"), QString());
    writeIfMissing(ini, kSmtp, QStringLiteral("SMTPAuthenticationType"), QStringLiteral("0"));
    writeIfMissing(ini, kSmtp, QStringLiteral("EmailEtkin"), QStringLiteral("0"));
    // A file that has only `WebPostEtkin` keeps its switch.
    if (!hasKey(ini, kWeb, QStringLiteral("WebEtkin"))) {
        // With only WebPostEtkin=0 in the file, WebEtkin becomes 0 here and the later WebPostEtkin
        // step finds its key and leaves it. With neither key, the default true makes both 1.
        const bool on = ini.readBool(kWeb, QStringLiteral("WebPostEtkin"), true);
        ini.writeBool(kWeb, QStringLiteral("WebEtkin"), on);
    }
    writeIfMissing(ini, kWeb, QStringLiteral("BulkRaporEtkin"), QStringLiteral("0"));
    writeIfMissing(ini, kWeb, QStringLiteral("DocExportEtkin"), QStringLiteral("0"));
    // Must come after the WebEtkin step, which guarantees that key: a file with only WebEtkin=0
    // gets WebPostEtkin=0, so the two agree.
    if (!hasKey(ini, kWeb, QStringLiteral("WebPostEtkin")))
        ini.writeBool(kWeb, QStringLiteral("WebPostEtkin"), ini.readBool(kWeb, QStringLiteral("WebEtkin"), true));
    writeIfMissing(ini, kWeb, QStringLiteral("WebServerUrl"), QString());
    writeIfMissing(ini, kWeb, QStringLiteral("WebApiKey"), QString());
}

MailSettings loadMailSettings(const QString &path)
{
    EnsureMailIniDefaults(path);
    const IniFile ini(path);
    MailSettings s;
    s.emailEtkin = ini.readBool(kSmtp, QStringLiteral("EmailEtkin"), false);
    s.webEtkin = ini.readBool(kWeb, QStringLiteral("WebEtkin"), ini.readBool(kWeb, QStringLiteral("WebPostEtkin"), true));
    s.bulkRaporEtkin = ini.readBool(kWeb, QStringLiteral("BulkRaporEtkin"), false);
    s.docExportEtkin = ini.readBool(kWeb, QStringLiteral("DocExportEtkin"), false);
    s.serverName = ini.readString(kSmtp, QStringLiteral("ServerName"), QString());
    s.serverPort = QString::number(ini.readInteger(kSmtp, QStringLiteral("ServerPort"), 587));
    s.serverUser = ini.readString(kSmtp, QStringLiteral("ServerUser"), QString());
    s.serverPassword = ini.readString(kSmtp, QStringLiteral("ServerPassword"), QString());
    s.authType = QString::number(ini.readInteger(kSmtp, QStringLiteral("SMTPAuthenticationType"), 0));
    // Needs s.serverUser read above. The defaults never write FromAddress, so the fallback lasts
    // until a save: the loaded sender is then stored under its own key and no longer follows a
    // change of ServerUser.
    s.fromAddress = ini.readString(kSmtp, QStringLiteral("FromAddress"), s.serverUser);
    s.useTls = ini.readBool(kSmtp, QStringLiteral("UseTLS"), true);
    s.webServerUrl = ini.readString(kWeb, QStringLiteral("WebServerUrl"), QString());
    // When unprotect yields no value, the key is shown empty instead of the load failing.
    s.webApiKey = SecretBox::unprotect(ini.readString(kWeb, QStringLiteral("WebApiKey"), QString())).value_or(QString());
    return s;
}

void saveMailSettings(const QString &path, const MailSettings &s)
{
    EnsureMailIniDefaults(path);
    IniFile ini(path, FileAccess::OwnerOnly);
    // Looked up before the writes below, because the last of them replaces the stored key and with
    // it the only sign of its form.
    const bool keyWasProtected = SecretBox::isProtected(ini.readString(kWeb, QStringLiteral("WebApiKey"), QString()));
    ini.writeBool(kSmtp, QStringLiteral("EmailEtkin"), s.emailEtkin);
    ini.writeBool(kWeb, QStringLiteral("WebEtkin"), s.webEtkin);
    ini.writeBool(kWeb, QStringLiteral("WebPostEtkin"), s.webEtkin);
    ini.writeBool(kWeb, QStringLiteral("BulkRaporEtkin"), s.bulkRaporEtkin);
    ini.writeBool(kWeb, QStringLiteral("DocExportEtkin"), s.docExportEtkin);
    ini.writeString(kSmtp, QStringLiteral("ServerName"), s.serverName.trimmed());
    ini.writeInteger(kSmtp, QStringLiteral("ServerPort"), integerOr(s.serverPort, 587));
    ini.writeString(kSmtp, QStringLiteral("ServerUser"), s.serverUser.trimmed());
    ini.writeString(kSmtp, QStringLiteral("ServerPassword"), s.serverPassword);
    ini.writeInteger(kSmtp, QStringLiteral("SMTPAuthenticationType"), integerOr(s.authType, 0));
    ini.writeString(kSmtp, QStringLiteral("FromAddress"), s.fromAddress.trimmed());
    ini.writeBool(kSmtp, QStringLiteral("UseTLS"), s.useTls);
    ini.writeString(kWeb, QStringLiteral("WebServerUrl"), s.webServerUrl.trimmed());
    // A cleared key skips protect and is written as the empty text.
    const bool protect = keyWasProtected && !s.webApiKey.isEmpty();
    ini.writeString(kWeb, QStringLiteral("WebApiKey"), protect ? SecretBox::protect(s.webApiKey) : s.webApiKey);
}
