/*
 * Runs the `TfDm` start in a station that a fixture prepares and checks the database files it
 * leaves on disk. A test lets the object go out of scope first, then opens the file through its
 * own connection and reads the catalogue back. The result is held against two lists: the short
 * name lists written here and the detailed lines of `expected_schema.h`, so a schema change has to
 * be made in both. The main database is reopened with the key found in the registry, while the
 * outbox is opened without one.
 */
#include "db/database_key.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "expected_schema.h"
#include "platform/registry.h"
#include "support/station_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace dbtest;

namespace {

// Counts from 1 up to and including `count`: prefix `c` with 3 gives c1, c2, c3. A count of 0
// gives an empty list.
QStringList numbered(const QString &prefix, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QString::number(i));
    return names;
}

QStringList words(const char *text)
{
    // Adjacent literals are joined without a separator, so each piece but the last must end in a
    // blank, or two names would merge into one. Doubled blanks do no harm, because empty parts are
    // dropped.
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Every table of a new main database with its columns in order.
std::map<QString, QStringList> expectedTables()
{
    std::map<QString, QStringList> tables;
    tables[QStringLiteral("Meter")] = words("Id MeterCode MeterType SerialNumber ComType PhyAdress TcpIpNo TcpPortNo "
                                            "EndBaud Mult Pws Clist Dlist AboneNo FirmaAdi KontakKisi CepTel Eposta "
                                            "MeterProducer MeterModel Auto CronExpr");
    tables[QStringLiteral("MeterRL")] = words("MeterRLId MeterId MeterDateTime Description RType");
    // Five fixed columns and c1 to c16 make 21; `MeterDataExt` below has three fixed ones and c1
    // to c32, which makes 35.
    tables[QStringLiteral("MeterData")] = words("MeterId MeterDateTime ReadAt Status MeterReadingTime") + numbered(QStringLiteral("c"), 16);
    tables[QStringLiteral("MeterDataExt")] = words("MeterId MeterDateTime ReadAt") + numbered(QStringLiteral("c"), 32);
    tables[QStringLiteral("OsfData")] = words("MeterId MeterDateTime c1 c2 ReadAt");
    tables[QStringLiteral("MeterLog")] = words("MeterId MeterDateTime Description");
    tables[QStringLiteral("MeterTable")] = words("MeterId ObisCode ObisGrup MeterDateTime ReadAt HistoriID Val1 Exponent Description");
    tables[QStringLiteral("MeterEvent")] = words("Id MeterId EventType EventDateTime EventCode Description");
    tables[QStringLiteral("ReadNotification")] = words("Id MeterId NotificationType Severity Source SystemAt MeterAt Message CreatedAt");
    tables[QStringLiteral("MeterProfilKanal")] = words("MeterId KanType KanalIdx KanalObis KanalUnit KanalAd");
    tables[QStringLiteral("MeterProfileConfig")] = words("Id MeterId ProfileInterval ProfileChannels LastDetected");
    tables[QStringLiteral("EkranObis")] = words("Id ObisCode SortOrder Kaydet");
    tables[QStringLiteral("DeliveryMark")] = words("SenaryoId Delivery TableName RowId SeedAt");
    tables[QStringLiteral("EkranSayac")] = words("Id MeterId SortOrder");
    tables[QStringLiteral("MeterDisplay")] = words("Id MeterId LastReadDateTime ObisCode Val1 Unit");
    tables[QStringLiteral("OtoOkumaJob")] = words("Id GrupAnahtar CronExpr Enabled LastRunAt Description OkumaListesi "
                                                  "TarihTipi ExcelKaydet ExcelGoster HamVeriKaydet VTKaydet EkrandaGoster");
    tables[QStringLiteral("Senaryo")] = words("Id Ad CronExpr OkumaListesi Enabled TarihTipi LastRunAt Description WebPostedUntil");
    tables[QStringLiteral("SenaryoSayac")] = words("Id SenaryoId MeterId");
    tables[QStringLiteral("OkumaKural")] = words("Id SenaryoId OkumaIdx ExceleKaydet ExcelGoster HamVeriKaydet WebPostRaw VTKaydet EkrandaGoster");
    tables[QStringLiteral("SenaryoAksiyon")] = words(
        "SenaryoId EmailEtkin EmailAlici EmailKonu EmailExcelEk EmailRaporEk EmailOsfEk SmsEtkin SmsTelefon "
        "ExportEtkin ExportFormat ExportKlasor SmtpHost BulkEtkin BulkDonemTipi BulkDateFrom BulkDateTo BulkCsvEtkin "
        "BulkExcelEtkin BulkJsonEtkin BulkTxtEtkin BulkXmlEtkin BulkIcerikRapor BulkIcerikProfil BulkIcerikEndeks "
        "BulkIcerikRaporDosyasi BulkRaporIds BulkRaporIntervalMin BulkDosyaKlasor BulkDosyaAdSablon BulkMailEtkin "
        "BulkMailAlici BulkMailAyrikGonder SmtpPort SmtpTls SmtpUser SmtpPass SmsApiUrl SmsApiKey WebPostEtkin "
        "WebPostRowData DbDataOnlyMode WebServerUrl WebApiKey SmsMesajSablon CmdTarihEtkin CmdSaatEtkin CmdTarihObis "
        "CmdSaatObis BulkIcerikP01 BulkIcerikP02 BulkIcerikEkran BulkIcerikOSF");
    tables[QStringLiteral("Rapor")] = words("Id Ad DateFrom DateTo IntervalMin Aciklama");
    tables[QStringLiteral("RaporKolon")] = words("Id RaporId KolIdx KolAd Formul");
    tables[QStringLiteral("RecoveryQueue")] = words("Id MeterId SerialNumber RequestTypes DateFrom DateTo Reason Status "
                                                    "RetryCount NextTryAt LastError LastAttemptAt CreatedAt UpdatedAt");
    return tables;
}

QStringList namesOf(Database &db, const char *type)
{
    // The filter drops the objects SQLite creates for itself, such as `sqlite_sequence` and the
    // automatic indexes behind UNIQUE constraints. Sorting is by byte value, which the expected
    // lists must follow: `Delete_DataExt_trigger` stands before `Delete_Data_trigger` because `E`
    // sorts before the underscore.
    Statement query = db.prepare("SELECT name FROM sqlite_master WHERE type = :type AND name NOT LIKE 'sqlite_%' "
                                 "ORDER BY name");
    query.bind(":type", QString::fromLatin1(type));
    QStringList names;
    while (query.step())
        names.append(query.text(0));
    return names;
}

class TfDmSchema : public StationFixture
{
protected:
    // Needs the key to be in the registry already, so a test calls it after a `TfDm` has run.
    Database openMain() { return Database::open(paramsWithKey(TfDm::files().mainDatabase, storedKey())); }
    QString storedKey() const { return ReadRegString(kRegistryKey, kDbPasswordValue); }
};

} // namespace

