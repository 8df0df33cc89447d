/*
 * Drives a SenaryoRunController over a fixture database, with fakes in place of its host and its
 * post-actions. A test stores meters, a scenario and sometimes its rules, fires the scenario
 * through the controller's manager, and compares the jobs that reach the host as short text lines.
 * A firing that reads meters leaves its id on a pending list, which the controller works off on
 * request once the host reports idle channels. The host's mode flags and counters and one settable
 * clock are shared state: a test changes them between calls to lead the controller into another
 * branch.
 */
#include "schedule/scenarios/senaryo_run_controller.h"

#include "comm/kanal_job.h"
#include "platform/registry.h"
#include "readings/qt_printers.h"
#include "schedule/cron/max_cron.h"
#include "schedule/scenarios/senaryo_post_actions.h"
#include "support/scenario_db_fixture.h"

namespace {

// Answers the controller's questions from plain fields and records what it asks for. The defaults
// describe frame mode with idle channels, so a test sets just the field that leads to the branch
// it wants.
class FakeHost final : public SenaryoRunHost
{
public:
    bool useKanalFrame() const override { return frameMode; }
    bool classicPortOpen() const override { return classicOpen; }
    int activeKanalCount() const override { return active; }
    int waitingToStartCount() const override { return waitingToStart; }
    int waitingBundleCount() const override { return bundles; }
    void DispatchKanalIs(const QString &key, std::vector<PSayacNokta> items) override
    {
        // The text is put together before the second loop, because that loop moves the jobs out of
        // `items` and their fields can't be read through it afterwards.
        QStringList jobs;
        for (const PSayacNokta &job : items) {
            // The last five digits are the output flags in the order ExcelKaydet, ExcelGoster,
            // HamVeriKaydet, VTKaydet, EkrandaGoster. "10111" thus means all but ExcelGoster, and
            // "00110" raw data and database alone. The expected strings of the tests depend on
            // this order.
            jobs << QStringLiteral("%1/%2 m%3 s%4 %5%6%7%8%9")
                        .arg(job->Grup, job->Komut)
                        .arg(job->SayId)
                        .arg(job->SenaryoId)
                        .arg(int(job->ExcelKaydet))
                        .arg(int(job->ExcelGoster))
                        .arg(int(job->HamVeriKaydet))
                        .arg(int(job->VTKaydet))
                        .arg(int(job->EkrandaGoster));
        }
        // One entry per call, so the size of `dispatches` counts the calls and not the jobs.
        dispatches << key + QStringLiteral(": ") + jobs.join(QStringLiteral(", "));
        for (PSayacNokta &job : items)
            queued.push_back(std::move(job));
    }
    void AddOtoLog(const QString &message) override { log << message; }
    void RefreshSenaryoList() override { ++listRefreshes; }
    void UpdateSenaryoButtons() override { ++buttonUpdates; }

    bool frameMode = true;
    bool classicOpen = false;
    int active = 0;
    int waitingToStart = 0;
    int bundles = 0;
    QStringList dispatches;
    // Holds the jobs of all dispatches in one row, so that a test can look at them after the
    // firing. The index runs on across dispatches: with three connections of one job each,
    // queued[1] belongs to the second dispatch.
    std::vector<PSayacNokta> queued;
    QStringList log;
    int listRefreshes = 0;
    int buttonUpdates = 0;
};

class FakePostActions final : public SenaryoPostActions
{
public:
    void ExecutePostActions(TSenaryoManager &, int senaryoId) override
    {
        // Noted before the throw, so a failing id shows up in `runs` as well.
        runs << senaryoId;
        if (senaryoId == failingId)
            throw std::runtime_error("worker could not start");
    }
    QList<int> runs;
    int failingId = -1;
};

class SenaryoRunControllerTest : public ScenarioDbFixture
{
protected:
    // The base comes first because the controller is given the address of the connection it
    // prepares. The cron timer is stopped so that firings come from the tests' own calls and not
    // from passing time. The controller reads `clock` through the lambda, so assigning to `clock`
    // moves its time at once.
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        cron.timer().stop();
        controller = std::make_unique<SenaryoRunController>(host, cron, &conQDB1(), &postActions,
                                                            [this] { return clock; });
    }
    void TearDown() override
    {
        // The controller holds a pointer to the connection, so it goes before the base class takes
        // the database down.
        controller.reset();
        ScenarioDbFixture::TearDown();
    }

