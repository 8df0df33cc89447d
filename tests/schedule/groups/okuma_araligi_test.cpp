/*
 * Checks in two tables how a schedule and a date type become the date operand of a reading. The
 * first table turns a cron expression into an estimated number of minutes between runs, with 0 for
 * what is not recognised. The second goes through CalcOkumaAraligi() and FormatTrhKomut() at a
 * fixed time. With an empty date type the expected start follows the length of the interval; with
 * a date type set, it follows the type.
 */
#include "schedule/groups/okuma_araligi.h"

#include <gtest/gtest.h>

namespace {

struct IntervalCase
{
    const char *cron;
    int minutes;
};

// GoogleTest finds this overload by argument lookup and prints the expression instead of the raw
// bytes of the struct.
void PrintTo(const IntervalCase &c, std::ostream *out)
{
    *out << '"' << c.cron << '"';
}

class CronIntervalTest : public ::testing::TestWithParam<IntervalCase>
{
};

TEST_P(CronIntervalTest, EstimatesTheMinutesBetweenRuns)
{
    EXPECT_EQ(CronIntervalMinutes(QString::fromLatin1(GetParam().cron)), GetParam().minutes);
}

// Day-based results are multiples of 1440: a week is 7 days (10080), a month counts as 30 (43200),
// also when it is given as L. A daily run at 08:30 gives 0 where one at 08:00 gives 1440, and so
// do a step of zero, five fields instead of six, and blanks.
INSTANTIATE_TEST_SUITE_P(Cases, CronIntervalTest,
                         ::testing::Values(IntervalCase{"0 * * * * *", 1}, IntervalCase{"0 */5 * * * *", 5},
                                           IntervalCase{"0 0 * * * *", 60}, IntervalCase{"0 0 */6 * * *", 360},
                                           IntervalCase{"0 0 8 * * *", 1440}, IntervalCase{"0 0 8 * * 1", 10080},
                                           IntervalCase{"0 0 0 1 * *", 43200}, IntervalCase{"0 0 0 L * *", 43200},
                                           IntervalCase{"0 30 8 * * *", 0}, IntervalCase{"0 */0 * * * *", 0},
                                           IntervalCase{"HEMEN", 0}, IntervalCase{"0 0 8 * *", 0},
                                           IntervalCase{"   ", 0}));

struct RangeCase
{
    const char *name;
    const char *cron;
    const char *tarihTipi;
    const char *now;
    // Start and end as yyMMddHHmm in brackets; nothing after the semicolon means an open end.
    const char *operand;
};

void PrintTo(const RangeCase &c, std::ostream *out)
{
    *out << c.name;
}

class OkumaAraligiTest : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(OkumaAraligiTest, GivesTheDateOperandOfTheRun)
{
    const RangeCase &c = GetParam();
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.now), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A mistyped time in the table stops here instead of giving a misleading range.
    ASSERT_TRUE(now.isValid());
    const OkumaAraligi range =
        CalcOkumaAraligi(QString::fromLatin1(c.cron), QString::fromLatin1(c.tarihTipi), wallTimeOf(now));
    EXPECT_EQ(FormatTrhKomut(range), QString::fromLatin1(c.operand));
}

// "0 30 8 * * *" has an interval of 0 and reads from today, while a weekly plan goes back seven
// days, from 10 to 3 March. Seconds are cut off, so 14:30:15 ends at 1430, and 00:00:30 on the
// first of a month gives two equal ends. Date types are case-sensitive: "dun" is an unknown code
// and falls back to yesterday.
INSTANTIATE_TEST_SUITE_P(
    Cases, OkumaAraligiTest,
    ::testing::Values(RangeCase{"HourlyReadsFromYesterday", "0 0 * * * *", "", "2025-03-10 14:30:00", "(2503090000;)"},
                      RangeCase{"TenMinutesReadsToday", "0 */10 * * * *", "", "2025-03-10 14:30:00", "(2503100000;)"},
                      RangeCase{"WeeklyReadsAWeek", "0 0 8 * * 1", "", "2025-03-10 14:30:00", "(2503030000;)"},
                      RangeCase{"MonthlyReadsTheMonth", "0 0 0 1 * *", "", "2025-03-10 14:30:00", "(2503010000;)"},
                      RangeCase{"UnrecognisedReadsToday", "0 30 8 * * *", "", "2025-03-10 14:30:00", "(2503100000;)"},
                      RangeCase{"Today", "0 0 8 * * *", "BUGUN", "2025-03-10 14:30:15", "(2503100000;2503101430)"},
                      RangeCase{"Yesterday", "0 0 8 * * *", "DUN", "2025-03-10 14:30:00", "(2503090000;2503100000)"},
                      RangeCase{"UnknownCodeIsYesterday", "0 0 8 * * *", "dun", "2025-03-10 14:30:00",
                                "(2503090000;2503100000)"},
                      RangeCase{"LastMonth", "0 0 8 * * *", "GECEN_AY", "2025-03-10 14:30:00", "(2502010000;2503010000)"},
                      RangeCase{"LastMonthOverTheYear", "0 0 8 * * *", "GECEN_AY", "2025-01-15 10:00:00",
                                "(2412010000;2501010000)"},
                      RangeCase{"MonthStart", "0 0 8 * * *", "AY_BASI", "2025-03-01 00:00:30", "(2503010000;2503010000)"},
                      RangeCase{"YesterdayOverTheYear", "0 0 8 * * *", "DUN", "2025-01-01 00:10:00",
                                "(2412310000;2501010000)"}));

} // namespace
