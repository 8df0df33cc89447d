/*
 * Checks the notification settings of a scenario from stored record to screen and back. A stored
 * TSenaryoAksiyon becomes a form through formFromAksiyon, the form is validated, filled with
 * default texts and used to decide which boxes are enabled, and aksiyonFromForm turns it back into
 * a record. Recipient lists, validation messages and preview texts are checked by tables, where
 * one test body runs over rows of input and expected text. The tests of the web switches and of
 * the database previews need a fixture with real folders and tables; the others work on plain
 * values.
 */
#include "delivery/postactions/scenario_settings_controls.h"
#include "delivery/postactions/scenario_settings_form.h"
#include "delivery/postactions/scenario_settings_preview.h"

#include "support/scenario_db_fixture.h"
#include "support/station_fixture.h"

#include <QDir>
#include <QFile>

namespace {

// ---- recipients ----------------------------------------------------------

struct RecipientCase
{
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters and digits.
    const char *name;
    const char *text;
    RecipientRule rule;
    const char *expected;
};

class NormalizeRecipientsTest : public ::testing::TestWithParam<RecipientCase>
{
};

TEST_P(NormalizeRecipientsTest, GivesTheStoredList)
{
    const RecipientCase &c = GetParam();
    EXPECT_EQ(NormalizeRecipients(QString::fromUtf8(c.text), c.rule), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NormalizeRecipientsTest,
    ::testing::Values(
        RecipientCase{"RepeatsInOtherCaseGo", "Ali@X.com, ali@x.com; \tveli@y.org", RecipientRule::Email,
                      "ali@x.com;veli@y.org"},
        RecipientCase{"AtFirstIsDropped", "@x.com", RecipientRule::Email, ""},
        RecipientCase{"NoAtIsDropped", "ali;veli@y", RecipientRule::Email, "veli@y"},
        RecipientCase{"EmptyStaysEmpty", "  ", RecipientRule::Email, ""},
        RecipientCase{"BlanksDoNotSplit", "a b@x.com", RecipientRule::Email, "a b@x.com"},
        RecipientCase{"TelephoneDigitsOnly", "+90 (532) 123-45 67", RecipientRule::Telephone, "905321234567"},
        RecipientCase{"TelephoneRepeatsGo", "0532 111, 0532111;;", RecipientRule::Telephone, "0532111"},
        RecipientCase{"TelephonePunctuationOnlyGoes", "()-+", RecipientRule::Telephone, ""}),
    [](const ::testing::TestParamInfo<RecipientCase> &testCase) { return std::string(testCase.param.name); });

// ---- validation ----------------------------------------------------------

// A form that passes every check.
ScenarioSettingsForm validForm()
{
    // No part is switched on here. The CSV format and the index content are set so that a row
    // which turns on bulk export fails neither the format check nor the content check by accident.
    ScenarioSettingsForm f;
    f.bulkCsv = true;
    f.icerikEndeks = true;
    return f;
}

struct ValidationCase
{
    const char *name;
    // A plain function pointer, so the lambdas in the table can't capture anything. Each one gets
    // a fresh valid form and breaks just what its row is about.
    void (*change)(ScenarioSettingsForm &);
    const char *expected; // the one message, "" for none
};

class ValidateScenarioSettingsTest : public ::testing::TestWithParam<ValidationCase>
{
};

TEST_P(ValidateScenarioSettingsTest, GivesExactlyItsMessage)
{
    const ValidationCase &c = GetParam();
    ScenarioSettingsForm form = validForm();
    c.change(form);
    const QStringList messages = validateScenarioSettings(form);
    // The empty case needs its own branch: every string starts with the empty string, so the check
    // below would prove nothing, and there would be no first message to look at.
    if (QString::fromUtf8(c.expected).isEmpty()) {
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    } else {
        // Exactly one message also shows that the change trips no other check. ASSERT leaves the
        // test here, because first() must not be called on an empty list.
        ASSERT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
        // Only the start is compared, so a row may give just the fixed beginning of a message, as
        // the rows for invalid folder characters do.
        EXPECT_TRUE(messages.first().startsWith(QString::fromUtf8(c.expected))) << messages.first().toStdString();
    }
}

// E-mail and SMS treat an empty list differently. E-mail switched on with no text at all passes,
// and only text that normalises to nothing, such as "@x", is reported; SMS switched on with no
// number is reported either way. Folder paths are checked only while their export is on. They must
// start at the root, so "D:\Cikti" counts as relative here, while " /srv/toplu " passes in spite
// of the blanks around it.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateScenarioSettingsTest,
    ::testing::Values(
        ValidationCase{"Valid", [](ScenarioSettingsForm &) {}, ""},
        ValidationCase{"EmailWithoutUsableAddress",
                       [](ScenarioSettingsForm &f) { f.emailEtkin = true; f.emailAlici = QStringLiteral("@x"); },
                       "E-posta bildirimi etkinleştirildi, ancak alıcı e-posta adresi boş."},
        ValidationCase{"EmailWithEmptyRecipientsPasses",
                       [](ScenarioSettingsForm &f) { f.emailEtkin = true; }, ""},
        // The SMS box is hidden: both values come from the stored settings.
        ValidationCase{"SmsStoredFlagWithoutNumbers", [](ScenarioSettingsForm &f) { f.smsEtkin = true; },
                       "SMS bildirimi etkinleştirildi, ancak alıcı telefon numarası boş."},
        ValidationCase{"SmsOffWithoutNumbersPasses", [](ScenarioSettingsForm &) {}, ""},
        ValidationCase{"SmsWithNumbersPasses",
                       [](ScenarioSettingsForm &f) { f.smsEtkin = true; f.smsTelefon = QStringLiteral("+90 532"); },
                       ""},
        ValidationCase{"SmsWithUnusableNumbers",
                       [](ScenarioSettingsForm &f) { f.smsEtkin = true; f.smsTelefon = QStringLiteral("( - )"); },
                       "SMS bildirimi etkinleştirildi, ancak alıcı telefon numarası boş."},
        ValidationCase{"BulkMailWithoutUsableAddress",
                       [](ScenarioSettingsForm &f) {
                           // "nobody" has no @, so nothing is left of the list after normalising.
                           // Format and content come from validForm(), which keeps this the only
                           // message.
                           f.bulkEtkin = true; f.bulkMailEtkin = true; f.bulkMailAlici = QStringLiteral("nobody");
                       },
                       "Toplu e-posta bildirimi etkinleştirildi, ancak alıcı e-posta adresi boş."},
        ValidationCase{"BulkWithoutFormat",
                       [](ScenarioSettingsForm &f) { f.bulkEtkin = true; f.bulkCsv = false; },
                       "Toplu dışa aktarım için en az bir dosya biçimi seçin."},
        ValidationCase{"BulkWithoutContent",
                       [](ScenarioSettingsForm &f) { f.bulkEtkin = true; f.icerikEndeks = false; },
                       "En az bir veri türü seçin."},
        ValidationCase{"ReportWithoutExcel",
                       [](ScenarioSettingsForm &f) {
                           // Report 4 is chosen, so the check for a missing report stays quiet.
                           // CSV is still on from validForm(), which satisfies the general format
                           // check but not the report's need for Excel.
                           f.bulkEtkin = true; f.icerikRaporDosyasi = true; f.checkedReportIds = {4};
                       },
                       "Rapor Yöneticisi raporu için Excel biçimini seçin."},
        ValidationCase{"ReportWithoutChosenReport",
                       [](ScenarioSettingsForm &f) {
                           // The reverse of the row above: Excel is on and the list of chosen
                           // reports is empty.
                           f.bulkEtkin = true; f.icerikRaporDosyasi = true; f.bulkExcel = true;
                       },
                       "Rapor türü seçiliyken listeden en az bir rapor seçin."},
        ValidationCase{"ExportFolderRelative",
                       [](ScenarioSettingsForm &f) { f.exportEtkin = true; f.exportKlasor = QStringLiteral("Cikti"); },
                       "Export: klasor yolu mutlak olmalidir."},
        ValidationCase{"ExportFolderWindowsDriveIsNotRootedHere",
                       [](ScenarioSettingsForm &f) { f.exportEtkin = true; f.exportKlasor = QStringLiteral("D:\\Cikti"); },
                       "Export: klasor yolu mutlak olmalidir."},
        ValidationCase{"ExportFolderWildcard",
                       [](ScenarioSettingsForm &f) { f.exportEtkin = true; f.exportKlasor = QStringLiteral("/tmp/a*b"); },
                       "Export: klasor yolu gecersiz karakter"},
        ValidationCase{"ExportFolderOffIsNotChecked",
                       [](ScenarioSettingsForm &f) { f.exportKlasor = QStringLiteral("Cikti"); }, ""},
        ValidationCase{"BulkFolderRelative",
                       [](ScenarioSettingsForm &f) { f.bulkEtkin = true; f.bulkKlasor = QStringLiteral("Toplu"); },
                       "Toplu bildirim: klasor yolu mutlak olmalidir."},
        ValidationCase{"BulkFolderControlCharacter",
                       [](ScenarioSettingsForm &f) { f.bulkEtkin = true; f.bulkKlasor = QStringLiteral("/tmp/a\nb"); },
                       "Toplu bildirim: klasor yolu gecersiz karakter"},
        ValidationCase{"BulkFolderAbsolutePasses",
                       [](ScenarioSettingsForm &f) { f.bulkEtkin = true; f.bulkKlasor = QStringLiteral(" /srv/toplu "); },
                       ""},
        ValidationCase{"DateCommandWithoutObis",
                       [](ScenarioSettingsForm &f) { f.cmdTarihEtkin = true; f.cmdTarihObis = QStringLiteral(" "); },
                       "Tarih Komutu etkinleştirildi, ancak Tarih OBIS kodu boş."},
        ValidationCase{"TimeCommandWithoutObis",
                       [](ScenarioSettingsForm &f) { f.cmdSaatEtkin = true; },
                       "Saat Komutu etkinleştirildi, ancak Saat OBIS kodu boş."}),
    [](const ::testing::TestParamInfo<ValidationCase> &testCase) { return std::string(testCase.param.name); });

TEST(ValidateScenarioSettings, ReportsEveryFailureInOrderUnderOneHeading)
{
    // Starts from a default form instead of validForm(), so bulk export fails both the format and
    // the content check. With SMS and the time command that makes four messages.
    ScenarioSettingsForm form;
    form.smsEtkin = true;
    form.bulkEtkin = true;
    form.cmdSaatEtkin = true;
    const QStringList messages = validateScenarioSettings(form);
    // ASSERT, since at(3) below would be out of range on a shorter list.
    ASSERT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages.at(0).startsWith(u"SMS"));
    EXPECT_TRUE(messages.at(3).startsWith(u"Saat"));
    // The heading is followed by a blank line and then by the first message.
    EXPECT_TRUE(validationMessageText(messages)
                    .startsWith(QStringLiteral("Bildirim ayarlarında eksik/uygunsuz alanlar var:\n\nSMS")));
}

