/*
 * Runs the real main window on a station fixture and checks its start, the way log lines reach its
 * memos, and its menu, tabs and about box. Tests write the registry or Mail.ini first, because the
 * window takes those values up while it is constructed. Log lines then wait in the log hub until
 * OtoLogFlushTimerTimer is called by hand, so no test waits for the clock.
 */
#include "app/main_window.h"

#include "app/language_restart.h"
#include "app/ui/about_box.h"
#include "app/ui/language_combo.h"
#include "app/ui/log_panels.h"
#include "app/ui/oto_log_menu.h"
#include "platform/registry.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"
#include "util/log_hub.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <thread>

namespace {

class MainWindowTest : public StationFixture
{
protected:
    // The language and LogLevel belong to the process, not to the window, and building a window
    // sets both from the registry. They go back to 0 and 1 here, or the next test would start with
    // the values of this one.
    void TearDown() override
    {
        SetLangResDil(0);
        LogLevel.store(1);
        StationFixture::TearDown();
    }

    void setReg(const char *name, const char *value)
    {
        WriteRegString(kRegistryKey, QLatin1String(name), QLatin1String(value));
    }

    // An empty memo gives a list with one empty string, not an empty list, so a size of 1 does not
    // tell a lone placeholder from no text.
    static QStringList memoText(const TfMain &window, LogMemo memo)
    {
        return window.logPanels().memo(memo)->toPlainText().split(QLatin1Char('\n'));
    }
};

} // namespace

TEST_F(MainWindowTest, StartsInTheStoredLanguageWithItsPlaceholders)
{
    setReg("Goster", "True");
    setReg("Dil", "2");
    setReg("LogLevel", "0");
    TfMain window;
    EXPECT_EQ(window.dLocal, 2);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vemra-Lok v.%1.%2.%3")
                                        .arg(VEMRA_VERSION_MAJOR)
                                        .arg(VEMRA_VERSION_MINOR)
                                        .arg(VEMRA_VERSION_PATCH));
    EXPECT_EQ(GetLangResDil(), 2);
    EXPECT_EQ(window.languageCombo()->currentText(), QStringLiteral("DE"));
    EXPECT_EQ(LogLevel.load(), 0);
    EXPECT_EQ(window.logDock(LogMemo::OtoStatus)->windowTitle(), QStringLiteral("Systemprotokoll"));
    EXPECT_EQ(memoText(window, LogMemo::OtoStatus),
              QStringList{QString::fromUtf8("[Automatische Auslesung-Log — warten]")});
    EXPECT_EQ(memoText(window, LogMemo::WebStatus), QStringList{QStringLiteral("Nicht verbunden")});
    EXPECT_EQ(memoText(window, LogMemo::SmsStatus), QStringList{QStringLiteral("SMS-Protokoll bereit.")});
}

TEST_F(MainWindowTest, AnUnknownStoredLanguageStartsInTurkish)
{
    // With a valid "Goster" beside it, it is the 7 itself that the window turns down, and both
    // dLocal and the combo fall back to 0.
    setReg("Goster", "True");
    setReg("Dil", "7");
    TfMain window;
    EXPECT_EQ(window.dLocal, 0);
    EXPECT_EQ(window.languageCombo()->currentIndex(), 0);
}

TEST_F(MainWindowTest, LinesReachTheMemoInBatchesAndTheMemoKeepsItsNewest)
{
    TfMain window;
    for (int i = 0; i < 1200; ++i)
        window.AddOtoLog(QStringLiteral("satir %1").arg(i));
    EXPECT_EQ(memoText(window, LogMemo::OtoStatus).size(), 1);  // not yet written
    window.logHub().OtoLogFlushTimerTimer();
    QStringList lines = memoText(window, LogMemo::OtoStatus);
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("] satir 1199")));
    for (int i = 0; i < 10; ++i)
        window.AddOtoLog(QStringLiteral("yeni %1").arg(i));
    window.logHub().OtoLogFlushTimerTimer();
    lines = memoText(window, LogMemo::OtoStatus);
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("] satir 210")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("] yeni 9")));
    EXPECT_EQ(lines, window.logHub().memoLines(LogMemo::OtoStatus));
}