TEST_F(TfDmSchema, NewDatabaseHoldsEveryTableIndexAndTriggerAndIsClosedAfterwards)
{
    {
        TfDm dm;
        // The global pointer follows the lifetime of the object: it is set while `dm` lives and
        // must be null again after the scope.
        EXPECT_EQ(fDm, &dm);
        EXPECT_FALSE(dm.conQDB1().connected());
        EXPECT_TRUE(dm.MeterDisplayReady());
    }
    EXPECT_EQ(fDm, nullptr);

    Database db = openMain();
    const std::map<QString, QStringList> expected = expectedTables();
    QStringList tables = namesOf(db, "table");
    QStringList expectedNames;
    for (const auto &[table, columns] : expected) {
        expectedNames.append(table);
        // The lists are compared in order, so a column at another position fails as well as a
        // missing one.
        EXPECT_EQ(db.columnNames(table), columns) << table.toStdString();
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    // The loop above finds missing or changed tables; this comparison also finds a table that
    // nobody expected.
    EXPECT_EQ(tables, expectedNames);
    // Guards the long word list itself: a blank lost between two of its literals would merge two
    // names and give 52.
    EXPECT_EQ(expected.at(QStringLiteral("SenaryoAksiyon")).size(), 53);

    EXPECT_EQ(namesOf(db, "index"),
              words("idx_me_meter idx_me_unique idx_mt_group idx_ok_unique idx_ooj_key idx_recoveryqueue_meter "
                    "idx_recoveryqueue_pending idx_rn_meter idx_ss_unique"));
    EXPECT_EQ(namesOf(db, "trigger"),
              words("Delete_DataExt_trigger Delete_Data_trigger Delete_Event_trigger Delete_MeterData_trigger "
                    "Delete_MeterDisplay_trigger Delete_MeterLog_trigger Delete_MeterTable_trigger Delete_OSF_trigger"));

    Statement mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
}

TEST_F(TfDmSchema, NewDatabaseMatchesEveryTypeConstraintDefaultKeyIndexAndTrigger)
{
    const QStringList expected = expectedNewMainDatabaseDetail();
    // The prefix is used as a regular expression anchored at the start of the line. Without the
    // anchor, a line that merely contains the word further on would be counted too.
    const auto linesStartingWith = [&](const char *prefix) {
        return static_cast<int>(expected.filter(QRegularExpression(QLatin1Char('^') + QString::fromLatin1(prefix))).size());
    };
    // These counts check the expected list before any database is involved. They are assertions
    // that stop the test, since comparing against an incomplete list would tell nothing.
    ASSERT_EQ(linesStartingWith("table "), kExpectedTableCount);
    ASSERT_EQ(linesStartingWith("column "), kExpectedColumnCount);
    ASSERT_EQ(linesStartingWith("foreign key "), kExpectedForeignKeyCount);
    ASSERT_EQ(linesStartingWith("index "), kExpectedIndexCount);
    ASSERT_EQ(linesStartingWith("trigger "), kExpectedTriggerCount);

    { TfDm dm; }
    Database db = openMain();
    const QStringList actual = schemaDetail(db);
    // The two loops name each line that differs, but ignore order and repeated lines. The final
    // comparison of the whole lists covers those.
    for (const QString &line : expected)
        EXPECT_TRUE(actual.contains(line)) << "missing or different: " << line.toStdString();
    for (const QString &line : actual)
        EXPECT_TRUE(expected.contains(line)) << "not expected: " << line.toStdString();
    EXPECT_EQ(actual, expected) << "column order";
}

TEST_F(TfDmSchema, SecondStartChangesNothing)
{
    { TfDm first; }
    QStringList dump;
    int version = 0;
    {
        // The inner scope closes this connection before the second start opens the same file.
        Database db = openMain();
        dump = schemaDump(db);
        version = schemaVersion(db);
    }
    { TfDm second; }
    Database db = openMain();
    EXPECT_EQ(schemaDump(db), dump);
    EXPECT_EQ(schemaVersion(db), version);
}

TEST_F(TfDmSchema, NewRowsTakeTheSchemaDefaults)
{
    { TfDm dm; }
    Database db = openMain();
    // Only the key is given, so the values read below come from the column defaults.
    db.exec("INSERT INTO Meter (Id) VALUES (1)");
    Statement meter = db.prepare("SELECT MeterProducer, Auto, CronExpr, Mult FROM Meter WHERE Id = 1");
    ASSERT_TRUE(meter.step());
    EXPECT_EQ(meter.text(0), QStringLiteral("EMH"));
    EXPECT_EQ(meter.value(1), QVariant(qint64(0)));
    // Qt treats a null and an empty `QString` as equal, so this accepts an empty text. An invalid
    // `QVariant` would not match.
    EXPECT_EQ(meter.value(2), QVariant(QString()));
    EXPECT_EQ(meter.real(3), 1.0);

    db.exec("INSERT INTO OtoOkumaJob (GrupAnahtar) VALUES ('COM1@9600')");
    Statement job = db.prepare("SELECT CronExpr, OkumaListesi, TarihTipi, Enabled FROM OtoOkumaJob");
    ASSERT_TRUE(job.step());
    EXPECT_EQ(job.text(0), QStringLiteral("0 0 * * * *"));
    EXPECT_EQ(job.text(1), QStringLiteral("100000000000"));
    EXPECT_EQ(job.value(2), QVariant(QString()));
    EXPECT_EQ(job.integer(3), 1);

    db.exec("INSERT INTO Senaryo (Ad) VALUES ('S')");
    // The scenario inserted just before is the first row of its table and therefore has Id 1.
    db.exec("INSERT INTO SenaryoAksiyon (SenaryoId) VALUES (1)");
    Statement action = db.prepare("SELECT SmtpPort, BulkRaporIntervalMin, DbDataOnlyMode, BulkIcerikP01 FROM SenaryoAksiyon");
    ASSERT_TRUE(action.step());
    EXPECT_EQ(action.integer(0), 587);
    EXPECT_EQ(action.integer(1), 15);
    EXPECT_EQ(action.integer(2), 0);
    // This column has no default and stays NULL, which differs from the 0 of `DbDataOnlyMode`.
    EXPECT_TRUE(action.isNull(3));

    // Meter 1 and scenario 1 both exist by now, so the first insert has its parent rows. Repeating
    // the same pair must then be refused, and the same holds for scenario and `OkumaIdx` below.
    db.exec("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, 1)");
    EXPECT_THROW(db.exec("INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, 1)"), DbError);
    db.exec("INSERT INTO OkumaKural (SenaryoId, OkumaIdx) VALUES (1, 3)");
    EXPECT_THROW(db.exec("INSERT INTO OkumaKural (SenaryoId, OkumaIdx) VALUES (1, 3)"), DbError);
}

TEST_F(TfDmSchema, OutboxFileIsPlainSqliteWithItsTableAndIndexes)
{
    { TfDm dm; }
    const QString outbox = productPath() + QStringLiteral("/weboutbox.db");
    // An unencrypted SQLite file begins with this readable text, so the check needs no connection.
    EXPECT_TRUE(fileBytes(outbox).startsWith("SQLite format 3"));
    // Only the path is set, so the file has to open without a key.
    ConnectionParams plain;
    plain.path = outbox;
    Database db = Database::open(plain);
    EXPECT_EQ(db.columnNames(QStringLiteral("WebOutbox")),
              words("Id ServerUrl ApiKey EndpointPath Payload JobType DedupeKey RetryCount NextTryAt LastError Sent "
                    "SentAt CreatedAt"));
    EXPECT_EQ(namesOf(db, "index"), words("idx_weboutbox_dedupe idx_weboutbox_pending"));
    EXPECT_EQ(schemaDetail(db), expectedOutboxDatabaseDetail());
}
