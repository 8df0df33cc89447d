/*
 * Converts the notification settings of a scenario between the stored TSenaryoAksiyon record and
 * the plain form, and checks them. formFromAksiyon loads; the window edits the form;
 * fillDefaultTexts and validateScenarioSettings work on it; aksiyonFromForm builds the record to
 * store. The functions do not call each other in that order, so the caller must validate before it
 * stores: aksiyonFromForm cleans its input but refuses nothing. Combo boxes travel as indexes into
 * the lists below, so the order of those lists ties form and record together. Recipients pass
 * through NormalizeRecipients both when checked and when stored, so both steps judge the same
 * text.
 */
#include "delivery/postactions/scenario_settings_form.h"

#include "platform/shared_folders.h"
#include "util/lang_res.h"

#include <QDir>

namespace {

const QString kDefaultSubject = QStringLiteral("{SENARYO} - {TARIH} ({SAYAC_SAYISI} sayaç)");
const QString kDefaultSmsTemplate = QStringLiteral("{SENARYO} tamamlandı. Sayaç: {SAYAC_SAYISI} | {RUN_AT}");
const QString kDefaultDateObis = QStringLiteral("0.9.2");
const QString kDefaultTimeObis = QStringLiteral("0.9.1");
// Indexed by bulkRaporIntervalIndex and parallel to scenarioReportIntervalCaptions().
// formFromAksiyon spells out the reverse mapping by hand, so a new interval has to be added in all
// three places.
constexpr int kIntervalMinutes[] = {15, 60, 1440};

// An unknown value yields 0, never -1, so the result always fits a combo box. "xlsx" finds "XLSX"
// at index 4, while an unlisted format shows as the first item and is stored as that item on the
// next save.
int indexIgnoringCase(const QStringList &items, const QString &value)
{
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).compare(value, Qt::CaseInsensitive) == 0)
            return int(i);
    return 0;
}

// Covers the -1 of a combo box without a selection. The list must hold at least one item, because
// first() may not be called on an empty one.
QString itemOrFirst(const QStringList &items, int index)
{
    return index >= 0 && index < items.size() ? items.at(index) : items.first();
}

QString orDefault(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Writes the plain decimal form that formFromAksiyon accepts when it reads the ids back: 3 and 17
// become "3;17", and an empty list becomes an empty text.
QString joinIds(const QList<int> &ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(u';');
}

// Adds at most one message for a folder, led by the prefix that tells the user which section it
// belongs to.
void checkFolder(const QString &folder, const QString &prefix, QStringList &messages)
{
    const QString trimmed = folder.trimmed();
    // A blank folder is no error, since aksiyonFromForm puts the default folder in its place.
    // Without this exit checkSettingsFolder would report it as not rooted.
    if (trimmed.isEmpty())
        return;
    switch (checkSettingsFolder(trimmed)) {
    case FolderCheck::Ok:
        return;
    case FolderCheck::BadCharacters:
        messages << prefix + QStringLiteral(": klasor yolu gecersiz karakter iceriyor (* ? \" < > | veya kontrol karakteri).");
        return;
    case FolderCheck::NotRooted:
        messages << prefix + QStringLiteral(": klasor yolu mutlak olmalidir.");
        return;
    }
}

} // namespace

const QStringList &scenarioExportFormats()
{
    static const QStringList items{QStringLiteral("CSV"), QStringLiteral("JSON"), QStringLiteral("TXT"),
                                   QStringLiteral("XML"), QStringLiteral("XLSX")};
    return items;
}

// These codes are what the record stores, while the user sees the caption at the same index. Index
// 3, for example, is "month_2" here and "Son 2 Ay" in scenarioPeriodCaptions(), so both lists must
// change together.
const QStringList &scenarioPeriodCodes()
{
    static const QStringList items{QStringLiteral("today"),   QStringLiteral("this_month"),
                                   QStringLiteral("last_month"), QStringLiteral("month_2"),
                                   QStringLiteral("month_6"), QStringLiteral("month_12")};
    return items;
}

const QStringList &scenarioPeriodCaptions()
{
    static const QStringList items{QStringLiteral("Bugün"),    QStringLiteral("Bu Ay"),
                                   QStringLiteral("Geçen Ay"), QStringLiteral("Son 2 Ay"),
                                   QStringLiteral("Son 6 Ay"), QStringLiteral("Son 12 Ay")};
    return items;
}

const QStringList &scenarioReportIntervalCaptions()
{
    static const QStringList items{QStringLiteral("15 dk"), QStringLiteral("Saatlik"), QStringLiteral("Günlük")};
    return items;
}

QString defaultBulkNameTemplate()
{
    return QStringLiteral("Toplu_{SENARYO}_{DONEM}_{yyyyMMdd_HHmmss}");
}

