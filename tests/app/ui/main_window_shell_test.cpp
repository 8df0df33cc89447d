/*
 * Drives the main window's shell through its own controls: first start, labels by language, docks
 * by tab, closing to the tray, the start and stop actions, leaving, and the language restart.
 * Registry values are written before the window is built, because the window takes its language
 * and its start boxes from them while it is constructed. Tests of the window alone attach a
 * FakeAutoRuns and compare the calls it recorded; tests that need real groups or scenarios give
 * the window a TfDm and insert their rows first. In both cases the helper object must outlive the
 * window. Leaving goes through CikisClick, with a replaced quit wherever the application has to
 * stay alive.
 */
#include "app/fake_auto_runs.h"
#include "app/language_restart.h"
#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "db/tf_dm.h"
#include "app/reading_engine.h"
#include "app/settings/sistem_ayar_panel.h"
#include "app/ui/language_combo.h"
#include "app/ui/oto_log_menu.h"
#include "app/ui/ribbon.h"
#include "platform/registry.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// Fixture with short ways to the registry, the ribbon, the docks and the language drop-down. The
// helpers only read or send input; each test decides when the window is shown.
class MainWindowShellTest : public StationFixture
{
protected:
    void TearDown() override
    {
        // The language and the log level are shared by the whole process, so a window built in
        // English or German would otherwise leave its language to the next test.
        SetLangResDil(0);
        LogLevel.store(1);
        StationFixture::TearDown();
    }

    // Name and value are taken as Latin-1, so Turkish letters outside that set cannot be passed
    // through here.
    static void setReg(const char *name, const char *value)
    {
        WriteRegString(kRegistryKey, QLatin1String(name), QLatin1String(value));
    }
    static QString reg(const char *name) { return ReadRegString(kRegistryKey, QLatin1String(name)); }

    // In the ribbon's own order, so a test that compares the list also checks where each tab
    // stands.
    static QStringList tabCaptions(const TfMain &window)
    {
        QStringList captions;
        for (int i = 0; i < window.ribbon()->tabCount(); ++i)
            captions << window.ribbon()->tabCaption(i);
        return captions;
    }

    // Visible means shown on the screen: before window.show() the list is empty whatever the
    // active tab is.
    static QStringList visibleDocks(const TfMain &window)
    {
        QStringList names;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>()) {
            if (dock->isVisible())
                names << dock->objectName();
        }
        // findChildren follows the object tree, which is no promise of the tests. Expected lists
        // are therefore written in sorted order, such as "dxdckpmlSysLog" before "dxdckpnlOtoLog"
        // because m comes before n.
        names.sort();
        return names;
    }

    // A key press on the drop-down's open list, as the operator's keyboard sends it.
    static void keyOnPopup(LanguageCombo *combo, int key)
    {
        // Goes to the list's view, not to the combo box, since the open list is what has the
        // keyboard. sendEvent returns after the key is handled, so the result can be checked on
        // the next line.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(combo->view(), &press);
    }
};

} // namespace

