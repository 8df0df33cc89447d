// The main window's automatic runs beside its manual reading, with the real
// window over the station's encrypted database: in classic mode a firing
// while the manual reading's engine has its port open is skipped, and the
// manual reading controls are off while groups or scenarios are scheduled.
#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "app/ribbon_tabs.h"
#include "app/ui/ribbon.h"
#include "comm/classic/klasik_engine.h"
#include "comm/kanal_pool.h"
#include "comm/tick_clock.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"
#include "schedule/groups/okuma_grup.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "support/kept_grab.h"
#include "support/meter_simulator.h"
#include "support/scenario_db_fixture.h"
#include "support/window_input.h"
#include "util/log_hub.h"
#include "util/log_lines.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

class MainWindowRunControlsTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        m_previousLevel = LogLevel.exchange(2);
        // The start and stop messages of the ribbon actions do not wait; they
        // are closed so that nothing stays open between the steps.
        startClosingMessageBoxes(m_boxWatch);
    }

    void TearDown() override
    {
        m_boxWatch.stop();
        LogLevel.store(m_previousLevel);
        ScenarioDbFixture::TearDown();
    }

    std::unique_ptr<TfMain> makeWindow()
    {
        auto window = std::make_unique<TfMain>(nullptr, m_dm.get(), [this] { return wallTimeOf(m_now); });
        window->automaticRuns()->scheduler().timer().stop(); // nothing fires by itself
        window->resize(1280, 800);
        window->show();
        return window;
    }

    // Makes the meter with that serial number the meter list's current row
    // (once the list has loaded its rows in the background).
    static bool selectMeter(TfMain &window, const QString &serial, int meterCount)
    {
        if (!spinUntil([&window, meterCount] { return window.meterModel()->rowCount() == meterCount; }))
            return false;
        QTableView *table = window.meterView()->table();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            table->setCurrentIndex(table->model()->index(row, 0));
            const int modelRow = window.meterView()->currentModelRow();
            if (modelRow >= 0 && window.meterModel()->meter(modelRow).SerialNumber == serial)
                return true;
        }
        return false;
    }

    static QStringList otoLog(TfMain &window)
    {
        window.logHub().OtoLogFlushTimerTimer();
        return window.logHub().memoLines(LogMemo::OtoStatus);
    }

    static bool logHas(TfMain &window, const QString &text)
    {
        const QStringList lines = otoLog(window);
        return std::any_of(lines.begin(), lines.end(), [&text](const QString &line) { return line.endsWith(text); });
    }

    static QAction *action(TfMain &window, const char *name)
    {
        return window.findChild<QAction *>(QLatin1String(name));
    }

    // The manual reading action, its button and the reading list.
    static bool manualReadingUsable(TfMain &window)
    {
        QAction *oku = action(window, "acOku");
        QWidget *button = window.findChild<QWidget *>(QStringLiteral("dxBarBtnBarLOkuma"));
        QWidget *list = window.findChild<QWidget *>(QStringLiteral("cxbredtOliste"));
        EXPECT_NE(button, nullptr);
        EXPECT_NE(list, nullptr);
        const bool usable = oku->isEnabled();
        EXPECT_EQ(button && button->isEnabled(), usable);
        EXPECT_EQ(list && list->isEnabled(), usable);
        return usable;
    }

    // Clicks the ribbon's tab with that caption, then the shown button with
    // that name (a disabled button takes no click, as on the screen).
    static void clickRibbonButton(TfMain &window, const QString &tabCaption, const char *buttonName)
    {
        QTabBar *tabs = window.ribbon()->tabBar();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (tabs->tabText(tab) == tabCaption)
                clickAt(tabs, tabs->tabRect(tab).center());
        }
        auto *button = window.findChild<QToolButton *>(QLatin1String(buttonName));
        ASSERT_NE(button, nullptr) << buttonName;
        ASSERT_TRUE(button->isVisible()) << buttonName << " is on the tab " << tabCaption.toStdString();
        clickAt(button, button->rect().center());
    }

    ScopedTickScale m_fastTicks{0.04};
    QDateTime m_now = QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0));
    QTimer m_boxWatch;
    int m_previousLevel = 1;
};

} // namespace

