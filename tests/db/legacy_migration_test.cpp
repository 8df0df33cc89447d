/*
 * Builds an older database file by hand, starts the data module on it and checks what reached the
 * main file, what happened to the older file and which meters went to the web synchronisation. A
 * start is the construction and destruction of a TfDm in its own block, so both files are closed
 * before a test reads them directly. The fixture puts the key in the registry and installs a
 * recorder first, then a test lays out the files, starts once or twice and queries the main file.
 * The OlderLayout flags choose which columns and tables the older file lacks.
 */
#include "db/database_key.h"
#include "db/legacy_columns.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "platform/registry.h"
#include "support/station_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

using namespace dbtest;

namespace {

// Remembers what the data module handed to the web synchronisation.
class RecordingSync final : public MeterWebSync
{
public:
    // Keeps a copy of the values in order of arrival, so a test can count the calls as well as
    // look at their content. The lock lets a call come from another thread while meters() reads.
    void syncMeterAsync(const ConnectionParams &, const MeterSyncValues &meter) override
    {
        const QMutexLocker lock(&m_mutex);
        m_meters.append(meter);
    }
    // Deletions are dropped unrecorded, so no test here can tell whether one was sent.
    void syncMeterDeleteAsync(const ConnectionParams &, const MeterDeleteKey &) override {}
    // Returns a copy taken under the lock; later calls to the recorder don't change a list a test
    // already holds.
    QList<MeterSyncValues> meters() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_meters;
    }

private:
    // Mutable because meters() is const and still has to lock.
    mutable QMutex m_mutex;
    QList<MeterSyncValues> m_meters;
};

// The twenty names are one string cut at single spaces. Each literal piece but the last must end
// in a space, or the names on both sides of the join, such as BulkTxtEtkin and BulkXmlEtkin, would
// melt into one and no longer match.
const QStringList kBulkColumns = QString::fromLatin1(
    "BulkEtkin BulkDonemTipi BulkDateFrom BulkDateTo BulkCsvEtkin BulkExcelEtkin BulkJsonEtkin BulkTxtEtkin "
    "BulkXmlEtkin BulkIcerikRapor BulkIcerikProfil BulkIcerikEndeks BulkIcerikRaporDosyasi BulkRaporIds "
    "BulkRaporIntervalMin BulkDosyaKlasor BulkDosyaAdSablon BulkMailEtkin BulkMailAlici BulkMailAyrikGonder")
                                     .split(QLatin1Char(' '));
// EmailOsfEk belongs to this group in spite of its prefix: a layout without command columns lacks
// it too.
const QStringList kCommandColumns = QString::fromLatin1(
    "SmsMesajSablon CmdTarihEtkin CmdSaatEtkin CmdTarihObis CmdSaatObis EmailOsfEk").split(QLatin1Char(' '));

// How the older file looks.
struct OlderLayout
{
    // Also becomes the last part of the test name, so GoogleTest needs it unique and made of
    // letters, digits and underscores only.
    const char *name;
    // The flags are filled by position in the list of layouts below; a new one goes at the end, or
    // the existing initialisers would set the wrong flag.
    bool withBulkColumns = true;
    bool withCommandColumns = true;
    bool meterWithModel = true;
    bool withProfileConfig = true;
};

// Only MeterModel is optional. It comes last, so leaving it out needs no change to the rest of the
// column list.
QString meterColumns(bool withModel)
{
    return QStringLiteral("Id integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, MeterCode varchar(60), "
                          "MeterType varchar(60), SerialNumber varchar(30), ComType varchar(30), PhyAdress varchar(30), "
                          "TcpIpNo varchar(60), TcpPortNo integer, EndBaud integer, Mult float(13,5) NOT NULL DEFAULT 1, "
                          "Pws varchar(30), Clist varchar(250), Dlist varchar(250), Auto BOOLEAN DEFAULT \"0\", "
                          "CronExpr TEXT DEFAULT \"\", AboneNo varchar(60), FirmaAdi varchar(150), "
                          "KontakKisi varchar(150), CepTel varchar(500), Eposta varchar(500), "
                          "MeterProducer varchar(60) DEFAULT \"EMH\"")
           + (withModel ? QStringLiteral(", MeterModel varchar(60)") : QString());
}

