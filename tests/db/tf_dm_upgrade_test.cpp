/*
 * Starts `TfDm` on main databases that already exist and checks what it adds to them and what it
 * leaves alone. Each file is built by hand, under a key that is also put in the registry, before
 * the start runs; afterwards the file is reopened and its columns, rows and indexes are read.
 * Several tests start a second time to show that nothing is changed or copied twice. The last two
 * compare the result with the lines expected of a new file and allow only the differences they
 * name.
 */
#include "db/database_key.h"
#include "db/schema_statements.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "expected_schema.h"
#include "platform/registry.h"
#include "support/station_fixture.h"

using namespace dbtest;

namespace {

// The main database as an older version of the station left it: `Meter`
// without the later columns, `SenaryoAksiyon` with the old name of a setting,
// tables without `ReadAt`, `Kaydet` and `WebPostRaw`.
const char *const kOlderSchema = R"sql(
CREATE TABLE Meter (Id integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, MeterCode varchar(60),
    MeterType varchar(60), SerialNumber varchar(30), ComType varchar(30), PhyAdress varchar(30),
    TcpIpNo varchar(60), TcpPortNo integer, EndBaud integer, Mult float(13,5) NOT NULL DEFAULT 1,
    Pws varchar(30), Clist varchar(250), Dlist varchar(250));
CREATE TABLE MeterData (MeterId integer NOT NULL, MeterDateTime datetime NOT NULL, Status varchar(60),
    c1 float(23,5) DEFAULT 0, PRIMARY KEY (MeterId, MeterDateTime),
    FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE NO ACTION ON UPDATE NO ACTION);
CREATE TABLE MeterLog (MeterId integer NOT NULL, MeterDateTime datetime, Description text,
    PRIMARY KEY (MeterId), FOREIGN KEY (MeterId) REFERENCES Meter (Id) ON DELETE NO ACTION ON UPDATE NO ACTION);
CREATE TABLE MeterRL (MeterRLId integer PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, MeterId integer NOT NULL,
    MeterDateTime datetime, Description text, RType varchar(30) NOT NULL DEFAULT "NA",
    FOREIGN KEY (MeterId) REFERENCES Meter (Id));
CREATE TABLE "OsfData" (MeterId integer NOT NULL, MeterDateTime datetime NOT NULL, c1 float(23,5) DEFAULT 0,
    c2 float(23,5) DEFAULT 0, PRIMARY KEY (MeterId, MeterDateTime));
CREATE TABLE MeterTable (MeterId INTEGER NOT NULL, ObisCode VARCHAR(60) NOT NULL, ObisGrup VARCHAR(30),
    MeterDateTime DATETIME, HistoriID VARCHAR(60) NOT NULL DEFAULT '', Val1 VARCHAR(60),
    PRIMARY KEY (MeterId, ObisCode, HistoriID));
CREATE TABLE EkranObis (Id INTEGER PRIMARY KEY AUTOINCREMENT, ObisCode VARCHAR(60) NOT NULL UNIQUE,
    SortOrder INTEGER NOT NULL DEFAULT 0);
CREATE TABLE Senaryo (Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, Ad VARCHAR(150) NOT NULL);
CREATE TABLE OkumaKural (Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, SenaryoId INTEGER NOT NULL,
    OkumaIdx INTEGER NOT NULL);
CREATE TABLE SenaryoAksiyon (SenaryoId INTEGER PRIMARY KEY, EmailEtkin INTEGER DEFAULT 0,
    HistoryOnlyMode INTEGER DEFAULT 0);
CREATE TABLE MeterEvent (Id INTEGER PRIMARY KEY AUTOINCREMENT, MeterId INTEGER NOT NULL,
    EventType VARCHAR(30) NOT NULL, EventDateTime DATETIME, EventCode VARCHAR(60), Description TEXT);
INSERT INTO Meter (Id, SerialNumber) VALUES (7, '12345678');
INSERT INTO Senaryo (Id, Ad) VALUES (1, 'Gece'), (2, 'Gündüz');
INSERT INTO OkumaKural (SenaryoId, OkumaIdx) VALUES (1, 0);
INSERT INTO SenaryoAksiyon (SenaryoId, HistoryOnlyMode) VALUES (1, 1), (2, 0);
INSERT INTO EkranObis (ObisCode) VALUES ('1.8.0');
INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode) VALUES (7, 'P.200', '2026-01-01 00:00:00', 'A'),
    (7, 'P.200', '2026-01-01 00:00:00', 'A');
)sql";