    TSenaryoManager &manager() { return controller->manager(); }

    // Stores a scenario with its meters and returns its id. `list` is the string of twelve flags
    // whose position picks the reading. Schedule and date range are the same for all tests here,
    // since they fire by hand.
    int scenario(const QString &list, const QList<int> &meters)
    {
        const int id = manager().CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"), list, true,
                                               QStringLiteral("BUGUN"), QString());
        for (const int m : meters)
            manager().AddMeter(id, m);
        return id;
    }
    // The range that a scenario with BUGUN gets at the initial clock, written yyMMddhhmm: 10 March
    // 2025 from 00:00 to 14:30. The 15 seconds of the clock are dropped.
    QString range() const { return QStringLiteral("(2503100000;2503101430)"); }

    QDateTime clock = QDateTime(QDate(2025, 3, 10), QTime(14, 30, 15));
    // Reads the same clock as the controller. `clock` is declared above it, so it is already set
    // when the scheduler is constructed and may ask for the time.
    TmaxCron cron{[this] { return wallTimeOf(clock); }};
    FakeHost host;
    FakePostActions postActions;
    std::unique_ptr<SenaryoRunController> controller;
};

TEST_F(SenaryoRunControllerTest, TwoMetersOnOneLineGiveFourJobsWithTheirPositionsRules)
{
    const int a = addMeter(QStringLiteral("A1"));
    const int b = addMeter(QStringLiteral("B2"));
    const int id = scenario(QStringLiteral("110000000000"), {a, b});
    // The defaults have ExcelKaydet, HamVeriKaydet and VTKaydet on and the two display flags off,
    // which is 10110. Position 0 adds EkrandaGoster and gives 10111; position 1 loses the
    // spreadsheet and the database and gives 00100.
    TOkumaKural tablo = TOkumaKural::Default(0);
    tablo.EkrandaGoster = true;
    TOkumaKural osf = TOkumaKural::Default(1);
    osf.ExceleKaydet = false;
    osf.VTKaydet = false;
    manager().SaveKural(id, tablo);
    manager().SaveKural(id, osf);
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches,
              QStringList{QStringLiteral("COM3@9600: TABLO/0 m%1 s%3 10111, OSF/P.01 m%1 s%3 00100, "
                                         "TABLO/0 m%2 s%3 10111, OSF/P.01 m%2 s%3 00100")
                              .arg(a)
                              .arg(b)
                              .arg(id)});
    ASSERT_EQ(host.queued.size(), 4u);
    // Jobs run meter by meter, and within a meter by position: queued[0] is TABLO of meter A1,
    // queued[1] its OSF.
    EXPECT_EQ(host.queued[1]->SayKomut, QStringLiteral("(1.29)(2.29)"));
    EXPECT_EQ(host.queued[1]->TrhKomut, range());
    EXPECT_EQ(host.queued[0]->SayDes, QStringLiteral("Meter A1"));
    EXPECT_EQ(controller->pendingPostActions(), QList<int>{id});
    EXPECT_TRUE(postActions.runs.isEmpty()) << "the post-actions wait for the readings";
    EXPECT_TRUE(host.log.contains(QStringLiteral("Senaryo #%1 tetiklendi — 2 sayaç").arg(id)));
}

TEST_F(SenaryoRunControllerTest, ThePositionOfTheFlagChoosesTheRuleAndAPositionWithoutRuleWritesNoSpreadsheet)
{
    const int a = addMeter(QStringLiteral("A1"));
    // The flag stands at position 1 while the rule is stored for position 0. ExcelGoster in that
    // rule would show as a second digit of 1 if the job took the first rule it found.
    const int id = scenario(QStringLiteral("010000000000"), {a});
    TOkumaKural tablo = TOkumaKural::Default(0);
    tablo.ExcelGoster = true;
    manager().SaveKural(id, tablo);
    // The window shows position 1 with the spreadsheet on; the job of a
    // position without a stored rule stores raw data and the database only.
    ASSERT_TRUE(manager().SenaryoById(id)->GetKural(1).ExceleKaydet);
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches, QStringList{QStringLiteral("COM3@9600: OSF/P.01 m%1 s%2 00110").arg(a).arg(id)});
}

