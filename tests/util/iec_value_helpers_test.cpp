/*
 * Checks the helpers that turn meter dates into display texts, round times up to interval ends and
 * build the date operand of load-profile commands. Each helper has a table of cases and one
 * parameterized test that runs it. All times are fixed values, and the current time is passed in,
 * so the results do not depend on the day of the run. Many rows sit on the edges of a day, month
 * or year, where such arithmetic goes wrong first.
 */
#include "util/iec_value_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Seconds and milliseconds may be left out, which keeps the tables short; the time is local time.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// ---- Two-digit years ------------------------------------------------------------

struct YearCase
{
    const char *name;
    QString year;
    QString expected;
};

// Makes gtest name the case in its output and not dump the members of the struct.
void PrintTo(const YearCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExpandTwoDigitYearCases : public ::testing::TestWithParam<YearCase>
{
};

TEST_P(ExpandTwoDigitYearCases, GiveTheFourDigitYear)
{
    EXPECT_EQ(ExpandTwoDigitYear(GetParam().year), GetParam().expected);
}

// The century turns at 50: "49" becomes 2049 and "50" becomes 1950. Text that is not two digits
// comes back unchanged, so a year that already has four digits can be passed through again.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTwoDigitYearCases,
    ::testing::Values(YearCase{"LastCentury", u"99"_s, u"1999"_s}, YearCase{"ThisCentury", u"49"_s, u"2049"_s},
                      YearCase{"Pivot", u"50"_s, u"1950"_s}, YearCase{"Zero", u"00"_s, u"2000"_s},
                      YearCase{"ThreeCharacters", u"024"_s, u"024"_s},
                      YearCase{"FourDigits", u"2024"_s, u"2024"_s}, YearCase{"NotANumber", u"xy"_s, u"xy"_s},
                      YearCase{"Empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<YearCase> &p) { return std::string(p.param.name); });

// ---- Meter dates and times --------------------------------------------------------

struct NormalizeCase
{
    const char *name;
    QString value;
    // Chooses how the value is read: "0.9.1" as a time, "0.9.2" as a date and "DT" as both. A
    // different key such as "0.9.3" gives an empty text.
    QString key;
    QString expected;
};

void PrintTo(const NormalizeCase &c, std::ostream *os)
{
    *os << c.name;
}

class NormalizeIecDateTimeCases : public ::testing::TestWithParam<NormalizeCase>
{
};

TEST_P(NormalizeIecDateTimeCases, GiveTheDisplayForm)
{
    EXPECT_EQ(NormalizeIecDateTime(GetParam().value, GetParam().key), GetParam().expected);
}

// A value one character too long loses its first one: "0240315" is read as 240315, year, month,
// day, and becomes 15.03.2024. "24-03-15,10:15" has ten digits and no seconds, so they are shown
// as 00. A date and time of all nines or all zeros gives just "00:00:00", while a length that does
// not fit, such as eleven characters, gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeIecDateTimeCases,
    ::testing::Values(
        NormalizeCase{"TimeSixDigits", u"101530"_s, u"0.9.1"_s, u"10:15:30"_s},
        NormalizeCase{"TimeSevenCharacters", u"0101530"_s, u"0.9.1"_s, u"10:15:30"_s},
        NormalizeCase{"TimeWithColons", u"10:15:30"_s, u"0.9.1"_s, u"10:15:30"_s},
        NormalizeCase{"DateSixDigits", u"240315"_s, u"0.9.2"_s, u"15.03.2024"_s},
        NormalizeCase{"DateSevenCharacters", u"0240315"_s, u"0.9.2"_s, u"15.03.2024"_s},
        NormalizeCase{"DateWithDashes", u"24-03-15"_s, u"0.9.2"_s, u"15.03.2024"_s},
        NormalizeCase{"DateLastCentury", u"991231"_s, u"0.9.2"_s, u"31.12.1999"_s},
        NormalizeCase{"DateTimeTwelveDigits", u"240315101530"_s, u"DT"_s, u"15.03.2024 10:15:30"_s},
        NormalizeCase{"DateTimeThirteenCharacters", u"0240315101530"_s, u"DT"_s, u"15.03.2024 10:15:30"_s},
        NormalizeCase{"DateTimeWithSeparators", u"24-03-15,10:15"_s, u"DT"_s, u"15.03.2024 10:15:00"_s},
        NormalizeCase{"DateTimePlaceholder", u"99-99-99,99:99"_s, u"DT"_s, u"00:00:00"_s},
        NormalizeCase{"DateTimeAllZero", u"000000000000"_s, u"DT"_s, u"00:00:00"_s},
        NormalizeCase{"DateTimeElevenCharacters", u"24031510153"_s, u"DT"_s, QString()},
        NormalizeCase{"DateTimeEmpty", QString(), u"DT"_s, QString()},
        NormalizeCase{"OtherKey", u"240315"_s, u"0.9.3"_s, QString()}),
    [](const ::testing::TestParamInfo<NormalizeCase> &p) { return std::string(p.param.name); });

// ---- Interval ends ------------------------------------------------------------------

struct RoundCase
{
    const char *name;
    QDateTime time;
    // Length of the interval; zero or less means that the time is returned untouched.
    int minutes;
    QDateTime expected;
};

void PrintTo(const RoundCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoundUpToIntervalCases : public ::testing::TestWithParam<RoundCase>
{
};

TEST_P(RoundUpToIntervalCases, GiveTheEndOfTheInterval)
{
    EXPECT_EQ(RoundUpToInterval(GetParam().time, GetParam().minutes), GetParam().expected);
}

// 10:07:40 with 15 minutes goes up to 10:15:00. When the minute is already a multiple, the seconds
// stay and only the milliseconds are dropped: 10:15:30.250 gives 10:15:30. Multiples count from
// the full hour, so 10:50 with 45 goes to minute 90, which is 11:30. The carry has to reach the
// date as well, as in 23:46 on 31 December, which ends in the next year.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundUpToIntervalCases,
    ::testing::Values(
        RoundCase{"ZeroMinutesKeepsTime", at(2024, 3, 15, 10, 7, 40, 250), 0, at(2024, 3, 15, 10, 7, 40, 250)},
        RoundCase{"NegativeMinutesKeepsTime", at(2024, 3, 15, 10, 7, 40), -15, at(2024, 3, 15, 10, 7, 40)},
        RoundCase{"InsideQuarter", at(2024, 3, 15, 10, 7, 40), 15, at(2024, 3, 15, 10, 15)},
        RoundCase{"OnQuarterKeepsSeconds", at(2024, 3, 15, 10, 15, 30, 250), 15, at(2024, 3, 15, 10, 15, 30)},
        RoundCase{"LastQuarterOfTheDay", at(2024, 3, 15, 23, 50, 10), 15, at(2024, 3, 16, 0, 0)},
        RoundCase{"LastQuarterOfTheYear", at(2024, 12, 31, 23, 46), 15, at(2025, 1, 1, 0, 0)},
        RoundCase{"FortyFiveMinutes", at(2024, 3, 15, 10, 50), 45, at(2024, 3, 15, 11, 30)},
        RoundCase{"HourInterval", at(2024, 3, 15, 10, 16), 60, at(2024, 3, 15, 11, 0)},
        RoundCase{"HourIntervalOverMidnight", at(2024, 3, 15, 23, 30), 60, at(2024, 3, 16, 0, 0)},
        RoundCase{"HourIntervalEndOfFebruary", at(2024, 2, 29, 23, 1), 60, at(2024, 3, 1, 0, 0)}),
    [](const ::testing::TestParamInfo<RoundCase> &p) { return std::string(p.param.name); });

// ---- Date operands of load-profile commands ------------------------------------------

struct PresetCase
{
    const char *name;
    std::array<QString, 3> presets; // Turkish, English, German
    // Stands for the current time, so that presets such as "Today" have a fixed meaning.
    QDateTime now;
    // The start and end matter for the date selection; the rows of the other presets leave them as
    // invalid times.
    QDateTime start;
    QDateTime end;
    // Two times as year, month, day, hour and minute with two digits each: 2501151030 is 15
    // January 2025, 10:30.
    QString operand;
    // Kept as text because the bounds may use hour 24, which a QDateTime cannot hold: "2025-01-14
    // 24:00:00" is the midnight that begins 15 January.
    QString startText;
    QString endText;
};

void PrintTo(const PresetCase &c, std::ostream *os)
{
    *os << c.name;
}

class BuildTrhKomutCases : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(BuildTrhKomutCases, GiveTheOperandAndItsBoundsInEveryLanguage)
{
    const PresetCase &c = GetParam();
    for (const QString &preset : c.presets) {
        // Filled beforehand so that a call which leaves its output arguments alone is noticed. The
        // unknown presets must clear them.
        QString startText = u"stale"_s;
        QString endText = u"stale"_s;
        EXPECT_EQ(BuildTrhKomut(preset, c.start, c.end, startText, endText, c.now), c.operand) << qPrintable(preset);
        EXPECT_EQ(startText, c.startText) << qPrintable(preset);
        EXPECT_EQ(endText, c.endText) << qPrintable(preset);
    }
}

const std::array<QString, 3> kThisMonth{u"Bu Ay"_s, u"This Month"_s, u"Diesen Monat"_s};
const std::array<QString, 3> kToday{u"Bu Gün"_s, u"Today"_s, u"Heute"_s};
const std::array<QString, 3> kLastMonth{u"Geçen Ay"_s, u"Last Month"_s, u"Letzten Monat"_s};
const std::array<QString, 3> kYesterday{u"Dün"_s, u"Yesterday"_s, u"Gestern"_s};
const std::array<QString, 3> kDateSelect{u"Tarih Aralığı"_s, u"Date Select"_s, u"Tag Auswahl"_s};
// A preset must match exactly: lower case, a doubled blank and an empty text are all unknown.
const std::array<QString, 3> kUnknown{QString(), u"bu ay"_s, u"Diesen  Monat"_s};

const QDateTime kJanuary = at(2025, 1, 15, 10, 30);
// Five minutes into the year, so that "Yesterday" has to step back over the day, the month and the
// year at once.
const QDateTime kNewYear = at(2025, 1, 1, 0, 5);
const QDateTime kDecember = at(2024, 12, 20, 18, 45);
const QDateTime kJune = at(2024, 6, 10, 9, 0);

// The operand and the two texts need not cover the same span. "This Month" on 15 January ends its
// operand at the current minute, but its text at 31 January 23:59:59. "Last Month" ends its
// operand at the first of the current month, its text one second earlier. A date selection keeps
// the chosen times in the operand and widens the texts to whole months: 5 January to 10 January
// gives 31 December 24:00 to 31 January 24:00.
INSTANTIATE_TEST_SUITE_P(
    Presets, BuildTrhKomutCases,
    ::testing::Values(
        PresetCase{"ThisMonthInJanuary", kThisMonth, kJanuary, {}, {}, u"(2501010000;2501151030)"_s,
                   u"2025-01-01 00:00:00"_s, u"2025-01-31 23:59:59"_s},
        PresetCase{"ThisMonthInDecember", kThisMonth, kDecember, {}, {}, u"(2412010000;2412201845)"_s,
                   u"2024-12-01 00:00:00"_s, u"2024-12-31 23:59:59"_s},
        PresetCase{"ThisMonthInLeapFebruary", kThisMonth, at(2024, 2, 3, 8, 0), {}, {},
                   u"(2402010000;2402030800)"_s, u"2024-02-01 00:00:00"_s, u"2024-02-29 23:59:59"_s},
        PresetCase{"TodayInJanuary", kToday, kJanuary, {}, {}, u"(2501150000;2501151030)"_s,
                   u"2025-01-14 24:00:00"_s, u"2025-01-15 24:00:00"_s},
        PresetCase{"TodayOnNewYear", kToday, kNewYear, {}, {}, u"(2501010000;2501010005)"_s,
                   u"2024-12-31 24:00:00"_s, u"2025-01-01 24:00:00"_s},
        PresetCase{"TodayInDecember", kToday, kDecember, {}, {}, u"(2412200000;2412201845)"_s,
                   u"2024-12-19 24:00:00"_s, u"2024-12-20 24:00:00"_s},
        PresetCase{"LastMonthInJanuary", kLastMonth, kJanuary, {}, {}, u"(2412010000;2501010000)"_s,
                   u"2024-12-01 00:00:00"_s, u"2024-12-31 23:59:59"_s},
        PresetCase{"LastMonthInDecember", kLastMonth, kDecember, {}, {}, u"(2411010000;2412010000)"_s,
                   u"2024-11-01 00:00:00"_s, u"2024-11-30 23:59:59"_s},
        PresetCase{"YesterdayCoversYesterday", kYesterday, at(2024, 3, 15, 10, 0), {}, {},
                   u"(2403140000;2403150000)"_s, u"2024-03-13 24:00:00"_s, u"2024-03-14 24:00:00"_s},
        PresetCase{"YesterdayInJanuary", kYesterday, kJanuary, {}, {}, u"(2501140000;2501150000)"_s,
                   u"2025-01-13 24:00:00"_s, u"2025-01-14 24:00:00"_s},
        PresetCase{"YesterdayOnNewYear", kYesterday, kNewYear, {}, {}, u"(2412310000;2501010000)"_s,
                   u"2024-12-30 24:00:00"_s, u"2024-12-31 24:00:00"_s},
        PresetCase{"YesterdayInDecember", kYesterday, kDecember, {}, {}, u"(2412190000;2412200000)"_s,
                   u"2024-12-18 24:00:00"_s, u"2024-12-19 24:00:00"_s},
        PresetCase{"DateSelectStartingInJanuary", kDateSelect, kJanuary, at(2025, 1, 5, 8, 0),
                   at(2025, 1, 10, 12, 15), u"(2501050800;2501101215)"_s, u"2024-12-31 24:00:00"_s,
                   u"2025-01-31 24:00:00"_s},
        PresetCase{"DateSelectEndingInCurrentDecember", kDateSelect, kDecember, at(2024, 11, 3, 0, 0),
                   at(2024, 12, 5, 0, 0), u"(2411030000;2412050000)"_s, u"2024-10-31 24:00:00"_s,
                   u"2024-12-31 24:00:00"_s},
        PresetCase{"DateSelectEndingInCurrentMonth", kDateSelect, kJune, at(2024, 4, 1, 0, 0),
                   at(2024, 6, 5, 0, 0), u"(2404010000;2406050000)"_s, u"2024-03-31 24:00:00"_s,
                   u"2024-07-31 24:00:00"_s},
        PresetCase{"DateSelectEndingInEarlierMonth", kDateSelect, kJune, at(2024, 4, 1, 0, 0),
                   at(2024, 5, 20, 0, 0), u"(2404010000;2405200000)"_s, u"2024-03-31 24:00:00"_s,
                   u"2024-05-31 24:00:00"_s},
        PresetCase{"DateSelectStartingInFebruary", kDateSelect, kJune, at(2024, 2, 10, 0, 0),
                   at(2024, 6, 5, 0, 0), u"(2402100000;2406050000)"_s, u"2024-01-31 24:00:00"_s,
                   u"2024-06-30 24:00:00"_s},
        PresetCase{"UnknownPresets", kUnknown, kJanuary, {}, {}, u"(;)"_s, QString(), QString()}),
    [](const ::testing::TestParamInfo<PresetCase> &p) { return std::string(p.param.name); });

} // namespace