// Gives each test a file with the older schema and a few rows, closed again before the test body
// begins.
class TfDmUpgrade : public StationFixture
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived `SetUp`, so the base version has to be called
        // here, and first.
        StationFixture::SetUp();
        // The start takes its key from the registry. It must be the one this file is created with,
        // or the start could not read the file.
        WriteRegString(kRegistryKey, kDbPasswordValue, testKeyText());
        Database db = open();
        db.exec(kOlderSchema);
    }
    Database open() { return Database::open(paramsWithKey(TfDm::files().mainDatabase)); }
};

QVariant single(Database &db, const char *sql)
{
    Statement query = db.prepare(sql);
    // An empty result gives a marker text instead of a null value, so a missing row cannot pass
    // for a NULL column. Only the first column of the first row is looked at.
    return query.step() ? query.value(0) : QVariant(QStringLiteral("<no row>"));
}

} // namespace

TEST_F(TfDmUpgrade, OlderFileGetsTheLaterColumnsAtTheEndWithTheirDefaults)
{
    { TfDm dm; }
    Database db = open();
    const QStringList meter = db.columnNames(QStringLiteral("Meter"));
    // The older `Meter` has 13 columns, Id to Dlist, at positions 0 to 12. Added columns go to the
    // end, so the nine later ones begin at position 13.
    EXPECT_EQ(meter.mid(13), QString::fromLatin1("AboneNo FirmaAdi KontakKisi CepTel Eposta MeterProducer MeterModel Auto CronExpr")
                                 .split(QLatin1Char(' ')));
    // Meter 7 was inserted before these columns existed, so this shows that existing rows receive
    // the defaults too.
    EXPECT_EQ(single(db, "SELECT MeterProducer FROM Meter WHERE Id = 7"), QVariant(QStringLiteral("EMH")));
    EXPECT_EQ(single(db, "SELECT Auto FROM Meter WHERE Id = 7"), QVariant(qint64(0)));
    EXPECT_EQ(single(db, "SELECT CronExpr FROM Meter WHERE Id = 7"), QVariant(QString()));

    // In a new file `ReadAt` is the third column of `MeterData`, here it is the last. Statements
    // that must work on both kinds of file therefore have to name their columns instead of
    // counting on a position.
    EXPECT_EQ(db.columnNames(QStringLiteral("MeterData")).last(), QStringLiteral("ReadAt"));
    EXPECT_EQ(db.columnNames(QStringLiteral("OsfData")).last(), QStringLiteral("ReadAt"));
    EXPECT_EQ(db.columnNames(QStringLiteral("MeterTable")).last(), QStringLiteral("ReadAt"));
    EXPECT_EQ(db.columnNames(QStringLiteral("EkranObis")).last(), QStringLiteral("Kaydet"));
    EXPECT_EQ(db.columnNames(QStringLiteral("OkumaKural")).last(), QStringLiteral("WebPostRaw"));
    EXPECT_EQ(single(db, "SELECT Kaydet FROM EkranObis"), QVariant(qint64(0)));
    EXPECT_EQ(single(db, "SELECT WebPostRaw FROM OkumaKural"), QVariant(qint64(0)));

    const QStringList actions = db.columnNames(QStringLiteral("SenaryoAksiyon"));
    EXPECT_TRUE(actions.contains(QStringLiteral("HistoryOnlyMode"))) << "the old column stays";
    // Three columns come from the older table and 32 are added, 35 in all. The old setting is
    // still among them, because its value is copied and not renamed.
    EXPECT_EQ(actions.size(), 3 + 7 + 1 + 24);
    EXPECT_EQ(actions.last(), QStringLiteral("BulkMailAyrikGonder"));
    // Scenario 1 had the old setting at 1 and scenario 2 had it at 0. A plain default would give 0
    // for both, so the 1 here proves the copy.
    EXPECT_EQ(single(db, "SELECT DbDataOnlyMode FROM SenaryoAksiyon WHERE SenaryoId = 1"), QVariant(qint64(1)));
    EXPECT_EQ(single(db, "SELECT DbDataOnlyMode FROM SenaryoAksiyon WHERE SenaryoId = 2"), QVariant(qint64(0)));

    // The older file holds two `MeterEvent` rows with equal values apart from their Id. A unique
    // index over them cannot be built, and the start has to carry on without it.
    Statement index = db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'idx_me_unique'");
    EXPECT_FALSE(index.step()) << "duplicate events keep the file working without the unique index";
    EXPECT_TRUE(db.tableExists(QStringLiteral("RecoveryQueue")));
    EXPECT_TRUE(db.tableExists(QStringLiteral("MeterDisplay")));
}