// Walks the migration's own column list and leaves out the groups the layout lacks, so the older
// file follows that list when it changes. Apart from the key, columns get neither type nor
// default: what an INSERT doesn't name is NULL, and the tests use this to tell a NULL in the older
// file from a missing column.
QString postActionColumns(const OlderLayout &layout)
{
    QStringList columns;
    for (std::string_view column : legacy::kPostActionColumns) {
        // A string_view need not end in a zero byte, so its length is passed along.
        const QString name = QString::fromLatin1(column.data(), static_cast<qsizetype>(column.size()));
        if ((!layout.withBulkColumns && kBulkColumns.contains(name))
            || (!layout.withCommandColumns && kCommandColumns.contains(name)))
            continue;
        columns.append(name == QLatin1String("SenaryoId") ? QStringLiteral("SenaryoId INTEGER PRIMARY KEY") : name);
    }
    return columns.join(QStringLiteral(", "));
}

// Writes a complete older file with one small set of rows. The connection is local and closes on
// return, so the caller can read the file's bytes or start the data module straight away.
void buildOlderFile(const QString &path, const QString &keyText, const OlderLayout &layout)
{
    Database db = Database::open(paramsWithKey(path, keyText));
    db.exec(QStringLiteral("CREATE TABLE Meter (%1)").arg(meterColumns(layout.meterWithModel)).toStdString());
    // The rows are chosen for their edge cases. Meter 1 clashes with the main file's own meter 1,
    // and meter 2 is free to be copied. SenaryoSayac row 2 names meter 9 and RaporKolon row 2
    // names report 8, neither of which exists, so both are children without a parent. EkranObis
    // has no Kaydet and OkumaKural no WebPostRaw, which the copy must do without. The Meter
    // inserts don't name MeterModel, so they work with both meter layouts.
    db.exec(R"sql(
CREATE TABLE OtoOkumaJob (Id INTEGER PRIMARY KEY AUTOINCREMENT, GrupAnahtar VARCHAR(150) NOT NULL, CronExpr, Enabled,
    LastRunAt, Description, OkumaListesi, TarihTipi, ExcelKaydet, ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster);
CREATE TABLE Senaryo (Id INTEGER PRIMARY KEY AUTOINCREMENT, Ad, CronExpr, OkumaListesi, Enabled, TarihTipi, LastRunAt,
    Description);
CREATE TABLE SenaryoSayac (Id INTEGER PRIMARY KEY AUTOINCREMENT, SenaryoId, MeterId);
CREATE TABLE OkumaKural (Id INTEGER PRIMARY KEY AUTOINCREMENT, SenaryoId, OkumaIdx, ExceleKaydet, ExcelGoster,
    HamVeriKaydet, VTKaydet, EkrandaGoster);
CREATE TABLE Rapor (Id INTEGER PRIMARY KEY AUTOINCREMENT, Ad, DateFrom, DateTo, IntervalMin, Aciklama);
CREATE TABLE RaporKolon (Id INTEGER PRIMARY KEY AUTOINCREMENT, RaporId, KolIdx, KolAd, Formul);
CREATE TABLE EkranObis (Id INTEGER PRIMARY KEY AUTOINCREMENT, ObisCode, SortOrder);
CREATE TABLE EkranSayac (Id INTEGER PRIMARY KEY AUTOINCREMENT, MeterId, SortOrder);
CREATE TABLE MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd);
CREATE TABLE MeterRL (MeterRLId INTEGER PRIMARY KEY AUTOINCREMENT, MeterId, MeterDateTime, Description, RType);
INSERT INTO Meter (Id, SerialNumber, MeterCode) VALUES (1, 'OLD-1', 'older meter one');
INSERT INTO Meter (Id, SerialNumber, MeterCode, MeterType, MeterProducer, ComType, TcpIpNo, TcpPortNo, EndBaud, Pws,
    Auto, CronExpr) VALUES (2, 'OLD-2', 'Trafo 2', 'EMH', 'EMH', 'TCPIP', '10.0.0.2', 4001, 9600, 'secret', 1, '0 0 3 * * *');
INSERT INTO OtoOkumaJob VALUES (4, 'TCP@10.0.0.2:4001', '0 0 3 * * *', 1, '2025-12-31 03:00:00', NULL, '110000000000',
    '', 1, 0, 1, 1, 0);
INSERT INTO Senaryo (Id, Ad, CronExpr, Enabled) VALUES (1, 'Gece', '0 0 1 * * *', 1);
INSERT INTO SenaryoSayac (Id, SenaryoId, MeterId) VALUES (1, 1, 2), (2, 1, 9);
INSERT INTO OkumaKural (Id, SenaryoId, OkumaIdx, ExceleKaydet, ExcelGoster, HamVeriKaydet, VTKaydet, EkrandaGoster)
    VALUES (1, 1, 0, 1, 0, 1, 1, 0);
INSERT INTO Rapor (Id, Ad, IntervalMin) VALUES (3, 'Aylık', 60);
INSERT INTO RaporKolon (Id, RaporId, KolIdx, KolAd, Formul) VALUES (1, 3, 0, 'A', '[1.8.0]'), (2, 8, 0, 'B', '[2.8.0]');
INSERT INTO EkranObis (Id, ObisCode, SortOrder) VALUES (1, '1.8.0', 0);
INSERT INTO EkranSayac (Id, MeterId, SortOrder) VALUES (1, 2, 0);
INSERT INTO MeterProfilKanal VALUES (2, 'P.01', 1, '1.5.0', 'kW', 'Aktif');
INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) VALUES (2, '2025-12-31 03:00:00', 'raw', 'TABLO');
)sql");
    if (layout.withProfileConfig) {
        db.exec("CREATE TABLE MeterProfileConfig (Id INTEGER PRIMARY KEY AUTOINCREMENT, MeterId, ProfileInterval, "
                "ProfileChannels, LastDetected)");
        db.exec("INSERT INTO MeterProfileConfig VALUES (1, 2, 15, '1.5.0;2.5.0', '2025-12-01 00:00:00')");
    }
    db.exec(QStringLiteral("CREATE TABLE SenaryoAksiyon (%1)").arg(postActionColumns(layout)).toStdString());
    // Port 25 differs from the 587 a new table has as default, so the test can tell a copied value
    // from a filled-in one.
    Statement action = db.prepare("INSERT INTO SenaryoAksiyon (SenaryoId, EmailAlici, SmtpPort) VALUES (1, :to, 25)");
    action.bind(":to", QStringLiteral("ops@example.invalid")).execute();
    // Only two bulk columns get a value. BulkRaporIntervalMin, for one, stays NULL although its
    // column exists, and the copy is expected to keep that NULL.
    if (layout.withBulkColumns)
        db.exec("UPDATE SenaryoAksiyon SET BulkEtkin = 1, BulkDonemTipi = 'month'");
    if (layout.withCommandColumns)
        db.exec("UPDATE SenaryoAksiyon SET SmsMesajSablon = 'Okuma {seri}'");
}

