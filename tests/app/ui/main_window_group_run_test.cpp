// A reading group made through the windows, end to end: the real main window
// over the station's encrypted database, the group manager window opened
// from the group panel and driven as an operator would (the connection
// chooser and the question boxes answered by the test), the scheduler on a
// clock the test moves, the reading engine's real TCP channel against the
// meter simulator, and the group panel showing the run.
#include "app/automatic_runs.h"
#include "app/main_readings_host.h"
#include "app/main_window.h"
#include "app/meters/meter_columns.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/reading_engine.h"
#include "delivery/web/web_outbox.h"
#include "platform/registry.h"
#include "readings/read_done_controller.h"
#include "readings/read_run_hooks.h"
#include "readings/reading_writers.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"
#include "schedule/ui/auto_run_panel.h"
#include "schedule/ui/oto_okuma_yonetici.h"
#include "support/group_reading_fixture.h"
#include "support/http_test_server.h"
#include "support/kept_grab.h"
#include "support/meter_simulator.h"
#include "util/lang_res.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QFile>
#include <QPushButton>
#include <QTableView>

namespace {

// The station's recent-readings poster as the group manager reaches it.
class RecordingPoster final : public RecentReadingsPoster
{
public:
    // Counts the request and sends nothing, so `posts` tells how often the manager asked for a
    // delivery.
    void PostRecentReadingsAsync() override { ++posts; }
    int posts = 0;
};

// The columns of the group panel after the dot.
enum GroupColumn { Dot = 0, No, Connection, Meters, Reads, Schedule, LastRun, Status };

// Gives the tests a main window whose time stands still until they change `now`, with helpers to
// reach the group panel, read its cells and open the group manager. A job fires only inside a
// PollEvents call made by the test.
class MainWindowGroupRunTest : public GroupReadingFixture
{
protected:
    // The language is shared by the whole process, so a German run would otherwise leave its texts
    // to the next test.
    void TearDown() override
    {
        SetLangResDil(0);
        GroupReadingFixture::TearDown();
    }

    // The window on the test's clock, shown (its first show builds the groups).
    std::unique_ptr<TfMain> makeWindow()
    {
        // The function reads `now` at each call, so assigning the member moves the window's time.
        // It holds `this`, so the window must not outlive the fixture.
        auto window = std::make_unique<TfMain>(nullptr, m_dm.get(), [this] { return now; });
        window->automaticRuns()->scheduler().timer().stop(); // the test polls
        // Paths the window would open in another program are only noted in `opened`.
        window->readingsHost().setFileOpener([this](const QString &path) { opened << path; });
        window->resize(1400, 900);
        window->show();
        window->setActiveTab(RibbonTab::Oto);
        return window;
    }

    // Null when the dock is missing or holds another kind of widget, so callers can check the
    // result before they use it.
    static AutoRunPanel *groupPanel(TfMain &window)
    {
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlOto"));
        return dock ? qobject_cast<AutoRunPanel *>(dock->widget()) : nullptr;
    }

    // A row that does not exist reads as an empty string, just like an empty cell. Check the row
    // count first where an empty text is expected.
    static QString cell(AutoRunPanel *panel, int row, GroupColumn column)
    {
        return panel->table()->model()->index(row, column).data().toString();
    }

    // The group manager as the panel's button opens it; the connection
    // chooser picks `connectionKey`.
    static TfrmOtoOkumaYonetici *openGroupManager(AutoRunPanel *panel, const QString &connectionKey)
    {
        // The click opens the manager before it returns, so instance() can be asked straight away.
        // The chooser is set right after that, before any button that asks for a connection is
        // pressed.
        panel->managerButton()->click();
        TfrmOtoOkumaYonetici *manager = TfrmOtoOkumaYonetici::instance();
        if (manager) {
            // The key is captured by value because the manager keeps this function after the
            // helper has returned. If no row has the key, `key` stays untouched and false is
            // returned, as when nothing was chosen.
            manager->connectionChooserOverride = [connectionKey](const std::vector<TBaglantiInfo> &rows,
                                                                 QString &key) {
                for (const TBaglantiInfo &row : rows) {
                    if (row.BagKey == connectionKey) {
                        key = row.BagKey;
                        return true;
                    }
                }
                return false;
            };
        }
        return manager;
    }