TEST_F(SenaryoRunControllerTest, OnlyThePositionsWithAStoredRuleTakeItsFlags)
{
    const int a = addMeter(QStringLiteral("A1"));
    const int id = scenario(QStringLiteral("101000000000"), {a});
    // Starting from 10110, taking away raw data and adding the screen gives 10011 for position 2.
    // Position 0 has its flag set but no stored rule, so it stays at 00110.
    TOkumaKural profil = TOkumaKural::Default(2);
    profil.HamVeriKaydet = false;
    profil.EkrandaGoster = true;
    manager().SaveKural(id, profil);
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches,
              QStringList{QStringLiteral("COM3@9600: TABLO/0 m%1 s%2 00110, PROFIL/P.01 m%1 s%2 10011").arg(a).arg(id)});
}

TEST_F(SenaryoRunControllerTest, ThreeConnectionsGiveThreeDispatches)
{
    // Each meter has a connection of its own, and the key in front of the jobs is built by type:
    // port and baud rate for RS485, the port alone for Optic, address and port for TCPIP. The
    // Optic meter is added without a baud rate, and its job carries 300.
    const int a = addMeter(QStringLiteral("A1"), QStringLiteral("RS485"), QStringLiteral("COM3"), 9600);
    const int b = addMeter(QStringLiteral("B2"), QStringLiteral("Optic"), QStringLiteral("COM5"));
    const int c = addMeter(QStringLiteral("C3"), QStringLiteral("TCPIP"), QString(), 0, QStringLiteral("10.1.1.1"), 502);
    manager().TriggerNowById(scenario(QStringLiteral("100000000000"), {a, b, c}));
    ASSERT_EQ(host.dispatches.size(), 3);
    EXPECT_TRUE(host.dispatches[0].startsWith(u"COM3@9600: "));
    EXPECT_TRUE(host.dispatches[1].startsWith(u"OPT@COM5: "));
    EXPECT_TRUE(host.dispatches[2].startsWith(u"TCP@10.1.1.1:502: "));
    EXPECT_EQ(host.queued[1]->Baud, 300);
    EXPECT_EQ(host.queued[1]->Cikis, QStringLiteral("Optic"));
}

TEST_F(SenaryoRunControllerTest, TheReTriggerGuardAndAnIdDeferredTwiceRunsTwice)
{
    const int id = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    manager().TriggerNowById(id);
    // The guard depends on busy channels: with `active` at 0 the next firing would be accepted
    // whatever the time.
    host.active = 1;
    clock = clock.addSecs(10);
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches.size(), 1);
    EXPECT_EQ(host.log.last(), QStringLiteral("Senaryo #%1 tekrarlı tetikleme atlandı (önceki çalışma sürüyor).").arg(id));
    clock = clock.addMSecs(9900); // 19.9 s: still too early
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches.size(), 1);
    // Exactly 20.0 s after the accepted firing, so the limit itself already lets a firing through.
    // It also comes just 0.1 s after a rejected one, which shows that a rejected firing doesn't
    // restart the wait.
    clock = clock.addMSecs(100);
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches.size(), 2);
    EXPECT_EQ(controller->pendingPostActions(), (QList<int>{id, id})) << "each accepted firing is deferred";

    // With a channel still active the call just logs and keeps the list, so the same call can be
    // repeated later without losing an id.
    controller->RunPendingSenaryoPostActions();
    EXPECT_EQ(host.log.last(), QStringLiteral("Senaryo post-aksiyonlari okuma bitene kadar bekletiliyor."));
    host.active = 0;
    controller->RunPendingSenaryoPostActions();
    EXPECT_EQ(postActions.runs, (QList<int>{id, id})) << "each accepted firing delivers its own readings";
    EXPECT_TRUE(controller->pendingPostActions().isEmpty());
    // The start at 14:30:15 plus 10 s, 9.9 s and 0.1 s gives 14:30:35.
    EXPECT_EQ(rows("SELECT LastRunAt FROM Senaryo"), QStringList{QStringLiteral("2025-03-10 14:30:35")});
}

