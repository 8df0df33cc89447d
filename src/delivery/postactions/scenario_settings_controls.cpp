/*
 * Works out which scenario settings controls are enabled from the form's ticks and two switches in
 * Mail.ini. The two read functions differ only in how the file is found and share
 * readSwitchesFrom; their result is then passed to updateScenarioSettingsControls, which reads no
 * file itself.
 */
#include "delivery/postactions/scenario_settings_controls.h"

#include "platform/ini_file.h"
#include "platform/mail_ini.h"
#include "platform/platform_log.h"
#include "platform/shared_folders.h"

#include <exception>

namespace {

ScenarioWebSwitches readSwitchesFrom(const QString &path)
{
    ScenarioWebSwitches switches;
    if (path.isEmpty())
        return switches;
    try {
        const IniFile ini(path);
        switches.bulkRaporEtkin = ini.readBool(QStringLiteral("Web"), QStringLiteral("BulkRaporEtkin"), false);
        switches.docExportEtkin = ini.readBool(QStringLiteral("Web"), QStringLiteral("DocExportEtkin"), false);
    } catch (const std::exception &error) {
        // An unreadable file counts as no file: both switches stay off.
        qCWarning(lcPlatform).noquote() << QStringLiteral("Mail.ini okunamadı (%1): %2").arg(path, QString::fromUtf8(error.what()));
    }
    return switches;
}

} // namespace

ScenarioWebSwitches ReadWebSwitches()
{
    return readSwitchesFrom(findMailIni(MailIniSearch::ProgramFolderFirst));
}

ScenarioWebSwitches readWebSwitchesIn(const QString &programFolder, const QString &productFolderPath)
{
    return readSwitchesFrom(findMailIniIn(programFolder, productFolderPath, MailIniSearch::ProgramFolderFirst));
}

ScenarioSettingsEnabled updateScenarioSettingsControls(ScenarioSettingsForm &form, bool savedDataOnly,
                                                       const ScenarioWebSwitches &switches)
{
    ScenarioSettingsEnabled e;
    e.emailGroup = !savedDataOnly;
    e.exportGroup = !savedDataOnly;
    e.emailAlici = form.emailEtkin;
    e.smsTelefon = form.smsEtkin;
    e.exportEtkin = switches.docExportEtkin;
    e.exportDetails = switches.docExportEtkin && form.exportEtkin;
    // This has to come before bulkMailDetails is computed, which reads the cleared value. It looks
    // at the form's tick alone: when only the Mail.ini switch is off, the stored mail choice
    // survives.
    if (!form.bulkEtkin)
        form.bulkMailEtkin = false;
    e.bulkEtkin = switches.bulkRaporEtkin;
    // Both the switch and the tick are needed; with the switch off, a ticked bulk export still
    // leaves its details, report list and mail details disabled.
    const bool bulkOn = switches.bulkRaporEtkin && form.bulkEtkin;
    e.bulkDetails = bulkOn;
    e.reportList = bulkOn && form.icerikRaporDosyasi;
    e.bulkMailDetails = bulkOn && form.bulkMailEtkin;
    e.cmdTarihObis = form.cmdTarihEtkin;
    e.cmdSaatObis = form.cmdSaatEtkin;
    return e;
}
