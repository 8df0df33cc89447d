/*
 * Tests the controller that ties the reading groups to the scheduler, the database and the main
 * window. Meters are put into a test database, the controller builds groups from them, and a group
 * fires either through TriggerGrupNow or through scheduler ticks on a clock the test moves. A
 * firing builds the jobs, hands them to the host under the connection key and stores the time of
 * the run. The remaining tests follow the start and stop actions, their messages, and the paths
 * where a schedule or a firing fails.
 */
#include "fake_group_run_host.h"
#include "groups_db_fixture.h"
#include "support/db_rows.h"

#include "platform/shared_folders.h"
#include "schedule/groups/group_run_controller.h"
#include "util/lang_res.h"

#include <QDir>

namespace {

class GroupRunControllerTest : public GroupsDbFixture
{
protected:
    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        // The interface language is global state. Texts are compared literally, so each test
        // starts in Turkish, and TearDown sets it back for whatever runs next.
        SetLangResDil(0);
        cron.timer().stop();
        cron.setLogSink([this](const QString &line) { cronLog << line; });
        // The controller shares the scheduler and the clock with the test, so LastRunAt values and
        // due moments follow now.
        controller = std::make_unique<GroupRunController>(host, cron, &conQDB1(), [this] { return now; });
        controller->setSenaryoManager(&senaryo);
    }

    void TearDown() override
    {
        // The controller holds a pointer to the fixture's database connection and must go before
        // the fixture takes that down.
        controller.reset();
        SetLangResDil(0);
        GroupsDbFixture::TearDown();
    }

    void tickTo(const WallTime &until)
    {
        // The clock moves before the poll, so the last poll happens exactly at the given moment
        // and a run due then still fires. A moment already reached gives no tick at all.
        while (now < until) {
            now = now.addSecs(1);
            cron.PollEvents();
        }
    }

    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 30, 15));
    TmaxCron cron{[this] { return now; }};
    FakeGroupRunHost host;
    FakeSenaryoStartStop senaryo;
    QStringList cronLog;
    // Declared last, and so destroyed first, because it refers to the host, the scheduler and the
    // clock above.
    std::unique_ptr<GroupRunController> controller;
};

TEST_F(GroupRunControllerTest, AFiredGroupSendsItsJobsToTheChannelOfItsConnection)
{
    addMeter({.serial = QStringLiteral("A"), .code = QStringLiteral("Trafo 1")});
    addMeter({.serial = QStringLiteral("B"), .code = QStringLiteral("Trafo 2")});
    ASSERT_TRUE(controller->startUpGroups(false));
    TOkumaGrup *grup = controller->manager().GrupByIndex(0);
    // Group schedules have six fields with the second in front, so this means every full hour. It
    // is set because the date range of the jobs depends on how often the group runs.
    grup->CronExpr = QStringLiteral("0 0 * * * *");
    for (TSayacTanim &s : grup->mutableSayaclar())
        s.OkumaListesi = QStringLiteral("110000000000");
    controller->manager().TriggerGrupNow(grup->GrupId());

    EXPECT_TRUE(QDir(productFolder() + QStringLiteral("/VLOKData")).exists());
    EXPECT_EQ(host.log, QStringList{QStringLiteral("Grup #1 tetiklendi — 2 sayaç, Kanal: COM3@9600")});
    ASSERT_EQ(host.dispatches.size(), 1u);
    EXPECT_EQ(host.dispatches[0].key, QStringLiteral("COM3@9600"));
    const std::vector<PSayacNokta> &jobs = host.dispatches[0].items;
    // Two meters with two flags each make four jobs: 0 and 1 belong to the first meter, 2 and 3 to
    // the second.
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(jobs[0]->SayDes, QStringLiteral("Trafo 1"));
    EXPECT_EQ(jobs[2]->SayDes, QStringLiteral("Trafo 2"));
    EXPECT_EQ(jobs[1]->Grup, QStringLiteral("OSF"));
    // The digits are year, month, day, hour and minute: midnight of 9 March, the day before the
    // test clock.
    EXPECT_EQ(jobs[1]->TrhKomut, QStringLiteral("(2503090000;)")) << "hourly: from yesterday, open end";
    EXPECT_EQ(rows("SELECT LastRunAt FROM OtoOkumaJob"), QStringList{QStringLiteral("2025-03-10 14:30:15")});
    // The firing opens the connection for its own work and must leave it closed.
    EXPECT_FALSE(conQDB1().connected());
}

struct TriggerLineCase
{
    const char *name;
    int dil;
    const char *line;
};