// Gives the first column of the first row. An empty result becomes the text "<no row>" rather than
// a null value, so a check that expects NULL can't pass just because the row is missing. Further
// rows go unnoticed, hence the separate COUNT checks.
QVariant single(Database &db, const char *sql)
{
    Statement query = db.prepare(sql);
    return query.step() ? query.value(0) : QVariant(QStringLiteral("<no row>"));
}

class Migration : public StationFixture
{
protected:
    // The key has to be in the registry and the recorder installed before the first TfDm of a
    // test; otherwise the module would not open files with the key the tests use, and early meters
    // would be missed.
    void SetUp() override
    {
        StationFixture::SetUp();
        WriteRegString(kRegistryKey, kDbPasswordValue, testKeyText());
        m_sync = std::make_shared<RecordingSync>();
        installMeterWebSync(m_sync);
    }
    // Takes the recorder out before the base fixture is torn down, so that it isn't left installed
    // for the next test.
    void TearDown() override
    {
        installMeterWebSync(nullptr);
        StationFixture::TearDown();
    }

    // A main file from an earlier start, holding its own meter 1.
    void startWithMainFile()
    {
        { TfDm dm; }
        Database db = openMain();
        db.exec("INSERT INTO Meter (Id, SerialNumber) VALUES (1, 'MAIN-1')");
    }
    // Asks for the path at each call instead of storing it, so a test may move the documents
    // folder before its first start.
    Database openMain() { return Database::open(paramsWithKey(TfDm::files().mainDatabase)); }
    QString legacyPath() const { return TfDm::files().legacyDatabase; }
    QString backupPath() const { return TfDm::files().legacyBackup; }

