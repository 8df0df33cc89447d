#include "platform/web_switch.h"

#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/registry.h"
#include "platform/shared_folders.h"

bool mailIniWebSwitch(const IniFile &ini)
{
    const QString section = QStringLiteral("Web");
    const bool postEnabled = ini.readBool(section, QStringLiteral("WebPostEtkin"), true);
    return ini.readBool(section, QStringLiteral("WebEtkin"), postEnabled);
}

bool isWebEnabledWith(const QString &webEnabledValue, const QString &programFolder,
                      const QString &productFolderPath)
{
    const QString value = webEnabledValue.trimmed().toUpper();
    static const QStringList onWords = {QStringLiteral("1"), QStringLiteral("TRUE"),
                                        QStringLiteral("YES"), QStringLiteral("ON")};
    if (!value.isEmpty() && !onWords.contains(value))
        return false;

    const QString mailIni = findMailIniIn(programFolder, productFolderPath, MailIniSearch::ProgramFolderFirst);
    if (mailIni.isEmpty())
        return true;

    try {
        return mailIniWebSwitch(IniFile(mailIni));
    } catch (const std::exception &) {
        // An unreadable file says nothing against posting, as a missing one.
        return true;
    }
}

bool IsWebEnabled()
{
    return isWebEnabledWith(ReadRegString(kRegistryKey, QStringLiteral("WebEnabled")),
                            executableFolder(), productFolder());
}