QString defaultScenarioDataFolder()
{
    return dataFolder();
}

QString defaultScenarioBulkFolder()
{
    return defaultScenarioDataFolder() + QStringLiteral("/TopluGonderi");
}

// Texts are copied as stored, without trimming or defaults. Loading and saving is still not
// neutral: unknown list values, unusual intervals, odd report ids and a missing bulk format are
// replaced here by what the form can show.
ScenarioSettingsForm formFromAksiyon(const TSenaryoAksiyon &a)
{
    ScenarioSettingsForm f;
    f.emailEtkin = a.EmailEtkin;
    f.emailAlici = a.EmailAlici;
    f.emailKonu = a.EmailKonu;
    f.emailExcelEk = a.EmailExcelEk;
    f.emailRaporEk = a.EmailRaporEk;
    f.smsEtkin = a.SmsEtkin;
    f.smsTelefon = a.SmsTelefon;
    f.smsMesajSablon = a.SmsMesajSablon;
    f.exportEtkin = a.ExportEtkin;
    f.exportFormatIndex = indexIgnoringCase(scenarioExportFormats(), a.ExportFormat);
    f.exportKlasor = a.ExportKlasor;
    f.bulkEtkin = a.BulkEtkin;
    f.bulkDonemIndex = indexIgnoringCase(scenarioPeriodCodes(), a.BulkDonemTipi);
    f.icerikP01 = a.BulkIcerikP01;
    f.icerikP02 = a.BulkIcerikP02;
    f.icerikOsf = a.BulkIcerikOSF;
    f.icerikEndeks = a.BulkIcerikEndeks;
    f.icerikEkran = a.BulkIcerikEkran;
    f.icerikRaporDosyasi = a.BulkIcerikRaporDosyasi;
    // "7;007; 8;7" gives just 7: "007" and " 8" differ from the decimal text of their numbers, and
    // the second 7 is a repeat. An empty text splits into one empty part, which fails toInt and
    // adds nothing.
    for (const QString &part : a.BulkRaporIds.split(u';')) {
        bool ok = false;
        const int id = part.toInt(&ok);
        // Only the exact decimal text of an id counts (parts are not trimmed).
        if (ok && QString::number(id) == part && !f.checkedReportIds.contains(id))
            f.checkedReportIds << id;
    }
    // Any interval other than 60 or 1440 shows as index 0, so a stored 30 becomes 15 on the next
    // save.
    f.bulkRaporIntervalIndex = a.BulkRaporIntervalMin == 60 ? 1 : a.BulkRaporIntervalMin == 1440 ? 2 : 0;
    f.emailOsfEk = a.EmailOsfEk;
    f.bulkCsv = a.BulkCsvEtkin;
    f.bulkExcel = a.BulkExcelEtkin;
    f.bulkJson = a.BulkJsonEtkin;
    f.bulkTxt = a.BulkTxtEtkin;
    f.bulkXml = a.BulkXmlEtkin;
    // Shows CSV for a record without a format, so validateScenarioSettings does not reject bulk
    // settings that were merely loaded. Its format check then fires when the user has cleared
    // every box.
    if (!f.bulkCsv && !f.bulkExcel && !f.bulkJson && !f.bulkTxt && !f.bulkXml)
        f.bulkCsv = true;
    f.bulkKlasor = a.BulkDosyaKlasor;
    f.bulkSablon = a.BulkDosyaAdSablon;
    f.bulkMailEtkin = a.BulkMailEtkin;
    f.bulkMailAlici = a.BulkMailAlici;
    f.bulkMailAyrik = a.BulkMailAyrikGonder;
    f.cmdTarihEtkin = a.CmdTarihEtkin;
    f.cmdTarihObis = a.CmdTarihObis;
    f.cmdSaatEtkin = a.CmdSaatEtkin;
    f.cmdSaatObis = a.CmdSaatObis;
    return f;
}

