/*
 * Checks how TOtoOkumaManager turns meters and OtoOkumaJob rows into groups in memory and writes
 * those groups back to the table. Most cases insert meters and rows through the fixture, run
 * build, load and sync in that order, and then compare the groups with what the table holds. A
 * group key joins connection, schedule and reading list with '|', and this text ties a group to
 * its row. The manager reads the time from the fixture, so a stamped time can be compared as text.
 */
#include "groups_db_fixture.h"

#include "schedule/groups/oto_okuma_manager.h"

namespace {

class OtoOkumaPersistenceTest : public GroupsDbFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, and the connection must be set before a build: a
        // manager without one throws there, as the first test shows.
        GroupsDbFixture::SetUp();
        manager.setConnection(&conQDB1());
    }

    // The defaults apply where a meter has no row or its row has no schedule or list. Load has to
    // precede sync, because sync writes the flags held in memory over those of an existing row.
    void buildLoadSync(const QString &list = QStringLiteral("110000000000"),
                       const QString &cron = QStringLiteral("0 0 8 * * *"))
    {
        manager.BuildGroupsFromDB(list, cron);
        manager.LoadJobsFromDB();
        manager.SyncJobsToDB();
    }

    // Returns the keys in index order, so a comparison checks the order of the groups as well as
    // their content.
    QStringList keys() const
    {
        QStringList result;
        for (int i = 0; i < manager.GrupSayisi(); ++i)
            result << manager.GrupByIndex(i)->Anahtar();
        return result;
    }

    // Declared before the manager, whose clock reads this member at each call through the captured
    // this pointer.
    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 30, 15));
    TOtoOkumaManager manager{[this] { return now; }};
};

TEST_F(OtoOkumaPersistenceTest, WithoutADataModuleBuildRefusesAndTheOthersDoNothing)
{
    // No setConnection here: build reports that by throwing, while load, sync and the stamp return
    // without doing anything.
    TOtoOkumaManager alone;
    try {
        alone.BuildGroupsFromDB(QStringLiteral("110000000000"), QStringLiteral("0 0 8 * * *"));
        // Reached only when nothing was thrown; without it the test would pass with the check in
        // the catch block skipped.
        FAIL();
    } catch (const std::runtime_error &error) {
        // The message holds Turkish letters, so the bytes of what() are decoded as UTF-8 before
        // the comparison.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("TOtoOkumaManager.BuildGroupsFromDB: fDm (DataModule) atanmamış!"));
    }
    EXPECT_NO_THROW(alone.LoadJobsFromDB());
    EXPECT_NO_THROW(alone.SyncJobsToDB());
    EXPECT_NO_THROW(alone.SaveLastRunAt(1));
}

TEST_F(OtoOkumaPersistenceTest, NoAutomaticMetersAndNoRowsGiveNoGroups)
{
    // The default group takes automatic meters only, so this meter alone gives neither a group nor
    // a row.
    addMeter({.autoRead = false});
    buildLoadSync();
    EXPECT_EQ(manager.GrupSayisi(), 0);
    EXPECT_TRUE(rows("SELECT Id FROM OtoOkumaJob").isEmpty());
    EXPECT_FALSE(conQDB1().connected()) << "the connection is closed again";
}

TEST_F(OtoOkumaPersistenceTest, AnAutomaticMeterWithoutARowJoinsTheDefaultGroupAndGetsARow)
{
    // Connection and speed form the first part of the key: COM7 at 19200 gives "COM7@19200",
    // followed by the default schedule and list.
    const int id = addMeter({.clist = QStringLiteral("COM7"), .baud = 19200});
    buildLoadSync();
    ASSERT_EQ(keys(), QStringList{QStringLiteral("COM7@19200|0 0 8 * * *|110000000000")});
    const TOkumaGrup *grup = manager.GrupByIndex(0);
    ASSERT_EQ(grup->SayacSay(), 1);
    EXPECT_EQ(grup->Sayaclar().front().SayacId, id);
    // False because the schedule came from the default argument, not from a stored row.
    EXPECT_FALSE(grup->Sayaclar().front().HasCustomCron);
    // The columns come back joined by '|', and the key contains two of its own, so the schedule
    // and the list appear twice: once inside the key and once from their columns.
    EXPECT_EQ(rows("SELECT Id, GrupAnahtar, CronExpr, OkumaListesi, Enabled, Description FROM OtoOkumaJob"),
              QStringList{QStringLiteral("%1|COM7@19200|0 0 8 * * *|110000000000|0 0 8 * * *|110000000000|1|RS485-COM7-19200baud")
                              .arg(grup->JobId)});
}