// ---- loading and storing -------------------------------------------------

TEST(ScenarioSettingsForm, LoadShowsKnownItemsAndStoresThemBackTheWayTheWindowDoes)
{
    // The values are picked so that loading or saving has to change many of them: other letter
    // case, an unknown period, ids that don't parse, empty texts. The form then has to give
    // defined results instead of a plain copy.
    TSenaryoAksiyon stored;
    stored.ExportFormat = QStringLiteral("xlsx");
    // Not an item of the period list, so the form falls back to index 0, and saving writes that
    // item, "today", over it.
    stored.BulkDonemTipi = QStringLiteral("custom");
    stored.BulkIcerikRapor = true;
    stored.BulkIcerikProfil = true;
    // Splitting at ";" gives "3", " 5", "7" and "x". The blank before 5 makes that part unusable,
    // and "x" is no number, so 3 and 7 remain.
    stored.BulkRaporIds = QStringLiteral("3; 5;7;x");
    stored.BulkIcerikRaporDosyasi = true;
    // Shown as index 2 of the interval list and turned back into 1440 when saved.
    stored.BulkRaporIntervalMin = 1440;
    stored.BulkMailEtkin = true; // bulk export itself is off
    stored.CmdTarihObis.clear();
    stored.BulkDosyaAdSablon.clear();
    // The mail server values must come out of the round trip unchanged. aksiyonFromForm is given
    // the stored record as well as the form.
    stored.SmtpHost = QStringLiteral("smtp.example.org");
    stored.SmtpPass = QStringLiteral("secret");

    const ScenarioSettingsForm form = formFromAksiyon(stored);
    // Compares the text behind the index, so the test doesn't depend on the order of the formats.
    // The stored "xlsx" is found in spite of its case and is saved in the list's spelling.
    EXPECT_EQ(scenarioExportFormats().at(form.exportFormatIndex), u"XLSX");
    EXPECT_EQ(form.bulkDonemIndex, 0);
    EXPECT_TRUE(form.bulkCsv) << "no stored bulk format shows CSV checked";
    // The inner parentheses are needed: braces don't protect a comma from the preprocessor, which
    // would otherwise split the list into two macro arguments.
    EXPECT_EQ(form.checkedReportIds, (QList<int>{3, 7})) << "parts are not trimmed";
    EXPECT_EQ(form.bulkRaporIntervalIndex, 2);

    // The last two arguments are the default folders, "/d" for the export and "/b" for the bulk
    // export.
    const TSenaryoAksiyon saved = aksiyonFromForm(form, stored, QStringLiteral("/d"), QStringLiteral("/b"));
    EXPECT_EQ(saved.ExportFormat, u"XLSX");
    EXPECT_EQ(saved.BulkDonemTipi, u"today");
    EXPECT_TRUE(saved.BulkCsvEtkin);
    // Both content flags were on in the stored record; saving from the form switches them off.
    EXPECT_FALSE(saved.BulkIcerikRapor);
    EXPECT_FALSE(saved.BulkIcerikProfil);
    EXPECT_EQ(saved.BulkRaporIds, u"3;7");
    EXPECT_EQ(saved.BulkRaporIntervalMin, 1440);
    EXPECT_FALSE(saved.BulkMailEtkin) << "bulk mail needs bulk export on";
    // An empty OBIS code and an empty file name template are replaced by their defaults on saving.
    // The placeholders in the template are stored as they are, not expanded.
    EXPECT_EQ(saved.CmdTarihObis, u"0.9.2");
    EXPECT_EQ(saved.BulkDosyaAdSablon, u"Toplu_{SENARYO}_{DONEM}_{yyyyMMdd_HHmmss}");
    EXPECT_TRUE(saved.BulkDosyaKlasor.isEmpty()) << "the bulk folder is filled only with bulk export on";
    EXPECT_EQ(saved.SmtpHost, u"smtp.example.org");
    EXPECT_EQ(saved.SmtpPass, u"secret");
}