    // Twenty seconds before ten o'clock, so a job that runs at each full minute is not yet due
    // when the window opens.
    WallTime now = makeWallTime(QDate(2026, 12, 1), QTime(9, 59, 40));
    QStringList opened;
};

// One language with the words the panel must show in it. `name` also goes into the test's name and
// the picture files, so it must be plain letters or digits and differ for each case.
struct LanguageCase
{
    const char *name;
    int dil;
    const char16_t *reads;
    const char16_t *everyMinute;
};

void PrintTo(const LanguageCase &language, std::ostream *out)
{
    *out << language.name;
}

class MainWindowGroupRunLanguages : public MainWindowGroupRunTest, public ::testing::WithParamInterface<LanguageCase>
{
};

} // namespace

// Follows one group from the manager's buttons to the stored reading. The manager writes the job
// row, a poll at the full minute opens the channel, the simulator answers, the writers store the
// values, and the panel is refilled at the end of the run.
TEST_P(MainWindowGroupRunLanguages, AGroupMadeInTheManagerReadsTheTcpMeterWhenDueAndThePanelShowsTheRun)
{
    const LanguageCase &language = GetParam();
    // The language is read with the rest of the manual bar's settings.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(language.dil));
    MeterIdentity identity;
    identity.serial = "44440001";
    MeterSimulator simulator(identity);
    std::string error;
    // Port 0 lets the system choose a free one. The real number is known only after the start, so
    // the meter row and the connection key are made after this line.
    ASSERT_TRUE(simulator.startTcp(0, &error)) << error;
    // Automatic reading is off here, so the window's first show builds no group and the one seen
    // later can only come from the manager.
    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = simulator.tcpPort(), .baud = 0,
                                  .autoRead = false, .serial = QStringLiteral("44440001"),
                                  .code = QStringLiteral("Şebeke çıkışı Güneş")});
    const QString connectionKey = QStringLiteral("TCP@127.0.0.1:%1").arg(simulator.tcpPort());

    auto window = makeWindow();
    int runEnds = 0;
    // The window is the context object, so the connection ends with it and the counter is not
    // touched afterwards.
    QObject::connect(&window->readingEngine().readDone(), &ReadDoneController::runEnded, window.get(),
                     [&runEnds] { ++runEnds; });
    AutoRunPanel *panel = groupPanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->table()->model()->rowCount(), 0) << "no meter is read automatically yet";

    // The operator makes a group for the TCP connection, gives it a schedule
    // of every minute (the advisor leaves the table only), stores its reading
    // list and starts it.
    TfrmOtoOkumaYonetici *manager = openGroupManager(panel, connectionKey);
    ASSERT_NE(manager, nullptr);
    manager->button("btnYeniGrupEkle")->click();
    ASSERT_EQ(manager->groupsTable()->model()->rowCount(), 1) << manager->statusText().toStdString();
    // The second preset stands for "0 * * * * *", second 0 of each minute, as the stored row below
    // shows. Choosing it changes nothing in the group until btnCronUygula is pressed.
    manager->presetList()->setCurrentIndex(1);
    manager->button("btnCronUygula")->click();
    manager->button("btnOkumaUygula")->click();
    manager->button("btnTumBaslat")->click();
    ASSERT_TRUE(window->automaticRuns()->OtoGrupAktifMi()) << manager->statusText().toStdString();
    // GrupAnahtar is itself made of the connection, the schedule and the reading list joined by
    // "|". Since rows() joins columns with the same sign, schedule and list appear twice in the
    // expected line.
    EXPECT_EQ(rows("SELECT GrupAnahtar, CronExpr, OkumaListesi, Enabled FROM OtoOkumaJob"),
              QStringList{connectionKey + QStringLiteral("|0 * * * * *|100000000000|0 * * * * *|100000000000|1")});

    ASSERT_EQ(panel->table()->model()->rowCount(), 1) << "the manager refreshed the main window's panel";
    EXPECT_EQ(cell(panel, 0, Status), QStringLiteral("Aktif"));
    EXPECT_EQ(cell(panel, 0, LastRun), QString()) << "not run yet";

    // Nothing is due before the minute; at the minute the group fires once.
    now = makeWallTime(QDate(2026, 12, 1), QTime(9, 59, 59, 900));
    // A tenth of a second early: the poll must find nothing due, and with no run there is no
    // channel.
    window->automaticRuns()->scheduler().PollEvents();
    EXPECT_EQ(window->kanalPool().channelCount(), 0);
    now = makeWallTime(QDate(2026, 12, 1), QTime(10, 0, 0, 300));
    window->automaticRuns()->scheduler().PollEvents();
    // The poll opens the channel before it returns, but the reading itself goes on afterwards and
    // has to be waited for.
    ASSERT_EQ(window->kanalPool().channelCount(), 1);
    EXPECT_EQ(window->kanalPool().channelAt(0)->IGetKanalAd(), connectionKey);

    ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    // The end of a run does not mean its values are stored. The writers must be idle before the
    // tables are queried below, or the counts could come out too low.
    ASSERT_TRUE(window->readingEngine().writers().waitUntilIdle(std::chrono::seconds(60)));
    // Lets the window work off what the run and the writers have queued for it, so the panel is up
    // to date when its cells are read.
    QCoreApplication::processEvents();

    // One due minute must give one run and one sign-on at the meter; a repeated attempt or a
    // second firing would raise these counts.
    EXPECT_EQ(runEnds, 1);
    EXPECT_EQ(simulator.signOnCount(), 1);
    EXPECT_EQ(rows("SELECT MeterId, RType FROM MeterRL"), QStringList{QStringLiteral("%1|TABLO").arg(meterId)});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable WHERE ObisCode = '1.8.0'"), QStringList{QStringLiteral("1")});

    // The panel was refilled at the end of the run, in the window's language.
    ASSERT_EQ(panel->table()->model()->rowCount(), 1);
    EXPECT_EQ(panel->table()->model()->index(0, Dot).data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(cell(panel, 0, Connection), QStringLiteral("TCP/IP ") + connectionKey);
    EXPECT_EQ(cell(panel, 0, Meters), QString::fromUtf8("44440001 – Şebeke çıkışı Güneş"));
    // The list "100000000000" has only its first place set, and that place is the T1 table, so a
    // single name is shown.
    EXPECT_EQ(cell(panel, 0, Reads), QString::fromUtf16(language.reads));
    EXPECT_EQ(cell(panel, 0, Schedule), QString::fromUtf16(language.everyMinute));
    EXPECT_EQ(cell(panel, 0, LastRun), QStringLiteral("2026-12-01 10:00:00"));
    EXPECT_EQ(cell(panel, 0, Status), QStringLiteral("Aktif")) << "it waits for its next minute";

    manager->RefreshAfterExternalChange();
    keepGrab(*panel, QStringLiteral("group_e2e_panel_%1.png").arg(QLatin1String(language.name)));
    keepGrab(*manager, QStringLiteral("group_e2e_manager_%1.png").arg(QLatin1String(language.name)));

    // Stops the group through the ribbon, which must also reach a group that was started from the
    // manager.
    window->groupAction("acOtoOkumaDurdur")->trigger();
    EXPECT_FALSE(window->automaticRuns()->OtoGrupAktifMi());
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowGroupRunLanguages,
                         ::testing::Values(LanguageCase{"tr", 0, u"T1 Tablo", u"Her dakika"},
                                           LanguageCase{"en", 1, u"T1 Table", u"Every minute"},
                                           LanguageCase{"de", 2, u"T1 Tabelle", u"Jede Minute"}),
                         [](const auto &param) { return std::string(param.param.name); });