// "com7" gives COM7 and a bare "8" gives COM8, while "X", which holds no number, falls back to
// COM1.
TEST_F(OtoOkumaPersistenceTest, ClistGivesTheComNumberWithOrWithoutItsPrefix)
{
    addMeter({.clist = QStringLiteral("com7"), .serial = QStringLiteral("A")});
    addMeter({.clist = QStringLiteral("8"), .serial = QStringLiteral("B")});
    addMeter({.clist = QStringLiteral("X"), .serial = QStringLiteral("C")});
    buildLoadSync();
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("COM7@9600|0 0 8 * * *|110000000000"),
                                   QStringLiteral("COM8@9600|0 0 8 * * *|110000000000"),
                                   QStringLiteral("COM1@9600|0 0 8 * * *|110000000000")}));
}

TEST_F(OtoOkumaPersistenceTest, ARowOfAConnectionNoMeterUsesIsDeleted)
{
    // This meter sits on COM3@9600, so no meter refers to COM9.
    addMeter({});
    addJobRow(QStringLiteral("COM9@9600|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    // Only the build runs, which shows that the deletion happens there and doesn't wait for the
    // sync.
    manager.BuildGroupsFromDB(QStringLiteral("110000000000"), QStringLiteral("0 0 8 * * *"));
    EXPECT_TRUE(rows("SELECT Id FROM OtoOkumaJob WHERE GrupAnahtar LIKE 'COM9%'").isEmpty());
}

TEST_F(OtoOkumaPersistenceTest, ARowOfAConnectionWithoutAutomaticMetersGivesAGroupWithoutMeters)
{
    // The meter isn't automatic, but it makes the connection a known one. That is enough to keep
    // the row, unlike a row whose connection no meter names.
    addMeter({.comType = QStringLiteral("TCPIP"), .ip = QStringLiteral("10.0.0.5"), .port = 502, .autoRead = false});
    const int rowId = addJobRow(QStringLiteral("TCP@10.0.0.5:502|0 0 * * * *|100000000000"), QStringLiteral("0 0 * * * *"),
                                QStringLiteral("100000000000"), false, QStringLiteral("DUN"));
    // With a scheduler set, StartAll has what it needs, so the idle group below is explained by
    // its lack of meters.
    TmaxCron cron;
    manager.SetCronScheduler(&cron);
    buildLoadSync();
    ASSERT_EQ(manager.GrupSayisi(), 1);
    const TOkumaGrup *grup = manager.GrupByIndex(0);
    EXPECT_EQ(grup->SayacSay(), 0);
    EXPECT_EQ(grup->Ad, QStringLiteral("TCP-10.0.0.5:502"));
    EXPECT_EQ(grup->BaglantiAnahtari(), QStringLiteral("TCP@10.0.0.5:502"));
    // The group keeps the id of the stored row, so the row was matched and not replaced by a new
    // one.
    EXPECT_EQ(grup->JobId, rowId);
    EXPECT_FALSE(grup->Enabled);
    EXPECT_EQ(grup->TarihTipi, QStringLiteral("DUN"));
    manager.StartAll();
    EXPECT_FALSE(manager.HerhangiBiriAktifMi()) << "a group without meters is not started";
}

// Each row of a line makes a group of its own, and each of those groups gets all automatic meters
// of the line: two meters and two rows give two groups of two.
TEST_F(OtoOkumaPersistenceTest, TwoRowsOfOneLinePutItsMetersIntoTwoGroups)
{
    const int a = addMeter({.serial = QStringLiteral("A")});
    const int b = addMeter({.serial = QStringLiteral("B")});
    addJobRow(QStringLiteral("COM3@9600|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    addJobRow(QStringLiteral("COM3@9600|0 0 0 1 * *|001000000000"), QStringLiteral("0 0 0 1 * *"),
              QStringLiteral("001000000000"), true, QStringLiteral("GECEN_AY"));
    buildLoadSync();
    ASSERT_EQ(keys(), (QStringList{QStringLiteral("COM3@9600|0 0 * * * *|110000000000"),
                                   QStringLiteral("COM3@9600|0 0 0 1 * *|001000000000")}));
    for (int i = 0; i < 2; ++i) {
        const TOkumaGrup *grup = manager.GrupByIndex(i);
        ASSERT_EQ(grup->SayacSay(), 2);
        EXPECT_EQ(grup->Sayaclar()[0].SayacId, a);
        EXPECT_EQ(grup->Sayaclar()[1].SayacId, b);
        // True here because the schedule came from a row.
        EXPECT_TRUE(grup->Sayaclar()[0].HasCustomCron);
    }
    EXPECT_EQ(manager.GrupByIndex(1)->TarihTipi, QStringLiteral("GECEN_AY"));
    EXPECT_EQ(manager.GrupByIndex(1)->Sayaclar()[0].OkumaListesi, QStringLiteral("001000000000"));
    // Sync found both rows by their keys, so it added none.
    EXPECT_EQ(rows("SELECT count(*) FROM OtoOkumaJob"), QStringList{QStringLiteral("2")});
}

TEST_F(OtoOkumaPersistenceTest, ARowWithAnEmptyScheduleTakesTheDefault)
{
    addMeter({});
    // The "x" inside the stored key plays no part. Schedule and list columns are empty, so both
    // come from the arguments below and the key is built from them.
    addJobRow(QStringLiteral("COM3@9600|x|110000000000"), QString(), QString());
    manager.BuildGroupsFromDB(QStringLiteral("110000000000"), QStringLiteral("0 0 3 * * *"));
    EXPECT_EQ(keys(), QStringList{QStringLiteral("COM3@9600|0 0 3 * * *|110000000000")});
}

TEST_F(OtoOkumaPersistenceTest, LoadCopiesTheStoredSettingsOntoTheGroupAndItsMeters)
{
    addMeter({});
    buildLoadSync();
    // GrupAnahtar stays as it was, so load still finds the row by its key, although the list
    // column now differs from the list in that key. HamVeriKaydet isn't touched and must remain
    // true.
    exec("UPDATE OtoOkumaJob SET Enabled = 0, TarihTipi = 'BUGUN', ExcelKaydet = 0, ExcelGoster = 0, "
         "EkrandaGoster = 1, OkumaListesi = '000000100000'");
    manager.LoadJobsFromDB();
    const TOkumaGrup *grup = manager.GrupByIndex(0);
    EXPECT_FALSE(grup->Enabled);
    EXPECT_EQ(grup->TarihTipi, QStringLiteral("BUGUN"));
    EXPECT_FALSE(grup->ExcelKaydet);
    EXPECT_FALSE(grup->ExcelGoster);
    EXPECT_TRUE(grup->HamVeriKaydet);
    EXPECT_TRUE(grup->EkrandaGoster);
    EXPECT_EQ(grup->Sayaclar().front().OkumaListesi, QStringLiteral("000000100000"));
    EXPECT_EQ(grup->OkumaListesi, QStringLiteral("110000000000")) << "the group's own list stays";
}

TEST_F(OtoOkumaPersistenceTest, AnOlderTableWithoutDateTypeAndFlagsIsReadByItsColumns)
{
    // This table lacks TarihTipi and the output flag columns, so reading them by a fixed column
    // list would fail. The group keeps its initial values for what the table doesn't have.
    exec("DROP TABLE OtoOkumaJob; CREATE TABLE OtoOkumaJob (Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, "
         "GrupAnahtar VARCHAR(150) NOT NULL, CronExpr VARCHAR(100) NOT NULL DEFAULT '0 0 * * * *', "
         "Enabled BOOLEAN NOT NULL DEFAULT 1, LastRunAt DATETIME, Description TEXT, OkumaListesi VARCHAR(15))");
    addMeter({});
    exec("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled) "
         "VALUES ('COM3@9600|0 0 * * * *|100000000000', '0 0 * * * *', '100000000000', 1)");
    manager.BuildGroupsFromDB(QStringLiteral("110000000000"), QStringLiteral("0 0 8 * * *"));
    manager.LoadJobsFromDB();
    ASSERT_EQ(manager.GrupSayisi(), 1);
    const TOkumaGrup *grup = manager.GrupByIndex(0);
    EXPECT_EQ(grup->Anahtar(), QStringLiteral("COM3@9600|0 0 * * * *|100000000000"));
    EXPECT_TRUE(grup->TarihTipi.isEmpty());
    EXPECT_TRUE(grup->ExcelKaydet);
    EXPECT_TRUE(grup->VTKaydet);
    EXPECT_FALSE(grup->EkrandaGoster);
    // The newly created table numbers its rows from 1.
    EXPECT_EQ(grup->JobId, 1);
}

TEST_F(OtoOkumaPersistenceTest, ARebuiltKeyKeepsEnabledLastRunAndOutputsInItsNewRow)
{
    addMeter({});
    buildLoadSync();
    TOkumaGrup *grup = manager.GrupByIndex(0);
    const int oldId = grup->JobId;
    exec("UPDATE OtoOkumaJob SET Enabled = 0, LastRunAt = '2025-03-09 08:00:00', ExcelKaydet = 0, TarihTipi = 'DUN'");
    // Brings the values just stored into the group, so that the sync below has them to carry over.
    manager.LoadJobsFromDB();
    ASSERT_FALSE(grup->Enabled);

    // Schedule and key are changed together, since the key is built from the schedule and sync
    // looks for the row under the key.
    grup->CronExpr = QStringLiteral("0 0 9 * * *");
    grup->setAnahtar(QStringLiteral("COM3@9600|0 0 9 * * *|110000000000"));
    manager.SyncJobsToDB();
    EXPECT_NE(grup->JobId, oldId);
    // A single row comes back, so the one under the old key is gone, and the new one has taken
    // over its disabled state, last run, output flag and date type.
    EXPECT_EQ(rows("SELECT GrupAnahtar, Enabled, LastRunAt, ExcelKaydet, TarihTipi FROM OtoOkumaJob"),
              QStringList{QStringLiteral("COM3@9600|0 0 9 * * *|110000000000|0|2025-03-09 08:00:00|0|DUN")});
}

TEST_F(OtoOkumaPersistenceTest, SyncUpdatesAnExistingRowButNotItsEnabledFlag)
{
    addMeter({});
    buildLoadSync();
    exec("UPDATE OtoOkumaJob SET Enabled = 0");
    TOkumaGrup *grup = manager.GrupByIndex(0);
    // Memory now says enabled and the row says disabled. The expected "0|0" shows the row's
    // Enabled left alone and the cleared ExcelGoster written.
    grup->Enabled = true;
    grup->ExcelGoster = false;
    manager.SyncJobsToDB();
    EXPECT_EQ(rows("SELECT Enabled, ExcelGoster FROM OtoOkumaJob"), QStringList{QStringLiteral("0|0")});
}

TEST_F(OtoOkumaPersistenceTest, SaveLastRunAtStampsTheRowWithTheClock)
{
    addMeter({});
    buildLoadSync();
    // The argument is the id of the row, not the number of the group.
    manager.SaveLastRunAt(manager.GrupByIndex(0)->JobId);
    EXPECT_EQ(rows("SELECT LastRunAt FROM OtoOkumaJob"), QStringList{QStringLiteral("2025-03-10 14:30:15")});
}

TEST_F(OtoOkumaPersistenceTest, AStoredKeyIsRebuiltFromItsRowsScheduleAndList)
{
    addMeter({});
    // As a LIKE pattern, the "_" in this key would match the "*" of the rebuilt key, so the two
    // texts differ while a pattern comparison would take them for the same.
    addJobRow(QStringLiteral("COM3@9600|0 0 _ * * *|110000000000"), QStringLiteral("0 0 * * * *"),
              QStringLiteral("110000000000"));
    buildLoadSync();
    // Only the connection of a stored key counts; the row is written again
    // under the key its schedule and list give.
    EXPECT_EQ(rows("SELECT GrupAnahtar FROM OtoOkumaJob ORDER BY Id"),
              QStringList{QStringLiteral("COM3@9600|0 0 * * * *|110000000000")});
}

} // namespace

// A row counts when its key starts with the connection followed by '|', compared exactly. Port
// 5020 shares the text up to ":502" but continues with "0", and the "tcp" row differs in case, so
// two of the four TCP rows remain.
TEST_F(OtoOkumaPersistenceTest, RowsOfAConnectionAreCountedByTheExactKeyPrefix)
{
    addJobRow(QStringLiteral("TCP@10.0.0.5:502|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"), {});
    addJobRow(QStringLiteral("TCP@10.0.0.5:502|0 0 8 * * *|110000000000"), QStringLiteral("0 0 8 * * *"), {});
    addJobRow(QStringLiteral("TCP@10.0.0.5:5020|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"), {});
    addJobRow(QStringLiteral("tcp@10.0.0.5:502|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"), {});
    addJobRow(QStringLiteral("COM3@9600|0 0 * * * *|110000000000"), QStringLiteral("0 0 * * * *"), {});
    Database db = open();
    EXPECT_EQ(groupRowCountOfConnection(db, QStringLiteral("TCP@10.0.0.5:502")), 2);
    EXPECT_EQ(groupRowCountOfConnection(db, QStringLiteral("TCP@10_0_0_5:502")), 0) << "no wildcard";
    EXPECT_EQ(groupRowCountOfConnection(db, QStringLiteral("COM%")), 0) << "no wildcard";
    EXPECT_EQ(groupRowCountOfConnection(db, QStringLiteral("COM3@9600")), 1);
}