TEST(ScenarioSettingsForm, StoringNormalisesRecipientsAndFillsFoldersOfTheActiveExports)
{
    ScenarioSettingsForm form = validForm();
    // Both parts are the same address once in lower case, so one is stored.
    form.emailAlici = QStringLiteral("A@X.COM, a@x.com");
    form.smsTelefon = QStringLiteral("+90 (532) 1");
    form.exportEtkin = true;
    form.bulkEtkin = true;
    form.icerikRaporDosyasi = false;
    // An id left over in the form while the report content is off; it must not reach the record.
    form.checkedReportIds = {9};
    const TSenaryoAksiyon saved = aksiyonFromForm(form, TSenaryoAksiyon{}, QStringLiteral("/d"), QStringLiteral("/b"));
    EXPECT_EQ(saved.EmailAlici, u"a@x.com");
    EXPECT_EQ(saved.SmsTelefon, u"905321");
    // Both folder fields were left empty and both exports are on, so each takes its own default
    // folder.
    EXPECT_EQ(saved.ExportKlasor, u"/d");
    EXPECT_EQ(saved.BulkDosyaKlasor, u"/b");
    EXPECT_TRUE(saved.BulkRaporIds.isEmpty()) << "report ids only while the report content is on";
}

TEST(ScenarioSettingsForm, DefaultTextsFillOnlyEmptyFieldsOfActiveParts)
{
    ScenarioSettingsForm form;
    form.emailEtkin = true;
    form.smsEtkin = true;
    // A text of the user's own, which the filling must leave alone although SMS is on.
    form.smsMesajSablon = QStringLiteral("kendi");
    form.bulkEtkin = true;
    // Changes the form in place. exportEtkin is still off, so the export folder stays empty even
    // though a default for it is passed.
    fillDefaultTexts(form, QStringLiteral("/d"), QStringLiteral("/b"));
    EXPECT_EQ(form.emailKonu, u"{SENARYO} - {TARIH} ({SAYAC_SAYISI} sayaç)");
    EXPECT_EQ(form.smsMesajSablon, u"kendi");
    EXPECT_EQ(form.bulkSablon, defaultBulkNameTemplate());
    EXPECT_EQ(form.bulkKlasor, u"/b");
    EXPECT_TRUE(form.exportKlasor.isEmpty());
}