    // Shared with the data module; the fixture's own reference keeps the recording readable after
    // a TfDm is gone.
    std::shared_ptr<RecordingSync> m_sync;
};

// GoogleTest finds this through the namespace of OlderLayout and prints the layout's name instead
// of its raw bytes.
void PrintTo(const OlderLayout &layout, std::ostream *out)
{
    *out << layout.name;
}

class MigrationLayouts : public Migration, public ::testing::WithParamInterface<OlderLayout>
{
};

} // namespace

// Runs once per layout. Meter 1 exists in both files and must keep the main file's serial number,
// while the other rows must arrive under their old ids, since children refer to them.
TEST_P(MigrationLayouts, CopiesConfigurationKeepsIdsAndTheMainFileWins)
{
    const OlderLayout layout = GetParam();
    startWithMainFile();
    buildOlderFile(legacyPath(), testKeyText(), layout);
    // Read before the start, because afterwards the file should exist only under its backup name.
    const QByteArray olderBytes = fileBytes(legacyPath());

    { TfDm dm; }

    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    EXPECT_EQ(fileBytes(backupPath()), olderBytes) << "the older file is renamed, not changed";

    Database db = openMain();
    EXPECT_EQ(single(db, "SELECT SerialNumber FROM Meter WHERE Id = 1"), QVariant(QStringLiteral("MAIN-1")));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM MeterRL")), 0) << "readings stay in the older file";
    EXPECT_EQ(single(db, "SELECT Ad FROM Senaryo WHERE Id = 1"), QVariant(QStringLiteral("Gece")));
    EXPECT_EQ(single(db, "SELECT GrupAnahtar FROM OtoOkumaJob WHERE Id = 4"), QVariant(QStringLiteral("TCP@10.0.0.2:4001")));
    EXPECT_EQ(single(db, "SELECT KolAd FROM RaporKolon WHERE RaporId = 3"), QVariant(QStringLiteral("A")));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM RaporKolon")), 1) << "a child without its parent is skipped";
    // The older table has no such column, so the 0 is the new table's default.
    EXPECT_EQ(single(db, "SELECT Kaydet FROM EkranObis WHERE Id = 1"), QVariant(qint64(0)));
    EXPECT_EQ(single(db, "SELECT WebPostRaw FROM OkumaKural WHERE Id = 1"), QVariant(qint64(0)));

    // An older Meter table without MeterModel gives no meters at all. Rows that refer to meter 2
    // then have no parent and stay behind too, while the scenario, job and report checked above
    // are still copied.
    if (layout.meterWithModel) {
        EXPECT_EQ(single(db, "SELECT SerialNumber FROM Meter WHERE Id = 2"), QVariant(QStringLiteral("OLD-2")));
        // Of the two rows the one for meter 2 is kept and the one for meter 9 is dropped.
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM SenaryoSayac")), 1);
        EXPECT_EQ(single(db, "SELECT MeterId FROM EkranSayac"), QVariant(qint64(2)));
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM MeterProfilKanal WHERE MeterId = 2")), 1);
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM MeterProfileConfig WHERE MeterId = 2")),
                  layout.withProfileConfig ? 1 : 0);
        const QList<MeterSyncValues> synced = m_sync->meters();
        ASSERT_EQ(synced.size(), 1) << "only the meter actually inserted goes to the web";
        EXPECT_EQ(synced[0].SerialNumber, QStringLiteral("OLD-2"));
        EXPECT_EQ(synced[0].TcpPortNo, 4001);
        EXPECT_EQ(synced[0].EndBaud, 9600);
        EXPECT_TRUE(synced[0].Auto);
        EXPECT_EQ(synced[0].CronExpr, QStringLiteral("0 0 3 * * *"));
        EXPECT_EQ(synced[0].MeterModel, QString());
    } else {
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 1) << "no meter is copied";
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM SenaryoSayac")), 0);
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM EkranSayac")), 0);
        EXPECT_TRUE(m_sync->meters().isEmpty());
    }

    EXPECT_EQ(single(db, "SELECT EmailAlici FROM SenaryoAksiyon WHERE SenaryoId = 1"),
              QVariant(QStringLiteral("ops@example.invalid")));
    EXPECT_EQ(single(db, "SELECT SmtpPort FROM SenaryoAksiyon"), QVariant(qint64(25)));
    EXPECT_EQ(single(db, "SELECT DbDataOnlyMode FROM SenaryoAksiyon"), QVariant(qint64(0)));
    // This column is newer than the older layout and has no default, so it stays NULL, unlike
    // DbDataOnlyMode, which gets 0.
    EXPECT_EQ(single(db, "SELECT BulkIcerikP01 FROM SenaryoAksiyon"), QVariant());
    // The new table has no default for this column, so "today" has to come from the migration, and
    // only where the older file lacks the column.
    EXPECT_EQ(single(db, "SELECT BulkDonemTipi FROM SenaryoAksiyon"),
              QVariant(layout.withBulkColumns ? QStringLiteral("month") : QStringLiteral("today")));
    // A NULL in an existing older column is copied as NULL; the 15 appears only when the column is
    // missing.
    EXPECT_EQ(single(db, "SELECT BulkRaporIntervalMin FROM SenaryoAksiyon"),
              layout.withBulkColumns ? QVariant() : QVariant(qint64(15)));
    EXPECT_EQ(single(db, "SELECT SmsMesajSablon FROM SenaryoAksiyon"),
              layout.withCommandColumns ? QVariant(QStringLiteral("Okuma {seri}")) : QVariant());
}