// Each change in the manager that moves a meter into or out of automatic reading must ask the
// poster once. The counter is therefore compared after each step and not only at the end.
TEST_F(MainWindowGroupRunTest, AddingAMeterAndFreeingTheConnectionInTheManagerPostTheRecentReadings)
{
    // The connection has a group row but no meter in automatic reading yet.
    const QString connectionKey = QStringLiteral("TCP@127.0.0.1:4059");
    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = 4059, .baud = 0, .autoRead = false});
    // The stored schedule "0 0 * * * *" is second 0 of minute 0, once an hour. The key repeats the
    // schedule and the list in the form the manager writes.
    addJobRow(connectionKey + QStringLiteral("|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    auto window = makeWindow();
    RecordingPoster poster;
    // Set before the manager is opened, so its requests go to the counter from the first one on.
    window->setRecentReadingsPoster(&poster);

    TfrmOtoOkumaYonetici *manager = openGroupManager(groupPanel(*window), connectionKey);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->groupsTable()->model()->rowCount(), 1);
    // The buttons below work on the group of the current row, so a row has to be chosen first; the
    // id above 0 confirms it.
    manager->groupsTable()->setCurrentIndex(manager->groupsTable()->model()->index(0, 0));
    ASSERT_GT(manager->selectedGroupId(), 0);

    QString prompt;
    // Answers the question for a meter number with "1" and keeps its text, which must offer the
    // meter with its id in square brackets.
    manager->meterNumberOverride = [&prompt](const QString &text) {
        prompt = text;
        return std::optional<QString>(QStringLiteral("1"));
    };
    manager->button("btnSayacEkle")->click();
    EXPECT_TRUE(prompt.contains(QStringLiteral("[%1]").arg(meterId))) << prompt.toStdString();
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(poster.posts, 1);

    // Deleting the connection's last group takes its meter out of automatic
    // reading and posts again.
    manager->confirmDeleteOverride = [] { return true; };
    // Chosen again because the table may have been refilled when the meter was added, which would
    // lose the current row.
    manager->groupsTable()->setCurrentIndex(manager->groupsTable()->model()->index(0, 0));
    manager->button("btnGrupSil")->click();
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(poster.posts, 2);
}