// ---- enabling ------------------------------------------------------------

TEST(ScenarioSettingsControls, SwitchesAndSavedDataOnlyGateTheBoxes)
{
    ScenarioSettingsForm form;
    form.bulkEtkin = false;
    form.bulkMailEtkin = true;
    form.exportEtkin = true;
    // The call does two things: it corrects the form itself and returns which boxes are enabled.
    // With both web switches off, the export and bulk boxes stay disabled, even though the form
    // has the export turned on.
    ScenarioSettingsEnabled e = updateScenarioSettingsControls(form, false, ScenarioWebSwitches{});
    EXPECT_FALSE(form.bulkMailEtkin) << "turning bulk export off clears Mail at once";
    EXPECT_FALSE(e.exportEtkin);
    EXPECT_FALSE(e.exportDetails);
    EXPECT_FALSE(e.bulkEtkin);
    EXPECT_TRUE(e.emailGroup);

    form.bulkEtkin = true;
    // Has to be set again, because the first call cleared it in this same form.
    form.bulkMailEtkin = true;
    form.icerikRaporDosyasi = true;
    // With true as the second argument the e-mail and export groups are disabled, yet the detail
    // flags still follow the form and the switches.
    e = updateScenarioSettingsControls(form, true, ScenarioWebSwitches{true, true});
    EXPECT_FALSE(e.emailGroup);
    EXPECT_FALSE(e.exportGroup);
    EXPECT_TRUE(e.exportDetails);
    EXPECT_TRUE(e.bulkDetails);
    EXPECT_TRUE(e.reportList);
    EXPECT_TRUE(e.bulkMailDetails);
}