TEST_F(MainWindowShellTest, FirstStartWithEmptySettingsShowsTheDefaults)
{
    // No registry value is set and no data module is given, so everything below is what the window
    // falls back to by itself.
    TfMain window;
    window.show();
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Vemra-Lok v.")));
    EXPECT_EQ(tabCaptions(window),
              (QStringList{QStringLiteral("Okuma"), QStringLiteral("Kontaklar"), QStringLiteral("Otomatik Okuma"),
                           QStringLiteral("Senaryo Okuma"), QString::fromUtf8("Veri İncele"), QStringLiteral("Rapor"),
                           QStringLiteral("Ekran"), QString::fromUtf8("Aktarım")}));
    // The internal names are checked beside the captions, because they stay the same when the
    // language changes: the tab captioned "Aktarım" is "rbTbSistem".
    EXPECT_EQ(window.ribbon()->tabName(0), QStringLiteral("rbTbOku"));
    EXPECT_EQ(window.ribbon()->tabName(7), QStringLiteral("rbTbSistem"));
    EXPECT_EQ(window.activeTab(), RibbonTab::Oku);
    // No data module: no meter list.
    EXPECT_EQ(visibleDocks(window), (QStringList{QStringLiteral("dxdckpnlHaber"), QStringLiteral("dxdckpnlShell")}));
    EXPECT_FALSE(window.chkOtoAcilisBaslat()->isChecked());
    EXPECT_FALSE(window.chkSenAcilisBaslat()->isChecked());
    EXPECT_EQ(window.cronExprEdit()->text(), QStringLiteral("0 0 8 * * *"));
    EXPECT_EQ(window.languageCombo()->currentIndex(), 0);
    // The ini file and the data folder are made by the start itself; nothing in the test creates
    // them.
    EXPECT_TRUE(QFileInfo::exists(productPath() + QStringLiteral("/Mail.ini")));
    EXPECT_TRUE(QFileInfo(productPath() + QStringLiteral("/VLOKData")).isDir());
    EXPECT_TRUE(window.sistemAyarPanel()->webCheck()->isChecked());
    EXPECT_FALSE(window.sistemAyarPanel()->serverNameEdit()->isEnabled());
    EXPECT_EQ(window.sistemAyarPanel()->apiKeyEdit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window.trayIcon()->isVisible());
    // No group and scenario controller yet: their actions are disabled.
    EXPECT_FALSE(window.groupAction("acOtoOkumaBaslat")->isEnabled());
    EXPECT_FALSE(window.groupAction("acSenaryoDurdur")->isEnabled());
}

TEST_F(MainWindowShellTest, EnglishLabelsEveryControlOfTheTextTable)
{
    setReg("Goster", "True");
    // Language 1 is English; 0 is Turkish and 2 German, in the order of the drop-down.
    setReg("Dil", "1");
    TfMain window;
    // The window is never shown: the labels are already set when the constructor returns.
    EXPECT_EQ(tabCaptions(window),
              (QStringList{QStringLiteral("Readout"), QStringLiteral("Contactors"), QStringLiteral("Auto Reading"),
                           QStringLiteral("Scenario Readout"), QStringLiteral("Inspect Data"), QStringLiteral("Report"),
                           QStringLiteral("Screen"), QStringLiteral("Transfer")}));
    const QList<QAction *> tray = window.trayIcon()->contextMenu()->actions();
    // Asserted, because the next lines index the list and the order counts: show first, exit
    // second.
    ASSERT_EQ(tray.size(), 2);
    EXPECT_EQ(tray[0]->text(), QStringLiteral("Show"));
    EXPECT_EQ(tray[1]->text(), QStringLiteral("Exit"));
    EXPECT_EQ(window.otoLogMenu()->levelAction(0)->text(), QStringLiteral("Log: Errors only"));
    EXPECT_EQ(window.otoLogMenu()->clearAction()->text(), QStringLiteral("Clear Log"));
    EXPECT_EQ(window.chkOtoAcilisBaslat()->text(), QStringLiteral("Start Reading on Launch"));
    EXPECT_EQ(window.groupAction("acOtoOkumaBaslat")->text(), QStringLiteral("START"));
}

TEST_F(MainWindowShellTest, TheTabsShowTheirDockSites)
{
    TfMain window;
    window.show();
    window.setActiveTab(RibbonTab::Senaryo);
    EXPECT_EQ(visibleDocks(window), (QStringList{QStringLiteral("dxdckpmlSysLog"), QStringLiteral("dxdckpnlOtoLog")}));
    window.setActiveTab(RibbonTab::Kontak);
    // This tab has no dock of its own here, as the window has no data module.
    EXPECT_TRUE(visibleDocks(window).isEmpty());
    window.setActiveTab(RibbonTab::Sistem);
    // Only these two are asked for, so other docks on this tab do not matter to the test.
    EXPECT_TRUE(visibleDocks(window).contains(QStringLiteral("dxdckpnlSistemAyar")));
    EXPECT_TRUE(visibleDocks(window).contains(QStringLiteral("dxdckpnlWeb"))); // web posting on by default
    window.setActiveTab(RibbonTab::Oku);
    EXPECT_EQ(visibleDocks(window), (QStringList{QStringLiteral("dxdckpnlHaber"), QStringLiteral("dxdckpnlShell")}));
}

