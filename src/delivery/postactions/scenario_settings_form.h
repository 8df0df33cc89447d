#pragma once

#include "schedule/scenarios/senaryo_records.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the "Bildirimler" tab of the scenario manager shows, as plain values:
// the window copies its controls into this and back, and every rule of the
// tab (loading, defaults, enabling, checks, storing) works on it here.
struct ScenarioSettingsForm
{
    // E-mail page.
    bool emailEtkin = false;
    QString emailAlici;
    QString emailKonu;
    bool emailExcelEk = false;
    bool emailRaporEk = false;
    // SMS box (hidden in this window; still loaded and stored).
    bool smsEtkin = false;
    QString smsTelefon;
    QString smsMesajSablon;
    // The file of the run.
    bool exportEtkin = false;
    int exportFormatIndex = 0; // into scenarioExportFormats()
    QString exportKlasor;
    // Saved historical data.
    bool bulkEtkin = false;
    int bulkDonemIndex = 0;    // into scenarioPeriodCodes()
    bool icerikP01 = false;
    bool icerikP02 = false;
    bool icerikOsf = false;
    bool icerikEndeks = false;
    bool icerikEkran = false;
    bool icerikRaporDosyasi = false;
    QList<int> checkedReportIds;
    int bulkRaporIntervalIndex = 0; // 15, 60, 1440 minutes
    bool emailOsfEk = false;
    bool bulkCsv = false;
    bool bulkExcel = false;
    bool bulkJson = false;
    bool bulkTxt = false;
    bool bulkXml = false;
    QString bulkKlasor;
    QString bulkSablon;
    bool bulkMailEtkin = false;
    QString bulkMailAlici;
    bool bulkMailAyrik = false;
    // Date and time commands.
    bool cmdTarihEtkin = false;
    QString cmdTarihObis;
    bool cmdSaatEtkin = false;
    QString cmdSaatObis;

    bool operator==(const ScenarioSettingsForm &) const = default;
};

// "CSV", "JSON", "TXT", "XML", "XLSX".
const QStringList &scenarioExportFormats();
// "today", "this_month", "last_month", "month_2", "month_6", "month_12".
const QStringList &scenarioPeriodCodes();
// "Bugün", "Bu Ay", "Geçen Ay", "Son 2 Ay", "Son 6 Ay", "Son 12 Ay".
const QStringList &scenarioPeriodCaptions();
// "15 dk", "Saatlik", "Günlük".
const QStringList &scenarioReportIntervalCaptions();

// The file-name template stored when the edit is left empty.
QString defaultBulkNameTemplate();
// "VLOKData" and "VLOKData/TopluGonderi" in the product folder.
QString defaultScenarioDataFolder();
QString defaultScenarioBulkFolder();

// The controls as a scenario's stored settings show them: unknown formats
// and periods ("custom" too) show the first item, no bulk format shows
// "CSV", the report ids are the ";"-separated parts of `BulkRaporIds`.
ScenarioSettingsForm formFromAksiyon(const TSenaryoAksiyon &action);

// The stored settings with every field of the tab taken from the form
// (recipients normalised, texts trimmed, empty folders and OBIS codes given
// their defaults); the fields the tab does not edit keep stored's values and
// the report and profile contents are always stored off.
TSenaryoAksiyon aksiyonFromForm(const ScenarioSettingsForm &form, const TSenaryoAksiyon &stored,
                                const QString &dataFolder, const QString &bulkFolder);

// Fills what is empty after trimming: the subject (e-mail on), the SMS
// template (SMS on), the bulk name template and folder (bulk on), the export
// folder (export on).
void fillDefaultTexts(ScenarioSettingsForm &form, const QString &dataFolder, const QString &bulkFolder);

enum class RecipientRule { Email, Telephone };
// "," becomes ";", tabs go; the ";"-separated parts trimmed, empty ones
// dropped; e-mail parts lower-cased and kept only with an "@" after their
// first character, telephone parts losing blanks ( ) - +; repeats (any case)
// dropped; joined with ";".
QString NormalizeRecipients(const QString &text, RecipientRule rule);

// An absolute path on this system without control characters or * ? " < > |.
enum class FolderCheck { Ok, BadCharacters, NotRooted };
FolderCheck checkSettingsFolder(const QString &trimmedFolder);

// Every failed check's message, in order (empty: the settings may be stored).
// The SMS check applies whether or not the SMS box is shown: with the box
// hidden, a stored SMS flag without usable numbers fails every save.
QStringList validateScenarioSettings(const ScenarioSettingsForm &form);
// "Bildirim ayarlarında eksik/uygunsuz alanlar var:", an empty line, one
// message a line.
QString validationMessageText(const QStringList &messages);
