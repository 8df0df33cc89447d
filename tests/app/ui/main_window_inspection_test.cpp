// The "Veri İncele" page inside the real main window while readings are
// stored: a reading of the shown meter refreshes the page only while its tab
// is shown, and its queries run off the window thread.
#include "app/main_window.h"
#include "app/reading_engine.h"
#include "app/ribbon_tabs.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "readings/ui/views/inspection_page.h"
#include "readings/ui/views/watch_screen_widget.h"
#include "readings/views/watch_screen_refresher.h"
#include "support/group_reading_fixture.h"
#include "support/meter_simulator.h"
#include "support/tcp_tablo_job.h"

#include <QCoreApplication>
#include <QDockWidget>

#include <gtest/gtest.h>

namespace {

// Stores one TCPIP meter before each test and gives the tests two helpers: the presenter behind
// the Veri dock and a reading that blocks until its writes are done. The meter has to be stored
// before a test builds its TfMain over dm(), because the tests expect the window to come up with
// that meter.
class MainWindowInspectionTest : public GroupReadingFixture
{
protected:
    void SetUp() override
    {
        GroupReadingFixture::SetUp();
        MeterRow row;
        row.comType = QStringLiteral("TCPIP");
        m_meterId = addMeter(row);
    }

    // Finds the dock by its object name and the page by a cast of the dock's widget. The checks
    // are EXPECT because an ASSERT can return only from a void function. The reference belongs to
    // the window's page and must not outlive the window.
    static InspectionPresenter &presenterOf(const TfMain &window)
    {
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlVeri"));
        EXPECT_NE(dock, nullptr);
        auto *page = qobject_cast<InspectionPage *>(dock->widget());
        EXPECT_NE(page, nullptr);
        return page->presenter();
    }

    // One table reading of the simulator's meter through a real TCP channel,
    // to its end and the end of its writes.
    void readOnce(TfMain &window, const MeterSimulator &meter)
    {
        // Set by the slot below, which is connected before the job is dispatched so that a quick
        // end cannot be missed.
        bool ended = false;
        const QMetaObject::Connection done = QObject::connect(
            &window.readingEngine().readDone(), &ReadDoneController::runEnded, &window, [&ended] { ended = true; });
        std::vector<PSayacNokta> jobs;
        jobs.push_back(tcpTabloJob(meter.tcpPort(), m_meterId));
        window.DispatchKanalIs(QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort()), std::move(jobs));
        ASSERT_TRUE(spinUntil([&ended] { return ended; }));
        // The end of the run does not mean the end of its writes, so the writers get their own
        // wait, of up to 60 seconds.
        ASSERT_TRUE(window.readingEngine().writers().waitUntilIdle(std::chrono::seconds(60)));
        // Delivers what was queued for the window's thread meanwhile, so callers can compare
        // counts right after readOnce returns.
        QCoreApplication::processEvents();
        // The slot refers to the local flag, so the connection must not outlast this call.
        QObject::disconnect(done);
    }

    int m_meterId = 0;
};

} // namespace

