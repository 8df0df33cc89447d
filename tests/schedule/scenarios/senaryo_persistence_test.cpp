/*
 * Checks how the scenario manager stores its data and reads it back. Values saved through one
 * manager are reloaded, in a fresh manager or in the same one, and compared with what went in, and
 * some tests count or list the table rows directly. Other tests write rows by SQL, or rebuild a
 * table with fewer columns, to fix how odd, absent or unreadable values are treated. Connection,
 * log and clock reach the manager through its Services.
 */
#include "schedule/scenarios/senaryo_manager.h"

#include "db/dm_connection.h"
#include "readings/qt_printers.h"
#include "support/scenario_db_fixture.h"

namespace {

class SenaryoPersistenceTest : public ScenarioDbFixture
{
protected:
    // The clock always answers 10 March 2025, 14:30:05, so stored run times can be compared
    // exactly. The log function writes into this fixture, which outlives the managers the tests
    // create locally.
    TSenaryoManager::Services services()
    {
        return {&conQDB1(), [this](const QString &line) { log << line; },
                [] { return QDateTime(QDate(2025, 3, 10), QTime(14, 30, 5)); }};
    }
    QStringList log;
};

TEST_F(SenaryoPersistenceTest, CreateUpdateAndReloadKeepEveryValue)
{
    TSenaryoManager manager(services());
    const int first = manager.CreateSenaryo(QStringLiteral("Gece"), QStringLiteral("0 0 2 * * *"),
                                            QStringLiteral("010000000000"), true, QStringLiteral("DUN"),
                                            QStringLiteral("açıklama"));
    // The same name is used twice on purpose: scenarios are told apart by id, not by name.
    const int second = manager.CreateSenaryo(QStringLiteral("Gece"), QStringLiteral("HEMEN"),
                                             QStringLiteral("100000000000"), false, QString(), QString());
    EXPECT_NE(first, second);
    manager.UpdateSenaryo(second, QStringLiteral("Gündüz"), QStringLiteral("0 */5 * * * *"),
                          QStringLiteral("110000000000"), true, QStringLiteral("BUGUN"), QStringLiteral("ş"));
    EXPECT_FALSE(conQDB1().connected()) << "a closed connection is closed again";

    // A second manager starts with nothing in memory, so what it returns must have come from the
    // tables.
    TSenaryoManager reloaded(services());
    reloaded.LoadFromDB();
    ASSERT_EQ(reloaded.SenaryoSayisi(), 2);
    const TSenaryo *s = reloaded.SenaryoById(second);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Ad(), QStringLiteral("Gündüz"));
    EXPECT_EQ(s->CronExpr(), QStringLiteral("0 */5 * * * *"));
    EXPECT_EQ(s->TarihTipi(), QStringLiteral("BUGUN"));
    EXPECT_TRUE(s->Enabled());
    EXPECT_FALSE(s->LastRunAt().isValid());
    // No action was ever saved for this scenario, so the defaults must apply.
    EXPECT_EQ(s->Aksiyon(), DefaultSenaryoAksiyon());
    EXPECT_EQ(reloaded.SenaryoByIndex(0)->Id(), first);
}

TEST_F(SenaryoPersistenceTest, MetersAreBuiltFromTheirRowsAndAMissingMeterIsRefused)
{
    // The serial numbers are added out of order and the connection types are spelled in mixed
    // case. After loading, the meters stand as A100, B200, C300, whatever the order in which they
    // were attached.
    const int rs = addMeter(QStringLiteral("B200"), QStringLiteral("RS485"), QStringLiteral("COM4"), 9600);
    const int tcp = addMeter(QStringLiteral("A100"), QStringLiteral("tcpip"), QString(), 0, QStringLiteral("10.0.0.5"), 502);
    const int opt = addMeter(QStringLiteral("C300"), QStringLiteral("Optic"), QStringLiteral("x"), 9600);
    TSenaryoManager manager(services());
    const int id = manager.CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"),
                                         QStringLiteral("110000000000"), true, QString(), QString());
    EXPECT_TRUE(manager.AddMeter(id, rs));
    EXPECT_TRUE(manager.AddMeter(id, tcp));
    EXPECT_TRUE(manager.AddMeter(id, opt));
    EXPECT_TRUE(manager.AddMeter(id, rs)); // already there: nothing changes
    // No meter row has this id, so the call reports false and adds nothing.
    EXPECT_FALSE(manager.AddMeter(id, 9999));
    EXPECT_EQ(manager.SenaryoById(id)->SayacSay(), 3);
    // Four calls returned true but only three rows exist, because the repeated one succeeds
    // without inserting.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SenaryoSayac"), QStringList{QStringLiteral("3")});

    manager.LoadFromDB();
    const auto &sayaclar = manager.SenaryoById(id)->Sayaclar();
    ASSERT_EQ(sayaclar.size(), 3u);
    // The address and port columns are joined into one text; a serial line is written as port and
    // baud rate instead, as in COM4@9600.
    EXPECT_EQ(sayaclar[0].BaglantiStr, QStringLiteral("TCP@10.0.0.5:502")); // by serial number
    EXPECT_EQ(sayaclar[0].BaglantiTip, TBaglantiTipi::btTCPIP);
    EXPECT_EQ(sayaclar[1].BaglantiStr, QStringLiteral("COM4@9600"));
    EXPECT_EQ(sayaclar[1].Sifre, QStringLiteral("00000000"));
    EXPECT_EQ(sayaclar[2].BaglantiStr, QStringLiteral("OPT@COM1")); // unreadable port: 1
    // The row says 9600, yet an optical meter gets 300.
    EXPECT_EQ(sayaclar[2].Baud, 300);

    manager.RemoveMeter(id, tcp);
    // Removal has to reach both the object in memory and the table, so both are checked without a
    // reload.
    EXPECT_EQ(manager.SenaryoById(id)->SayacSay(), 2);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SenaryoSayac"), QStringList{QStringLiteral("2")});
}