TSenaryoAksiyon aksiyonFromForm(const ScenarioSettingsForm &f, const TSenaryoAksiyon &stored,
                                const QString &dataFolder, const QString &bulkFolder)
{
    // Starting from the stored record keeps the fields that this function does not assign.
    // Starting from an empty record would wipe them on each save.
    TSenaryoAksiyon a = stored;
    a.EmailEtkin = f.emailEtkin;
    a.EmailAlici = NormalizeRecipients(f.emailAlici, RecipientRule::Email);
    a.EmailKonu = f.emailKonu.trimmed();
    a.EmailExcelEk = f.emailExcelEk;
    a.EmailRaporEk = f.emailRaporEk;
    a.SmsEtkin = f.smsEtkin;
    a.SmsTelefon = NormalizeRecipients(f.smsTelefon, RecipientRule::Telephone);
    a.SmsMesajSablon = f.smsMesajSablon.trimmed();
    a.ExportEtkin = f.exportEtkin;
    a.ExportFormat = itemOrFirst(scenarioExportFormats(), f.exportFormatIndex);
    a.ExportKlasor = f.exportKlasor.trimmed();
    // The default goes in just for an enabled export; a disabled one may keep an empty folder. The
    // dataFolder parameter hides the function of the same name here, so the caller decides which
    // folder is used.
    if (a.ExportEtkin && a.ExportKlasor.isEmpty())
        a.ExportKlasor = dataFolder;
    a.BulkEtkin = f.bulkEtkin;
    a.BulkDonemTipi = itemOrFirst(scenarioPeriodCodes(), f.bulkDonemIndex);
    a.BulkIcerikRapor = false;
    a.BulkIcerikProfil = false;
    a.BulkIcerikP01 = f.icerikP01;
    a.BulkIcerikP02 = f.icerikP02;
    a.BulkIcerikOSF = f.icerikOsf;
    a.BulkIcerikEndeks = f.icerikEndeks;
    a.BulkIcerikEkran = f.icerikEkran;
    a.BulkIcerikRaporDosyasi = f.icerikRaporDosyasi;
    // Clearing the report content box drops the selected ids on save, so ticking it again later
    // starts with an empty selection.
    a.BulkRaporIds = f.icerikRaporDosyasi ? joinIds(f.checkedReportIds) : QString();
    // An index outside 0 to 2, such as the -1 of an empty selection, falls back to 15 minutes
    // instead of reading past the array.
    a.BulkRaporIntervalMin = f.bulkRaporIntervalIndex >= 0 && f.bulkRaporIntervalIndex < 3
                                 ? kIntervalMinutes[f.bulkRaporIntervalIndex]
                                 : kIntervalMinutes[0];
    a.EmailOsfEk = f.emailOsfEk;
    a.BulkCsvEtkin = f.bulkCsv;
    a.BulkExcelEtkin = f.bulkExcel;
    a.BulkJsonEtkin = f.bulkJson;
    a.BulkTxtEtkin = f.bulkTxt;
    a.BulkXmlEtkin = f.bulkXml;
    a.BulkDosyaKlasor = f.bulkKlasor.trimmed();
    if (a.BulkEtkin && a.BulkDosyaKlasor.isEmpty())
        a.BulkDosyaKlasor = bulkFolder;
    // Unlike the folders, the name template gets its default even while the bulk export is off, so
    // the stored template is never blank.
    a.BulkDosyaAdSablon = orDefault(f.bulkSablon, defaultBulkNameTemplate());
    // Bulk mail cannot stay on without the bulk export. Saving with the export off clears the
    // flag, and it has to be ticked again afterwards.
    a.BulkMailEtkin = f.bulkMailEtkin && f.bulkEtkin;
    a.BulkMailAlici = NormalizeRecipients(f.bulkMailAlici, RecipientRule::Email);
    a.BulkMailAyrikGonder = f.bulkMailAyrik;
    a.CmdTarihEtkin = f.cmdTarihEtkin;
    // validateScenarioSettings refuses an enabled command with a blank code, so after that check
    // this default can only reach a command that is off. The time code below works the same way.
    a.CmdTarihObis = orDefault(f.cmdTarihObis, kDefaultDateObis);
    a.CmdSaatEtkin = f.cmdSaatEtkin;
    a.CmdSaatObis = orDefault(f.cmdSaatObis, kDefaultTimeObis);
    return a;
}

// Puts the defaults into the form, where the user can see and edit them, and touches just the
// sections that are on. aksiyonFromForm has no fallback for the subject and the SMS text, so these
// are stored blank unless they were filled before.
void fillDefaultTexts(ScenarioSettingsForm &f, const QString &dataFolder, const QString &bulkFolder)
{
    if (f.emailEtkin && f.emailKonu.trimmed().isEmpty())
        f.emailKonu = kDefaultSubject;
    if (f.smsEtkin && f.smsMesajSablon.trimmed().isEmpty())
        f.smsMesajSablon = kDefaultSmsTemplate;
    if (f.bulkEtkin && f.bulkSablon.trimmed().isEmpty())
        f.bulkSablon = defaultBulkNameTemplate();
    if (f.bulkEtkin && f.bulkKlasor.trimmed().isEmpty())
        f.bulkKlasor = bulkFolder;
    if (f.exportEtkin && f.exportKlasor.trimmed().isEmpty())
        f.exportKlasor = dataFolder;
}

