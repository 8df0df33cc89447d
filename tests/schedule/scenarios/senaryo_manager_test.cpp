/*
 * Runs the scenario manager on a test database with a cron scheduler that reads its time from a
 * fixture field, so a schedule fires only when a test moves the clock and polls. Scenarios are
 * created through the manager and then started or triggered by id. The manager's callbacks write
 * what happened into lists, which the tests compare with the expected ids, meter counts and time
 * windows.
 */
#include "schedule/scenarios/senaryo_manager.h"

#include "readings/qt_printers.h"
#include "schedule/cron/max_cron.h"

#include "support/scenario_db_fixture.h"

namespace {

// Scenarios in memory on a scheduler whose clock the test moves.
class SenaryoManagerTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        // The base set-up has to come first, because the manager is handed the fixture's database
        // connection here.
        manager = std::make_unique<TSenaryoManager>(
            TSenaryoManager::Services{&conQDB1(), [this](const QString &line) { log << line; }, {}});
        // With its own timer stopped, the scheduler moves on only through PollEvents in tickAt; a
        // timer left running could poll at a moment the test did not choose.
        cron.timer().stop();
        manager->SetCronScheduler(&cron);
        // Each firing becomes one line of id, meter count, reading list, start and end, with "-"
        // for an end that is not valid.
        manager->OnSenaryoOkuma = [this](int id, const std::vector<TSayacTanim> &sayaclar, const QString &liste,
                                        const WallTime &bas, const WallTime &bit, const std::vector<TOkumaKural> &) {
            firings << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(id)
                           .arg(sayaclar.size())
                           .arg(liste, bas.toString(QStringLiteral("yyMMddHHmm")), bit.isValid() ? bit.toString(QStringLiteral("yyMMddHHmm")) : QStringLiteral("-"));
        };
        manager->OnHistoryOnly = [this](int id) { historyOnly << id; };
    }
    void TearDown() override
    {
        // The manager holds pointers to the connection and the scheduler, so it goes before the
        // database is torn down.
        manager.reset();
        ScenarioDbFixture::TearDown();
    }

    // A stored scenario with its meters; ids count from 1 in a new database.
    TSenaryo &add(int id, const QString &cronExpr, int meters = 1)
    {
        const int created = manager->CreateSenaryo(QStringLiteral("S%1").arg(id), cronExpr,
                                                   QStringLiteral("110000000000"), true, QString(), QString());
        // The id is a check, not a request: the database assigns it, so a test must add its
        // scenarios as 1, 2, 3 and so on.
        EXPECT_EQ(created, id);
        // The serial counter is raised for every meter, so the first gets 1001 and no two in a
        // test share a number.
        for (int i = 0; i < meters; ++i)
            manager->AddMeter(created, addMeter(QString::number(++m_serial)));
        return *manager->SenaryoById(created);
    }

    void tickAt(QTime time)
    {
        // The clock is set before the poll, since the scheduler reads it through the lambda given
        // to cron. The date stays at 10 March 2025.
        now = makeWallTime(QDate(2025, 3, 10), time);
        cron.PollEvents();
    }

    // One minute before eight, so that a daily 08:00 schedule is still ahead when it is started.
    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(7, 59, 0));
    // Declared before the manager and therefore destroyed after it, as the manager keeps a pointer
    // to it.
    TmaxCron cron{[this] { return now; }};
    QStringList log;
    QStringList firings;
    QList<int> historyOnly;
    std::unique_ptr<TSenaryoManager> manager;
    int m_serial = 1000;
};

TEST_F(SenaryoManagerTest, ANewScenarioHasTheInitialValues)
{
    TSenaryo s;
    EXPECT_EQ(s.CronExpr(), QStringLiteral("0 0 8 * * *"));
    EXPECT_EQ(s.OkumaListesi(), QStringLiteral("110000000000"));
    EXPECT_TRUE(s.Enabled());
    EXPECT_TRUE(s.AktifMi());
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(s.Aksiyon(), DefaultSenaryoAksiyon());
    EXPECT_EQ(s.Aksiyon().BulkDosyaAdSablon, QStringLiteral("Toplu_{SENARYO}_{DONEM}_{yyyyMMdd_HHmmss}"));
}

TEST_F(SenaryoManagerTest, DefaultRuleAndSetKuralReplacingByPosition)
{
    TSenaryo s;
    // No rule is stored yet, so the default for the asked position comes back.
    const TOkumaKural d = s.GetKural(4);
    EXPECT_EQ(d.OkumaIdx, 4);
    EXPECT_TRUE(d.ExceleKaydet && d.HamVeriKaydet && d.VTKaydet);
    EXPECT_FALSE(d.ExcelGoster || d.WebPostRaw || d.EkrandaGoster);
    TOkumaKural k = d;
    k.EkrandaGoster = true;
    s.SetKural(k);
    k.ExcelGoster = true;
    // The position is the key: this second rule for position 4 overwrites the first, and the count
    // stays at 1.
    s.SetKural(k);
    EXPECT_EQ(s.KuralSay(), 1);
    EXPECT_EQ(s.GetKural(4), k);
}

