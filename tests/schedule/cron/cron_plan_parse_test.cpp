/*
 * Parses cron texts into a TCronSchedulePlan and checks the values each field ends up with, the
 * texts that are refused and the conversion from the stored form. The fields are, in order,
 * minute, hour, day of month, month, day of week, year, second and execution limit, and those left
 * out get defaults. A value out of range is dropped, while an element that cannot be read makes
 * Parse throw.
 */
#include "schedule/cron/cron_plan.h"

#include "readings/qt_printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One plan text and the field to look at. The full range flag is separate from the values: "1,*"
// sets it and still lists 1.
struct ParseCase
{
    const char *name;
    const char *plan;
    TPartKind kind;
    std::vector<int> values; // empty with fullRange: every value
    bool fullRange = false;
};

// GoogleTest finds this by argument type and prints the name of the case instead of its bytes.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.name;
}

class CronPlanParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(CronPlanParseTest, FieldHoldsTheExpectedValues)
{
    const ParseCase &c = GetParam();
    TCronSchedulePlan plan;
    plan.Parse(QString::fromUtf8(c.plan));
    const TCronPart &part = plan.part(c.kind);
    EXPECT_EQ(part.Fullrange(), c.fullRange);
    EXPECT_EQ(part.values(), c.values);
}

using K = TPartKind;

// Range ends are taken modulo 65536: 65537-3 becomes 1-3, and 1-65538 becomes 1-2. A field whose
// values are all out of range, such as minute 70 or weekday 0, turns into the full range and so
// matches everything. Two blanks in a row count as an empty field and move the rest along: in "0 8
// * * 5" the 5 lands in the year, where it is out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, CronPlanParseTest,
    ::testing::Values(
        ParseCase{"MinuteStep", "*/15 * * * *", K::ckMinute, {0, 15, 30, 45}},
        ParseCase{"HourStep", "0 */6 * * *", K::ckHour, {0, 6, 12, 18}},
        ParseCase{"DayOfMonthStepStartsAtOne", "0 0 */10 * *", K::ckDayOfTheMonth, {1, 11, 21, 31}},
        ParseCase{"SteppedRange", "1-5/2 * * * *", K::ckMinute, {1, 3, 5}},
        ParseCase{"BackwardRangeKeepsItsStart", "10-5 * * * *", K::ckMinute, {10}},
        ParseCase{"DuplicatesAndOrder", "5,5,3 * * * *", K::ckMinute, {3, 5}},
        ParseCase{"WeekdayNames", "0 0 * * MON-FRI", K::ckDayOfTheWeek, {1, 2, 3, 4, 5}},
        ParseCase{"MonthNamesAnyCase", "0 0 * jan,Jul *", K::ckMonth, {1, 7}},
        ParseCase{"OutOfRangeMinuteMatchesEverything", "70 * * * *", K::ckMinute, {}, true},
        ParseCase{"SundayIsSevenNotZero", "0 0 * * 0", K::ckDayOfTheWeek, {}, true},
        ParseCase{"StarInAListIsFullRange", "1,* * * * *", K::ckMinute, {1}, true},
        ParseCase{"StarGluedToANeighbour", "0 8* * *", K::ckHour, {8}},
        ParseCase{"NegativeValueIgnored", "-5 * * * *", K::ckMinute, {}, true},
        ParseCase{"StarWithoutStepIsWholeRange", "0 0 * * *5", K::ckDayOfTheWeek, {1, 2, 3, 4, 5, 6, 7}},
        ParseCase{"SixteenBitRangeEnds", "0-65535 * * * *", K::ckMinute,
                  [] {
                      std::vector<int> all;
                      // The range 0-65535 is cut to the minutes that exist, 0 to 59.
                      for (int i = 0; i < 60; ++i)
                          all.push_back(i);
                      return all;
                  }()},
        ParseCase{"RangeStartTakenAsSixteenBits", "65537-3 * * * *", K::ckMinute, {1, 2, 3}},
        ParseCase{"RangeEndTakenAsSixteenBits", "0 0 1-65538 * *", K::ckDayOfTheMonth, {1, 2}},
        ParseCase{"TrailingCommaIgnored", "1,2, * * * *", K::ckMinute, {1, 2}},
        ParseCase{"SecondDefaultsToZero", "* * * * *", K::ckSecond, {0}},
        ParseCase{"YearField", "0 0 1 1 * 2030", K::ckYear, {2030}},
        ParseCase{"TwoBlanksBeforeAStarShiftTheFields", "0 8  * * *", K::ckDayOfTheMonth, {}, true},
        ParseCase{"TwoBlanksShiftTheLastFieldIntoTheYear", "0 8  * * 5", K::ckYear, {}, true}));

