/*
 * Checks how stored readings are put into time buckets and summed, first on the label function
 * alone and then through the database queries. Labels are tested from a table of interval text,
 * stored time and expected label. The database tests add a meter and rows through the fixture, run
 * a grouped query over a range given as text, and compare sums, row order and multiplied columns.
 * The last test covers the recording period guessed from stored rows and the interval choices
 * built from such a period.
 */
#include "readings/views/grouped_queries.h"
#include "readings/views/interval_buckets.h"

#include "readings/readings_db_fixture.h"

#include <gtest/gtest.h>

namespace {

struct BucketCase
{
    // Either minutes as digits or a Turkish word: Saatlik is hourly, Günlük daily, Aylık monthly.
    const char *interval;
    const char *stored;
    // Empty when the stored time can't be read.
    const char *label;
};

class BucketLabels : public ::testing::TestWithParam<BucketCase>
{
};

} // namespace

TEST_P(BucketLabels, PeriodsAreStampedWithTheirEnd)
{
    const BucketCase &c = GetParam();
    const IntervalBucket bucket = bucketForIntervalText(QString::fromUtf8(c.interval));
    const QString stored = QString::fromUtf8(c.stored);
    EXPECT_EQ(bucketLabel(stored, bucket), QString::fromUtf8(c.label));
}

// A time exactly on a boundary closes the period before it: 10:15:00 stays 10:15, while 10:00:01
// already belongs to 10:15. So midnight of 2024-03-02 counts for 2024-03-01, and 2024-01-01
// 00:00:00 for December 2023. Daily labels carry only the date, monthly ones the first of the
// month. 2024-03-31 and 2024-10-27 are days when clocks change in much of Europe; the labels still
// follow plain clock arithmetic, 02:30 to 03:00. Unknown interval text is treated as 15 minutes,
// and a one-digit day gives no label.
INSTANTIATE_TEST_SUITE_P(
    Intervals, BucketLabels,
    ::testing::Values(BucketCase{"15", "2024-03-01 10:00:00", "2024-03-01 10:00:00"},
                      BucketCase{"15", "2024-03-01 10:00:01", "2024-03-01 10:15:00"},
                      BucketCase{"15", "2024-03-01 10:07:00", "2024-03-01 10:15:00"},
                      BucketCase{"15", "2024-03-01 10:15:00", "2024-03-01 10:15:00"},
                      BucketCase{"Saatlik", "2024-03-31 02:30:00", "2024-03-31 03:00:00"},
                      BucketCase{"60", "2024-10-27 02:59:00", "2024-10-27 03:00:00"},
                      BucketCase{"Günlük", "2024-03-02 00:00:00", "2024-03-01"},
                      BucketCase{"Günlük", "2024-03-02 00:00:01", "2024-03-02"},
                      BucketCase{"Aylık", "2024-04-01 00:00:00", "2024-03-01"},
                      BucketCase{"Aylık", "2024-04-15 12:00:00", "2024-04-01"},
                      BucketCase{"Saatlik", "2024-12-31 23:30:00", "2025-01-01 00:00:00"},
                      BucketCase{"Günlük", "2024-03-01 00:00:00", "2024-02-29"},
                      BucketCase{"Aylık", "2024-01-01 00:00:00", "2023-12-01"},
                      BucketCase{"15", "garbled", ""},
                      // a time stored without its clock part is midnight
                      BucketCase{"15", "2024-04-15", "2024-04-15 00:00:00"},
                      BucketCase{"Saatlik", "2024-04-15", "2024-04-15 00:00:00"},
                      BucketCase{"Günlük", "2024-04-15", "2024-04-14"},
                      BucketCase{"Aylık", "2024-04-15", "2024-04-01"},
                      BucketCase{"Aylık", "2024-04-01", "2024-03-01"},
                      BucketCase{"15", "2024-04-1", ""},
                      BucketCase{"anything", "2024-03-01 10:07:00", "2024-03-01 10:15:00"}));

namespace {

class GroupingViews : public ReadingsDbFixture
{
protected:
    void osf(Database &db, int meter, const char *at, double c1, double c2)
    {
        db.prepare("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES (:m, :t, :a, :b)")
            .bind(":m", meter)
            .bind(":t", QString::fromUtf8(at))
            .bind(":a", c1)
            .bind(":b", c2)
            .execute();
    }
};

} // namespace