// The second base adds the parameter to the existing fixture, which is itself not parameterised;
// TEST_P needs both.
class GroupTriggerLineTest : public GroupRunControllerTest, public ::testing::WithParamInterface<TriggerLineCase>
{
};

TEST_P(GroupTriggerLineTest, AFiredGroupIsLoggedInTheInterfaceLanguage)
{
    // This has to come after SetUp, which sets the language to Turkish.
    SetLangResDil(GetParam().dil);
    addMeter({.serial = QStringLiteral("A")});
    ASSERT_TRUE(controller->startUpGroups(false));
    controller->manager().TriggerGrupNow(controller->manager().GrupByIndex(0)->GrupId());
    EXPECT_EQ(host.log, QStringList{QString::fromUtf8(GetParam().line)});
}

INSTANTIATE_TEST_SUITE_P(
    Languages, GroupTriggerLineTest,
    ::testing::Values(TriggerLineCase{"Turkish", 0, "Grup #1 tetiklendi — 1 sayaç, Kanal: COM3@9600"},
                      TriggerLineCase{"English", 1, "Group #1 triggered — 1 meters, Channel: COM3@9600"},
                      TriggerLineCase{"German", 2, "Gruppe #1 ausgelöst — 1 Zähler, Kanal: COM3@9600"}),
    [](const auto &param) { return std::string(param.param.name); });

// Many groups fall due in one tick, and the test shows that they share a single database
// connection and keep their order. Opening the database once per group would make such a tick
// slow. The callback on the host looks at the connection during each firing, the only time it is
// open.
TEST_F(GroupRunControllerTest, AThousandGroupsDueOnOneTickShareOneOpeningAndQueueTheirJobsInOrder)
{
    constexpr int kGroups = 1000;
    const QString cronExpr = QStringLiteral("0 0 15 * * *");
    const QString list = QStringLiteral("100000000000");
    // A port of its own, 20001 to 21000, gives each meter its own connection and therefore its own
    // group.
    const auto portOf = [](int i) { return 20001 + i; };
    {
        // One transaction and two reused statements keep 2000 inserts quick. Each statement is
        // reset before its next bindings, and the block closes this connection before the
        // controller starts.
        Database db = open();
        Transaction transaction(db);
        Statement meter = db.prepare("INSERT INTO Meter (MeterCode, SerialNumber, ComType, Clist, TcpIpNo, TcpPortNo, "
                                     "EndBaud, Pws, Mult, Auto) VALUES (:code, :serial, 'TCPIP', '', '127.0.0.1', :port, "
                                     "9600, '00000000', 1, 1)");
        Statement job = db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled) "
                                   "VALUES (:key, :cron, :list, 1)");
        for (int i = 0; i < kGroups; ++i) {
            meter.bind(":code", QStringLiteral("M%1").arg(i)).bind(":serial", QStringLiteral("S%1").arg(i));
            meter.bind(":port", portOf(i)).execute();
            meter.reset();
            // The key joins connection, schedule and reading list with "|". It has to match the
            // meter's address and port for the stored schedule to reach that meter's group.
            job.bind(":key", QStringLiteral("TCP@127.0.0.1:%1|%2|%3").arg(portOf(i)).arg(cronExpr, list));
            job.bind(":cron", cronExpr).bind(":list", list).execute();
            job.reset();
        }
        transaction.commit();
    }
    // Passing true also starts the schedules, so the ticks below can fire the groups without a
    // manual trigger.
    ASSERT_TRUE(controller->startUpGroups(true));
    ASSERT_EQ(controller->manager().GrupSayisi(), kGroups);

    // A table made on the connection at the first firing is still there at
    // every later one: the tick opened the database once for all of them.
    QStringList keys, serials;
    int reopened = 0;
    host.onDispatch = [&](const QString &key, std::vector<PSayacNokta> items) {
        Database &db = conQDB1().database();
        if (keys.isEmpty())
            db.exec("CREATE TEMP TABLE tick_marker (x INTEGER)");
        else if (queryRows(db, "SELECT count(*) FROM sqlite_temp_master WHERE name = 'tick_marker'") !=
                 QStringList{QStringLiteral("1")})
            ++reopened;
        keys << key;
        for (const PSayacNokta &item : items)
            serials << item->SaySer + u' ' + item->Grup;
    };
    // Ticks run from 14:30:16 to 15:00:00, and only the last one is due.
    tickTo(makeWallTime(QDate(2025, 3, 10), QTime(15, 0, 0)));

    // The scheduler catches exceptions from callbacks and logs them, so an empty log shows that no
    // firing failed, the queries in the callback above included.
    EXPECT_TRUE(cronLog.isEmpty()) << cronLog.join(u'\n').toStdString();
    EXPECT_EQ(reopened, 0);
    ASSERT_EQ(keys.size(), kGroups);
    ASSERT_EQ(serials.size(), kGroups);
    for (int i = 0; i < kGroups; ++i) {
        EXPECT_EQ(keys[i], QStringLiteral("TCP@127.0.0.1:%1").arg(portOf(i)));
        EXPECT_EQ(serials[i], QStringLiteral("S%1 TABLO").arg(i));
    }
    EXPECT_FALSE(conQDB1().connected());
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob WHERE LastRunAt = '2025-03-10 15:00:00'"),
              QStringList{QString::number(kGroups)});
}

