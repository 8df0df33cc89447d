/*
 * Drives the scenario window's presenter without any widgets, against a real scenario manager and
 * a test database. Scenarios are mostly seeded through the manager, then loaded with show(),
 * changed through the presenter's editors and saved. Results are read from three places that may
 * differ on purpose: the presenter's editors, the manager's objects in memory and the database
 * rows. Hooks record messages, status texts and main window refreshes, and a fixed clock keeps
 * schedules and previews repeatable.
 */
#include "delivery/scenarios/scenario_manager_presenter.h"
#include "delivery/scenarios/scenario_connection_keys.h"

#include "schedule/cron/max_cron.h"
#include "schedule/scenarios/scenario_window_tables.h"
#include "schedule/scenarios/senaryo_manager.h"

#include "support/scenario_db_fixture.h"
#include "util/lang_res.h"

namespace {

// The presenter on a real scenario manager and database, with a scheduler
// whose clock does not move.
class ScenarioManagerPresenterTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        // With the timer stopped, no job comes due on its own during a test; starting a scenario
        // only registers it with the scheduler.
        cron.timer().stop();
        manager = std::make_unique<TSenaryoManager>(TSenaryoManager::Services{&conQDB1(), [](const QString &) {}, {}});
        manager->SetCronScheduler(&cron);
        // The hooks write into the fixture's members, so a test can tell a message to the user
        // from a status line. The fixed time here is what the preview texts are built from.
        ScenarioManagerPresenter::Hooks hooks;
        hooks.message = [this](const QString &text) { messages << text; };
        hooks.status = [this](const QString &text) { statuses << text; };
        hooks.refreshMainWindow = [this] { ++mainRefreshes; };
        hooks.webSwitches = [this] { return switches; };
        hooks.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
        presenter = std::make_unique<ScenarioManagerPresenter>(*manager, hooks);
    }
    // The presenter was built on a reference to the manager, so it goes first. The manager in turn
    // holds a pointer to the scheduler, a plain member that outlives both.
    void TearDown() override
    {
        presenter.reset();
        manager.reset();
        ScenarioDbFixture::TearDown();
    }

    // Creates an enabled scenario directly through the manager, with the given number of new
    // meters, and returns its id. The presenter is not told, so a test calls show() afterwards.
    // Serial numbers count up from 5001 and do not repeat within a test, even over several calls.
    int stored(const QString &name, const QString &cronText, const QString &list, int meters = 0)
    {
        const int id = manager->CreateSenaryo(name, cronText, list, true, QString(), QString());
        for (int i = 0; i < meters; ++i)
            manager->AddMeter(id, addMeter(QString::number(5000 + ++m_serial)));
        return id;
    }

    // Names of the rule rows in grid order, which lets a test compare the whole grid at once.
    QStringList ruleNames() const
    {
        QStringList names;
        for (const ScenarioRuleRow &row : presenter->ruleRows())
            names << row.name;
        return names;
    }

    // Declared before the scheduler, whose clock function reads it.
    WallTime now = makeWallTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    TmaxCron cron{[this] { return now; }};
    std::unique_ptr<TSenaryoManager> manager;
    std::unique_ptr<ScenarioManagerPresenter> presenter;
    ScenarioWebSwitches switches{true, true};
    QStringList messages;
    QStringList statuses;
    int mainRefreshes = 0;
    int m_serial = 0;
};

TEST_F(ScenarioManagerPresenterTest, FirstOpeningShowsTheEmptyStateAndAFocusIdSelects)
{
    // The stored schedule is every 15 minutes, so the hourly default expected below cannot have
    // come from this scenario.
    const int first = stored(QStringLiteral("Gece"), QStringLiteral("0 */15 * * * *"), QStringLiteral("11"), 2);
    presenter->show(0);
    EXPECT_EQ(presenter->scenarioRows().size(), 1);
    EXPECT_EQ(presenter->focusedRow(), -1);
    // Nothing is focused although one scenario exists, so the editors hold their defaults: an
    // hourly schedule and the first two readings ticked.
    EXPECT_EQ(presenter->editors().cron, u"0 0 * * * *");
    EXPECT_EQ(presenter->editors().presetIndex, kScenarioDefaultPreset);
    EXPECT_TRUE(presenter->editors().enabled);
    EXPECT_EQ(presenter->editors().readingChecks, u"110000000000");
    EXPECT_TRUE(presenter->meterRows().isEmpty());

    presenter->show(first);
    EXPECT_EQ(presenter->focusedRow(), 0);
    EXPECT_EQ(presenter->editors().name, u"Gece");
    EXPECT_EQ(presenter->meterRows().size(), 2);
    EXPECT_EQ(presenter->scenarioRows().first().status, u"Etkin");
    presenter->show(0);
    EXPECT_EQ(presenter->selectedId(), first) << "0 keeps the previous selection";
}