TEST_F(MainWindowShellTest, StartAtOpeningRunsOnceAndTheTrayRestoreRebuildsNothing)
{
    setReg("Goster", "True");
    setReg("Dil", "0");
    setReg("OtoAcilisBaslat", "True");
    setReg("SenAcilisBaslat", "False");
    // Declared before the window, so it is destroyed after it and the window's pointer stays good
    // to the end.
    FakeAutoRuns runs;
    TfMain window;
    // Must come before show(): the first show is the moment the window asks for the start at
    // opening.
    window.setAutoReadingRuns(&runs);
    window.setTrayAvailable([] { return true; });
    EXPECT_TRUE(window.chkOtoAcilisBaslat()->isChecked());
    window.show();
    // The two numbers are the start boxes, groups then scenarios: "True" and "False" in the
    // registry give (1,0). The list must hold this one call and nothing else.
    EXPECT_EQ(runs.calls, QStringList{QStringLiteral("startAtFirstShow(1,0)")});
    EXPECT_FALSE(window.groupAction("acOtoOkumaBaslat")->isEnabled());
    EXPECT_TRUE(window.groupAction("acOtoOkumaDurdur")->isEnabled());
    // Scenarios were not started, so their start stays usable while that of the groups is
    // disabled.
    EXPECT_TRUE(window.groupAction("acSenaryoBaslat")->isEnabled());

    window.setActiveTab(RibbonTab::Oto);
    window.close();
    EXPECT_FALSE(window.isVisible());
    // Closing with a tray only hides. A window marked as leaving would have stopped the runs.
    EXPECT_FALSE(window.isLeaving());
    EXPECT_TRUE(window.trayIcon()->isVisible());
    // Emptied so that the checks below see only what the restore calls.
    runs.calls.clear();
    window.trayIcon()->contextMenu()->actions().front()->trigger(); // "Göster"
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.trayIcon()->isVisible());
    EXPECT_EQ(window.activeTab(), RibbonTab::Oto);
    // Searched in the joined text, because the recorded entry carries its arguments: contains() on
    // the list would need the full "startAtFirstShow(1,0)" and would miss the call with other
    // numbers.
    EXPECT_FALSE(runs.calls.join(QLatin1Char(' ')).contains(QStringLiteral("startAtFirstShow")));
    EXPECT_TRUE(runs.calls.contains(QStringLiteral("RefreshOtoGrupList")));
    EXPECT_TRUE(runs.groupsRunning);
}

TEST_F(MainWindowShellTest, WithoutATrayClosingMinimises)
{
    TfMain window;
    window.setTrayAvailable([] { return false; });
    window.show();
    window.close();
    // Qt counts a minimised window as visible. Both checks together tell it from a hidden one,
    // which the operator could not bring back without a tray icon.
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(window.trayIcon()->isVisible());
}