// Flags not given keep their default of true: {"WithoutBulkColumns", false} still has command
// columns, a meter model and a profile configuration. The lambda makes names that end in, say,
// /WithoutBulkColumns.
INSTANTIATE_TEST_SUITE_P(
    Older, MigrationLayouts,
    ::testing::Values(OlderLayout{"AllColumns"}, OlderLayout{"WithoutBulkColumns", false},
                      OlderLayout{"WithoutBulkOrCommandColumns", false, false},
                      OlderLayout{"MeterWithoutModel", true, true, false},
                      OlderLayout{"WithoutProfileConfig", true, true, true, false}),
    [](const ::testing::TestParamInfo<OlderLayout> &param) { return std::string(param.param.name); });

TEST_F(Migration, TakenBackupNameLeavesTheOlderFileAndTheNextStartCopiesNothingTwice)
{
    startWithMainFile();
    buildOlderFile(legacyPath(), testKeyText(), OlderLayout{"AllColumns"});
    // An empty file takes the backup name, so the older file can't be renamed. The temporary QFile
    // closes at the end of the statement and leaves the file in place.
    ASSERT_TRUE(QFile(backupPath()).open(QIODevice::WriteOnly));

    { TfDm dm; }
    EXPECT_TRUE(QFileInfo::exists(legacyPath()));
    EXPECT_EQ(m_sync->meters().size(), 1);

    { TfDm dm; }
    EXPECT_EQ(m_sync->meters().size(), 1) << "meters already in the main file are not posted again";
    Database db = openMain();
    // The main file's own meter and OLD-2; a second copy would have to add rows or clash with
    // them.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 2);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM MeterProfilKanal")), 1);
}