TEST_F(TfDmUpgrade, UpgradedFileIsLeftAloneAtTheNextStart)
{
    { TfDm dm; }
    QStringList dump;
    int version = 0;
    {
        Database db = open();
        // Makes the two settings disagree: old 0, new 1. If the next start copied again, the new
        // one would fall back to 0 and the last check would fail.
        db.exec("UPDATE SenaryoAksiyon SET HistoryOnlyMode = 0, DbDataOnlyMode = 1 WHERE SenaryoId = 2");
        dump = schemaDump(db);
        version = schemaVersion(db);
    }
    { TfDm dm; }
    Database db = open();
    EXPECT_EQ(schemaDump(db), dump);
    EXPECT_EQ(schemaVersion(db), version);
    EXPECT_EQ(single(db, "SELECT DbDataOnlyMode FROM SenaryoAksiyon WHERE SenaryoId = 2"), QVariant(qint64(1)))
        << "the copy of the old setting runs only when the new column is added";
}

namespace {

// An older group table, with or without an index of its own on the key.
struct OlderGroupTable
{
    // Becomes the last part of the test name, so it may hold only letters, digits and underscores.
    const char *name;
    const char *ownIndex; // nullptr: none
    // The indexes beginning with the key that are expected after the start, in sorted order.
    QStringList keyIndexes;
};

// Adds the parameter to the upgrade fixture. The older schema has no `OtoOkumaJob`, so the test
// can create its own variant.
class TfDmGroupKeyIndex : public TfDmUpgrade, public ::testing::WithParamInterface<OlderGroupTable>
{
};

// The indexes of `OtoOkumaJob` whose first column is its key, as SQLite lists them.
QStringList keyIndexes(Database &db)
{
    QStringList names;
    Statement indexes = db.prepare("PRAGMA index_list(OtoOkumaJob)");
    while (indexes.step()) {
        Statement columns = db.prepare("PRAGMA index_info(" + quoteIdentifier(indexes.text(1)) + ")");
        // `index_info` gives one row per indexed column in index order, with the column name in
        // field 2. Reading just the first row therefore tests the leading column; an index that
        // has the key further back is not counted.
        if (columns.step() && columns.text(2) == u"GrupAnahtar")
            names << indexes.text(1);
    }
    // Sorted, so that the comparison does not depend on the order in which SQLite lists the
    // indexes.
    names.sort();
    return names;
}

} // namespace

// A rebuild of the reading groups looks up one group row per group: an older
// group table gets an index on its key, unless one of its indexes already
// begins with the key. The rows stay as they were.
TEST_P(TfDmGroupKeyIndex, OlderGroupTableGetsAnIndexOnItsKey)
{
    {
        Database db = open();
        db.exec("CREATE TABLE OtoOkumaJob (Id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL UNIQUE, "
                "GrupAnahtar VARCHAR(150) NOT NULL, CronExpr VARCHAR(100) NOT NULL DEFAULT '0 0 * * * *', "
                "Enabled BOOLEAN NOT NULL DEFAULT 1, LastRunAt DATETIME, Description TEXT)");
        db.exec("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr) VALUES ('COM3@9600|0 0 * * * *|110000000000', "
                "'0 0 * * * *')");
        if (GetParam().ownIndex)
            db.exec(GetParam().ownIndex);
        // Confirms the starting point, 0 or 1 matching indexes, so that a later result can be put
        // down to the start.
        ASSERT_EQ(keyIndexes(db).size(), GetParam().ownIndex ? 1 : 0);
    }
    { TfDm dm; }
    {
        Database db = open();
        EXPECT_EQ(keyIndexes(db), GetParam().keyIndexes);
        EXPECT_EQ(single(db, "SELECT GrupAnahtar FROM OtoOkumaJob"),
                  QVariant(QStringLiteral("COM3@9600|0 0 * * * *|110000000000")));
    }
    { TfDm dm; }
    Database db = open();
    EXPECT_EQ(keyIndexes(db), GetParam().keyIndexes) << "the next start adds nothing";
}

// The index `ix_jobs` also covers `Enabled`, but it begins with the key and so serves the same
// lookup. In that case `idx_ooj_key` must not appear beside it.
INSTANTIATE_TEST_SUITE_P(
    Tables, TfDmGroupKeyIndex,
    ::testing::Values(OlderGroupTable{"withoutIndex", nullptr, {QStringLiteral("idx_ooj_key")}},
                      OlderGroupTable{"withItsOwnIndex", "CREATE INDEX ix_jobs ON OtoOkumaJob (GrupAnahtar, Enabled)",
                                      {QStringLiteral("ix_jobs")}}),
    [](const ::testing::TestParamInfo<OlderGroupTable> &p) { return std::string(p.param.name); });

