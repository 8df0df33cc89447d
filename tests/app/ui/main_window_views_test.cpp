#include "app/main_window.h"
#include "app/ribbon_tabs.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "readings/ui/views/inspection_page.h"
#include "readings/ui/views/watch_screen_model.h"
#include "readings/ui/views/watch_screen_widget.h"
#include "readings/views/watch_screen_refresher.h"
#include "support/event_wait.h"
#include "support/kept_grab.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QFontMetrics>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

class MainWindowViewsTest : public StationFixture, public ::testing::WithParamInterface<int>
{
protected:
    void TearDown() override
    {
        SetLangResDil(0);
        StationFixture::TearDown();
    }
};

// The data, watch-screen and report tabs show their views over the station's
// database, and showing the data tab fills the inspection page.
TEST_P(MainWindowViewsTest, DataWatchScreenAndReportTabsShowTheirViews)
{
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(GetParam()));
    auto dm = std::make_unique<TfDm>();
    {
        ConnectionHold hold(dm->conQDB1());
        hold.db().exec("INSERT INTO Meter (Id, SerialNumber, MeterCode, ComType) VALUES (1, '61001234', 'Şişli Trafo', 'TCPIP');"
                       "INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1, Exponent, "
                       "Description) VALUES (1, '1.8.0', '', '1.8.0', '2026-12-01 10:00:00', '0123.45', 'kWh', 'Aktif İthal');");
    }
    {
        TfMain window(nullptr, dm.get());
        window.resize(1400, 900);
        window.show();
        QCoreApplication::processEvents();
        auto *veri = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlVeri"));
        auto *ekran = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlEkran"));
        ASSERT_NE(veri, nullptr);
        ASSERT_NE(ekran, nullptr);
        ASSERT_NE(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlRapor")), nullptr);
        auto *page = qobject_cast<InspectionPage *>(veri->widget());
        ASSERT_NE(page, nullptr);

        // The page is read once its tab shows it, off the window thread.
        window.setActiveTab(RibbonTab::Veri);
        QCoreApplication::processEvents();
        EXPECT_TRUE(veri->isVisible());
        ASSERT_TRUE(spinUntil([page] { return page->presenter().meterId() > 0 && !page->presenter().isBusy(); }));
        EXPECT_EQ(page->presenter().meterId(), 1);
        EXPECT_EQ(page->presenter().model(InspectionPresenter::Pane::Index)->rowCount(), 1);
        keepGrab(window, QStringLiteral("main_window_veri_%1.png").arg(GetParam()));

        window.setActiveTab(RibbonTab::Ekran);
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<WatchScreenWidget *>(ekran->widget());
        ASSERT_NE(screen, nullptr);
        // The tab's activation asks for a fill, which comes back from its worker.
        ASSERT_TRUE(spinUntil([screen] { return screen->model().cells().columnCount == 3; }));
        EXPECT_EQ(screen->model().cells().at(0, 1), QStringLiteral("Şişli Trafo"));
        EXPECT_EQ(screen->model().cells().at(2, 1), formatWatchValue(QStringLiteral("0123.45"), QLocale()));
        // The reading time is shown whole, not cut short.
        auto *grid = screen->findChild<QTableView *>();
        ASSERT_NE(grid, nullptr);
        // The view's text margins on both sides and the grid line.
        const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        EXPECT_GE(grid->columnWidth(1),
                  QFontMetrics(screen->model().cellFont()).horizontalAdvance(screen->model().cells().at(1, 1)) +
                      margins);
        keepGrab(window, QStringLiteral("main_window_ekran_%1.png").arg(GetParam()));

        window.setActiveTab(RibbonTab::Rapor);
        QCoreApplication::processEvents();
        // The report tab's groups: the report buttons, the range with its
        // show button last, and the delete button in neither.
        const auto actionsOf = [&window](const char *group) {
            QStringList names;
            if (auto *bar = window.findChild<QToolBar *>(QLatin1String(group)))
                for (QAction *action : bar->actions())
                    if (!action->objectName().isEmpty() && !qobject_cast<QWidgetAction *>(action))
                        names << action->objectName();
            return names;
        };
        EXPECT_EQ(actionsOf("BarManagerRapor"),
                  (QStringList{QStringLiteral("dxBtnRaporYonet"), QStringLiteral("dxBtnRaporGrafik"),
                               QStringLiteral("dxBtnRaporExcel")}));
        EXPECT_EQ(actionsOf("BarManagerRaporTarih"), QStringList{QStringLiteral("dxBtnRaporGosterTarih")});
        auto *range = window.findChild<QToolBar *>(QStringLiteral("BarManagerRaporTarih"));
        ASSERT_NE(range, nullptr);
        ASSERT_GE(range->actions().size(), 2);
        EXPECT_TRUE(range->actions().at(range->actions().size() - 2)->isSeparator());
        keepGrab(window, QStringLiteral("main_window_rapor_%1.png").arg(GetParam()));
    }
    dm.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowViewsTest, ::testing::Values(0, 1, 2));

} // namespace