// Without a main file the first start only makes an empty one and leaves the older file byte for
// byte as it was. The second start finds both and copies; with no meter 1 in the way, both older
// meters arrive and both go to the web.
TEST_F(Migration, OnlyTheOlderFileGivesANewMainFileFirstAndMigratesAtTheSecondStart)
{
    buildOlderFile(legacyPath(), testKeyText(), OlderLayout{"AllColumns"});
    const QByteArray olderBytes = fileBytes(legacyPath());
    { TfDm dm; }
    EXPECT_EQ(fileBytes(legacyPath()), olderBytes);
    {
        Database db = openMain();
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 0);
    }
    { TfDm dm; }
    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    Database db = openMain();
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 2);
    EXPECT_EQ(m_sync->meters().size(), 2);
}

// A file that can't be read with the station's key must not stop the start: the main file keeps
// its single meter, and the older file still gets its backup name.
TEST_F(Migration, OlderFileWithAnotherKeyCopiesNothingAndIsStillSetAside)
{
    startWithMainFile();
    buildOlderFile(legacyPath(), QStringLiteral("another station's passphrase"), OlderLayout{"AllColumns"});
    { TfDm dm; }
    EXPECT_TRUE(QFileInfo::exists(backupPath()));
    Database db = openMain();
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 1);
    EXPECT_TRUE(m_sync->meters().isEmpty());
}

TEST_F(Migration, PathsWithQuotesAreBoundNotSpliced)
{
    const QString docs = pathIn(QStringLiteral("O'Brien's \"docs\""));
    ASSERT_TRUE(QDir().mkpath(docs));
    // Must come before startWithMainFile(), since the paths of both files are taken from the
    // module from then on.
    qputenv("VEMRALOK_DOCS", QFile::encodeName(docs));
    startWithMainFile();
    buildOlderFile(legacyPath(), testKeyText(), OlderLayout{"AllColumns"});
    { TfDm dm; }
    Database db = openMain();
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 2);
}