TEST_F(MainWindowRunControlsTest, InClassicModeAFiringWhileTheManualReadingHoldsItsPortIsSkipped)
{
    MeterIdentity manualIdentity;
    manualIdentity.serial = "11110000";
    MeterSimulator manualMeter(manualIdentity);
    MeterIdentity autoIdentity;
    autoIdentity.serial = "22220000";
    MeterSimulator autoMeter(autoIdentity);
    std::string error;
    ASSERT_TRUE(manualMeter.startTcp(0, &error)) << error;
    ASSERT_TRUE(autoMeter.startTcp(0, &error)) << error;
    // The manual meter answers slowly, so its reading holds the port a while.
    manualMeter.setReactionDelayMs(400);
    addMeter(QStringLiteral("11110000"), QStringLiteral("TCPIP"), QString(), 0, QStringLiteral("127.0.0.1"),
             manualMeter.tcpPort());
    const int autoId = addMeter(QStringLiteral("22220000"), QStringLiteral("TCPIP"), QString(), 0,
                                QStringLiteral("127.0.0.1"), autoMeter.tcpPort());
    exec("UPDATE Meter SET Auto = 1 WHERE SerialNumber = '22220000'");

    auto window = makeWindow();
    AutomaticRuns &runs = *window->automaticRuns();
    KlasikEngine &engine = window->klasikEngine();

    // The operator switches to the classic mode.
    QAction *frameMode = action(*window, "acKanalFrameToggle");
    ASSERT_NE(frameMode, nullptr);
    ASSERT_TRUE(frameMode->isChecked());
    frameMode->trigger();
    ASSERT_FALSE(window->kanalPool().useKanalFrame());

    const int scenarioId = runs.scenarios().manager().CreateSenaryo(
        QStringLiteral("Klasik"), QStringLiteral("0 0 8 * * *"), QStringLiteral("100000000000"), true, QString(),
        QString());
    ASSERT_TRUE(runs.scenarios().manager().AddMeter(scenarioId, autoId));
    ASSERT_EQ(runs.groups().manager().GrupSayisi(), 1) << "the meter marked Auto makes a group at the first show";
    const int grupId = runs.groups().manager().GrupByIndex(0)->GrupId();

    // A manual reading of the other meter holds the engine's port.
    ASSERT_TRUE(selectMeter(*window, QStringLiteral("11110000"), 2));
    int manualRuns = 0;
    QObject::connect(&engine, &KlasikEngine::runEnded, window.get(), [&manualRuns] { ++manualRuns; });
    action(*window, "acOku")->trigger();
    ASSERT_TRUE(spinUntil([&engine] { return engine.isPortOpen(); }));

    // Both firings are skipped with their log lines; nothing reaches a channel.
    runs.scenarios().manager().TriggerNowById(scenarioId);
    runs.groups().manager().TriggerGrupNow(grupId);
    EXPECT_EQ(window->kanalPool().channelCount(), 0);
    EXPECT_TRUE(runs.scenarios().pendingPostActions().isEmpty()) << "a skipped firing defers nothing";
    EXPECT_TRUE(logHas(*window, QStringLiteral("Senaryo #%1 atlandı --- port meşgul (klasik mod).").arg(scenarioId)))
        << otoLog(*window).join(u'\n').toStdString();
    EXPECT_TRUE(logHas(*window, QStringLiteral("Grup #%1 atlandi --- port meşgul (klasik mod).").arg(grupId)))
        << otoLog(*window).join(u'\n').toStdString();

    // Once the manual reading has let the port go, a firing is taken.
    ASSERT_TRUE(spinUntil([&manualRuns] { return manualRuns == 1; }));
    ASSERT_FALSE(engine.isPortOpen());
    EXPECT_GE(manualMeter.signOnCount(), 1);
    EXPECT_EQ(autoMeter.signOnCount(), 0) << "the skipped firings reached no meter";
    runs.scenarios().manager().TriggerNowById(scenarioId);
    EXPECT_EQ(window->kanalPool().channelCount(), 1);
    EXPECT_EQ(runs.scenarios().pendingPostActions(), QList<int>{scenarioId});
    EXPECT_TRUE(logHas(*window, QStringLiteral("Senaryo #%1 tetiklendi — 1 sayaç").arg(scenarioId)));
    ASSERT_TRUE(spinUntil([&runs] { return runs.scenarios().pendingPostActions().isEmpty(); }));
    EXPECT_EQ(autoMeter.signOnCount(), 1);

    window->setQuit([] {});
    window->CikisClick();
    window.reset();
}