TEST_F(MainWindowGroupRunTest, ThePanelShowsTheReadingListStoredForTheGroupAndNoneForTheStartUpDefault)
{
    // One connection has its group row; the other's meter has only its own
    // manual reading list, which groups do not use: the first show gives
    // its new group the start-up default "000000000000".
    addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(), .ip = QStringLiteral("127.0.0.1"),
              .port = 4059, .baud = 0, .serial = QStringLiteral("11111111")});
    // Neither call sets autoRead. The two rows expected in the panel show that the fixture's
    // default puts the meters into automatic reading.
    addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(), .ip = QStringLiteral("127.0.0.2"),
              .port = 4059, .baud = 0, .serial = QStringLiteral("22222222")});
    exec("UPDATE Meter SET Dlist = '110000000000'");
    addJobRow(QStringLiteral("TCP@127.0.0.1:4059|0 0 * * * *|111000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("111000000000"));

    auto window = makeWindow();
    AutoRunPanel *panel = groupPanel(*window);
    ASSERT_EQ(panel->table()->model()->rowCount(), 2);
    EXPECT_EQ(cell(panel, 0, Connection), QStringLiteral("TCP/IP TCP@127.0.0.1:4059"));
    // "111000000000" has its first three places set, and the panel names them in that order: T1
    // table, OSF energy, P.01 load profile.
    EXPECT_EQ(cell(panel, 0, Reads), QString::fromUtf8("T1 Tablo, OSF Enerji, P.01 Yük Profili"));
    EXPECT_EQ(cell(panel, 1, Connection), QStringLiteral("TCP/IP TCP@127.0.0.2:4059"));
    // The new group's list has no place set, so the panel says that there is none, although the
    // meter's own Dlist is "110000000000".
    EXPECT_EQ(cell(panel, 1, Reads), QStringLiteral("(yok)"));
    // Ordered by Id, the row stored beforehand comes first and the one made by the first show
    // second.
    EXPECT_EQ(rows("SELECT OkumaListesi FROM OtoOkumaJob ORDER BY Id"),
              (QStringList{QStringLiteral("111000000000"), QStringLiteral("000000000000")}));

    // Starting from the ribbon rebuilds with "110000000000", which only
    // connections without a group row take.
    window->groupAction("acOtoOkumaBaslat")->trigger();
    // The first show has given the second connection a row as well, so both count as having one
    // and keep their lists.
    EXPECT_EQ(cell(panel, 0, Reads), QString::fromUtf8("T1 Tablo, OSF Enerji, P.01 Yük Profili"));
    EXPECT_EQ(cell(panel, 1, Reads), QStringLiteral("(yok)"));
    window->groupAction("acOtoOkumaDurdur")->trigger();
}

// Here the station's own poster is in place and the request is caught by a local HTTP server. This
// covers the way from the delete button to the wire, which the counting poster leaves out.
TEST_F(MainWindowGroupRunTest, FreeingAConnectionInTheManagerSendsTheNewReadingsThroughTheStationsPoster)
{
    // The web service is on and reachable; a reading was stored a minute ago.
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
        qunsetenv(name);
    setOutboxWorkerSuspended(true);
    // The destructor also runs when an ASSERT leaves the test early. Being declared before the
    // server and the window, it runs after both are destroyed.
    struct OutboxGuard
    {
        ~OutboxGuard()
        {
            // The worker is stopped while still suspended and the flag is cleared last, so it
            // cannot start work again in between.
            StopOutboxWorker();
            setOutboxWorkerSuspended(false);
        }
    } const outboxGuard;
    HttpTestServer server;
    for (const char *path : {"/api/delphi/health", "/api/delphi/sync-meters", "/api/delphi/reading",
                             "/api/delphi/load-profile", "/api/delphi/events", "/api/delphi/obis-snapshot",
                             "/api/delphi/readout"})
        server.script(path, {ScriptedAnswer::ok("{}")});
    QFile mailIni(productPath() + QStringLiteral("/Mail.ini"));
    ASSERT_TRUE(mailIni.open(QIODevice::WriteOnly));
    mailIni.write(QStringLiteral("[Web]\r\nWebPostEtkin=1\r\nWebServerUrl=%1\r\nWebApiKey=group-key\r\n")
                      .arg(server.baseUrl())
                      .toUtf8());
    // Closing writes out what is still buffered, so the window finds the whole file when it is
    // made below.
    mailIni.close();
    WriteRegString(kRegistryKey, QStringLiteral("WebEnabled"), QStringLiteral("1"));

    const QString connectionKey = QStringLiteral("TCP@127.0.0.1:4059");
    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = 4059, .baud = 0});
    addJobRow(connectionKey + QStringLiteral("|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    {
        Database db = open();
        const QString stored =
            QDateTime::currentDateTime().addSecs(-60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The name :t stands twice in the statement and is bound once, so the measuring time and
        // the time of reading are equal. The value comes from the computer's clock, which `now`
        // does not move.
        db.prepare("INSERT INTO MeterData (MeterId, MeterDateTime, ReadAt, c1) VALUES (:m, :t, :t, 4.5)")
            .bind(":m", meterId)
            .bind(":t", stored)
            .execute();
    }

    auto window = makeWindow();
    TfrmOtoOkumaYonetici *manager = openGroupManager(groupPanel(*window), connectionKey);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->groupsTable()->model()->rowCount(), 1);
    manager->groupsTable()->setCurrentIndex(manager->groupsTable()->model()->index(0, 0));
    // Answers the question before the click; otherwise a message box would wait for an operator.
    manager->confirmDeleteOverride = [] { return true; };
    manager->button("btnGrupSil")->click();
    EXPECT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("0")});

    // The click returns before the reading has been sent, so the test keeps events running until
    // the server has recorded a request.
    ASSERT_TRUE(spinUntil([&server] { return !server.requestsTo("/api/delphi/reading").isEmpty(); }));
    const RecordedRequest posted = server.requestsTo("/api/delphi/reading").first();
    EXPECT_EQ(posted.headers.value("x-api-key"), QByteArray("group-key"));
}