// For telephones, "+90 (212) 5, 902125" gives "902125": both parts reduce to the same digits and
// the second is dropped as a repeat. The first spelling of a recipient sets its place in the
// result. Input without a usable part gives an empty text, which is what validateScenarioSettings
// tests for.
QString NormalizeRecipients(const QString &text, RecipientRule rule)
{
    QString work = text;
    work.replace(u',', u';');
    work.remove(u'\t');
    QStringList kept;
    for (const QString &raw : work.split(u';')) {
        QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        if (rule == RecipientRule::Email) {
            part = part.toLower();
            // Catches both a missing "@" (-1) and one at the very start (0).
            if (part.indexOf(u'@') <= 0)
                continue;
        } else {
            for (QChar c : {u' ', u'(', u')', u'-', u'+'})
                part.remove(c);
            // A second test is needed because a part such as "+()" is not blank until its
            // punctuation has gone.
            if (part.isEmpty())
                continue;
        }
        if (!kept.contains(part, Qt::CaseInsensitive))
            kept << part;
    }
    return kept.join(u';');
}

// Expects text that is already trimmed, as a leading blank would make an absolute path look
// relative. Characters are tested first, so a path that fails on both counts reports
// BadCharacters. The colon is allowed because Windows drive paths contain one.
FolderCheck checkSettingsFolder(const QString &trimmedFolder)
{
    for (QChar c : trimmedFolder) {
        if (c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("*?\"<>|").contains(c))
            return FolderCheck::BadCharacters;
    }
    return QDir::isAbsolutePath(trimmedFolder) ? FolderCheck::Ok : FolderCheck::NotRooted;
}

// Sections that are off are skipped, so leftovers in them do not block a save. The checks are
// independent, and one mistake can give two messages: a report file with no format ticked fails
// both the format check and the Excel check.
QStringList validateScenarioSettings(const ScenarioSettingsForm &f)
{
    QStringList m;
    const QString email = NormalizeRecipients(f.emailAlici, RecipientRule::Email);
    const QString phones = NormalizeRecipients(f.smsTelefon, RecipientRule::Telephone);
    const QString bulkEmail = NormalizeRecipients(f.bulkMailAlici, RecipientRule::Email);
    // A blank recipient is accepted even with e-mail on. The message appears when something was
    // typed but no part of it survived normalising. The bulk mail check follows the same rule,
    // while the SMS check also refuses a blank field.
    if (f.emailEtkin && !f.emailAlici.trimmed().isEmpty() && email.isEmpty())
        m << QStringLiteral("E-posta bildirimi etkinleştirildi, ancak alıcı e-posta adresi boş.");
    if (f.smsEtkin && phones.isEmpty())
        m << QStringLiteral("SMS bildirimi etkinleştirildi, ancak alıcı telefon numarası boş.");
    if (f.bulkEtkin && f.bulkMailEtkin && !f.bulkMailAlici.trimmed().isEmpty() && bulkEmail.isEmpty())
        m << QStringLiteral("Toplu e-posta bildirimi etkinleştirildi, ancak alıcı e-posta adresi boş.");
    if (f.bulkEtkin && !f.bulkCsv && !f.bulkExcel && !f.bulkJson && !f.bulkTxt && !f.bulkXml)
        m << GetLangResText(372);
    if (f.bulkEtkin && !f.icerikP01 && !f.icerikP02 && !f.icerikOsf && !f.icerikEndeks && !f.icerikEkran
        && !f.icerikRaporDosyasi)
        m << GetLangResText(373);
    if (f.bulkEtkin && f.icerikRaporDosyasi && !f.bulkExcel)
        m << QStringLiteral("Rapor Yöneticisi raporu için Excel biçimini seçin.");
    if (f.bulkEtkin && f.icerikRaporDosyasi && f.checkedReportIds.isEmpty())
        m << QStringLiteral("Rapor türü seçiliyken listeden en az bir rapor seçin.");
    if (f.exportEtkin)
        checkFolder(f.exportKlasor, QStringLiteral("Export"), m);
    if (f.bulkEtkin)
        checkFolder(f.bulkKlasor, QStringLiteral("Toplu bildirim"), m);
    if (f.cmdTarihEtkin && f.cmdTarihObis.trimmed().isEmpty())
        m << QStringLiteral("Tarih Komutu etkinleştirildi, ancak Tarih OBIS kodu boş.");
    if (f.cmdSaatEtkin && f.cmdSaatObis.trimmed().isEmpty())
        m << QStringLiteral("Saat Komutu etkinleştirildi, ancak Saat OBIS kodu boş.");
    return m;
}

// Call it with at least one message, because an empty list would still produce the heading.
QString validationMessageText(const QStringList &messages)
{
    return QStringLiteral("Bildirim ayarlarında eksik/uygunsuz alanlar var:\n\n") + messages.join(u'\n');
}