// One schedule text with the preset it should select and whether the schedule field is then
// locked. The name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
struct PresetCase
{
    const char *name;
    const char *cron;
    int preset;
    bool readOnly;
};

class ScenarioPresetTest : public ScenarioManagerPresenterTest, public ::testing::WithParamInterface<PresetCase>
{
};

TEST_P(ScenarioPresetTest, LoadedScheduleShowsItsPreset)
{
    const int id = stored(QStringLiteral("S"), QString::fromUtf8(GetParam().cron), QStringLiteral("1"));
    presenter->show(id);
    EXPECT_EQ(presenter->editors().presetIndex, GetParam().preset);
    EXPECT_EQ(presenter->editors().cronReadOnly, GetParam().readOnly);
}

// A schedule equal to a preset's selects that preset and locks the field. Daily at seven matches
// none, so it falls to the manual preset and stays editable. The lower-case "hemen" shows that the
// word is recognised in that spelling.
INSTANTIATE_TEST_SUITE_P(Table, ScenarioPresetTest,
                         ::testing::Values(PresetCase{"Every15", "0 */15 * * * *", 2, true},
                                           PresetCase{"DailySeven", "0 0 7 * * *", kScenarioManualPreset, false},
                                           PresetCase{"HemenLower", "hemen", 10, true}),
                         [](const ::testing::TestParamInfo<PresetCase> &testCase) { return std::string(testCase.param.name); });

// Each character of the list stands for one reading, and here the first two give the two rule
// rows. Clearing position 0 turns 1100... into 0100... in the manager's object, while the database
// column keeps the old list until a save.
TEST_F(ScenarioManagerPresenterTest, UntickingAReadingRemovesItsRuleRowInMemoryOnly)
{
    const int id = stored(QStringLiteral("S"), QStringLiteral("0 0 0 * * *"), QStringLiteral("110000000000"));
    presenter->show(id);
    EXPECT_EQ(ruleNames(), (QStringList{QStringLiteral("T1 Tablo"), QStringLiteral("OSF")}));
    presenter->setReadingCheck(0, false);
    EXPECT_EQ(ruleNames(), QStringList{QStringLiteral("OSF")});
    EXPECT_EQ(manager->SenaryoById(id)->OkumaListesi(), u"010000000000");
    EXPECT_EQ(rows("SELECT OkumaListesi FROM Senaryo"), QStringList{QStringLiteral("110000000000")});
    presenter->show(id);
    EXPECT_EQ(presenter->editors().readingChecks, u"110000000000") << "reopening reloads the stored list";
}

// The stored list has 11 characters with position 10 set. Loading pads it to 12, so "10000000001"
// becomes "100000000010"; the bit keeps its position and its rule row, and saving writes the
// padded form.
TEST_F(ScenarioManagerPresenterTest, HiddenPositionTenSurvivesLoadAndSave)
{
    const int id = stored(QStringLiteral("S"), QStringLiteral("0 0 0 * * *"), QStringLiteral("10000000001"));
    presenter->show(id);
    EXPECT_EQ(presenter->editors().readingChecks, u"100000000010");
    EXPECT_TRUE(ruleNames().contains(QStringLiteral("Kontak Komutu")));
    presenter->saveSettings();
    EXPECT_EQ(rows("SELECT OkumaListesi FROM Senaryo"), QStringList{QStringLiteral("100000000010")});
}

