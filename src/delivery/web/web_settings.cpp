#include "delivery/web/web_settings.h"

#include "delivery/web/secret_box.h"
#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/web_switch.h"

#include <QFileInfo>

TWebSettings TWebSettings::Default()
{
    TWebSettings settings;
    settings.ServerUrl = QStringLiteral("http://127.0.0.1:5000");
    return settings;
}

bool loadWebSettingsFromIni(const QString &mailIniPath, TWebSettings &settings)
{
    settings = TWebSettings::Default();
    if (mailIniPath.isEmpty() || !QFileInfo::exists(mailIniPath))
        return false;
    try {
        const IniFile ini(mailIniPath);
        if (!mailIniWebSwitch(ini))
            return false;
        const QString section = QStringLiteral("Web");
        settings.ServerUrl = ini.readString(section, QStringLiteral("WebServerUrl"), QString()).trimmed();
        const QString storedKey = ini.readString(section, QStringLiteral("WebApiKey"), QString()).trimmed();
        // A key that no longer opens counts as no key.
        settings.ApiKey = SecretBox::unprotect(storedKey).value_or(QString());
    } catch (const std::exception &) {
        return false;
    }
    return !settings.ServerUrl.isEmpty() && !settings.ApiKey.isEmpty();
}

bool LoadWebSettingsFromMailIni(TWebSettings &settings)
{
    return loadWebSettingsFromIni(findMailIni(MailIniSearch::ProductFolderOnly), settings);
}