TEST_F(MainWindowShellTest, TheRunActionsAndCheckBoxesReachTheController)
{
    FakeAutoRuns runs;
    TfMain window;
    window.setAutoReadingRuns(&runs);
    window.groupAction("acOtoOkumaBaslat")->trigger();
    window.groupAction("acSenaryoBaslat")->trigger();
    // Looked at between start and stop, because the stop that follows makes the action usable
    // again.
    EXPECT_FALSE(window.groupAction("acSenaryoBaslat")->isEnabled());
    window.groupAction("acSenaryoDurdur")->trigger();
    window.groupAction("acOtoYoneticiAc")->trigger();
    // The whole list is compared, so an action that reaches the controller twice, or in another
    // order, fails too.
    EXPECT_EQ(runs.calls, (QStringList{QStringLiteral("acOtoOkumaBaslat"), QStringLiteral("acSenaryoBaslat"),
                                       QStringLiteral("acSenaryoDurdur"), QStringLiteral("acOtoYoneticiAc")}));
    runs.calls.clear();
    // Ticking the box must do two things at once: store the setting and tell the controller. The
    // groups' setting has to read "False" all the same.
    window.chkSenAcilisBaslat()->setChecked(true);
    EXPECT_EQ(reg("SenAcilisBaslat"), QStringLiteral("True"));
    EXPECT_EQ(reg("OtoAcilisBaslat"), QStringLiteral("False"));
    EXPECT_EQ(runs.calls, QStringList{QStringLiteral("senAcilisBaslatTicked")});
}

TEST_F(MainWindowShellTest, LeavingStopsTheRunsThenSavesTheSettingsThenQuits)
{
    setReg("Goster", "True");
    setReg("Dil", "2");
    FakeAutoRuns runs;
    TfMain window;
    window.setAutoReadingRuns(&runs);
    QStringList steps;
    // The lambda notes the state at the very moment of quitting: the calls made so far, then
    // "quit", then the stored language. A stop that came after the quit would be absent from the
    // list.
    window.setQuit([&steps, &runs] {
        steps << runs.calls << QStringLiteral("quit") << ReadRegString(kRegistryKey, QStringLiteral("Dil"));
    });
    window.chkOtoAcilisBaslat()->setChecked(true);
    window.sistemAyarPanel()->urlEdit()->setText(QStringLiteral("https://example.invalid"));
    // Set by the program, not picked from the open list, so it is no choice of the operator: the
    // registry keeps 2 and no restart becomes pending.
    window.languageCombo()->setCurrentIndex(0);
    window.CikisClick();
    window.CikisClick(); // only the first call acts
    // A second pass through the leaving steps would add its own entries, so the exact three also
    // prove that the second CikisClick did nothing.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("stopForShutdown"), QStringLiteral("quit"), QStringLiteral("2")}));
    EXPECT_TRUE(window.readingEngine().isShutDown());
    EXPECT_EQ(reg("OtoAcilisBaslat"), QStringLiteral("True"));
    EXPECT_FALSE(reg("DockLayout").isEmpty());
    EXPECT_FALSE(window.languageRestart().restartPending());
}

TEST_F(MainWindowShellTest, TheLanguageDropDownRestartsOnlyForAnotherLanguagePicked)
{
    TfMain window;
    window.show();
    LanguageCombo *combo = window.languageCombo();

    // Opened and closed with Esc: nothing.
    combo->showPopup();
    keyOnPopup(combo, Qt::Key_Escape);
    EXPECT_FALSE(window.languageRestart().restartPending());
    // The same language picked again: nothing.
    combo->showPopup();
    // Row 0 is the language already in use. Return then closes the list as a real pick, which must
    // be told apart from a change.
    combo->view()->setCurrentIndex(combo->model()->index(0, 0));
    keyOnPopup(combo, Qt::Key_Return);
    EXPECT_FALSE(window.languageRestart().restartPending());
    // Disabled while a reading runs, hidden, minimised: nothing.
    combo->showPopup();
    // The list is still open when the drop-down is disabled, so it closes without a choice. Hiding
    // and minimising below close it in the same way, and none of these may count as a pick.
    window.actoolbaroff();
    window.actoolbaron();
    combo->showPopup();
    combo->hide();
    combo->show();
    window.showMinimized();
    window.showNormal();
    EXPECT_FALSE(window.languageRestart().restartPending());
    // "EN" picked: the restart is armed with English.
    combo->showPopup();
    combo->view()->setCurrentIndex(combo->model()->index(1, 0));
    keyOnPopup(combo, Qt::Key_Return);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(window.languageRestart().restartPending());
    EXPECT_EQ(window.languageRestart().chosenLanguage(), 1);
    // The pick armed a real restart; it is cancelled so that it cannot go off after the test has
    // what it needs.
    window.languageRestart().cancel();
}