TEST_F(SenaryoPersistenceTest, MetersByConnectionMatchBothOpticalPortForms)
{
    // "COM3" and a bare "3" name the same optical port, and the type matches in any letter case.
    // The third meter has the right port but another type, the fourth the right type but another
    // port, so neither may be picked.
    const int a = addMeter(QStringLiteral("1"), QStringLiteral("Optic"), QStringLiteral("COM3"));
    const int b = addMeter(QStringLiteral("2"), QStringLiteral("OPTIC"), QStringLiteral("3"));
    addMeter(QStringLiteral("3"), QStringLiteral("RS485"), QStringLiteral("COM3"));
    addMeter(QStringLiteral("4"), QStringLiteral("Optic"), QStringLiteral("COM4"));
    TSenaryoManager manager(services());
    const int id = manager.CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"),
                                         QStringLiteral("110000000000"), true, QString(), QString());
    manager.AddMetersByConnection(id, QStringLiteral("optic"), QStringLiteral("COM3"), QString(), QString());
    EXPECT_EQ(rows("SELECT MeterId FROM SenaryoSayac ORDER BY MeterId"),
              (QStringList{QString::number(a), QString::number(b)}));
}

TEST_F(SenaryoPersistenceTest, RulesReplaceByPositionAndDeleteTakesEverything)
{
    const int m = addMeter(QStringLiteral("1"));
    TSenaryoManager manager(services());
    const int id = manager.CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"),
                                         QStringLiteral("110000000000"), true, QString(), QString());
    manager.AddMeter(id, m);
    TOkumaKural rule = TOkumaKural::Default(4);
    // Changed from the default on purpose: GetKural answers with a default when no rule is stored,
    // so an unchanged rule would pass the reload check even if saving did nothing.
    rule.ExceleKaydet = false;
    manager.SaveKural(id, rule);
    rule.WebPostRaw = true;
    // A second save for position 4 has to update the first rule, not add another beside it.
    manager.SaveKural(id, rule);
    EXPECT_EQ(manager.SenaryoById(id)->KuralSay(), 1);
    TSenaryoAksiyon aksiyon;
    aksiyon.EmailEtkin = true;
    aksiyon.BulkDateFrom = QDateTime(QDate(2025, 3, 1), QTime(8, 0));
    // Differs from the default port 587, so an action that was not stored would show up in the
    // comparison after loading.
    aksiyon.SmtpPort = 2525;
    manager.SaveAksiyon(id, aksiyon);

    // Loading again discards what the saves left in memory, so the two comparisons below test the
    // stored rows.
    manager.LoadFromDB();
    EXPECT_EQ(manager.SenaryoById(id)->GetKural(4), rule);
    EXPECT_EQ(manager.SenaryoById(id)->Aksiyon(), aksiyon);

    // A connection that does not enforce foreign keys: the manager deletes
    // from every table itself.
    ConnectionParams withoutKeys = params();
    withoutKeys.foreignKeys = false;
    DmConnection plain;
    // Set before the manager first uses the connection, which opens with these parameters.
    plain.setParams(withoutKeys);
    // The log and clock functions are left empty; loading and deleting have to work without them.
    TSenaryoManager other({&plain, {}, {}});
    other.LoadFromDB();
    other.DeleteSenaryo(id);
    EXPECT_EQ(other.SenaryoById(id), nullptr);
    for (const char *table : {"SELECT COUNT(*) FROM Senaryo", "SELECT COUNT(*) FROM SenaryoSayac",
                              "SELECT COUNT(*) FROM OkumaKural", "SELECT COUNT(*) FROM SenaryoAksiyon"})
        EXPECT_EQ(rows(table), QStringList{QStringLiteral("0")}) << table;
}