TEST_F(MainWindowRunControlsTest, InFrameModeTheManualPortDoesNotStopAFiring)
{
    MeterSimulator manualMeter;
    std::string error;
    ASSERT_TRUE(manualMeter.startTcp(0, &error)) << error;
    manualMeter.setReactionDelayMs(400);
    addMeter(QStringLiteral("11110000"), QStringLiteral("TCPIP"), QString(), 0, QStringLiteral("127.0.0.1"),
             manualMeter.tcpPort());
    // Nobody listens on port 1: the channel's reading fails, which is not what this shows.
    const int autoId = addMeter(QStringLiteral("22220000"), QStringLiteral("TCPIP"), QString(), 0,
                                QStringLiteral("127.0.0.1"), 1);
    auto window = makeWindow();
    AutomaticRuns &runs = *window->automaticRuns();
    ASSERT_TRUE(window->kanalPool().useKanalFrame());
    const int scenarioId = runs.scenarios().manager().CreateSenaryo(
        QStringLiteral("Kanal"), QStringLiteral("0 0 8 * * *"), QStringLiteral("100000000000"), true, QString(),
        QString());
    runs.scenarios().manager().AddMeter(scenarioId, autoId);

    ASSERT_TRUE(selectMeter(*window, QStringLiteral("11110000"), 2));
    int manualRuns = 0;
    QObject::connect(&window->klasikEngine(), &KlasikEngine::runEnded, window.get(), [&manualRuns] { ++manualRuns; });
    action(*window, "acOku")->trigger();
    ASSERT_TRUE(spinUntil([&window] { return window->klasikEngine().isPortOpen(); }));
    runs.scenarios().manager().TriggerNowById(scenarioId);
    EXPECT_EQ(window->kanalPool().channelCount(), 1);
    EXPECT_FALSE(logHas(*window, QStringLiteral("Senaryo #%1 atlandı --- port meşgul (klasik mod).").arg(scenarioId)));
    ASSERT_TRUE(spinUntil([&manualRuns] { return manualRuns == 1; }));
    ASSERT_TRUE(spinUntil([&runs] { return runs.scenarios().pendingPostActions().isEmpty(); }));

    window->setQuit([] {});
    window->CikisClick();
    window.reset();
}

TEST_F(MainWindowRunControlsTest, TheManualReadingControlsAreOffWhileGroupsOrScenariosAreScheduled)
{
    const int meterId = addMeter(QStringLiteral("33330000"), QStringLiteral("TCPIP"), QString(), 0,
                                 QStringLiteral("127.0.0.1"), 1);
    exec("UPDATE Meter SET Auto = 1");
    addScenario(QStringLiteral("Gece"), {meterId});
    exec("UPDATE Senaryo SET CronExpr = '0 0 3 * * *', OkumaListesi = '100000000000', Enabled = 1");

    auto window = makeWindow();
    ASSERT_TRUE(manualReadingUsable(*window)) << "nothing is scheduled at opening";

    // Scenarios started from the ribbon.
    action(*window, "acSenaryoBaslat")->trigger();
    ASSERT_TRUE(window->automaticRuns()->SenaryoAktifMi());
    EXPECT_FALSE(manualReadingUsable(*window));
    action(*window, "acSenaryoDurdur")->trigger();
    ASSERT_FALSE(window->automaticRuns()->SenaryoAktifMi());
    EXPECT_TRUE(manualReadingUsable(*window));

    // Groups started from the ribbon (which starts the scenarios too), then
    // the scenarios stopped alone: the groups still keep the controls off.
    action(*window, "acOtoOkumaBaslat")->trigger();
    ASSERT_TRUE(window->automaticRuns()->OtoGrupAktifMi());
    EXPECT_FALSE(manualReadingUsable(*window));
    action(*window, "acSenaryoDurdur")->trigger();
    ASSERT_FALSE(window->automaticRuns()->SenaryoAktifMi());
    ASSERT_TRUE(window->automaticRuns()->OtoGrupAktifMi());
    EXPECT_FALSE(manualReadingUsable(*window)) << "whichever update ran last";
    action(*window, "acOtoOkumaDurdur")->trigger();
    ASSERT_FALSE(window->automaticRuns()->OtoGrupAktifMi());
    EXPECT_TRUE(manualReadingUsable(*window));

    // Ticking "Açılışta Başlat" of the scenarios starts them as well.
    window->chkSenAcilisBaslat()->setChecked(true);
    ASSERT_TRUE(window->automaticRuns()->SenaryoAktifMi());
    EXPECT_FALSE(manualReadingUsable(*window));
    // A picture to look at, in this test's own folder.
    keepGrab(*window, QStringLiteral("run_controls_scenarios_on.png"));

    window->setQuit([] {});
    window->CikisClick();
    EXPECT_FALSE(window->automaticRuns()->SenaryoAktifMi());
    window.reset();
}