TEST_F(GroupRunControllerTest, InClassicModeWithAPortOpenAFiringIsOnlyLogged)
{
    addMeter({});
    ASSERT_TRUE(controller->startUpGroups(false));
    // Both conditions are needed: the classic mode, and its port being open. The firing is then
    // dropped with one log line, not kept for later.
    host.frameMode = false;
    host.classicOpen = true;
    controller->manager().TriggerGrupNow(1);
    EXPECT_EQ(host.log, QStringList{QStringLiteral("Grup #1 atlandi --- port meşgul (klasik mod).")});
    EXPECT_TRUE(host.dispatches.empty());
}

TEST_F(GroupRunControllerTest, StartingWithoutAutomaticMetersWarnsAndStartsNothing)
{
    // The meter exists but is not marked for automatic reading, so there is nothing to build a
    // group from.
    addMeter({.autoRead = false});
    controller->acOtoOkumaBaslatExecute(QString());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, GroupRunHost::MessageKind::Warning);
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("Vemra-Lok UYARI"));
    EXPECT_TRUE(host.messages[0].text.startsWith(QStringLiteral("Hicbir sayacta Auto=1 ayarlanmamis.\r\n")));
    EXPECT_TRUE(senaryo.calls.isEmpty()) << "not even the scenarios";
    EXPECT_TRUE(host.buttonsRunning.empty());
    EXPECT_FALSE(controller->OtoGrupAktifMi());
}

TEST_F(GroupRunControllerTest, StartAndStopRunTheGroupsAndTheScenariosTogether)
{
    addMeter({.serial = QStringLiteral("A")});
    addMeter({.comType = QStringLiteral("TCPIP"), .ip = QStringLiteral("10.0.0.5"), .port = 502,
              .serial = QStringLiteral("B")});
    // The blanks around the schedule are trimmed before it becomes part of the group, as the
    // comparison two lines down shows.
    controller->acOtoOkumaBaslatExecute(QStringLiteral("  0 0 9 * * *  "));
    EXPECT_TRUE(controller->OtoGrupAktifMi());
    EXPECT_EQ(controller->manager().GrupByIndex(0)->CronExpr, QStringLiteral("0 0 9 * * *"));
    // The order matters: the scenarios are loaded from the database before they are started.
    EXPECT_EQ(senaryo.calls, (QStringList{QStringLiteral("LoadFromDB"), QStringLiteral("StartAll")}));
    EXPECT_EQ(host.buttonsRunning, std::vector<bool>{true});
    EXPECT_EQ(host.log, QStringList{QStringLiteral("=== Otomatik okuma başlatıldı ===")});
    // A COM meter and a TCP meter cannot share a channel, so two meters make two groups.
    EXPECT_EQ(host.statusLines.first(), QStringLiteral("=== OtoOkumaManager — 2 Grup, 2 Sayaç ==="));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              QStringLiteral("Otomatik okuma başlatıldı.\r\nToplam 2 grup, 2 sayaç izleniyor."));
    EXPECT_EQ(host.messages[0].caption, QStringLiteral("VLOK BİLGİ"));
    EXPECT_EQ(host.calls["refreshGroupManagerWindow"], 1);

    controller->acOtoOkumaDurdurExecute();
    EXPECT_FALSE(controller->OtoGrupAktifMi());
    // Stopping takes the groups' events out of the scheduler, so no later tick can fire them.
    EXPECT_EQ(cron.Count(), 0);
    EXPECT_EQ(senaryo.calls.last(), QStringLiteral("StopAll"));
    EXPECT_EQ(host.calls["RunPendingSenaryoPostActions"], 1);
    EXPECT_EQ(host.buttonsRunning, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.messages.back().text, QStringLiteral("Otomatik okuma zamanlaması durduruldu."));
}