TEST_F(SenaryoPersistenceTest, StoredOddValuesReadTolerantly)
{
    // A NULL reading list stays empty and does not become the default list. "Evet " counts as yes
    // despite the trailing blank, and the two-digit year 24 is read as 2024.
    exec("INSERT INTO Senaryo (Id, Ad, CronExpr, OkumaListesi, Enabled, LastRunAt) "
         "VALUES (5, 'Eski', '0 0 8 * * *', NULL, 'Evet ', '31.12.24 23:15')");
    // Each column falls back in its own way: a NULL web-post flag is on, a blank CmdTarihObis
    // becomes 0.9.2, an empty period becomes today, and a NULL port becomes 0.
    exec("INSERT INTO SenaryoAksiyon (SenaryoId, WebPostEtkin, CmdTarihObis, EmailEtkin, BulkDonemTipi, SmtpPort) "
         "VALUES (5, NULL, '  ', 'hayir', '', NULL)");
    // "2" and "y" both read as true. "maybe" is neither yes nor no, so the field keeps its own
    // default: on for HamVeriKaydet, off for WebPostRaw.
    exec("INSERT INTO OkumaKural (SenaryoId, OkumaIdx, ExceleKaydet, HamVeriKaydet, WebPostRaw, VTKaydet) "
         "VALUES (5, 1, '2', 'maybe', 'maybe', 'y')");
    TSenaryoManager manager(services());
    manager.LoadFromDB();
    const TSenaryo *s = manager.SenaryoById(5);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->OkumaListesi().isEmpty());
    EXPECT_TRUE(s->Enabled());
    EXPECT_EQ(s->LastRunAt(), QDateTime(QDate(2024, 12, 31), QTime(23, 15)));
    EXPECT_TRUE(s->Aksiyon().WebPostEtkin) << "a NULL web-post flag reads as on";
    EXPECT_EQ(s->Aksiyon().CmdTarihObis, QStringLiteral("0.9.2"));
    EXPECT_EQ(s->Aksiyon().BulkDonemTipi, QStringLiteral("today"));
    EXPECT_FALSE(s->Aksiyon().EmailEtkin);
    // A NULL in an existing column gives 0, while a column that does not exist leaves the default
    // of 587, as the next test shows.
    EXPECT_EQ(s->Aksiyon().SmtpPort, 0);
    const TOkumaKural rule = s->GetKural(1);
    EXPECT_TRUE(rule.ExceleKaydet);
    EXPECT_TRUE(rule.HamVeriKaydet);
    EXPECT_FALSE(rule.WebPostRaw);
    EXPECT_TRUE(rule.VTKaydet);
}

TEST_F(SenaryoPersistenceTest, AnOlderActionTableWithoutLaterColumnsKeepsTheirDefaults)
{
    exec("INSERT INTO Senaryo (Id, Ad) VALUES (3, 'x')");
    // An older table: the bulk and command columns are not there, the SMTP
    // host column ends the older layout.
    exec("DROP TABLE SenaryoAksiyon");
    exec("CREATE TABLE SenaryoAksiyon (SenaryoId INTEGER PRIMARY KEY, EmailEtkin INTEGER, EmailAlici TEXT, "
         "EmailKonu TEXT, SmsEtkin INTEGER, SmsTelefon TEXT, ExportEtkin INTEGER, ExportFormat TEXT, "
         "ExportKlasor TEXT)");
    // The statement names no columns, so the values must follow the order of the table created
    // above.
    exec("INSERT INTO SenaryoAksiyon VALUES (3, 1, 'a@b.c', 'konu', 1, '555', 1, 'XML', '/tmp/x')");
    TSenaryoManager manager(services());
    manager.LoadFromDB();
    const TSenaryoAksiyon &a = manager.SenaryoById(3)->Aksiyon();
    EXPECT_TRUE(a.EmailEtkin);
    EXPECT_EQ(a.EmailAlici, QStringLiteral("a@b.c"));
    EXPECT_EQ(a.ExportFormat, QStringLiteral("XML"));
    // Fields whose columns come after the break keep what DefaultSenaryoAksiyon gives them, while
    // those read before it hold the stored values.
    EXPECT_EQ(a.BulkDosyaAdSablon, DefaultSenaryoAksiyon().BulkDosyaAdSablon);
    EXPECT_EQ(a.SmtpPort, 587) << "the reading ends at the missing SMTP host";
    EXPECT_EQ(a.CmdSaatObis, QStringLiteral("0.9.1"));
}

