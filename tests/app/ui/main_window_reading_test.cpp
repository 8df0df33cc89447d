/*
 * Follows channel jobs through the main window, from dispatch over the channel pool and its panels
 * to the rows the writers store. A run ends on the event loop while its writes are finished by the
 * writers, so the tests wait for both before they read the database. Other tests leave the window
 * with writes queued or with a job still connected, and check what is kept and what is dropped.
 * The last ones cover the panels when the pool replaces a channel, and the switch for frame mode.
 */
#include "app/main_readings_host.h"
#include "app/main_window.h"
#include "app/reading_engine.h"
#include "comm/ui/kanal_panels.h"
#include "app/ui/language_combo.h"
#include "comm/ui/kanal_view.h"
#include "comm/kanal_log.h"
#include "comm/kanal_pool.h"
#include "comm/tick_clock.h"
#include "db/database.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "support/group_reading_fixture.h"
#include "support/meter_simulator.h"
#include "support/tcp_tablo_job.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QCoreApplication>
#include <QDockWidget>

#include <functional>
#include <memory>

namespace {

// The real main window over the station's real database in a temporary
// documents folder, with the meter simulator on TCP. Pauses of the channels
// run at a hundredth of their length.
class MainWindowReadingTest : public GroupReadingFixture
{
protected:
    // Stores the meter before a window is created. The id is read from the connection that made
    // the insert, because SQLite keeps the last row id for each connection.
    void SetUp() override
    {
        GroupReadingFixture::SetUp();
        Database db = open();
        db.prepare("INSERT INTO Meter (MeterCode, SerialNumber) VALUES (:code, :serial)")
            .bind(":code", QStringLiteral("M-1"))
            .bind(":serial", QStringLiteral("12345678"))
            .execute();
        m_meterId = static_cast<int>(db.lastInsertRowId());
    }

    // The rows of a query about the test's meter (bound as ":id").
    QStringList meterRows(std::string_view sql) const
    {
        // Opens its own connection for each call, so it sees only what has been committed. The
        // query has to contain ":id". Columns are joined with a bar, so a row of code and value
        // reads "1.8.0|000123.456".
        Database db = open();
        Statement query = db.prepare(sql);
        query.bind(":id", m_meterId);
        QStringList result;
        while (query.step()) {
            QStringList columns;
            for (int i = 0; i < query.columnCount(); ++i)
                columns << query.text(i);
            result << columns.join(u'|');
        }
        return result;
    }

    // Carries just the meter's id, serial number and group; the other fields keep their defaults.
    TSayacKontekst rawContext() const
    {
        TSayacKontekst ctx;
        ctx.SayId = m_meterId;
        ctx.SaySer = QStringLiteral("12345678");
        ctx.Grup = QStringLiteral("TABLO");
        return ctx;
    }

    // As a member it is set before the window and its channels exist and lasts until after the
    // test body.
    ScopedTickScale m_fastTicks{0.01};
    int m_meterId = 0;
};

} // namespace

