// The "Aktarım" tab of the real window at 1280 x 800, in each language: the
// settings panel takes the width its fields need and the log panels beside
// it the rest, so a web line shows beyond its time stamp from the first
// visit on, also when the tab is reached after another one.
#include "app/main_window.h"
#include "app/ribbon_tabs.h"
#include "app/settings/sistem_ayar_panel.h"
#include "app/ui/log_panels.h"
#include "app/ui/ribbon.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "support/kept_grab.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"
#include "util/log_hub.h"

#include <QApplication>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>

namespace {

// One row of the test: the name is both the test's suffix and part of the picture's file name, so
// it must be unique and made of letters, digits or underscores.
struct TransferCase
{
    const char *name;
    int language;
    std::vector<RibbonTab> before; // tabs visited first
};

// GoogleTest finds this through the argument's namespace and prints the row's name in its
// messages; without it the row would appear as raw bytes.
void PrintTo(const TransferCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainWindowTransferTabTest : public StationFixture, public ::testing::WithParamInterface<TransferCase>
{
protected:
    void TearDown() override
    {
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    // Clicks a tab with mouse events, as the operator would, after finding it by its caption in
    // the window's current language. When no caption matches, nothing is clicked, which is why the
    // test asserts the current tab afterwards.
    static void clickTab(TfMain &window, RibbonTab tab)
    {
        QTabBar *tabs = window.ribbon()->tabBar();
        const QString caption = window.ribbon()->tabCaption(static_cast<int>(tab));
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) != caption)
                continue;
            const QPoint at = tabs->tabRect(i).center();
            const QPointF global = tabs->mapToGlobal(QPointF(at));
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(tabs, &press);
            // After the release no button is held, so the state is NoButton, while the button that
            // changed is still the left one.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(tabs, &release);
        }
        QApplication::processEvents();
    }
};

TEST_P(MainWindowTransferTabTest, TheWebLogTakesTheWidthTheSettingsDoNotNeed)
{
    const TransferCase &c = GetParam();
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(c.language));
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    // The window gets a raw pointer to this object, so it is declared first and destroyed last.
    auto dm = std::make_unique<TfDm>();
    TfMain window(nullptr, dm.get());
    // Caption lengths differ between languages, so a start in the wrong one would measure another
    // layout.
    ASSERT_EQ(GetLangResDil(), c.language);
    window.resize(1280, 800);
    window.show();
    QApplication::processEvents();
    for (RibbonTab tab : c.before)
        clickTab(window, tab);
    // A web line as the web client writes it.
    window.logHub().QueueMemoLine(LogMemo::WebStatus,
                                  QStringLiteral("[01.12.2026 09:15:00] [SyncMeters] ok: 12 meters synchronised "
                                                 "with https://meters.example.org"));
    window.logHub().OtoLogFlushTimerTimer();
    clickTab(window, RibbonTab::Sistem);
    ASSERT_EQ(window.ribbon()->currentTab(), static_cast<int>(RibbonTab::Sistem));

    auto *settings = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSistemAyar"));
    auto *web = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlWeb"));
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(settings->isVisible());
    ASSERT_TRUE(web->isVisible());
    // The limits follow the panel's own size hint, since no fixed width would fit each language.
    // With a hint of 500 in the 1280 wide window, the settings may take up to 540 and the web log
    // must get at least 720, which leaves 20 for borders and the splitter.
    const int needed = window.sistemAyarPanel()->sizeHint().width();
    EXPECT_LE(settings->width(), needed + 40) << "the settings take what their fields need";
    EXPECT_GE(web->width(), window.width() - needed - 60) << "the log panels take the rest";
    keepGrab(window, QStringLiteral("transfer_tab_%1.png").arg(QLatin1String(c.name)));

    // The empty quit function keeps CikisClick from ending the test program.
    window.setQuit([] {});
    window.CikisClick();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, MainWindowTransferTabTest,
    ::testing::Values(TransferCase{"tr", 0, {}}, TransferCase{"en", 1, {}}, TransferCase{"de", 2, {}},
                      TransferCase{"trAfterTheDataTab", 0, {RibbonTab::Veri}},
                      TransferCase{"deAfterTheAutomaticTab", 2, {RibbonTab::Oto, RibbonTab::Senaryo}}),
    [](const ::testing::TestParamInfo<TransferCase> &row) { return std::string(row.param.name); });

} // namespace