TEST_F(Migration, MainFileWithoutPostActionsGetsTheOlderLayoutThenTheLaterColumns)
{
    startWithMainFile();
    // The unnamed connection closes at the end of the statement, so the start below finds the file
    // free and the table missing.
    openMain().exec("DROP TABLE SenaryoAksiyon");
    buildOlderFile(legacyPath(), testKeyText(), OlderLayout{"AllColumns"});
    { TfDm dm; }

    Database db = openMain();
    // The order counts, as columnNames() is compared as a list. It differs from that of a new main
    // file, where DbDataOnlyMode stands before WebServerUrl; here it follows the 48 older columns
    // because it is added later.
    const QStringList expected = QString::fromLatin1(
        "SenaryoId EmailEtkin EmailAlici EmailKonu EmailExcelEk EmailRaporEk EmailOsfEk BulkIcerikRaporDosyasi "
        "BulkRaporIds BulkRaporIntervalMin SmsEtkin SmsTelefon ExportEtkin ExportFormat ExportKlasor SmtpHost BulkEtkin "
        "BulkDonemTipi BulkDateFrom BulkDateTo BulkCsvEtkin BulkExcelEtkin BulkJsonEtkin BulkTxtEtkin BulkXmlEtkin "
        "BulkIcerikRapor BulkIcerikProfil BulkIcerikEndeks BulkDosyaKlasor BulkDosyaAdSablon BulkMailEtkin "
        "BulkMailAlici BulkMailAyrikGonder SmtpPort SmtpTls SmtpUser SmtpPass SmsApiUrl SmsApiKey WebPostEtkin "
        "WebPostRowData WebServerUrl WebApiKey SmsMesajSablon CmdTarihEtkin CmdSaatEtkin CmdTarihObis CmdSaatObis "
        "DbDataOnlyMode BulkIcerikP01 BulkIcerikP02 BulkIcerikEkran BulkIcerikOSF")
                                     .split(QLatin1Char(' '));
    // 48 older columns, then DbDataOnlyMode, then the four BulkIcerik columns, 53 in all. This
    // checks the list above before it is used.
    EXPECT_EQ(expected.size(), 48 + 1 + 4);
    EXPECT_EQ(db.columnNames(QStringLiteral("SenaryoAksiyon")), expected);
    EXPECT_EQ(single(db, "SELECT EmailAlici FROM SenaryoAksiyon WHERE SenaryoId = 1"),
              QVariant(QStringLiteral("ops@example.invalid")));
    EXPECT_EQ(single(db, "SELECT DbDataOnlyMode FROM SenaryoAksiyon WHERE SenaryoId = 1"), QVariant(qint64(0)));
}

// The names here are typed separately from the migration's lists, so a column added on one side
// only shows up as a wrong count or an unknown name.
TEST(MigrationColumns, ListsHaveTheirCounts)
{
    EXPECT_EQ(legacy::kPostActionColumns.size(), 48u);
    EXPECT_EQ(legacy::kPostActionBulkDefaults.size(), 20u);
    EXPECT_EQ(legacy::kPostActionCommandDefaults.size(), 6u);
    for (const legacy::ColumnDefault &entry : legacy::kPostActionBulkDefaults)
        EXPECT_TRUE(kBulkColumns.contains(QString::fromLatin1(entry.column.data(), static_cast<qsizetype>(entry.column.size()))));
    // The one added is SenaryoAksiyon, which is copied between the two groups. The older file
    // built above has a thirteenth table, MeterRL, whose readings are not copied.
    EXPECT_EQ(legacy::kTablesBeforePostActions.size() + legacy::kTablesAfterPostActions.size() + 1, 12u);
}

TEST_F(Migration, CopyThatIsRolledBackKeepsTheOlderFileForTheNextStart)
{
    startWithMainFile();
    buildOlderFile(legacyPath(), testKeyText(), OlderLayout{"AllColumns"});
    // A deferred foreign key that every copied meter breaks: the copy runs
    // to its end and its commit fails.
    openMain().exec("CREATE TABLE Trap (MeterId INTEGER REFERENCES Meter (Id) DEFERRABLE INITIALLY DEFERRED);"
                    "CREATE TRIGGER TrapMeter AFTER INSERT ON Meter BEGIN INSERT INTO Trap VALUES (-1); END;");
    { TfDm dm; }
    EXPECT_TRUE(QFileInfo::exists(legacyPath())) << "a copy that was rolled back is tried again";
    EXPECT_FALSE(QFileInfo::exists(backupPath()));
    // Meters may go to the web only after the commit; otherwise the server would hear of a meter
    // the main file doesn't have.
    EXPECT_TRUE(m_sync->meters().isEmpty());
    {
        Database db = openMain();
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 1);
    }

    // The trigger goes along with its table; left behind, it would make each later insert into
    // Meter fail for want of Trap. With both gone the next start copies OLD-2 and renames the
    // older file.
    openMain().exec("DROP TRIGGER TrapMeter; DROP TABLE Trap;");
    { TfDm dm; }
    EXPECT_FALSE(QFileInfo::exists(legacyPath()));
    EXPECT_TRUE(QFileInfo::exists(backupPath()));
    Database db = openMain();
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM Meter")), 2);
}