// Shows the page once with no index rows, hides it, stores a reading, and expects the page to be
// marked stale but left unread until its tab is active again.
TEST_F(MainWindowInspectionTest, AReadingWhileTheDataTabIsHiddenIsShownWhenTheTabIs)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    TfMain window(nullptr, &dm());
    window.resize(1280, 800);
    window.show();
    InspectionPresenter &presenter = presenterOf(window);
    const ViewRowsModel &index = *presenter.model(InspectionPresenter::Pane::Index);

    window.setActiveTab(RibbonTab::Veri);
    // Waits for the first load to settle; a fill still under way would blur the counts compared
    // later.
    ASSERT_TRUE(spinUntil([&presenter] { return presenter.meterId() > 0 && !presenter.isBusy(); }));
    EXPECT_EQ(presenter.meterId(), m_meterId);
    EXPECT_EQ(index.rowCount(), 0);

    window.setActiveTab(RibbonTab::Oku);
    QCoreApplication::processEvents();
    EXPECT_FALSE(presenter.isShown());
    int stored = 0;
    // Counts stored readings that carry a meter id above 0. With the window as context the slot
    // runs in the window's thread, so the plain int needs no lock.
    QObject::connect(&window.readingEngine().writers(), &ReadingWriters::readingStored, &window,
                     [&stored](const ReadingStored &reading) { stored += reading.meterId > 0 ? 1 : 0; });
    const int fills = presenter.fillsStarted();
    readOnce(window, meter);
    // Without a stored reading, the unchanged fill count below would prove nothing.
    ASSERT_GT(stored, 0) << "the reading of the shown meter was stored";
    EXPECT_EQ(presenter.fillsStarted(), fills) << "nothing is read for a page that is not shown";
    EXPECT_TRUE(presenter.isStale());
    EXPECT_EQ(index.rowCount(), 0);

    window.setActiveTab(RibbonTab::Veri);
    // No events are processed between the tab change and this check, so rows read inside
    // setActiveTab would already show here.
    EXPECT_EQ(index.rowCount(), 0) << "the rows come from the page's worker, not inside the tab change";
    ASSERT_TRUE(spinUntil([&presenter, &index] { return !presenter.isBusy() && index.rowCount() > 0; }));
    EXPECT_GE(index.findRow(QStringLiteral("ObisCode"), QStringLiteral("1.8.0")), 0);
    EXPECT_FALSE(presenter.isStale());
}

// While the tab is shown, a stored reading of the shown meter refreshes it,
// through the page's worker.
TEST_F(MainWindowInspectionTest, AReadingWhileTheDataTabIsShownRefreshesIt)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    TfMain window(nullptr, &dm());
    window.resize(1280, 800);
    window.show();
    window.setActiveTab(RibbonTab::Veri);
    InspectionPresenter &presenter = presenterOf(window);
    ASSERT_TRUE(spinUntil([&presenter] { return presenter.meterId() > 0 && !presenter.isBusy(); }));
    // Taken once the first load is over, so a higher count later can come only from after this
    // point.
    const int fills = presenter.fillsStarted();

    readOnce(window, meter);
    const ViewRowsModel &index = *presenter.model(InspectionPresenter::Pane::Index);
    // The page fills after the reading is stored, so the wait is for rows as well as for an idle
    // presenter.
    ASSERT_TRUE(spinUntil([&presenter, &index] { return !presenter.isBusy() && index.rowCount() > 0; }));
    EXPECT_GT(presenter.fillsStarted(), fills);
    EXPECT_GE(index.findRow(QStringLiteral("ObisCode"), QStringLiteral("1.8.0")), 0);
}

// The watch screen follows a stored table reading while its tab is shown,
// and not once it is not.
TEST_F(MainWindowInspectionTest, AReadingRefillsTheWatchScreenOnlyWhileItsTabIsShown)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    TfMain window(nullptr, &dm());
    window.resize(1280, 800);
    window.show();
    auto *dock = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlEkran"));
    ASSERT_NE(dock, nullptr);
    auto *screen = qobject_cast<WatchScreenWidget *>(dock->widget());
    ASSERT_NE(screen, nullptr);
    window.setActiveTab(RibbonTab::Ekran);
    // An idle refresher alone could mean that the first fill has not begun, so at least one
    // started fill is asked for too.
    ASSERT_TRUE(spinUntil([screen] { return screen->refresher().fillsStarted() > 0 && !screen->refresher().isBusy(); }));

    int fills = screen->refresher().fillsStarted();
    readOnce(window, meter);
    ASSERT_TRUE(spinUntil([screen] { return !screen->refresher().isBusy(); }));
    EXPECT_GT(screen->refresher().fillsStarted(), fills);

    window.setActiveTab(RibbonTab::Oku);
    QCoreApplication::processEvents();
    // Counted anew after the tab is hidden, so fills caused by the first reading or the tab change
    // are left out and the second reading must add none.
    fills = screen->refresher().fillsStarted();
    readOnce(window, meter);
    EXPECT_EQ(screen->refresher().fillsStarted(), fills);
}
