/*
 * Checks the search that gives the next moment a cron plan allows after a base moment. A table of
 * cases drives one parameterised test: the plan text is parsed, the search runs from the base, and
 * the moment found is compared as text with the expected one. Two further tests cover the optional
 * bounds of the search and a plan that can never match. Every moment is a wall-clock value, so no
 * time zone or daylight saving rule takes part.
 */
#include "schedule/cron/cron_plan.h"

#include <gtest/gtest.h>

namespace {

WallTime wt(const char *text)
{
    // The pattern with milliseconds is tried first and fails on a text that ends at the seconds,
    // such as "2025-03-10 10:02:30"; the second pattern then reads it with zero milliseconds.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return makeWallTime(t.date(), t.time());
}

struct SearchCase
{
    const char *name;
    const char *plan;
    const char *base;
    const char *next; // nullptr: no run
};

// GoogleTest finds this overload by argument lookup and prints the case name in its reports
// instead of the raw contents of the struct.
void PrintTo(const SearchCase &c, std::ostream *out)
{
    *out << c.name;
}

class CronSearchTest : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(CronSearchTest, FindsTheNextAllowedMoment)
{
    const SearchCase &c = GetParam();
    TCronSchedulePlan plan;
    plan.Parse(QString::fromUtf8(c.plan));
    WallTime next;
    const bool found = plan.FindNextScheduleDate(wt(c.base), next);
    if (!c.next) {
        EXPECT_FALSE(found) << next.toString(Qt::ISODate).toStdString();
        return;
    }
    ASSERT_TRUE(found);
    // The comparison is text down to the second, so milliseconds are not part of it.
    EXPECT_EQ(next.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::fromLatin1(c.next));
}

// The fields run minute, hour, day of month, month, day of week, then optionally year and second.
// Day of month and day of week must both match: "0 0 13 * 5" from January 2025 waits for the first
// Friday the 13th, in June. A plain 31 skips short months, while L takes whatever day ends the
// month.
INSTANTIATE_TEST_SUITE_P(
    Cases, CronSearchTest,
    ::testing::Values(
        SearchCase{"JustBeforeTheMinute", "0 8 * * *", "2025-03-10 07:59:59.500", "2025-03-10 08:00:00"},
        SearchCase{"TheBaseItselfIsNeverReturned", "0 8 * * *", "2025-03-10 08:00:00.000", "2025-03-11 08:00:00"},
        SearchCase{"MinuteSteps", "*/5 * * * *", "2025-03-10 10:02:30", "2025-03-10 10:05:00"},
        SearchCase{"HourRollsIntoTheNextDay", "0 * * * *", "2025-03-10 23:30:00", "2025-03-11 00:00:00"},
        SearchCase{"MonthRollsIntoTheNextYear", "0 0 1 * *", "2025-12-15 12:00:00", "2026-01-01 00:00:00"},
        SearchCase{"YearRollOver", "59 23 31 12 *", "2025-12-31 23:59:00", "2026-12-31 23:59:00"},
        SearchCase{"NamedMonthAndWeekday", "0 6 * Jun Sat", "2025-01-01 00:00:00", "2025-06-07 06:00:00"},
        SearchCase{"DayOfMonthAndDayOfWeekBothMatch", "0 0 13 * 5", "2025-01-01 00:00:00", "2025-06-13 00:00:00"},
        SearchCase{"ThirtyFirstSkipsShortMonths", "0 0 31 * *", "2025-04-10 00:00:00", "2025-05-31 00:00:00"},
        SearchCase{"LeapDay", "0 0 29 2 *", "2025-03-01 00:00:00", "2028-02-29 00:00:00"},
        SearchCase{"ThirtiethOfFebruaryNever", "0 0 30 2 *", "2025-01-01 00:00:00", nullptr},
        SearchCase{"YearInThePast", "0 0 * * * 2020", "2024-05-01 00:00:00", nullptr},
        SearchCase{"YearInTheFuture", "0 0 1 1 * 2030", "2025-05-01 00:00:00", "2030-01-01 00:00:00"},
        SearchCase{"LastDayOfFebruary", "0 0 L * *", "2025-02-10 00:00:00", "2025-02-28 00:00:00"},
        SearchCase{"LastDayOfALeapFebruary", "0 0 L * *", "2024-02-10 00:00:00", "2024-02-29 00:00:00"},
        SearchCase{"LastDayAfterTheLastDay", "0 0 L * *", "2025-04-30 00:00:00", "2025-05-31 00:00:00"},
        SearchCase{"LastDayBesideAnotherDay", "0 0 15,L * *", "2025-04-16 00:00:00", "2025-04-30 00:00:00"},
        SearchCase{"ThirtyFirstOrLastInApril", "0 0 31,L * *", "2025-04-01 00:00:00", "2025-04-30 00:00:00"},
        SearchCase{"SecondField", "* * * * * * 30", "2025-03-10 10:00:31", "2025-03-10 10:01:30"},
        // 30 March 2025: in much of Europe the clocks go from 02:00 to 03:00.
        // The wall clock has no gap: 02:30 is the next run.
        SearchCase{"SpringForwardNight", "30 2 * * *", "2025-03-30 01:00:00", "2025-03-30 02:30:00"},
        SearchCase{"AutumnNightHasOneRun", "30 2 * * *", "2025-10-26 02:30:00", "2025-10-27 02:30:00"}));

} // namespace

TEST(CronSearchBoundsTest, ValidFromAndValidToBoundTheSearch)
{
    TCronSchedulePlan plan;
    plan.Parse(QStringLiteral("0 8 * * *"));
    WallTime next;
    // The later of the two starts counts: 08:00 on 12 March is already past at the lower bound of
    // 09:00, so the 13th is next.
    ASSERT_TRUE(plan.FindNextScheduleDate(wt("2025-03-10 00:00:00"), next, wt("2025-03-12 09:00:00")));
    EXPECT_EQ(next, wt("2025-03-13 08:00:00"));
    // The next run would be 11 March 08:00, one hour after the upper bound, so there is none.
    EXPECT_FALSE(plan.FindNextScheduleDate(wt("2025-03-10 09:00:00"), next, {}, wt("2025-03-11 07:00:00")));
}

TEST(CronSearchBoundsTest, APlanThatNeverMatchesEndsAfterTheYear3000)
{
    TCronSchedulePlan plan;
    plan.Parse(QStringLiteral("0 0 31 2 *"));
    WallTime next;
    EXPECT_FALSE(plan.FindNextScheduleDate(wt("2025-01-01 00:00:00"), next));
    // The search writes to its output even when it fails: here it holds the point where the search
    // gave up.
    EXPECT_GT(next.date().year(), 3000);
}