TEST_F(MainWindowShellTest, GroupsTheOperatorStartedKeepRunningAfterARestoreFromTheTray)
{
    auto dm = std::make_unique<TfDm>();
    {
        // The hold lives in its own block, so the connection is given back before the window
        // starts to use the data module.
        ConnectionHold hold(dm->conQDB1());
        // Auto = 1 marks the meter for automatic reading, so the groups have something to run.
        hold.db().exec("INSERT INTO Meter (SerialNumber, ComType, TcpIpNo, TcpPortNo, Auto) "
                       "VALUES ('11111111', 'TCPIP', '127.0.0.1', 1, 1)");
    }
    {
        TfMain window(nullptr, dm.get());
        window.setTrayAvailable([] { return true; });
        window.show();
        ASSERT_NE(window.automaticRuns(), nullptr);
        EXPECT_FALSE(window.automaticRuns()->OtoGrupAktifMi()); // not started at opening
        EXPECT_TRUE(window.groupAction("acOtoOkumaBaslat")->isEnabled());
        // Started by hand, unlike in the test with the fake: a restore that repeated the opening
        // steps would find the start box off and could lose these groups.
        window.groupAction("acOtoOkumaBaslat")->trigger();
        EXPECT_TRUE(window.automaticRuns()->OtoGrupAktifMi());
        EXPECT_FALSE(window.groupAction("acOtoOkumaBaslat")->isEnabled());
        EXPECT_TRUE(window.groupAction("acOtoOkumaDurdur")->isEnabled());

        window.close();
        window.TrayIcoDblClick();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.automaticRuns()->OtoGrupAktifMi());
        // One for the opening and one for the restore, which shows that the window really went
        // through a second show.
        EXPECT_EQ(window.showCount(), 2);

        window.setQuit([] {});
        window.CikisClick();
        // The window object still exists after leaving, so its runs can be asked whether they
        // stopped.
        EXPECT_FALSE(window.automaticRuns()->OtoGrupAktifMi());
    }
    dm.reset();
}

TEST_F(MainWindowShellTest, ScenariosStartAtOpeningAndStopWhenLeaving)
{
    setReg("Goster", "True");
    setReg("Dil", "0");
    setReg("SenAcilisBaslat", "True");
    auto dm = std::make_unique<TfDm>();
    {
        ConnectionHold hold(dm->conQDB1());
        // The link row names scenario 1 and meter 1, the ids the first rows of empty tables get.
        // It has to come last, after both rows exist.
        hold.db().exec("INSERT INTO Meter (SerialNumber, ComType, TcpIpNo, TcpPortNo) VALUES ('1', 'TCPIP', '127.0.0.1', 1);"
                       "INSERT INTO Senaryo (Ad, CronExpr, OkumaListesi, Enabled) "
                       "VALUES ('S1', '0 0 3 * * *', '110000000000', 1);"
                       "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, 1);");
    }
    {
        TfMain window(nullptr, dm.get());
        window.show();
        ASSERT_NE(window.automaticRuns(), nullptr);
        // Active means started and waiting for its time; the test needs no reading to take place.
        EXPECT_TRUE(window.automaticRuns()->SenaryoAktifMi());
        // Only the scenarios' box was set, so the groups must stay still.
        EXPECT_FALSE(window.automaticRuns()->OtoGrupAktifMi());
        EXPECT_FALSE(window.groupAction("acSenaryoBaslat")->isEnabled());
        EXPECT_TRUE(window.groupAction("acSenaryoDurdur")->isEnabled());
        window.setQuit([] {});
        window.CikisClick();
        EXPECT_FALSE(window.automaticRuns()->SenaryoAktifMi());
    }
    dm.reset();
}

