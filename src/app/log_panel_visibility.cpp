/*
 * Decides two of the log panels from separate sources, logging a failed read of the mail settings
 * and still asking the web switch.
 */
#include "app/log_panel_visibility.h"

#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/web_switch.h"
#include "util/log_hub.h"

#include <exception>

LogPanelVisibility logPanelVisibility()
{
    LogPanelVisibility visibility;
    const QString mailIni = findMailIni(MailIniSearch::ProductFolderOnly);
    try {
        const IniFile ini(mailIni);
        // One of the three keys is enough; when opening or reading throws, the assignment never
        // happens and doc keeps its initial false.
        visibility.doc = ini.readBool(QStringLiteral("Smtp"), QStringLiteral("EmailEtkin"), false)
                         || ini.readBool(QStringLiteral("Web"), QStringLiteral("DocExportEtkin"), false)
                         || ini.readBool(QStringLiteral("Web"), QStringLiteral("BulkRaporEtkin"), false);
    } catch (const std::exception &error) {
        AddOtoLog(QStringLiteral("HATA [Mail.ini]: %1 okunamadi: %2").arg(mailIni, QString::fromUtf8(error.what())));
    }
    visibility.web = IsWebEnabled();
    return visibility;
}