// Two writers share one meter row: the manager changes its automatic flag while the list holds an
// unsaved edit. Neither may undo the other, first with the flag going on and then with it going
// off.
TEST_F(MainWindowGroupRunTest, TheMeterListFollowsTheGroupManagerAndASaveKeepsItsAutomaticFlag)
{
    const QString connectionKey = QStringLiteral("TCP@127.0.0.1:4061");
    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = 4061, .baud = 0, .autoRead = false,
                                  .serial = QStringLiteral("55550001")});
    addJobRow(connectionKey + QStringLiteral("|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    auto window = makeWindow();
    RecordingPoster poster;
    window->setRecentReadingsPoster(&poster);
    MeterListModel &meters = *window->meterModel();
    // The worker's results reach the list as posted events. Waiting first and delivering
    // afterwards is the order that works; the other way round, the last result would still be in
    // the queue.
    const auto settleMeters = [&window] {
        window->meterController()->waitForWorker();
        QCoreApplication::sendPostedEvents();
    };
    // Finds the column by its field, so the test does not depend on the order of columns. A field
    // without a column gives -1, which makes no valid index, and setData then fails.
    const auto column = [](MeterField field) {
        for (int c = 0; c < meterColumnCount(); ++c) {
            if (meterColumn(c).field == field)
                return c;
        }
        return -1;
    };
    settleMeters();
    ASSERT_GE(meters.rowOfId(meterId), 0);
    EXPECT_FALSE(meters.meter(meters.rowOfId(meterId)).Auto);

    // The operator starts editing the meter's company in the list...
    ASSERT_TRUE(meters.setData(meters.index(meters.rowOfId(meterId), column(MeterField::FirmaAdi)),
                               QStringLiteral("Firma X")));
    // ...and, before saving, puts it into automatic reading in the manager.
    TfrmOtoOkumaYonetici *manager = openGroupManager(groupPanel(*window), connectionKey);
    ASSERT_NE(manager, nullptr);
    manager->groupsTable()->setCurrentIndex(manager->groupsTable()->model()->index(0, 0));
    manager->meterNumberOverride = [](const QString &) { return std::optional<QString>(QStringLiteral("1")); };
    manager->button("btnSayacEkle")->click();
    ASSERT_EQ(rows("SELECT Auto, Dlist FROM Meter"), QStringList{QStringLiteral("1|000000000000")});

    settleMeters();
    // Looked up again, since a reload may have put the meter in another row.
    int row = meters.rowOfId(meterId);
    EXPECT_TRUE(meters.meter(row).Auto) << "the list shows the manager's change";
    ASSERT_EQ(meters.editedRow(), std::optional<int>(row)) << "and keeps the operator's edit";
    EXPECT_EQ(meters.meter(row).FirmaAdi, QStringLiteral("Firma X"));

    ASSERT_TRUE(window->meterController()->QMeterPost());
    settleMeters();
    // The save must write the company without bringing back the flag from when the edit began:
    // Auto was 0 then and has to stay 1 now.
    EXPECT_EQ(rows("SELECT Auto, Dlist, FirmaAdi FROM Meter"), QStringList{QStringLiteral("1|000000000000|Firma X")});

    // Deleting the connection's last group takes the meter out; the list
    // follows, and saving another field leaves it out.
    manager->confirmDeleteOverride = [] { return true; };
    manager->groupsTable()->setCurrentIndex(manager->groupsTable()->model()->index(0, 0));
    manager->button("btnGrupSil")->click();
    ASSERT_EQ(rows("SELECT Auto FROM Meter"), QStringList{QStringLiteral("0")});
    settleMeters();
    row = meters.rowOfId(meterId);
    EXPECT_FALSE(meters.meter(row).Auto);
    ASSERT_TRUE(meters.setData(meters.index(row, column(MeterField::AboneNo)), QStringLiteral("A-9")));
    ASSERT_TRUE(window->meterController()->QMeterPost());
    settleMeters();
    // The same rule in the other direction: the flag was 1 at the last save, and a save of AboneNo
    // must not put the meter back into automatic reading.
    EXPECT_EQ(rows("SELECT Auto, AboneNo FROM Meter"), QStringList{QStringLiteral("0|A-9")});
}