TEST_F(MainWindowShellTest, ALanguageRestartStartsTheNewProcessThenEndsTheOldEventLoop)
{
    setReg("Goster", "True");
    setReg("Dil", "0");
    // The real window and application: leaving ends the event loop through
    // QCoreApplication::quit, which closes the windows first.
    TfMain window;
    QStringList launched;
    // Takes the place of starting a process: it notes the arguments and answers true, which the
    // restart takes as a successful start.
    window.languageRestart().setLauncher([&launched](const QString &, const QStringList &arguments) {
        launched << arguments;
        return true;
    });
    window.show();

    // "EN" picked in the drop-down as the operator picks it.
    QTimer::singleShot(0, &window, [&window] {
        LanguageCombo *combo = window.languageCombo();
        combo->showPopup();
        combo->view()->setCurrentIndex(combo->model()->index(1, 0));
        keyOnPopup(combo, Qt::Key_Return);
    });
    // Only a guard against a loop that never ends.
    bool stillRunning = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&stillRunning] {
        stillRunning = true;
        // The exit code tells the two ends apart: 1 from this guard, 0 from the ordinary quit
        // checked below.
        QCoreApplication::exit(1);
    });
    guard.start(std::chrono::minutes(2));
    const int code = QApplication::exec();
    guard.stop();

    EXPECT_FALSE(stillRunning) << "the old process's event loop did not end";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(window.isLeaving());
    EXPECT_FALSE(window.isVisible());
    // One entry in all, so the new process was launched once and with this single argument.
    EXPECT_EQ(launched, QStringList{QStringLiteral("--restart")});
    EXPECT_EQ(reg("Dil"), QStringLiteral("1")) << "leaving keeps the language the new process starts in";
    EXPECT_TRUE(window.readingEngine().isShutDown());
}

TEST_F(MainWindowShellTest, ARestartWhoseNewProcessCannotStartLeavesTheStationReading)
{
    auto dm = std::make_unique<TfDm>();
    {
        ConnectionHold hold(dm->conQDB1());
        hold.db().exec("INSERT INTO Meter (SerialNumber, ComType, TcpIpNo, TcpPortNo, Auto) "
                       "VALUES ('11111111', 'TCPIP', '127.0.0.1', 1, 1)");
    }
    {
        TfMain window(nullptr, dm.get());
        bool quit = false;
        window.setQuit([&quit] { quit = true; });
        // Answers false, as a launch that failed. The restart has to learn this before it begins
        // to leave, because stopped groups and a closed engine could not simply be taken back.
        window.languageRestart().setLauncher([](const QString &, const QStringList &) { return false; });
        window.show();
        window.groupAction("acOtoOkumaBaslat")->trigger();
        // Asserted as the starting point: without running groups the later check that they keep
        // running would mean nothing.
        ASSERT_TRUE(window.automaticRuns()->OtoGrupAktifMi());

        // The two steps of a restart called directly, the pick of language 1 and then the timer's
        // handler, so the test neither opens the list nor waits for the timer.
        window.languageRestart().dxbrdilCloseUp(1);
        window.languageRestart().tmrrestartTimer();

        EXPECT_FALSE(quit);
        EXPECT_FALSE(window.isLeaving());
        // Language 1 was picked, but 0 must still be stored: otherwise the next ordinary start
        // would come up in a language whose restart never took place.
        EXPECT_EQ(reg("Dil"), QStringLiteral("0")) << "the settings keep the language the station still speaks";
        EXPECT_TRUE(window.automaticRuns()->OtoGrupAktifMi()) << "the groups keep running";
        EXPECT_FALSE(window.readingEngine().isShutDown()) << "the reading engine still takes jobs";
        EXPECT_TRUE(window.groupAction("acOtoOkumaDurdur")->isEnabled());

        // Replaces the recording quit, now that its flag has been checked, and the window leaves
        // in the ordinary way while the data module still exists.
        window.setQuit([] {});
        window.CikisClick();
    }
    dm.reset();
}
