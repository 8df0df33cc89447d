/*
 * Checks that deleting one row of Meter also removes the rows tied to it in thirteen dependent
 * tables, and leaves another meter's rows alone. A short-lived TfDm first creates the encrypted
 * database and stores its key, then the test opens the same file directly with that key. The
 * insert script runs once for each of two meters, so the delete can be judged by counts of zero
 * and one.
 */
#include "db/database_key.h"
#include "db/tf_dm.h"
#include "db_test_helpers.h"
#include "platform/registry.h"
#include "support/station_fixture.h"

using namespace dbtest;

namespace {

// One row per dependent table for the meter :m; the tables whose rows must go
// with the meter.
const char *const kRowsOfMeter = R"sql(
INSERT INTO MeterRL (MeterId, MeterDateTime, Description, RType) VALUES (:m, '2026-01-01 00:00:00', 'raw', 'TABLO');
INSERT INTO MeterData (MeterId, MeterDateTime) VALUES (:m, '2026-01-01 00:15:00');
INSERT INTO MeterDataExt (MeterId, MeterDateTime) VALUES (:m, '2026-01-01 00:15:00');
INSERT INTO OsfData (MeterId, MeterDateTime) VALUES (:m, '2026-01-01 00:15:00');
INSERT INTO MeterLog (MeterId, Description) VALUES (:m, 'log');
INSERT INTO MeterTable (MeterId, ObisCode, HistoriID) VALUES (:m, '1.8.0', '');
INSERT INTO MeterEvent (MeterId, EventType, EventCode) VALUES (:m, 'P.200', 'A');
INSERT INTO ReadNotification (MeterId, NotificationType, SystemAt, CreatedAt) VALUES (:m, 'READ', '2026-01-01', '2026-01-01');
INSERT INTO MeterProfilKanal (MeterId, KanType, KanalIdx) VALUES (:m, 'P.01', 1);
INSERT INTO MeterProfileConfig (MeterId) VALUES (:m);
INSERT INTO MeterDisplay (MeterId, LastReadDateTime, ObisCode) VALUES (:m, '2026-01-01 00:00:00', '1.8.0');
INSERT INTO EkranSayac (MeterId) VALUES (:m);
INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, :m);
)sql";

// The checks walk this list, not the script, so a table added to the script has to be added here
// too.
const char *const kDependentTables[] = {"MeterRL", "MeterData", "MeterDataExt", "OsfData", "MeterLog",
                                        "MeterTable", "MeterEvent", "ReadNotification", "MeterProfilKanal",
                                        "MeterProfileConfig", "MeterDisplay", "EkranSayac", "SenaryoSayac"};

} // namespace

class MeterDelete : public StationFixture
{
};

TEST_F(MeterDelete, DeletingAMeterEmptiesEveryDependentTableOfThatMeterOnly)
{
    { TfDm dm; }
    Database db = Database::open(paramsWithKey(TfDm::files().mainDatabase, ReadRegString(kRegistryKey, kDbPasswordValue)));
    db.exec("INSERT INTO Meter (Id, SerialNumber) VALUES (1, 'A'), (2, 'B')");
    // The SenaryoSayac rows inserted below use SenaryoId 1, so the row they point to is made
    // first.
    db.exec("INSERT INTO Senaryo (Id, Ad) VALUES (1, 'S')");
    QString statements = QString::fromLatin1(kRowsOfMeter);
    for (const QString &statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The script ends with a line break after its last semicolon. That piece is not empty, so
        // SkipEmptyParts keeps it and it has to be dropped here.
        if (statement.trimmed().isEmpty())
            continue;
        for (int meter : {1, 2}) {
            Statement insert = db.prepare(statement.toStdString());
            insert.bind(":m", meter).execute();
        }
    }
    // Each statement contains INSERT once, so a statement without a list entry, or the reverse,
    // shows up as unequal counts.
    EXPECT_EQ(statements.count(QLatin1String("INSERT")), static_cast<int>(std::size(kDependentTables)));

    db.exec("DELETE FROM Meter WHERE Id = 1");

    for (const char *table : kDependentTables) {
        SCOPED_TRACE(table);
        const QString name = QString::fromLatin1(table);
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MeterId = 1").arg(name)), 0);
        // Meter 2 must keep its row: a delete that emptied whole tables would pass the check
        // above.
        EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MeterId = 2").arg(name)), 1);
    }
}