// Where a column added to an older file may rightly differ from the same
// column of a new file: the type texts of the upgrade statements.
TEST_F(TfDmUpgrade, AddedColumnsTakeTheTypesDefaultsAndConstraintsOfANewFile)
{
    { TfDm dm; }
    Database db = open();
    const QStringList upgraded = schemaDetail(db);
    const QStringList expected = expectedNewMainDatabaseDetail();
    // These are the lines as the upgraded file gives them, and they are matched whole. If any part
    // of one changes, it is no longer excused and goes through the comparison below.
    const QStringList knownDifferences{
        QStringLiteral("column MeterData.ReadAt | DATETIME | 0 | <none> | 0"),       // new file: datetime
        QStringLiteral("column OkumaKural.WebPostRaw | INTEGER | 1 | 0 | 0"),      // new file: BOOLEAN
        QStringLiteral("column MeterTable.ObisGrup | VARCHAR(30) | 0 | <none> | 0"), // existing file: width 30
    };
    // Cuts a line at its first separator: the `ReadAt` line above becomes `column
    // MeterData.ReadAt`. Columns can so be paired by name even where their types differ.
    const auto nameOf = [](const QString &line) { return line.section(QStringLiteral(" | "), 0, 0); };
    // Runs parallel to `expected`: an index found here is also the index of the full line there.
    QStringList expectedNames;
    for (const QString &line : expected)
        expectedNames.append(nameOf(line));

    int compared = 0;
    for (const QString &line : upgraded) {
        if (!line.startsWith(QLatin1String("column ")) || knownDifferences.contains(line))
            continue;
        const qsizetype at = expectedNames.indexOf(nameOf(line));
        if (at < 0)
            continue; // a column only the older file has (HistoryOnlyMode)
        ++compared;
        EXPECT_EQ(line.toStdString(), expected.at(at).toStdString());
    }
    // The older file's own columns plus every column the start adds.
    EXPECT_GE(compared, 9 + 3 + 1 + 1 + 7 + 1 + 24);

    // Checks one direction only: each trigger of a new file must be present in the same form.
    for (const QString &line : expected) {
        if (line.startsWith(QLatin1String("trigger "))) {
            EXPECT_TRUE(upgraded.contains(line)) << line.toStdString();
        }
    }
}

// A file that holds only what an existing file is taken to hold: the meter
// and reading tables of a new file. The rest of the start creates everything
// else exactly as for a new file; only the width of `ObisGrup` differs.
class TfDmExistingFile : public StationFixture
{
};

TEST_F(TfDmExistingFile, CreatesEveryOtherObjectAsANewFileHoldsIt)
{
    // The key has to be stored before the start, as in the upgrade fixture, but here the file is
    // built from the statements for a new file.
    WriteRegString(kRegistryKey, kDbPasswordValue, testKeyText());
    const QString path = TfDm::files().mainDatabase;
    {
        Database db = Database::open(paramsWithKey(path));
        for (std::string_view statement :
             {schema::kCreateMeter, schema::kCreateMeterData, schema::kCreateMeterLog, schema::kCreateMeterRL,
              schema::kCreateOsfData})
            db.exec(statement);
    }
    { TfDm dm; }

    QStringList expected = expectedNewMainDatabaseDetail();
    const QString newWidth = QStringLiteral("column MeterTable.ObisGrup | VARCHAR(60) | 0 | <none> | 0");
    // Must stop the test on failure: `indexOf` would give -1 below, which is no valid position for
    // `replace`.
    ASSERT_TRUE(expected.contains(newWidth));
    // Replaced in place, because the last comparison also checks the order of the lines.
    expected.replace(expected.indexOf(newWidth), QStringLiteral("column MeterTable.ObisGrup | VARCHAR(30) | 0 | <none> | 0"));

    Database db = Database::open(paramsWithKey(path));
    const QStringList actual = schemaDetail(db);
    for (const QString &line : expected)
        EXPECT_TRUE(actual.contains(line)) << "missing or different: " << line.toStdString();
    for (const QString &line : actual)
        EXPECT_TRUE(expected.contains(line)) << "not expected: " << line.toStdString();
    EXPECT_EQ(actual, expected) << "column order";
}