TEST_F(SenaryoPersistenceTest, ARowThatCannotBeReadIsLoggedAndTheOthersLoad)
{
    exec("INSERT INTO Senaryo (Id, Ad) VALUES (1, 'a')");
    exec("INSERT INTO Senaryo (Id, Ad) VALUES (2, 'b')");
    exec("INSERT INTO Senaryo (Id, Ad) VALUES (3, 'c')");
    exec("DROP TABLE OkumaKural");
    // The new table has the scenario id but none of the rule columns, so reading the rules fails
    // for each scenario, even with no rule rows in it.
    exec("CREATE TABLE OkumaKural (Id INTEGER PRIMARY KEY, SenaryoId INTEGER)");
    TSenaryoManager manager(services());
    manager.LoadFromDB();
    // A scenario whose rules cannot be read is left out whole, not kept half loaded. All three
    // fail here, and three log lines show that the first failure did not end the loop.
    EXPECT_EQ(manager.SenaryoSayisi(), 0);
    EXPECT_EQ(log.size(), 3);
    EXPECT_TRUE(log.first().startsWith(u"HATA: Senaryo #1 yüklenemedi: ")) << log.first().toStdString();
}

TEST_F(SenaryoPersistenceTest, LastRunIsStoredAndShownWithoutAReload)
{
    TSenaryoManager manager(services());
    const int id = manager.CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"),
                                         QStringLiteral("110000000000"), true, QString(), QString());
    manager.SaveLastRunAt(id);
    // Checked without LoadFromDB, so the object in memory must be updated along with the row.
    EXPECT_EQ(manager.SenaryoById(id)->LastRunAt(), QDateTime(QDate(2025, 3, 10), QTime(14, 30, 5)));
    EXPECT_EQ(rows("SELECT LastRunAt FROM Senaryo"), QStringList{QStringLiteral("2025-03-10 14:30:05")});
}

// Each delivery's start is kept by the run before its work is queued, and
// only where there is none: a start kept before stays where it is, and an
// older station's web window is where its web rows start. Saving the last
// run leaves them alone.
TEST_F(SenaryoPersistenceTest, EachDeliverysStartIsKeptOnlyWhereThereIsNone)
{
    TSenaryoManager manager(services());
    const int id = manager.CreateSenaryo(QStringLiteral("S"), QStringLiteral("0 0 8 * * *"),
                                         QStringLiteral("110000000000"), true, QString(), QString());
    manager.SaveLastRunAt(id);
    // Recording a run must not create a delivery start by itself.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM DeliveryMark"), QStringList{QStringLiteral("0")});
    // Set by SQL with no reload after it, so the 14:00:00 expected below has to be read from the
    // table and not from the manager's memory.
    exec("UPDATE Senaryo SET WebPostedUntil = '2025-03-10 14:00:00'");
    // WebPost takes the older 14:00:00 from the scenario row instead of the time passed in. Export
    // has nothing earlier and takes 14:25:05.
    manager.KeepDeliveryMarkSeeds(id, {QStringLiteral("WebPost"), QStringLiteral("Export")},
                                  QDateTime(QDate(2025, 3, 10), QTime(14, 25, 5)));
    // Nothing stands between the blank and the bar in the expected lines, because these rows carry
    // an empty table name. A NULL there would turn the whole joined text into NULL.
    const char *kept = "SELECT Delivery || ' ' || TableName || '|' || SeedAt FROM DeliveryMark ORDER BY Delivery";
    EXPECT_EQ(rows(kept), (QStringList{QStringLiteral("Export |2025-03-10 14:25:05"),
                                       QStringLiteral("WebPost |2025-03-10 14:00:00")}));
    // Export already has a start, so 15:00 is ignored for it; Email is new and takes it.
    manager.KeepDeliveryMarkSeeds(id, {QStringLiteral("Export"), QStringLiteral("Email")},
                                  QDateTime(QDate(2025, 3, 10), QTime(15, 0)));
    manager.SaveLastRunAt(id);
    EXPECT_EQ(rows(kept), (QStringList{QStringLiteral("Email |2025-03-10 15:00:00"),
                                       QStringLiteral("Export |2025-03-10 14:25:05"),
                                       QStringLiteral("WebPost |2025-03-10 14:00:00")}));
}

TEST_F(SenaryoPersistenceTest, WithoutAConnectionNothingIsStored)
{
    // A null connection is allowed: creating answers -1 and loading leaves the list empty, with
    // neither a log nor a clock function needed.
    TSenaryoManager manager({nullptr, {}, {}});
    EXPECT_EQ(manager.CreateSenaryo(QStringLiteral("S"), QString(), QString(), true, QString(), QString()), -1);
    manager.LoadFromDB();
    EXPECT_EQ(manager.SenaryoSayisi(), 0);
}

} // namespace
