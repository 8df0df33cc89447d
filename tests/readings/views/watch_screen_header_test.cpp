// The watch screen's value column names its meter: by its code, or by its
// serial number when the meter was stored without a code.
#include "readings/views/watch_screen.h"

#include "readings/readings_db_fixture.h"

#include <gtest/gtest.h>

namespace {

class WatchScreenHeader : public ReadingsDbFixture
{
};

TEST_F(WatchScreenHeader, AMeterWithoutACodeIsNamedByItsSerialNumber)
{
    const int coded = addMeter(QStringLiteral("60012345"));
    Database db = open();
    db.exec("INSERT INTO Meter (MeterCode, SerialNumber) VALUES ('', '12345678')");
    const int bare = static_cast<int>(db.lastInsertRowId());
    for (const int meter : {coded, bare}) {
        db.prepare("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1, Exponent) "
                   "VALUES (:m, '1.8.0', '', '1.8.0', '2026-12-01 10:00:00', '5', 'kWh')")
            .bind(":m", meter)
            .execute();
    }
    const WatchScreenCells grid = fillWatchScreen(db, 0, QLocale::c());
    ASSERT_EQ(grid.columnCount, 5);
    QStringList headers{grid.at(0, 1), grid.at(0, 3)};
    headers.sort();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("12345678"), QStringLiteral("Meter 60012345")}));
}

} // namespace