TEST_F(GroupingViews, OsfSumsAreMultipliedAndNewestFirst)
{
    const int meter = addMeter(QStringLiteral("100"));
    Database db = open();
    // A multiplier other than 1 keeps the plain and the x columns apart in the checks below.
    db.prepare("UPDATE Meter SET Mult = 2.5 WHERE Id = :m").bind(":m", meter).execute();
    osf(db, meter, "2024-03-01 10:15:00", 1.0, 0.5);
    osf(db, meter, "2024-03-01 10:30:00", 2.0, 0.25);
    osf(db, meter, "2024-03-01 11:00:00", 4.0, 0.0);
    // This time equals the range end used below, so the queries must include their end to find it.
    osf(db, meter, "2024-03-02 00:00:00", 8.0, 0.0);

    const ViewRows hourly = queryGroupedOsf(db, meter, {QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-03-02 00:00:00")},
                                            bucketForIntervalText(QStringLiteral("Saatlik")));
    ASSERT_EQ(hourly.rows.size(), 2);
    EXPECT_EQ(hourly.value(0, QStringLiteral("MeterDateTime")).toString(), QStringLiteral("2024-03-02 00:00:00"));
    // The rows at 10:15, 10:30 and 11:00 share the hour ending at 11:00: 1 + 2 + 4 = 7 plain and 7
    // x 2.5 = 17.5 multiplied. For c2 it is 0.75 x 2.5 = 1.875.
    EXPECT_EQ(hourly.value(1, QStringLiteral("MeterDateTime")).toString(), QStringLiteral("2024-03-01 11:00:00"));
    EXPECT_DOUBLE_EQ(hourly.value(1, QStringLiteral("c1")).toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(hourly.value(1, QStringLiteral("c1x")).toDouble(), 17.5);
    EXPECT_DOUBLE_EQ(hourly.value(1, QStringLiteral("c2x")).toDouble(), 1.875);

    const ViewRows daily = queryGroupedOsf(db, meter, {QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-03-02 00:00:00")},
                                           bucketForIntervalText(QStringLiteral("Günlük")));
    // Midnight of 2 March closes 1 March, so its 8 joins the 7 from the morning in one row of 15.
    ASSERT_EQ(daily.rows.size(), 1);
    EXPECT_DOUBLE_EQ(daily.value(0, QStringLiteral("c1")).toDouble(), 15.0);

    EXPECT_EQ(newestOsfTime(db, meter), QStringLiteral("2024-03-02 00:00:00"));
}

TEST_F(GroupingViews, ProfileSumsEveryChannelPlainAndMultiplied)
{
    const int meter = addMeter(QStringLiteral("100"));
    Database db = open();
    // Zero is applied as it stands, not taken as a missing multiplier: 3 x 0 gives 0 in c16x while
    // the plain c16 stays 3.
    db.prepare("UPDATE Meter SET Mult = 0 WHERE Id = :m").bind(":m", meter).execute();
    db.prepare("INSERT INTO MeterData (MeterId, MeterDateTime, c1, c16) VALUES (:m, '2024-03-01 10:15:00', 1.123456, 3)")
        .bind(":m", meter)
        .execute();
    const StoredRange range{QStringLiteral("2024-03-01 00:00:00"), QStringLiteral("2024-03-02 00:00:00")};
    const GroupedProfile grouped = queryGroupedProfile(db, meter, range, bucketForIntervalText(QStringLiteral("15")));
    const ViewRows &plain = grouped.plain;
    ASSERT_EQ(plain.rows.size(), 1);
    // Sums come back rounded to five decimals, so 1.123456 reads 1.12346.
    EXPECT_DOUBLE_EQ(plain.value(0, QStringLiteral("c1")).toDouble(), 1.12346);
    EXPECT_DOUBLE_EQ(plain.value(0, QStringLiteral("c16")).toDouble(), 3.0);
    const ViewRows &multiplied = grouped.multiplied;
    EXPECT_DOUBLE_EQ(multiplied.value(0, QStringLiteral("c16x")).toDouble(), 0.0);
}

TEST_F(GroupingViews, RecordingPeriodDecidesTheIntervalItems)
{
    const int meter = addMeter(QStringLiteral("100"));
    Database db = open();
    // With no rows, or a single one, there is no gap to measure and the answer is 15. Rows at
    // 10:00, 10:30 and 11:00 lie 30 minutes apart and give 30.
    EXPECT_EQ(guessRecordingMinutes(db, meter), 15);
    osf(db, meter, "2024-03-01 10:00:00", 0, 0);
    EXPECT_EQ(guessRecordingMinutes(db, meter), 15);
    osf(db, meter, "2024-03-01 10:30:00", 0, 0);
    osf(db, meter, "2024-03-01 11:00:00", 0, 0);
    EXPECT_EQ(guessRecordingMinutes(db, meter), 30);

    const QStringList fromFifteen{QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("Saatlik"),
                                  QStringLiteral("Günlük"), QStringLiteral("Aylık")};
    // A 30-minute period still offers 15, so the list may start below the period itself.
    EXPECT_EQ(intervalItemsFor(30), fromFifteen);
    EXPECT_EQ(intervalItemsFor(5).size(), 7);
    // For a 6-minute period the list starts at 10, leaving out the shorter 5.
    EXPECT_EQ(intervalItemsFor(6).first(), QStringLiteral("10"));
    // A choice the list doesn't have falls back to 15, here its first item; one it has is kept.
    EXPECT_EQ(intervalItemToKeep(fromFifteen, QStringLiteral("5")), QStringLiteral("15"));
    EXPECT_EQ(intervalItemToKeep(fromFifteen, QStringLiteral("Aylık")), QStringLiteral("Aylık"));
}