TEST_F(SenaryoRunControllerTest, IdleChannelsAcceptAFiringAtOnce)
{
    const int id = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    manager().TriggerNowById(id);
    // Five seconds is well inside the 20 s of the guard; the firing passes because no channel is
    // active or waiting.
    clock = clock.addSecs(5);
    manager().TriggerNowById(id);
    EXPECT_EQ(host.dispatches.size(), 2);
}

TEST_F(SenaryoRunControllerTest, AFiringThatReadsNothingRunsItsPostActionsAtOnceWhenIdle)
{
    // The flags set here, at positions 9 and 10, give no job. With no reading to wait for and idle
    // channels, the post-actions run within the trigger call itself.
    const int idle = scenario(QStringLiteral("000000000110"), {addMeter(QStringLiteral("A1"))});
    manager().TriggerNowById(idle);
    EXPECT_TRUE(host.dispatches.isEmpty());
    EXPECT_EQ(postActions.runs, QList<int>{idle});

    const int busy = scenario(QStringLiteral("000000000000"), {addMeter(QStringLiteral("B2"))});
    // A job still waiting to start counts as busy even with no active channel. The id is deferred
    // instead, and `runs` keeps just the earlier one.
    host.waitingToStart = 1;
    manager().TriggerNowById(busy);
    EXPECT_EQ(postActions.runs, QList<int>{idle});
    EXPECT_EQ(controller->pendingPostActions(), QList<int>{busy});
}

TEST_F(SenaryoRunControllerTest, AFailingPostActionIsLoggedAndTheNextIdRuns)
{
    const int first = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    const int second = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("B2"))});
    postActions.failingId = first;
    // Deferring by hand puts the ids on the list without a firing, so the order and the failure
    // can be checked apart from any reading.
    controller->DeferSenaryoPostActions(first);
    controller->DeferSenaryoPostActions(second);
    controller->RunPendingSenaryoPostActions();
    EXPECT_EQ(postActions.runs, (QList<int>{first, second}));
    EXPECT_TRUE(host.log.contains(QStringLiteral("Senaryo #%1 post-aksiyon hatası: worker could not start").arg(first)));
    // The second column is 1 where LastRunAt is NULL: the scenario whose post-action threw gets no
    // run time, the one after it does.
    EXPECT_EQ(rows("SELECT Id, LastRunAt IS NULL FROM Senaryo ORDER BY Id"),
              (QStringList{QStringLiteral("%1|1").arg(first), QStringLiteral("%1|0").arg(second)}));
}

TEST_F(SenaryoRunControllerTest, TheClassicEngineWithAnOpenPortSkipsTheFiring)
{
    const int id = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    // Both settings are needed for this branch: the classic engine and its port in use. The firing
    // is dropped rather than postponed, so no post-action is left pending for it.
    host.frameMode = false;
    host.classicOpen = true;
    manager().TriggerNowById(id);
    EXPECT_TRUE(host.dispatches.isEmpty());
    EXPECT_TRUE(controller->pendingPostActions().isEmpty());
    EXPECT_EQ(host.log.last(), QStringLiteral("Senaryo #%1 atlandı --- port meşgul (klasik mod).").arg(id));
}

