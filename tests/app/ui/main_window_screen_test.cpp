// The main window as a new user meets it: inside the screen, its reading
// tab's panels at the sizes the operator gave them after readings and after
// a restart, and hiding to the tray without a balloon.
#include "app/main_window.h"
#include "app/reading_engine.h"
#include "comm/kanal_log.h"
#include "comm/kanal_pool.h"
#include "comm/tick_clock.h"
#include "db/tf_dm.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "support/event_wait.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"
#include "support/tcp_tablo_job.h"
#include "tray_messages.h"

#include <QApplication>
#include <QDockWidget>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// Fixture for tests that measure the real window. Dock places are taken as plain rectangles, so a
// test can outlive the window it measured and compare them with a second window built on the same
// data module.
class MainWindowScreenTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // Cleared on both sides of the test, so that what one test's TCP channels left behind does
        // not count in the next.
        ForgetTcpKanalCloses();
    }
    void TearDown() override
    {
        // Done before the station itself is taken down, the reverse of the order in SetUp.
        ForgetTcpKanalCloses();
        StationFixture::TearDown();
    }

    // Gives null for a name the window does not have, and most callers use the result unchecked. A
    // renamed dock therefore has to be renamed here too.
    static QDockWidget *dock(const TfMain &window, const char *name)
    {
        return window.findChild<QDockWidget *>(QLatin1String(name));
    }

    // The panels of the reading tab and where they are.
    static constexpr const char *kReadingDocks[] = {"dxdckpnlSay", "dxdckpnlSVeri", "dxdckpnlShell", "dxdckpnlHaber"};
    // One rectangle per name, in the order of kReadingDocks. A hidden dock gives an empty QRect,
    // which is invalid, so it keeps its slot and the lists stay aligned.
    static QList<QRect> readingDockPlaces(const TfMain &window)
    {
        QList<QRect> places;
        for (const char *name : kReadingDocks)
            places << (dock(window, name)->isVisible() ? dock(window, name)->geometry() : QRect());
        return places;
    }
    // Compares the panels now with places taken earlier by readingDockPlaces. Both lists share the
    // order of kReadingDocks, so index i names the same dock in each, and a difference of up to 3
    // pixels passes.
    static void expectPlaced(const TfMain &window, const QList<QRect> &placed, const std::string &when)
    {
        const QList<QRect> now = readingDockPlaces(window);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const QRect &a = now.at(i);
            const QRect &b = placed.at(i);
            const std::string where = std::string(kReadingDocks[i]) + " " + when;
            // Stops at the first hidden panel, but only leaves this helper: the calling test goes
            // on and reports its later checks as well.
            ASSERT_TRUE(a.isValid()) << where << ": hidden";
            EXPECT_NEAR(a.x(), b.x(), 3) << where;
            EXPECT_NEAR(a.y(), b.y(), 3) << where;
            EXPECT_NEAR(a.width(), b.width(), 3) << where;
            EXPECT_NEAR(a.height(), b.height(), 3) << where;
        }
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the factor holds for
    // the whole test.
    ScopedTickScale m_fastTicks{0.02};
};

} // namespace

TEST_F(MainWindowScreenTest, TheMainWindowOpensWithinTheScreen)
{
    // The data module is made before the window and released after it. The inner block ends the
    // window's life first, since the window holds the raw pointer.
    auto dm = std::make_unique<TfDm>();
    {
        TfMain window(nullptr, dm.get());
        window.show();
        QApplication::processEvents();
        const QRect available = window.screen()->availableGeometry();
        // The frame counts the title bar and borders, so it can exceed the screen while the client
        // area still fits. Size is checked on the frame, position on the client area.
        EXPECT_LE(window.frameGeometry().width(), available.width());
        EXPECT_LE(window.frameGeometry().height(), available.height());
        EXPECT_TRUE(available.contains(window.geometry()));
        // An empty quit lets CikisClick go through its leaving steps without ending the
        // application the other tests still need.
        window.setQuit([] {});
        window.CikisClick();
    }
    dm.reset();
}