TEST_F(GroupRunControllerTest, AMalformedScheduleEndsTheStartWithAnErrorAndNoInformation)
{
    addMeter({});
    // The W stands alone in the day field, so the plan cannot be parsed. The action turns the
    // exception into one error message and one log line, and the buttons are never switched to
    // running.
    controller->acOtoOkumaBaslatExecute(QStringLiteral("0 0 0 W * *"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, GroupRunHost::MessageKind::Error);
    EXPECT_TRUE(host.buttonsRunning.empty());
    ASSERT_EQ(host.log.size(), 1);
    EXPECT_TRUE(host.log[0].startsWith(QStringLiteral("HATA [acOtoOkumaBaslat]: ")));
}

TEST_F(GroupRunControllerTest, AFiringWhoseJobsCannotBeBuiltIsLoggedOnceAndKeepsItsNextRun)
{
    addMeter({});
    controller->acOtoOkumaBaslatExecute(QStringLiteral("0 * * * * *"));
    ASSERT_TRUE(controller->OtoGrupAktifMi());
    // The table is renamed only after the start, so the groups exist and the failure comes at the
    // firing.
    exec("ALTER TABLE Meter RENAME TO MeterGone");
    // Of the ticks from 14:30:16 to 14:31:30 only the one at 14:31:00 is due. The 30 after it must
    // add no second log line.
    tickTo(makeWallTime(QDate(2025, 3, 10), QTime(14, 31, 30)));
    EXPECT_TRUE(host.dispatches.empty());
    ASSERT_EQ(cronLog.size(), 1) << cronLog.join(u'\n').toStdString();
    EXPECT_TRUE(cronLog[0].startsWith(QStringLiteral("HATA [Cron]: Grup1_COM3@9600")));
    // The time of the run is not stored for a firing that failed, so the column is still null.
    EXPECT_EQ(rows("SELECT LastRunAt FROM OtoOkumaJob"), QStringList{QStringLiteral("<null>")});
    EXPECT_TRUE(controller->OtoGrupAktifMi());
    EXPECT_EQ(controller->manager().GrupByIndex(0)->cronEvent()->NextSchedule(),
              makeWallTime(QDate(2025, 3, 10), QTime(14, 32, 0)));
}

TEST_F(GroupRunControllerTest, AMeterChangeRebuildsRunningGroupsAndStartsThemAgain)
{
    addMeter({.serial = QStringLiteral("A")});
    // The meter is already in the database, yet a change before the first start builds no groups;
    // it still counts as success.
    EXPECT_TRUE(controller->rebuildAfterMeterChange(QString())) << "no groups yet: nothing to do";
    EXPECT_EQ(controller->manager().GrupSayisi(), 0);

    controller->acOtoOkumaBaslatExecute(QString());
    // COM4 is a different connection from the first meter's COM3, so the rebuild adds a second
    // group instead of enlarging the first.
    addMeter({.clist = QStringLiteral("COM4"), .serial = QStringLiteral("B")});
    EXPECT_TRUE(controller->rebuildAfterMeterChange(QString()));
    ASSERT_EQ(controller->manager().GrupSayisi(), 2);
    // An empty schedule at the start leaves the defaults in the key: 03:00 every day, reading
    // TABLO and OSF.
    EXPECT_EQ(controller->manager().GrupByIndex(1)->Anahtar(), QStringLiteral("COM4@9600|0 0 3 * * *|110000000000"));
    // The groups were running before the rebuild, so the new one has to be started as well and not
    // merely created.
    EXPECT_TRUE(controller->manager().GrupByIndex(1)->AktifMi());
}

TEST_F(GroupRunControllerTest, ScenarioActionsStartAndStopTheScenarios)
{
    controller->acSenaryoBaslatExecute();
    EXPECT_EQ(senaryo.calls, (QStringList{QStringLiteral("LoadFromDB"), QStringLiteral("StartAll")}));
    EXPECT_EQ(host.messages.back().text, QStringLiteral("Senaryo okuma başlatıldı."));
    controller->acSenaryoDurdurExecute();
    EXPECT_EQ(senaryo.calls.last(), QStringLiteral("StopAll"));
    EXPECT_EQ(host.calls["RunPendingSenaryoPostActions"], 1);
    // One update for the start and one for the stop.
    EXPECT_EQ(host.calls["UpdateSenaryoButtons"], 2);
    EXPECT_EQ(host.messages.back().caption, QStringLiteral("VLOK Bilgi"));
    controller->acOtoYoneticiAcExecute();
    controller->acOtoYeniSenaryoExecute();
    EXPECT_EQ(host.calls["showGroupManagerWindow"], 1);
    EXPECT_EQ(host.calls["showScenarioManagerWindow"], 1);
}

} // namespace
