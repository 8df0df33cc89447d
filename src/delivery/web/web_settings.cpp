/*
 * Builds the web client's settings from the mail configuration, starting from defaults and taking
 * over the address and key only when web posting is on.
 */
#include "delivery/web/web_settings.h"

#include "delivery/postactions/mail_server_config.h"
#include "platform/mail_ini.h"

TWebSettings TWebSettings::Default()
{
    TWebSettings settings;
    settings.ServerUrl = QStringLiteral("http://127.0.0.1:5000");
    return settings;
}

bool loadWebSettingsFromIni(const QString &mailIniPath, TWebSettings &settings)
{
    // Reset first, so no earlier values survive; after a false return the address or key may be
    // empty.
    settings = TWebSettings::Default();
    TMailServerConfig config;
    if (!loadMailServerConfigFrom(mailIniPath, config) || !config.WebEtkin)
        return false;
    settings.ServerUrl = config.WebServerUrl.trimmed();
    settings.ApiKey = config.WebApiKey.trimmed(); // a key that no longer opens counts as no key
    return !settings.ServerUrl.isEmpty() && !settings.ApiKey.isEmpty();
}

bool LoadWebSettingsFromMailIni(TWebSettings &settings)
{
    return loadWebSettingsFromIni(findMailIni(MailIniSearch::ProductFolderOnly), settings);
}