TEST_F(MainWindowScreenTest, HidingToTheTrayShowsTheIconWithoutABalloon)
{
    auto dm = std::make_unique<TfDm>();
    {
        TfMain window(nullptr, dm.get());
        // The answer is fixed, so the test takes the tray path on a machine without a tray too.
        window.setTrayAvailable([] { return true; });
        // Emptied after the window is built, so that only messages from the hiding count.
        forgetTrayMessages();
        window.show();
        QApplication::processEvents();
        window.close();
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.trayIcon()->isVisible());
        EXPECT_TRUE(trayMessagesShown().isEmpty()) << trayMessagesShown().join(u' ').toStdString();
        // Back from the tray and hidden again: still no balloon.
        window.TrayIcoDblClick();
        // Asks the close question directly instead of through close(), so the second hiding is
        // checked on the handler itself.
        window.FormCloseQuery();
        EXPECT_TRUE(window.trayIcon()->isVisible());
        EXPECT_TRUE(trayMessagesShown().isEmpty()) << trayMessagesShown().join(u' ').toStdString();
        window.setQuit([] {});
        window.CikisClick();
    }
    dm.reset();
}

TEST_F(MainWindowScreenTest, ReadingsLeaveTheReadingTabPanelsAtTheirSizesAndTheLayoutKeepsThem)
{
    MeterIdentity identity;
    identity.serial = "12345678";
    MeterSimulator meter(identity);
    std::string error;
    // Port 0 lets the system choose a free port; meter.tcpPort() gives the real one afterwards.
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    auto dm = std::make_unique<TfDm>();
    int meterId = 0;
    {
        ConnectionHold hold(dm->conQDB1());
        // The channel key and the job below take the simulator's port, not the 8000 stored in this
        // row. The row is there to give the readings a meter id.
        hold.db().exec("INSERT INTO Meter (MeterCode, SerialNumber, ComType, TcpIpNo, TcpPortNo) "
                       "VALUES ('M-1', '12345678', 'TCPIP', '127.0.0.1', 8000)");
        meterId = static_cast<int>(hold.db().lastInsertRowId());
    }
    // Outside both blocks, because the second window is measured against what the first one had.
    QList<int> placed;
    {
        TfMain window(nullptr, dm.get());
        window.show();
        QApplication::processEvents();
        QDockWidget *raw = dock(window, "dxdckpnlSVeri");
        QDockWidget *tree = dock(window, "dxdckpnlShell");
        ASSERT_TRUE(raw && tree && raw->isVisible() && tree->isVisible());
        // The operator gives the two panels their widths.
        window.resizeDocks({raw, tree}, {500, 300}, Qt::Horizontal);
        QApplication::processEvents();
        // The widths Qt really gave, not the 500 and 300 asked for: the layout may have to round
        // or limit them.
        placed = {raw->width(), tree->width()};

        int runEnds = 0;
        QObject::connect(&window.readingEngine().readDone(), &ReadDoneController::runEnded, &window,
                         [&runEnds] { ++runEnds; });
        // The key names the same address and port that the job is built with, so all three
        // readings go to one channel.
        const QString key = QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort());
        for (int reading = 1; reading <= 3; ++reading) {
            std::vector<PSayacNokta> jobs;
            jobs.push_back(tcpTabloJob(meter.tcpPort(), meterId));
            window.DispatchKanalIs(key, std::move(jobs));
            // The counter is never reset: the third pass waits for 3, so an end left over from an
            // earlier reading cannot satisfy it.
            ASSERT_TRUE(spinUntil([&runEnds, reading] { return runEnds >= reading; })) << reading;
            // The end of a run does not mean its results are written. The widths are looked at
            // only after the writers are idle and the events they posted are handled.
            ASSERT_TRUE(window.readingEngine().writers().waitUntilIdle(std::chrono::seconds(60)));
            QApplication::processEvents();
            // Exact here, since nothing should touch the layout during a reading; after the
            // restart below 2 pixels are allowed for restoring it.
            EXPECT_EQ(raw->width(), placed[0]) << "after reading " << reading;
            EXPECT_EQ(tree->width(), placed[1]) << "after reading " << reading;
        }
        window.setQuit([] {});
        window.CikisClick(); // saves the layout
    }
    {
        TfMain again(nullptr, dm.get());
        again.show();
        QApplication::processEvents();
        EXPECT_NEAR(dock(again, "dxdckpnlSVeri")->width(), placed[0], 2) << "kept with the layout";
        EXPECT_NEAR(dock(again, "dxdckpnlShell")->width(), placed[1], 2) << "kept with the layout";
        again.setQuit([] {});
        again.CikisClick();
    }
    dm.reset();
}