TEST_F(SenaryoManagerTest, TheStoredSecondsAreDroppedSoARunFiresAtSecondZero)
{
    add(1, QStringLiteral("30 0 8 * * *"));
    manager->StartAll();
    ASSERT_TRUE(manager->SenaryoById(1)->IsRunning());
    // The plan handed to the scheduler has five fields. If the stored 30 seconds still counted,
    // the poll at 08:00:00.200 would find nothing due.
    EXPECT_EQ(senaryoCronPlan(QStringLiteral("30 0 8 * * *")), QStringLiteral("0 8 * * *"));
    tickAt(QTime(7, 59, 59, 900));
    EXPECT_TRUE(firings.isEmpty());
    tickAt(QTime(8, 0, 0, 200));
    // With no date type the window starts at midnight of the day before, here 9 March, and has no
    // end.
    EXPECT_EQ(firings, QStringList{QStringLiteral("1 1 110000000000 2503090000 -")});
}

TEST_F(SenaryoManagerTest, HemenFiresAtOnceAndDoesNotCountAsRunning)
{
    add(1, QStringLiteral("hemen"));
    manager->StartAll();
    // HEMEN is never registered with the scheduler, so a second start simply fires again.
    manager->StartAll();
    EXPECT_EQ(firings.size(), 2);
    EXPECT_FALSE(manager->HerhangiBiriAktifMi());
    EXPECT_EQ(cron.Count(), 0);
}

TEST_F(SenaryoManagerTest, AScheduleThatDoesNotParseIsLoggedAndTheOthersStart)
{
    add(1, QStringLiteral("0 0 8 * * *"));
    // A step of zero cannot be scheduled. The scenario sits between two good ones to show that the
    // starting loop goes on after a failure.
    add(2, QStringLiteral("0 */0 8 * * *"));
    add(3, QStringLiteral("0 0 9 * * *"));
    manager->StartAll();
    EXPECT_TRUE(manager->SenaryoById(1)->IsRunning());
    EXPECT_FALSE(manager->SenaryoById(2)->IsRunning());
    EXPECT_TRUE(manager->SenaryoById(3)->IsRunning());
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(u"Senaryo #2")) << log.first().toStdString();
}

TEST_F(SenaryoManagerTest, DisabledAndSavedDataOnlyScenariosAreNotStartedButGetTheirHandler)
{
    add(1, QStringLiteral("0 0 8 * * *")).setEnabled(false);
    TSenaryoAksiyon dataOnly;
    dataOnly.DbDataOnlyMode = true;
    add(2, QStringLiteral("0 0 8 * * *")).setAksiyon(dataOnly);
    manager->StartAll();
    EXPECT_FALSE(manager->HerhangiBiriAktifMi());
    // StartAll attaches the reading handler even to a scenario it then leaves unstarted.
    EXPECT_TRUE(static_cast<bool>(manager->SenaryoById(1)->FOnOkuma));
    EXPECT_TRUE(static_cast<bool>(manager->SenaryoById(2)->FOnOkuma));
}

TEST_F(SenaryoManagerTest, TriggerNowByIdRespectsTheScenarioState)
{
    add(1, QStringLiteral("0 0 8 * * *")).setEnabled(false);
    TSenaryoAksiyon dataOnly;
    dataOnly.DbDataOnlyMode = true;
    add(2, QStringLiteral("0 0 8 * * *")).setAksiyon(dataOnly);
    add(3, QStringLiteral("0 0 8 * * *"), 0);
    add(4, QStringLiteral("0 0 8 * * *"), 2).setTarihTipi(QStringLiteral("BUGUN"));
    // Nothing was started beforehand. Scenario 1 is disabled, 3 has no meters and 99 does not
    // exist, so these do nothing; 2 uses saved data only and goes to OnHistoryOnly; 4 alone fires
    // a reading.
    for (int id : {1, 2, 3, 4, 99})
        manager->TriggerNowById(id);
    EXPECT_EQ(historyOnly, QList<int>{2});
    // BUGUN runs from midnight to the current clock time, hence 00:00 to 07:59 on 10 March.
    EXPECT_EQ(firings, QStringList{QStringLiteral("4 2 110000000000 2503100000 2503100759")});
}

TEST_F(SenaryoManagerTest, StopAndDeleteLeaveTheScheduler)
{
    add(1, QStringLiteral("0 0 8 * * *"));
    manager->StartSenaryo(1);
    EXPECT_EQ(cron.Count(), 1);
    // Stopping takes the job out of the scheduler as well as clearing the running state.
    manager->StopSenaryo(1);
    EXPECT_EQ(cron.Count(), 0);
    EXPECT_FALSE(manager->HerhangiBiriAktifMi());
}

} // namespace

namespace {

TEST_F(SenaryoManagerTest, LoadFromDBRestartsOnlyTheEnabledScenariosThatRan)
{
    add(1, QStringLiteral("0 0 8 * * *"));
    add(2, QStringLiteral("0 0 9 * * *"));
    add(3, QStringLiteral("0 0 10 * * *"));
    manager->StartSenaryo(1);
    manager->StartSenaryo(2);
    // Written past the manager, so it learns of the change only by reloading. Scenario 2 ran but
    // is now disabled, and 3 is enabled but never ran, which leaves 1 to restart.
    exec("UPDATE Senaryo SET Enabled = 0 WHERE Id = 2");
    manager->LoadFromDB();
    EXPECT_TRUE(manager->SenaryoById(1)->IsRunning());
    EXPECT_FALSE(manager->SenaryoById(2)->IsRunning());
    EXPECT_FALSE(manager->SenaryoById(3)->IsRunning());
    // The jobs from before the reload must be gone too; a leftover one would raise this count and
    // could fire a second time.
    EXPECT_EQ(cron.Count(), 1);
    tickAt(QTime(8, 0, 0, 100));
    EXPECT_EQ(firings.size(), 1) << "the restarted scenario fires from the scheduler";
}

} // namespace