TEST_F(SenaryoRunControllerTest, DateAndTimeCommandsGoOneByOneAndTakeTheTimeOfTheirStart)
{
    const int a = addMeter(QStringLiteral("B2"));
    const int cosem = addMeter(QStringLiteral("A1"));
    // A model name that merely contains "cosem", in lower case, is enough to count as COSEM. Such
    // a meter is left out with a log line, and the other meter still gets its commands.
    exec("UPDATE Meter SET MeterModel = 'x-cosem-y' WHERE SerialNumber = 'A1'");
    const int id = scenario(QStringLiteral("100000000000"), {a, cosem});
    controller->HandleSenaryoCommandDispatch(id, true, true, QStringLiteral(" 0.9.2 "), QStringLiteral("0.9.1"), clock);
    // Date and time arrive as two dispatches although they share a connection. The blanks around
    // the date code are trimmed, and 00000 means that the answer is stored and shown nowhere.
    EXPECT_EQ(host.dispatches, (QStringList{QStringLiteral("COM3@9600: KOMUTSET/0.9.2 m%1 s%2 00000").arg(a).arg(id),
                                            QStringLiteral("COM3@9600: KOMUTSET/0.9.1 m%1 s%2 00000").arg(a).arg(id)}));
    EXPECT_TRUE(host.log.contains(QStringLiteral("Senaryo #%1 komut atlandı (protokol=COSEM, sayaç=A1).").arg(id)));
    EXPECT_EQ(host.log.last(), QStringLiteral("Senaryo #%1 komut post-action kuyruğa alındı (Tarih=True, Saat=True).").arg(id));
    ASSERT_EQ(host.queued.size(), 2u);
    // The clock at 14:30:15 on 10 March 2025 gives yyMMdd for the date and hhmmss for the time.
    EXPECT_EQ(host.queued[0]->SayKomut, QStringLiteral("(250310)"));
    EXPECT_EQ(host.queued[1]->SayKomut, QStringLiteral("(143015)"));
    EXPECT_EQ(host.queued[1]->ProtoKol, QStringLiteral("IEC62056"));
    // The channel takes the time job 42 seconds later: the meter is set to then.
    clock = clock.addSecs(42);
    // 14:30:15 plus 42 s is 14:30:57, so taking the job replaces the 143015 it was queued with.
    EXPECT_EQ(takeCurrentJob(*host.queued[1], 1).job.SayKomut, QStringLiteral("(143057)"));
}

TEST_F(SenaryoRunControllerTest, ABlankCommandCodeMakesNoJob)
{
    const int id = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    // The date code is blank after trimming, so the time command alone is sent. In the second call
    // both codes are filled but both switches are off, and the count stays at 1.
    controller->HandleSenaryoCommandDispatch(id, true, true, QStringLiteral("  "), QStringLiteral("0.9.1"), clock);
    EXPECT_EQ(host.dispatches.size(), 1);
    controller->HandleSenaryoCommandDispatch(id, false, false, QStringLiteral("0.9.2"), QStringLiteral("0.9.1"), clock);
    EXPECT_EQ(host.dispatches.size(), 1);
}

TEST_F(SenaryoRunControllerTest, SavedDataOnlyRunsItsPostActionsWithoutReading)
{
    const int id = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    TSenaryoAksiyon dataOnly;
    dataOnly.DbDataOnlyMode = true;
    manager().SaveAksiyon(id, dataOnly);
    manager().TriggerNowById(id);
    EXPECT_TRUE(host.dispatches.isEmpty());
    EXPECT_EQ(postActions.runs, QList<int>{id});
    // No meter was read, so the run leaves LastRunAt empty even though its post-actions ran.
    EXPECT_EQ(rows("SELECT LastRunAt IS NULL FROM Senaryo"), QStringList{QStringLiteral("1")});
}

TEST_F(SenaryoRunControllerTest, CheckingStartAtOpeningStoresBothAndStartsTheScenarios)
{
    const int id = scenario(QStringLiteral("100000000000"), {addMeter(QStringLiteral("A1"))});
    // The first argument is stored under OtoAcilisBaslat, the second under SenAcilisBaslat, both
    // as the words True and False. Just the second one starts the scenarios, which is why
    // SenaryoAktifMi stays false here.
    controller->AcilisBaslatChange(true, false);
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("OtoAcilisBaslat")), QStringLiteral("True"));
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat")), QStringLiteral("False"));
    EXPECT_FALSE(controller->SenaryoAktifMi());
    controller->AcilisBaslatChange(false, true);
    EXPECT_EQ(ReadRegString(kRegistryKey, QStringLiteral("SenAcilisBaslat")), QStringLiteral("True"));
    EXPECT_TRUE(controller->SenaryoAktifMi());
    EXPECT_TRUE(manager().SenaryoById(id)->IsRunning());
    // The count covers both calls so far: the first, which started nothing, didn't touch the
    // buttons.
    EXPECT_EQ(host.buttonUpdates, 1);
    controller->AcilisBaslatChange(false, false);
    EXPECT_TRUE(controller->SenaryoAktifMi()) << "unchecking stops nothing";
}

} // namespace
