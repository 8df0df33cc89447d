/*
 * Feeds tables of stored field values to ReadBoolField and ReadDateTimeField, one test per table
 * row, and compares the result with the expected one. Both functions take a default next to the
 * value, so the tables cover readable values in several spellings as well as those that must fall
 * back to the default.
 */
#include "schedule/scenarios/tolerant_fields.h"

#include "readings/qt_printers.h"

#include <gtest/gtest.h>

namespace {

struct BoolCase
{
    const char *name;
    QVariant value;
    bool defaultValue;
    bool expected;
};

class ReadBoolFieldTest : public ::testing::TestWithParam<BoolCase>
{
};

TEST_P(ReadBoolFieldTest, ReadsWhatOldRowsHold)
{
    EXPECT_EQ(ReadBoolField(GetParam().value, GetParam().defaultValue), GetParam().expected);
}

// Numbers are true unless zero; words are trimmed and compared without regard to case. Where a
// value is readable, the default is the opposite of the expected result, so a silent fallback
// would fail the row. Missing, null, blank and unknown values return the default.
const BoolCase kBools[] = {
    {"NoField", QVariant(), true, true},
    {"Null", QVariant(QMetaType(QMetaType::LongLong)), false, false},
    {"IntegerTwo", QVariant(qlonglong(2)), false, true},
    {"IntegerZero", QVariant(qlonglong(0)), true, false},
    {"EvetWithBlank", QVariant(QStringLiteral("Evet ")), false, true},
    {"Hayir", QVariant(QStringLiteral("hayir")), true, false},
    {"TextTwo", QVariant(QStringLiteral("2")), false, true},
    {"Maybe", QVariant(QStringLiteral("maybe")), true, true},
    {"MaybeFalseDefault", QVariant(QStringLiteral("maybe")), false, false},
    {"EmptyText", QVariant(QStringLiteral("  ")), true, true},
    {"Off", QVariant(QStringLiteral("OFF")), true, false},
    {"RealOne", QVariant(1.0), false, true},
};

// The row's name becomes part of the test name, so it must be unique within the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Values, ReadBoolFieldTest, ::testing::ValuesIn(kBools),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

struct DateCase
{
    const char *name;
    QVariant value;
    QDateTime expected;
};

class ReadDateTimeFieldTest : public ::testing::TestWithParam<DateCase>
{
};

// Differs from the date in each readable row, so a fallback can't pass for a parsed date. It must
// stay above kDates, which copies it during initialisation.
const QDateTime kDefault(QDate(2000, 1, 1), QTime(0, 0));

TEST_P(ReadDateTimeFieldTest, ReadsStoredAndHandWrittenDates)
{
    EXPECT_EQ(ReadDateTimeField(GetParam().value, kDefault), GetParam().expected);
}

// Dates with dots are read day first and need three pieces; a two-digit 24 becomes 2024. A missing
// or unreadable time means midnight. A number counts days from 30 December 1899: 45726 is 10 March
// 2025, and the .5 is noon.
const DateCase kDates[] = {
    {"Stored", QVariant(QStringLiteral("2025-03-10 14:30:05")), QDateTime(QDate(2025, 3, 10), QTime(14, 30, 5))},
    {"StoredWithMilliseconds", QVariant(QStringLiteral(" 2025-03-10 14:30:05.250 ")),
     QDateTime(QDate(2025, 3, 10), QTime(14, 30, 5, 250))},
    {"DayFirstByHand", QVariant(QStringLiteral("31.12.24 23:15")), QDateTime(QDate(2024, 12, 31), QTime(23, 15))},
    {"DayFirstFullYear", QVariant(QStringLiteral("01.02.2025")), QDateTime(QDate(2025, 2, 1), QTime(0, 0))},
    {"TwoPiecesOnly", QVariant(QStringLiteral("31.12")), kDefault},
    {"NotADate", QVariant(QStringLiteral("yarın")), kDefault},
    {"BadTimeIsIgnored", QVariant(QStringLiteral("31.12.24 xx")), QDateTime(QDate(2024, 12, 31), QTime(0, 0))},
    {"DayCount", QVariant(45726.5), QDateTime(QDate(2025, 3, 10), QTime(12, 0))},
    {"Null", QVariant(QMetaType(QMetaType::QString)), kDefault},
};

INSTANTIATE_TEST_SUITE_P(Values, ReadDateTimeFieldTest, ::testing::ValuesIn(kDates),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