TEST_F(MainWindowRunControlsTest, TheStopOfAutomaticReadingIsUsableWhileWhatItsStartStartedRuns)
{
    // Nobody listens on port 1: the group's one reading fails at once.
    const int meterId = addMeter(QStringLiteral("44440000"), QStringLiteral("TCPIP"), QString(), 0,
                                 QStringLiteral("127.0.0.1"), 1);
    exec("UPDATE Meter SET Auto = 1");
    addScenario(QStringLiteral("Gece"), {meterId});
    exec("UPDATE Senaryo SET CronExpr = '0 0 3 * * *', OkumaListesi = '100000000000', Enabled = 1");

    auto window = makeWindow();
    AutomaticRuns &runs = *window->automaticRuns();
    // The group's schedule as the group manager stores "HEMEN" (once, at once).
    exec("UPDATE OtoOkumaJob SET CronExpr = 'HEMEN'");
    const QString otoTab = window->ribbon()->tabCaption(static_cast<int>(RibbonTab::Oto));
    QAction *start = action(*window, "acOtoOkumaBaslat");
    QAction *stop = action(*window, "acOtoOkumaDurdur");
    ASSERT_TRUE(start->isEnabled());
    ASSERT_FALSE(stop->isEnabled()) << "nothing to stop at opening";

    clickRibbonButton(*window, otoTab, "dxBarBtnOtoBaslat");
    ASSERT_EQ(runs.groups().manager().GrupSayisi(), 1);
    ASSERT_EQ(runs.groups().manager().GrupByIndex(0)->CronExpr, QStringLiteral("HEMEN"));
    EXPECT_FALSE(runs.OtoGrupAktifMi()) << "a HEMEN group is not scheduled after its firing";
    ASSERT_TRUE(runs.SenaryoAktifMi()) << "the start started the scenario too";
    EXPECT_TRUE(stop->isEnabled()) << "the scenario it started runs";
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(manualReadingUsable(*window));

    // Still so once the group's reading has ended.
    ASSERT_TRUE(spinUntil([&window] { return window->kanalPool().activeKanalCount() == 0; }));
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(manualReadingUsable(*window));
    keepGrab(*window, QStringLiteral("run_controls_hemen_started.png"));

    // Its stop stops the scenario, and manual reading is back.
    clickRibbonButton(*window, otoTab, "dxBarBtnOtoDurdur");
    EXPECT_FALSE(runs.SenaryoAktifMi());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(manualReadingUsable(*window));

    // Scenarios started alone (not by that start) are stopped from their own tab.
    action(*window, "acSenaryoBaslat")->trigger();
    ASSERT_TRUE(runs.SenaryoAktifMi());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(start->isEnabled());

    // So are they once their tab has stopped and started again what the
    // start had started.
    action(*window, "acSenaryoDurdur")->trigger();
    clickRibbonButton(*window, otoTab, "dxBarBtnOtoBaslat");
    ASSERT_TRUE(stop->isEnabled());
    action(*window, "acSenaryoDurdur")->trigger();
    EXPECT_FALSE(stop->isEnabled()) << "nothing the start started runs";
    EXPECT_TRUE(start->isEnabled());
    action(*window, "acSenaryoBaslat")->trigger();
    ASSERT_TRUE(runs.SenaryoAktifMi());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(start->isEnabled());

    window->setQuit([] {});
    window->CikisClick();
    window.reset();
}