TEST_F(MainWindowScreenTest, TheReadingTabPanelsKeepTheirSizesAcrossTabSwitchesSplittersElsewhereAndARestart)
{
    auto dm = std::make_unique<TfDm>();
    QList<QRect> placed;
    int sysLogMoved = 0;
    {
        TfMain window(nullptr, dm.get());
        window.show();
        QApplication::processEvents();
        // The operator gives the panels their sizes.
        window.resizeDocks({dock(window, "dxdckpnlSay")}, {230}, Qt::Vertical);
        window.resizeDocks({dock(window, "dxdckpnlSVeri"), dock(window, "dxdckpnlShell"), dock(window, "dxdckpnlHaber")},
                           {430, 280, 450}, Qt::Horizontal);
        QApplication::processEvents();
        // Measured after the events are handled, when both resizes have settled. Every later check
        // uses these places, never the previous trip's.
        placed = readingDockPlaces(window);
        for (const QRect &place : placed)
            ASSERT_TRUE(place.isValid() && place.height() > 100) << "every panel shown";

        // Ten trips to four tabs make 40 returns, each compared with the first places. A drift of
        // 1 pixel per return would pass three times and fail at the fourth, where a single trip
        // would hide it.
        for (int trip = 1; trip <= 10; ++trip) {
            for (RibbonTab other : {RibbonTab::Kontak, RibbonTab::Veri, RibbonTab::Oto, RibbonTab::Sistem}) {
                window.setActiveTab(other);
                QApplication::processEvents();
                window.setActiveTab(RibbonTab::Oku);
                QApplication::processEvents();
                expectPlaced(window, placed,
                             "after round trip " + std::to_string(trip) + " to " + ribbonTabName(other));
            }
        }

        // The system log's splitter moved on the automatic-reading tab.
        window.setActiveTab(RibbonTab::Oto);
        QApplication::processEvents();
        QDockWidget *sysLog = dock(window, "dxdckpmlSysLog");
        ASSERT_TRUE(sysLog->isVisible());
        const int before = sysLog->height();
        window.resizeDocks({sysLog}, {before + 200}, Qt::Vertical);
        QApplication::processEvents();
        const int moved = sysLog->height();
        // 200 more pixels are asked for, but the other docks' minimum sizes may allow less. Over
        // 100 is enough to tell a moved splitter from the 3 pixels of tolerance.
        ASSERT_GT(moved, before + 100) << "the splitter moved";
        window.setActiveTab(RibbonTab::Oku);
        QApplication::processEvents();
        expectPlaced(window, placed, "after a splitter moved on another tab");
        window.setActiveTab(RibbonTab::Oto);
        QApplication::processEvents();
        EXPECT_NEAR(sysLog->height(), moved, 3) << "that tab keeps its own layout";
        // Kept outside the window's block for the check after the restart.
        sysLogMoved = sysLog->height();
        window.setActiveTab(RibbonTab::Oku);
        QApplication::processEvents();

        window.setQuit([] {});
        window.CikisClick(); // saves the layouts
    }
    {
        TfMain again(nullptr, dm.get());
        again.show();
        QApplication::processEvents();
        // Checked before any tab switch, so the start itself must restore the places; the round
        // trip further down then checks the stored layouts of both tabs.
        expectPlaced(again, placed, "after a restart");
        again.setActiveTab(RibbonTab::Oto);
        QApplication::processEvents();
        EXPECT_NEAR(dock(again, "dxdckpmlSysLog")->height(), sysLogMoved, 3) << "the other tab's layout kept too";
        again.setActiveTab(RibbonTab::Oku);
        QApplication::processEvents();
        expectPlaced(again, placed, "after a restart and a round trip");
        again.setQuit([] {});
        again.CikisClick();
    }
    dm.reset();
}