class WebSwitchesTest : public StationFixture
{
protected:
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper,
    // not the calling test.
    static void write(const QString &folder, const QString &name, const char *text)
    {
        QDir().mkpath(folder);
        // Closed by its destructor on return, so the text is on disk before a test reads the
        // switches.
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(WebSwitchesTest, TheFileBesideTheProgramWins)
{
    // This folder doesn't exist until the second write, so the first reads have to fall back to
    // the product folder.
    const QString program = pathIn(QStringLiteral("bin"));
    write(productPath(), QStringLiteral("Mail.ini"), "[Web]\nBulkRaporEtkin=0\nDocExportEtkin=1\n");
    EXPECT_EQ(readWebSwitchesIn(program, productPath()).docExportEtkin, true);
    EXPECT_EQ(readWebSwitchesIn(program, productPath()).bulkRaporEtkin, false);
    // The name differs in case from "Mail.ini" and must still be found. This file replaces the
    // other as a whole: DocExportEtkin=1 in the product folder isn't merged in, so the key missing
    // here reads as off.
    write(program, QStringLiteral("mail.INI"), "[Web]\nBulkRaporEtkin=1\n");
    const ScenarioWebSwitches s = readWebSwitchesIn(program, productPath());
    EXPECT_TRUE(s.bulkRaporEtkin);
    EXPECT_FALSE(s.docExportEtkin) << "a missing key is off";
}

TEST_F(WebSwitchesTest, WithoutAFileBothAreOff)
{
    EXPECT_EQ(readWebSwitchesIn(pathIn(QStringLiteral("bin")), productPath()).bulkRaporEtkin, false);
    EXPECT_EQ(ReadWebSwitches().docExportEtkin, false);
}

// ---- preview -------------------------------------------------------------

struct PreviewCase
{
    const char *name;
    const char *templ;
    int meterCount;
    const char *serial;
    const char *expected;
};

class ExpandPreviewTest : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(ExpandPreviewTest, ReplacesWithThePreviewValues)
{
    const PreviewCase &c = GetParam();
    ScenarioPreviewContext context;
    context.scenarioName = QStringLiteral(" Gece Okuması ");
    context.scenarioId = 42;
    // Day, month and time have single digits, so the expected texts also show the zero padding, as
    // in "04.03.2026 05:06:07".
    context.now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The first list is empty, so the sample comes from the second: its first address, without the
    // leading blank.
    context.recipient = previewSampleRecipient(QString(), QStringLiteral(" ali@x.com, veli@y.com"));
    context.meterCount = c.meterCount;
    context.serialNo = QString::fromUtf8(c.serial);
    context.periodText = QStringLiteral("Bu Ay");
    EXPECT_EQ(ExpandPreview(QString::fromUtf8(c.templ), context), QString::fromUtf8(c.expected));
}

// Placeholder names match in any case, and the blanks around the scenario name are cut. {TARIH}
// stops at minutes while {RUN_AT} has seconds. {DATEFROM} and {DATETO} both give the day of the
// preview, whatever the period text says. {SERI_NO} gives the serial for a single meter and
// "Toplu" for two meters without one.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpandPreviewTest,
    ::testing::Values(
        PreviewCase{"Empty", "", 2, "", ""},
        PreviewCase{"LowerCaseName", "{senaryo} #{SENARYO_ID}", 2, "", "Gece Okuması #42"},
        PreviewCase{"Dates", "{TARIH}|{RUN_AT}|{DATEFROM}-{DATETO}", 2, "",
                    "04.03.2026 05:06|04.03.2026 05:06:07|20260304-20260304"},
        PreviewCase{"Stamps", "{TS}|{yyyyMMdd_HHmm}|{yyyyMMdd_HHmmss}", 2, "",
                    "20260304_050607|20260304_0506|20260304_050607"},
        PreviewCase{"CountsAndRecipient", "{SAYAC_SAYISI} {ALICI} {RUN_ID} {DONEM}", 2, "",
                    "2 ali@x.com preview_run Bu Ay"},
        PreviewCase{"SerialOfManyIsToplu", "{SERI_NO}", 2, "", "Toplu"},
        PreviewCase{"SerialOfOne", "{SERI_NO}", 1, "123456", "123456"}),
    [](const ::testing::TestParamInfo<PreviewCase> &testCase) { return std::string(testCase.param.name); });

TEST(ScenarioPreview, SampleRecipientHintAndStatus)
{
    EXPECT_EQ(previewSampleRecipient(QStringLiteral(" b@y.com;c@z.com"), QStringLiteral("a@x.com")), u"b@y.com");
    // Without any address there is still a sample to show; its text isn't fixed by this test.
    EXPECT_FALSE(previewSampleRecipient(QString(), QString()).isEmpty());
    EXPECT_EQ(previewHint(QString()), u"Önizleme: (boş)");
    EXPECT_EQ(previewHint(QStringLiteral("x")), u"Önizleme: x");
    EXPECT_EQ(previewStatusText(QString(), QStringLiteral("sms")), u"Designer Preview | SMS: sms");
    // The long text is cut: 200 characters go in and the whole status is 145 long, of which
    // "Designer Preview | " takes 19.
    EXPECT_EQ(previewStatusText(QString(200, u'a'), QStringLiteral("sms")).size(), 25 + 120);
    EXPECT_TRUE(previewStatusText(QString(), QString()).isEmpty());
}

class ScenarioPreviewDbTest : public ScenarioDbFixture
{
};

TEST_F(ScenarioPreviewDbTest, SerialAndReportListComeFromTheDatabase)
{
    const int one = addMeter(QStringLiteral("778899"));
    const int other = addMeter(QStringLiteral("112233"));
    const int single = addScenario(QStringLiteral("Tek"), {one});
    const int both = addScenario(QStringLiteral("Iki"), {one, other});
    Database db = open();
    EXPECT_EQ(previewSerialNo(db, single, 1), u"778899");
    // No single serial stands for two meters, so the result is empty, the value with which the
    // preview table above expects "Toplu".
    EXPECT_TRUE(previewSerialNo(db, both, 2).isEmpty());
    // Inserted against the alphabet, so finding "Alfa" first shows that the list is sorted by name
    // and not by insertion.
    exec("INSERT INTO Rapor (Ad) VALUES ('Zeta')");
    exec("INSERT INTO Rapor (Ad) VALUES ('Alfa')");
    const QList<ScenarioReportItem> items = loadScenarioReportItems(db);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.first().name, u"Alfa");
}

} // namespace