// The checks come in three stages: right after dispatch while the channel is busy, after the run
// has ended, and on the stored rows.
TEST_F(MainWindowReadingTest, ATableJobOverTcpIsStoredRawAndAsIndexRowsAndEndsTheRunOnce)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;

    TfMain window;
    QStringList opened;
    // Keeps a sheet from being opened in an outside program and records the attempt, which this
    // job must not make.
    window.readingsHost().setFileOpener([&opened](const QString &path) { opened << path; });
    int runEnds = 0;
    QObject::connect(&window.readingEngine().readDone(), &ReadDoneController::runEnded, &window,
                     [&runEnds] { ++runEnds; });
    int activeChanges = 0;
    QObject::connect(&window.kanalPool(), &KanalPool::runActiveChanged, &window, [&activeChanges](bool) {
        ++activeChanges;
    });

    // The simulator picks its own port, so the key is put together at run time. The pool keeps
    // this text as the channel's name.
    const QString key = QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort());
    std::vector<PSayacNokta> jobs;
    jobs.push_back(tcpTabloJob(meter.tcpPort(), m_meterId));
    window.DispatchKanalIs(key, std::move(jobs));

    // These checks stand before the first wait on purpose: once the event loop spins, the session
    // can end and the panel would be hidden again.
    ASSERT_EQ(window.kanalPool().channelCount(), 1);
    IKanalChannel *channel = window.kanalPool().channelAt(0);
    EXPECT_EQ(channel->IGetKanalAd(), key);
    QWidget *panel = window.kanalPanels()->panelOf(channel);
    ASSERT_NE(panel, nullptr) << "the TCP channel has its panel";
    EXPECT_FALSE(panel->isHidden()) << "shown while the channel works";
    EXPECT_TRUE(window.otoLogDock()->isHidden()) << "the reading tab's panels keep their room";
    EXPECT_FALSE(window.languageCombo()->isEnabled()) << "no language restart while a reading runs";

    // Waits for more than zero and checks for exactly one later, so a second end arriving in the
    // meantime is noticed. The writers come next, because the end of the run does not mean that
    // their queue is empty.
    ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    ASSERT_TRUE(window.readingEngine().writers().waitUntilIdle(std::chrono::seconds(60)));
    QCoreApplication::processEvents();

    EXPECT_EQ(runEnds, 1);
    EXPECT_FALSE(window.kanalPool().otoAktif());
    EXPECT_EQ(window.kanalPool().activeKanalCount(), 0);
    EXPECT_TRUE(panel->isHidden()) << "hidden again once the session has ended";
    EXPECT_TRUE(window.languageCombo()->isEnabled());
    // A retry or a second start would lock and unlock again and push the count above 2.
    EXPECT_EQ(activeChanges, 2) << "locked once at the start and unlocked once at the end";
    EXPECT_EQ(meter.signOnCount(), 1) << "one attempt, no retry";

    const QStringList raw = meterRows("SELECT RType, Description FROM MeterRL WHERE MeterId = :id");
    ASSERT_EQ(raw.size(), 1);
    EXPECT_TRUE(raw.first().startsWith(QStringLiteral("TABLO|")));
    EXPECT_TRUE(raw.first().contains(QStringLiteral("1.8.0(000123.456*kWh)"))) << raw.first().toStdString();

    // The value is kept as the meter sent it, with its leading zeros but without the unit.
    const QStringList index = meterRows("SELECT ObisCode, Val1 FROM MeterTable WHERE MeterId = :id ORDER BY ObisCode");
    EXPECT_TRUE(index.contains(QStringLiteral("1.8.0|000123.456"))) << index.join(u'\n').toStdString();
    // The absence of an error alone could also mean that no notification was written, so the
    // summary is counted too.
    EXPECT_EQ(meterRows("SELECT count(*) FROM ReadNotification WHERE MeterId = :id AND NotificationType = 'READ_ERROR'"),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(meterRows("SELECT count(*) FROM ReadNotification WHERE MeterId = :id AND NotificationType = 'TABLO_SUMMARY'"),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(opened.isEmpty()) << "nothing opened for a job that does not ask to show its sheet";
}

// How the program is left.
struct ShutDownPath
{
    // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    std::function<void(TfMain &)> leave;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const ShutDownPath &path, std::ostream *out)
{
    *out << path.name;
}

class MainWindowShutDownTest : public MainWindowReadingTest, public ::testing::WithParamInterface<ShutDownPath>
{
};

// Fills the writers' queue and leaves at once. No events are processed in between, so it is up to
// the way out to finish the writes and to run their completions while the window still exists.
TEST_P(MainWindowShutDownTest, QueuedWritesReachTheDatabaseAndTheirCompletionsRun)
{
    constexpr int kWrites = 40;
    TfMain window;
    int rawViewRefreshes = 0;
    // Each raw write asks for one refresh when it completes, so this counter counts completions on
    // the window's side.
    QObject::connect(&window.readingsHost(), &MainReadingsHost::meterRawViewReopenRequested, &window,
                     [&rawViewRefreshes] { ++rawViewRefreshes; });
    for (int i = 0; i < kWrites; ++i)
        window.readingEngine().writers().pDBWriteMeterRawAsync(rawContext(), QStringLiteral("okuma %1").arg(i),
                                                                QStringLiteral("TABLO"));

    GetParam().leave(window);

    EXPECT_TRUE(window.readingEngine().isShutDown());
    // The row count shows that the data arrived, the refresh count that the window was told.
    // Either could fail alone, so both must equal the 40 writes.
    EXPECT_EQ(meterRows("SELECT count(*) FROM MeterRL WHERE MeterId = :id"), QStringList{QString::number(kWrites)});
    EXPECT_EQ(rawViewRefreshes, kWrites) << "every completion ran before the window goes";

    // Nothing new is taken once the program is ending.
    std::vector<PSayacNokta> jobs;
    // Port 1 needs no listener, since the job must be turned away before a channel is created for
    // it.
    jobs.push_back(tcpTabloJob(1, m_meterId));
    window.DispatchKanalIs(QStringLiteral("TCP@127.0.0.1:1"), std::move(jobs));
    EXPECT_EQ(window.kanalPool().channelCount(), 0);
}

// Both ways out replace the quit call with an empty function, so the checks after leaving can
// still run in the same application.
INSTANTIATE_TEST_SUITE_P(Paths, MainWindowShutDownTest,
                         ::testing::Values(ShutDownPath{"TrayExit",
                                                        [](TfMain &w) {
                                                            w.setQuit([] {});
                                                            // Takes the last entry of the tray menu, so exit has
                                                            // to stay at the end of it.
                                                            w.trayIcon()->contextMenu()->actions().back()->trigger();
                                                        }},
                                           ShutDownPath{"ExitMenu", [](TfMain &w) {
                                                            w.setQuit([] {});
                                                            w.CikisClick();
                                                        }}),
                         [](const ::testing::TestParamInfo<ShutDownPath> &caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(MainWindowReadingTest, LeavingWhileATcpJobRunsStopsItWithoutEndingTheRunOrWritingHalfAReading)
{
    MeterSimulator meter;
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    // The slow answer keeps the session open while the window closes. Without it the reading could
    // finish first, and nothing would be interrupted.
    meter.setReactionDelayMs(5000);

    auto window = std::make_unique<TfMain>();
    int runEnds = 0;
    QObject::connect(&window->readingEngine().readDone(), &ReadDoneController::runEnded, window.get(),
                     [&runEnds] { ++runEnds; });
    std::vector<PSayacNokta> jobs;
    jobs.push_back(tcpTabloJob(meter.tcpPort(), m_meterId));
    window->DispatchKanalIs(QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort()), std::move(jobs));
    // Makes sure that the job has really reached the meter, so the test does not pass merely
    // because the job never started.
    ASSERT_TRUE(spinUntil([&meter] { return meter.connectionCount() > 0; }));

    // Closing and destroying are separate steps, as in a real exit. The events handled afterwards
    // would bring out anything still addressed to the objects that have gone.
    window->close();
    window.reset();
    QCoreApplication::processEvents();

    EXPECT_EQ(runEnds, 0);
    // No partial text may be stored: zero raw rows and zero index rows.
    EXPECT_EQ(meterRows("SELECT count(*) FROM MeterRL WHERE MeterId = :id"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(meterRows("SELECT count(*) FROM MeterTable WHERE MeterId = :id"), QStringList{QStringLiteral("0")});
}

TEST_F(MainWindowReadingTest, EachChannelHasItsPanelUntilThePoolFreesIt)
{
    // Written before the window is created, which takes the pool size from it. With room for one
    // channel, the second key must replace the first.
    WriteRegString(kRegistryKey, QStringLiteral("MaxKanalFrame"), QStringLiteral("1"));
    TfMain window;
    ASSERT_EQ(window.GetKanalPoolSize(), 1);

    IKanalChannel *serial = window.GetOrCreateKanal(QStringLiteral("COM3@9600"));
    ASSERT_NE(serial, nullptr);
    // The cast gives null for a missing panel as well as for one of another type, so one check
    // covers both.
    EXPECT_NE(qobject_cast<KanalView *>(window.kanalPanels()->panelOf(serial)), nullptr);
    EXPECT_TRUE(window.kanalPanels()->panelOf(serial)->isHidden()) << "idle channels are hidden";

    // The full pool's only channel is idle and serial: it makes room for the TCP key.
    IKanalChannel *tcp = window.GetOrCreateKanal(QStringLiteral("TCP@127.0.0.1:2404"));
    ASSERT_NE(tcp, nullptr);
    EXPECT_EQ(window.kanalPanels()->panelCount(), 1);
    // The old channel is used only as a key here. This has to happen before events are processed,
    // because the pool's deferred deletion would then have made the pointer invalid.
    EXPECT_EQ(window.kanalPanels()->panelOf(serial), nullptr);
    EXPECT_NE(qobject_cast<KanalView *>(window.kanalPanels()->panelOf(tcp)), nullptr);
    QCoreApplication::processEvents(); // the freed channel goes
}

// Checks the action and the pool side by side, so the check mark cannot drift from the mode in
// use. The second trigger shows that the mode can also be turned on again.
TEST_F(MainWindowReadingTest, FrameModeStartsCheckedAndOneToggleTurnsItOff)
{
    TfMain window;
    EXPECT_TRUE(window.kanalPool().useKanalFrame());
    EXPECT_TRUE(window.kanalFrameToggleAction()->isChecked());
    window.kanalFrameToggleAction()->trigger();
    EXPECT_FALSE(window.kanalFrameToggleAction()->isChecked());
    EXPECT_FALSE(window.kanalPool().useKanalFrame());
    window.kanalFrameToggleAction()->trigger();
    EXPECT_TRUE(window.kanalPool().useKanalFrame());
}