// Saved-data-only mode shows every box unticked, but the ticks must not be lost. Switching it off
// brings back the first and third, and saving while it is on stores the real list and not the
// twelve zeros on display.
TEST_F(ScenarioManagerPresenterTest, SavedDataOnlyOnAndOffRestoresTheBoxesAndSavingKeepsTheList)
{
    const int id = stored(QStringLiteral("S"), QStringLiteral("0 0 0 * * *"), QStringLiteral("101000000000"));
    presenter->show(id);
    presenter->setSavedDataOnly(true);
    EXPECT_EQ(presenter->editors().readingChecks, u"000000000000");
    EXPECT_TRUE(presenter->settingsForm().bulkEtkin) << "the mode turns bulk export on";
    EXPECT_FALSE(presenter->settingsEnabled().emailGroup);
    presenter->setSavedDataOnly(false);
    EXPECT_EQ(presenter->editors().readingChecks, u"101000000000");

    // Started before the save, so that the stop caused by the mode can be seen.
    manager->StartSenaryo(id);
    presenter->setSavedDataOnly(true);
    presenter->saveSettings();
    EXPECT_EQ(rows("SELECT OkumaListesi FROM Senaryo"), QStringList{QStringLiteral("101000000000")});
    EXPECT_FALSE(manager->SenaryoById(id)->IsRunning()) << "saved-data-only stops the scenario";
    EXPECT_TRUE(manager->SenaryoById(id)->Aksiyon().DbDataOnlyMode);
}