TEST_F(MainWindowTest, BatchesLeaveNoUndoHistoryInAnyMemo)
{
    TfMain window;
    for (int batch = 0; batch < 30; ++batch) {
        for (int i = 0; i < 100; ++i) {
            window.AddOtoLog(QStringLiteral("satir %1.%2").arg(batch).arg(i));
            TfMain::PostActionLogToUi(QStringLiteral("WEB"), QStringLiteral("gönderildi %1.%2").arg(batch).arg(i));
            TfMain::PostActionLogToUi(QStringLiteral("EMAIL"), QStringLiteral("gönderildi %1.%2").arg(batch).arg(i));
        }
        window.logHub().OtoLogFlushTimerTimer();
    }
    window.logHub().resetMemo(LogMemo::SmsStatus, {QStringLiteral("SMS")});
    for (const LogMemo memo : {LogMemo::OtoStatus, LogMemo::WebStatus, LogMemo::DocStatus, LogMemo::SmsStatus}) {
        // An undo stack would hold on to the text of trimmed lines, so memory would grow for as
        // long as the program logs, whatever the line limit.
        const QTextDocument *document = window.logPanels().memo(memo)->document();
        EXPECT_FALSE(document->isUndoRedoEnabled()) << int(memo);
        EXPECT_EQ(document->availableUndoSteps(), 0) << int(memo);
    }
    EXPECT_EQ(memoText(window, LogMemo::OtoStatus).size(), 1000);
    EXPECT_EQ(memoText(window, LogMemo::WebStatus).size(), 500);
    EXPECT_EQ(memoText(window, LogMemo::DocStatus).size(), 500);
}

TEST_F(MainWindowTest, PostActionLinesFromAWorkerReachTheirPanel)
{
    TfMain window;
    std::thread worker([] { TfMain::PostActionLogToUi(QStringLiteral("Email.Send"), QStringLiteral("gönderildi")); });
    worker.join();
    // The worker's call leaves its line as an event for the hub, which has to be delivered on this
    // thread before the flush can write it. Joining first makes sure the event is already posted.
    QCoreApplication::sendPostedEvents(&window.logHub());
    window.logHub().OtoLogFlushTimerTimer();
    const QStringList lines = memoText(window, LogMemo::DocStatus);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8("Doc log hazır."));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8("] [Email.Send] gönderildi")));
}

TEST_F(MainWindowTest, LevelMenuShowsAndChangesTheLevel)
{
    setReg("LogLevel", "2");
    TfMain window;
    OtoLogMenu *menu = window.otoLogMenu();
    // The check marks are brought up to date when the menu is about to open, so its popup handler
    // runs before they are read.
    menu->OtoLogPopupPopup();
    EXPECT_TRUE(menu->levelAction(2)->isChecked());
    EXPECT_FALSE(menu->levelAction(1)->isChecked());
    menu->levelAction(1)->trigger();
    EXPECT_EQ(LogLevel.load(), 1);
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("LogLevel")), QStringLiteral("1"));
    // Changing the level logs a line of its own, which waits for the flush like any other;
    // clearing, below, empties the memo at once.
    window.logHub().OtoLogFlushTimerTimer();
    EXPECT_TRUE(memoText(window, LogMemo::OtoStatus).back().endsWith(QStringLiteral("] Log seviyesi: Log: Normal")));
    menu->clearAction()->trigger();
    EXPECT_TRUE(window.logPanels().memo(LogMemo::OtoStatus)->toPlainText().isEmpty());
}

TEST_F(MainWindowTest, PanelsFollowMailIniAndTheWebSwitch)
{
    QFile file(productPath() + QStringLiteral("/Mail.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Smtp]\nEmailEtkin=1\n[Web]\nWebEtkin=0\n");
    file.close();
    TfMain window;
    // A child widget counts as visible only when its window is shown, so without this the checks
    // for hidden panels would pass for nothing.
    window.show();
    // The delivery logs are panels of the System tab.
    EXPECT_FALSE(window.logDock(LogMemo::DocStatus)->isVisible());
    window.setActiveTab(RibbonTab::Sistem);
    EXPECT_TRUE(window.logDock(LogMemo::DocStatus)->isVisible());
    EXPECT_FALSE(window.logDock(LogMemo::WebStatus)->isVisible());
    EXPECT_FALSE(window.logDock(LogMemo::SmsStatus)->isVisible());
    EXPECT_FALSE(window.logDock(LogMemo::OtoStatus)->isVisible());
    window.setActiveTab(RibbonTab::Oto);
    EXPECT_TRUE(window.logDock(LogMemo::OtoStatus)->isVisible());
    EXPECT_FALSE(window.logDock(LogMemo::DocStatus)->isVisible());
}

TEST_F(MainWindowTest, AboutBoxCaptionsFollowTheLanguage)
{
    setReg("Goster", "True");
    setReg("Dil", "1");
    TfMain window;
    // The call returns with the box still open, which lets the test read it and click its button;
    // a blocking dialog would stop here.
    window.dxBarBtnHakClick();
    TfAbout *about = window.aboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About VLOK"));
    EXPECT_EQ(about->btnClose()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(TfAbout::productLine().startsWith(QStringLiteral("Vemra-Lok v.%1.%2.%3  (")
                                                       .arg(VEMRA_VERSION_MAJOR)
                                                       .arg(VEMRA_VERSION_MINOR)
                                                       .arg(VEMRA_VERSION_PATCH)));
    EXPECT_TRUE(about->isVisible());
    about->btnClose()->click();
    EXPECT_FALSE(about->isVisible());
    window.dxBarBtnHakClick();
    // Closing only hides the box, and a second click brings back the same object.
    EXPECT_EQ(window.aboutBox(), about);
}