struct BadCase
{
    const char *name;
    const char *plan;
};

void PrintTo(const BadCase &c, std::ostream *out)
{
    *out << c.name;
}

class CronPlanRefusedTest : public ::testing::TestWithParam<BadCase>
{
};

// Unlike a number out of range, these elements are not skipped: one of them fails the whole text.
TEST_P(CronPlanRefusedTest, MalformedElementFailsTheParse)
{
    TCronSchedulePlan plan;
    EXPECT_THROW(plan.Parse(QString::fromUtf8(GetParam().plan)), CronPlanError);
}

// Some are refused only for their place or length: L is accepted as a day of the month but not as
// a minute, and MON is a weekday while Monday is not.
INSTANTIATE_TEST_SUITE_P(Cases, CronPlanRefusedTest,
                         ::testing::Values(BadCase{"StepZero", "*/0 * * * *"}, BadCase{"EmptyElement", "1,,2 * * * *"},
                                           BadCase{"LeadingComma", ",1 * * * *"},
                                           BadCase{"StepWithoutRange", "5/2 * * * *"},
                                           BadCase{"QuestionMark", "0 0 ? * *"}, BadCase{"Weekday", "0 0 W * *"},
                                           BadCase{"Hash", "0 0 * * 1#2"},
                                           BadCase{"LInAnotherField", "L 0 * * *"},
                                           BadCase{"FullDayName", "0 0 * * Monday"},
                                           BadCase{"OpenRange", "5- * * * *"}));

} // namespace

TEST(CronPlanTest, LastDayOfMonthIsAcceptedInTheDayField)
{
    TCronSchedulePlan plan;
    // The stored form starts with the seconds. Without them the text is "0 0 L * *", which puts L
    // in the day field.
    plan.Parse(planTextOfStoredCron(QStringLiteral("0 0 0 L * *")));
    EXPECT_TRUE(plan.Day_of_the_Month().lastDayOfMonth());
    EXPECT_FALSE(plan.Day_of_the_Month().Fullrange());
}

TEST(CronPlanTest, StoredSecondsAreDroppedAndAOneFieldTextIsKept)
{
    EXPECT_EQ(planTextOfStoredCron(QStringLiteral("30 0 8 * * *")), QStringLiteral("0 8 * * *"));
    EXPECT_EQ(planTextOfStoredCron(QStringLiteral("0 0 0 1 1 * 2030")), QStringLiteral("0 0 1 1 * 2030"));
    // A text with a single field has no seconds to drop and comes back unchanged.
    EXPECT_EQ(planTextOfStoredCron(QStringLiteral("HEMEN")), QStringLiteral("HEMEN"));
}

TEST(CronPlanTest, ExecutionLimitIsThePartAfterTheSecond)
{
    TCronSchedulePlan plan;
    // The limit is the eighth field, behind the year and the second. A star or an unreadable text
    // there gives 0 and does not throw.
    plan.Parse(QStringLiteral("* * * * * * 0 3"));
    EXPECT_EQ(plan.ExecutionLimit(), 3u);
    // The same plan is parsed again, so the 3 of the previous text must not survive.
    plan.Parse(QStringLiteral("* * * * * * 0 *"));
    EXPECT_EQ(plan.ExecutionLimit(), 0u);
    plan.Parse(QStringLiteral("* * * * * * 0 x"));
    EXPECT_EQ(plan.ExecutionLimit(), 0u);
}

TEST(CronPlanTest, FieldsThatLoseEveryValueAreNamed)
{
    TCronSchedulePlan plan;
    // Minute 70 and weekday 0 are both out of range and leave their fields empty. In "5,70" the 5
    // remains, so that minute field is not named.
    plan.Parse(QStringLiteral("70 8 * * 0"));
    EXPECT_EQ(plan.fieldsThatLostEveryValue(), (QStringList{QStringLiteral("minute"), QStringLiteral("day of week")}));
    plan.Parse(QStringLiteral("5,70 8 * * *"));
    EXPECT_TRUE(plan.fieldsThatLostEveryValue().isEmpty());
}