TEST_F(ScenarioManagerPresenterTest, SavingARunningScenarioWithANewScheduleRestartsIt)
{
    const int running = stored(QStringLiteral("R"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"));
    const int stopped = stored(QStringLiteral("P"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"));
    manager->StartSenaryo(running);
    presenter->show(running);
    // Preset 2 is the 15-minute schedule, which differs from the stored midnight one and so makes
    // the save reschedule the scenario.
    presenter->choosePreset(2);
    presenter->saveSettings();
    EXPECT_TRUE(manager->SenaryoById(running)->IsRunning());
    EXPECT_EQ(manager->SenaryoById(running)->CronExpr(), u"0 */15 * * * *");
    // One job means that the restart replaced the old entry; a leftover midnight job would make it
    // two.
    EXPECT_EQ(cron.Count(), 1);

    presenter->focusScenario(stopped);
    presenter->saveSettings();
    EXPECT_FALSE(manager->SenaryoById(stopped)->IsRunning()) << "a stopped scenario stays stopped";
}

TEST_F(ScenarioManagerPresenterTest, ABadScheduleIsRefusedAndTheScenarioKeepsRunning)
{
    const int id = stored(QStringLiteral("R"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"));
    manager->StartSenaryo(id);
    presenter->show(id);
    // The manual preset comes first because it is the one that leaves the schedule text open to
    // editing.
    presenter->choosePreset(kScenarioManualPreset);
    ScenarioEditors editors = presenter->editors();
    // The fields start with seconds, so 99 stands in the hour field, where the highest value is
    // 23.
    editors.cron = QStringLiteral("0 0 99 * * *");
    presenter->editSettings(editors);
    presenter->saveSettings();
    // A fatal assertion, because first() on an empty list would crash the test program instead of
    // failing the test.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(u"geçersiz"));
    EXPECT_TRUE(manager->SenaryoById(id)->IsRunning());
    EXPECT_EQ(rows("SELECT CronExpr FROM Senaryo"), QStringList{QStringLiteral("0 0 0 * * *")});
}

TEST_F(ScenarioManagerPresenterTest, RemovingThreeMetersReportsThree)
{
    const int id = stored(QStringLiteral("S"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"), 4);
    presenter->show(id);
    // The ids are collected before the removal, since removing meters changes the rows they are
    // read from.
    QList<int> chosen;
    for (int i = 0; i < 3; ++i)
        chosen << presenter->meterRows().at(i).meterId;
    presenter->removeMeters(chosen);
    EXPECT_EQ(statuses.last(), u"3 sayaç kaldırıldı.");
    EXPECT_EQ(presenter->meterRows().size(), 1);
    EXPECT_EQ(presenter->scenarioRows().first().meterCount, 1);
    EXPECT_GE(mainRefreshes, 1);
    // An empty choice removes nothing and asks the user to pick a meter, through the message hook
    // and not the status line.
    presenter->removeMeters({});
    EXPECT_EQ(messages.last(), u"Önce bir sayaç seçin.");
}

TEST_F(ScenarioManagerPresenterTest, RuleEditsAreStoredAtOnceWithExcelShowFollowingExcelSave)
{
    const int id = stored(QStringLiteral("S"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"));
    presenter->show(id);
    TOkumaKural flags = presenter->ruleRows().first().rule;
    flags.ExceleKaydet = false;
    flags.ExcelGoster = true;
    // Show is asked for without save. Both columns are stored as 0 without any call to
    // saveSettings(), yet the row in the presenter keeps the tick for show.
    presenter->setRuleFlags(0, flags);
    EXPECT_EQ(rows("SELECT ExceleKaydet, ExcelGoster FROM OkumaKural WHERE OkumaIdx = 0"),
              QStringList{QStringLiteral("0|0")});
    EXPECT_TRUE(presenter->ruleRows().first().rule.ExcelGoster) << "the grid is not redrawn";
}

TEST_F(ScenarioManagerPresenterTest, NotificationSettingsAreCheckedAndStored)
{
    const int id = stored(QStringLiteral("Gece"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"), 1);
    presenter->show(id);
    ScenarioSettingsForm form = presenter->settingsForm();
    form.emailEtkin = true;
    // The same address twice, in different case: saving lowers the case and drops the duplicate,
    // which leaves one recipient.
    form.emailAlici = QStringLiteral("A@X.COM, a@x.com");
    presenter->editSettingsForm(form, true);
    EXPECT_FALSE(presenter->settingsForm().emailKonu.isEmpty()) << "default subject";
    // The subject is filled from the scenario's name, the hook's fixed time and the single meter.
    EXPECT_TRUE(presenter->preview().subject.startsWith(u"Gece - 02.01.2026 03:04 (1 sayaç)"));
    ASSERT_TRUE(presenter->saveNotificationSettings());
    EXPECT_EQ(presenter->settingsForm().emailAlici, u"a@x.com");
    EXPECT_EQ(manager->SenaryoById(id)->Aksiyon().EmailAlici, u"a@x.com");

    // Read again after the save, so the second edit starts from the cleaned address. Setting the
    // clock without an OBIS code is refused, and the stored action keeps the option off.
    form = presenter->settingsForm();
    form.cmdSaatEtkin = true;
    form.cmdSaatObis.clear();
    presenter->editSettingsForm(form, true);
    EXPECT_FALSE(presenter->saveNotificationSettings());
    EXPECT_TRUE(messages.last().contains(u"Saat OBIS"));
    EXPECT_FALSE(manager->SenaryoById(id)->Aksiyon().CmdSaatEtkin);
}

TEST_F(ScenarioManagerPresenterTest, NewAndDeleteFollowTheSelectionAndAStoredBugunIsSavedBackEmpty)
{
    presenter->show(0);
    // A name of blanks creates nothing and returns 0, which is no valid id.
    EXPECT_EQ(presenter->newScenario(QStringLiteral("  ")), 0);
    const int id = presenter->newScenario(QStringLiteral("Yeni Senaryo"));
    ASSERT_GT(id, 0);
    EXPECT_EQ(presenter->selectedId(), id);
    EXPECT_EQ(presenter->editors().cron, u"0 0 0 * * *");
    EXPECT_EQ(statuses.last(), QStringLiteral("Senaryo \"Yeni Senaryo\" oluşturuldu (Id=%1).").arg(id));

    // Puts the date word into the record through the manager, bypassing the presenter. It loads as
    // the first date choice, and the next save writes that choice as empty; COALESCE lets the
    // check accept NULL as well as an empty text.
    manager->UpdateSenaryo(id, QStringLiteral("Yeni Senaryo"), QStringLiteral("0 0 0 * * *"),
                           QStringLiteral("11"), true, QStringLiteral("BUGÜN"), QString());
    presenter->show(id);
    EXPECT_EQ(presenter->editors().dateIndex, 0);
    presenter->saveSettings();
    EXPECT_EQ(rows("SELECT COALESCE(TarihTipi, '') FROM Senaryo"), QStringList{QString()});

    presenter->deleteSelected();
    EXPECT_EQ(presenter->selectedId(), -1);
    EXPECT_TRUE(presenter->scenarioRows().isEmpty());
    // The first deletion cleared the selection, so a second one has nothing to act on and only
    // asks for a scenario.
    presenter->deleteSelected();
    EXPECT_EQ(messages.last(), u"Önce bir senaryo seçin.");
}

TEST_F(ScenarioManagerPresenterTest, AddingByConnectionAddsEveryRs485MeterOfThePortAtAnyBaud)
{
    addMeter(QStringLiteral("A1"), QStringLiteral("RS485"), QStringLiteral("COM4"), 9600);
    addMeter(QStringLiteral("A2"), QStringLiteral("RS485"), QStringLiteral("COM4"), 2400);
    addMeter(QStringLiteral("B1"), QStringLiteral("RS485"), QStringLiteral("COM5"), 9600);
    const int id = stored(QStringLiteral("S"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"));
    presenter->show(id);
    Database db = open();
    const QList<ScenarioConnectionGroup> groups = loadScenarioConnectionGroups(db);
    ASSERT_EQ(groups.size(), 3);
    // Two baud rates on one port: two rows, each naming every meter of the port.
    const ScenarioConnectionChoice first = scenarioConnectionChoice(groups.at(0));
    const ScenarioConnectionChoice second = scenarioConnectionChoice(groups.at(1));
    EXPECT_NE(first.key, second.key);
    EXPECT_EQ(first.meters, u"A1 - Meter A1, A2 - Meter A2");
    EXPECT_EQ(second.meters, first.meters);
    // The count covers the group's own baud rate, one meter here, although the text lists both
    // meters of the port.
    EXPECT_EQ(first.totalCount, 1);
    EXPECT_EQ(scenarioConnectionChoice(groups.at(2)).meters, u"B1 - Meter B1");
    // The key names one baud rate, yet both COM4 meters are added and the one on COM5 is not. The
    // status check stops at "COM4@", so it does not depend on which rate is listed first.
    presenter->addMetersByConnection(first.key);
    EXPECT_EQ(presenter->meterRows().size(), 2);
    EXPECT_TRUE(statuses.last().startsWith(u"Bağlantı \"COM4@"));
}

TEST_F(ScenarioManagerPresenterTest, AStoredSmsFlagWithoutNumbersFailsEverySaveAlthoughTheSmsBoxIsHidden)
{
    const int id = stored(QStringLiteral("Gece"), QStringLiteral("0 0 0 * * *"), QStringLiteral("1"), 1);
    // Written through the manager before show(), so the presenter loads an action that already
    // breaks the rule.
    TSenaryoAksiyon action = manager->SenaryoById(id)->Aksiyon();
    action.SmsEtkin = true;
    action.SmsTelefon.clear();
    action.EmailKonu = QStringLiteral("eski konu");
    manager->SaveAksiyon(id, action);
    presenter->show(id);
    ASSERT_TRUE(presenter->settingsForm().smsEtkin);
    // Two rounds show that a failed save does not clear the flag: the second attempt meets the
    // same refusal. The changed subject is the probe for a partial save.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ScenarioSettingsForm form = presenter->settingsForm();
        form.emailKonu = QStringLiteral("yeni konu");
        presenter->editSettingsForm(form, false);
        EXPECT_FALSE(presenter->saveNotificationSettings()) << attempt;
        EXPECT_TRUE(messages.last().contains(u"SMS bildirimi etkinleştirildi, ancak alıcı telefon numarası boş."))
            << messages.last().toStdString();
    }
    EXPECT_EQ(manager->SenaryoById(id)->Aksiyon().EmailKonu, u"eski konu") << "nothing was stored";
}

// A language index with the message expected in it, kept as UTF-16 because of the Turkish and
// German letters.
struct NoScenarioCase
{
    const char *name;
    int dil;
    const char16_t *text;
};

class ScenarioManagerPresenterNoScenario : public ScenarioManagerPresenterTest,
                                           public ::testing::WithParamInterface<NoScenarioCase>
{
protected:
    // The language is set for the whole process, not per fixture. Without the return to 0, later
    // tests that expect Turkish messages would fail.
    void TearDown() override
    {
        SetLangResDil(0);
        ScenarioManagerPresenterTest::TearDown();
    }
};

TEST_P(ScenarioManagerPresenterNoScenario, EveryButtonBeforeAnyScenarioExistsAsksForOneInTheWindowsLanguage)
{
    SetLangResDil(GetParam().dil);
    presenter->show(0);
    ASSERT_TRUE(presenter->scenarioRows().isEmpty());
    // Drops whatever opening the window may have reported, so that the count below covers just the
    // five calls. Each of them must give the same message, whatever meter id or connection key it
    // receives.
    messages.clear();
    presenter->deleteSelected();
    presenter->saveSettings();
    presenter->addMeters({1});
    presenter->addMetersByConnection(QStringLiteral("COM3@9600"));
    presenter->removeMeters({1});
    const QString expected = QString::fromUtf16(GetParam().text);
    EXPECT_EQ(messages, QStringList(5, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ScenarioManagerPresenterNoScenario,
    ::testing::Values(NoScenarioCase{"Turkish", 0, u"Önce bir senaryo seçin."},
                      NoScenarioCase{"English", 1, u"Please select a scenario first."},
                      NoScenarioCase{"German", 2, u"Bitte wählen Sie zuerst ein Szenario."}),
    [](const ::testing::TestParamInfo<NoScenarioCase> &testCase) { return std::string(testCase.param.name); });

} // namespace
