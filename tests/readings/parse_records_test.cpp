/*
 * Checks the functions that take readout lines apart: into address, value and unit, into bracket
 * fields, and into dates and numbers. Part of the tests compare with results written out in
 * tables; others run a second, plainer way to the same result, the text helpers or
 * std::from_chars, and demand that the two agree on odd input. The tests share no data, but the
 * zone tests at the end run with the computer's local zone changed, to show that meter times do
 * not depend on it.
 */
#include "readings/parse_records.h"
#include "readings/readout_format.h"

#include "util/text_helpers.h"

#include "local_zone.h"

#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Works for any case type with a name member. INSTANTIATE_TEST_SUITE_P needs a finished function,
// so the uses below spell out the template argument.
template <typename Info>
std::string caseName(const Info &info)
{
    return info.param.name;
}

struct SParsCase
{
    const char *name;
    const char *line;
    SPars expected;
};

class SParsTest : public ::testing::TestWithParam<SParsCase>
{
};

// Reads up to the terminating NUL, so a text with a NUL inside cannot be made with it alone;
// withNul does that.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The values fill SPars in the order its members are declared, so this list and the struct have to
// change together.
SPars parts(const char *a, const char *a1, const char *a1a, const char *a1b, const char *a1c, const char *a2,
            const char *b, const char *b1, const char *b2, const char *c, const char *d)
{
    return {q(a), q(a1), q(a1a), q(a1b), q(a1c), q(a2), q(b), q(b1), q(b2), q(c), q(d)};
}

TEST_P(SParsTest, SplitsTheLine)
{
    const SPars got = splitSPars(q(GetParam().line));
    const SPars &want = GetParam().expected;
    // The parts are compared one by one, so a failure names the part that is wrong.
    EXPECT_EQ(got.A, want.A);
    EXPECT_EQ(got.A1, want.A1);
    EXPECT_EQ(got.A1a, want.A1a);
    EXPECT_EQ(got.A1b, want.A1b);
    EXPECT_EQ(got.A1c, want.A1c);
    EXPECT_EQ(got.A2, want.A2);
    EXPECT_EQ(got.B, want.B);
    EXPECT_EQ(got.B1, want.B1);
    EXPECT_EQ(got.B2, want.B2);
    EXPECT_EQ(got.C, want.C);
    EXPECT_EQ(got.D, want.D);
}

// Without a suffix, A1 stays empty and A2 holds the whole address, as in LongCurrent. The value
// follows the same pattern: 5.5 without a unit leaves B1 empty and puts 5.5 into B2, while
// 001234.5*kWh splits into number and unit. A line without an opening bracket yields no parts at
// all, not even an address.
INSTANTIATE_TEST_SUITE_P(
    Lines, SParsTest,
    ::testing::Values(
        SParsCase{"LongHistory", "1-0:1.8.0*03(001234.567*kWh)",
                  parts("1-0:1.8.0*03", "1-0:1.8.0", "1", "0", "1.8.0", "03", "001234.567*kWh", "001234.567",
                        "kWh", "", "")},
        SParsCase{"LongCurrent", "1-1:1.6.0(000012.345*kW)(24-03-15 10:15)",
                  parts("1-1:1.6.0", "", "1", "1", "1.6.0", "1-1:1.6.0", "000012.345*kW", "000012.345", "kW",
                        "24-03-15 10:15", "")},
        SParsCase{"ShortHistoryWithAmpersand", "1.8.0&12(5.5)",
                  parts("1.8.0&12", "1.8.0", "", "", "", "12", "5.5", "", "5.5", "", "")},
        SParsCase{"ShortCurrent", "1.8.0(001234.5*kWh)(x)(y)",
                  parts("1.8.0", "", "", "", "", "1.8.0", "001234.5*kWh", "001234.5", "kWh", "x", "y")},
        SParsCase{"NoBracket", "garbage", parts("", "", "", "", "", "", "", "", "", "", "")}),
    caseName<::testing::TestParamInfo<SParsCase>>);

// The line's parts as the text helpers take them, one helper a part: the
// one-pass splitter must give exactly these, NUL characters and marks in odd
// places included.
SPars partsByTheHelpers(const QString &line)
{
    SPars p;
    // The address parts below are cut from A and not from the line, so a mark inside the brackets
    // cannot end up in them. A has to be set first.
    p.A = TextBeforeChar(line, QStringLiteral("("));
    p.A1 = TextBeforeEitherChar(p.A, QStringLiteral("*"), QStringLiteral("&"));
    p.A1a = TextBeforeChar(p.A, QStringLiteral("-"));
    p.A1b = TextBetweenNth(p.A, u'-', u':', 1);
    // Stands before A1c because the branch for addresses without a suffix reads it.
    p.A2 = TextAfterEitherChar(p.A, QStringLiteral("*"), QStringLiteral("&"));
    // With a suffix the code lies between the colon and the mark: 1-0:1.8.0*03 gives 1.8.0. A long
    // address without one, such as 1-1:1.6.0, has no closing mark, so the code is taken from
    // behind the colon of A2, which then holds the whole address. A short address has no colon and
    // leaves A1c empty.
    if (HasEitherCharFrom(p.A, u'*', u'&', 1) || !HasEitherCharFrom(p.A, u'-', u':', 1))
        p.A1c = TextBetweenNthAlt(p.A, u':', u'*', u'&', 1);
    else
        p.A1c = TextAfterChar(p.A2, QStringLiteral(":"));
    // B, C and D are the first, second and third bracket of the line. A fourth one, as in
    // AmpersandAndStar, is ignored.
    p.B = TextBetweenNth(line, u'(', u')', 1);
    p.B1 = TextBeforeEitherChar(p.B, QStringLiteral("*"), QStringLiteral("&"));
    p.B2 = TextAfterEitherChar(p.B, QStringLiteral("*"), QStringLiteral("&"));
    p.C = TextBetweenNth(line, u'(', u')', 2);
    p.D = TextBetweenNth(line, u'(', u')', 3);
    return p;
}

class SParsOddLineTest : public ::testing::TestWithParam<std::pair<const char *, QString>>
{
};

TEST_P(SParsOddLineTest, OnePassGivesWhatTheHelpersGive)
{
    const QString &line = GetParam().second;
    const SPars got = splitSParsView(line).toStrings();
    const SPars want = partsByTheHelpers(line);
    // Pairs each part with its counterpart in the order A to D, so the number in a failure message
    // counts from 0 for A to 10 for D.
    const std::pair<const QString *, const QString *> parts[] = {
        {&got.A, &want.A},   {&got.A1, &want.A1}, {&got.A1a, &want.A1a}, {&got.A1b, &want.A1b},
        {&got.A1c, &want.A1c}, {&got.A2, &want.A2}, {&got.B, &want.B},     {&got.B1, &want.B1},
        {&got.B2, &want.B2}, {&got.C, &want.C},   {&got.D, &want.D}};
    for (size_t i = 0; i < std::size(parts); ++i)
        EXPECT_EQ(*parts[i].first, *parts[i].second) << "part " << i;
}

std::string oddLineName(const ::testing::TestParamInfo<std::pair<const char *, QString>> &line)
{
    return line.param.first;
}

QString withNul(const char *before, const char *after)
{
    // The NUL goes in as a QChar of its own, since a QString can hold one in its middle.
    return q(before) + QChar(0) + q(after);
}

// The table holds no results, because the helpers supply them at run time. The lines put marks
// where a regular one has none: a colon behind the suffix or before the dash, a closing bracket
// before the first opening one, or a NUL in, between or before the fields.
INSTANTIATE_TEST_SUITE_P(
    Lines, SParsOddLineTest,
    ::testing::Values(std::pair{"LongHistory", q("1-0:1.8.0*03(001234.567*kWh)")},
                      std::pair{"AmpersandAndStar", q("1-0:1.8.0&03*7(5&kW)(x)(y)(z)")},
                      std::pair{"ColonBehindSuffix", q("1.8.0*03:4(5)")},
                      std::pair{"ColonBeforeDash", q("0:1-2.8.0(5)")},
                      std::pair{"CloseBeforeOpen", q("1.8.0)x(5)(6)")},
                      std::pair{"NestedBrackets", q("1.8.0((5))(6)")},
                      std::pair{"NoBracket", q("1-0:1.8.0*03")},
                      std::pair{"OnlyBracket", q("(5*kWh)")},
                      std::pair{"Empty", QString()},
                      std::pair{"NulInAddress", withNul("1-0", ":1.8.0*03(5)(6)")},
                      std::pair{"NulBeforeSuffix", withNul("1-0:1.8.0", "*03(5*kWh)")},
                      std::pair{"NulBetweenFields", withNul("1.8.0(5)", "(6)(7)")},
                      std::pair{"NulBeforeBracket", withNul("1.8.0", "(5)")},
                      std::pair{"NulInValue", withNul("1.8.0(5", "*kWh)")}),
    oddLineName);

TEST(XPars, TakesTheFirstTenFields)
{
    // The line has eleven brackets. AA is the first, DD the fourth, E1 the fifth and E6 the tenth,
    // so E6 is b and c is left out.
    const XPars x = splitXPars(q("P.01(2403151015)(08)(15)(2)(1.8.0)(kWh)(2.8.0)(kWh)(a)(b)(c)"));
    EXPECT_EQ(x.AA, q("2403151015"));
    EXPECT_EQ(x.BB, q("08"));
    EXPECT_EQ(x.DD, q("2"));
    EXPECT_EQ(x.E1, q("1.8.0"));
    EXPECT_EQ(x.E6, q("b"));
    // Two brackets are enough for this one; AA and BB are again the first and the second.
    const TPars t = splitTPars(q("P.01(2403151015)(08)"));
    EXPECT_EQ(t.AA, q("2403151015"));
    EXPECT_EQ(t.BB, q("08"));
}

struct DateCase
{
    const char *name;
    const char *value;
    // Decides how the value is read: the cases with 0.9.1 hold a time, those with 0.9.2 a date and
    // those with DT both.
    const char *key;
    bool ok;
    // Compared only when ok is true; the refused cases leave it empty.
    QDateTime expected;
};

class ReadingDateTest : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(ReadingDateTest, Reads)
{
    QDateTime when;
    EXPECT_EQ(TryParseReadingDate(q(GetParam().value), q(GetParam().key), when), GetParam().ok);
    if (GetParam().ok) {
        EXPECT_EQ(when, GetParam().expected) << when.toString().toStdString();
    }
}

// The day 15 cannot be a month, so a reader that swaps the two would not get this date.
const QDate kDay(2024, 3, 15);

// The order of a date follows from its separator: dashes put the year first, dots the day and
// slashes the month. A time alone is placed on zeroDay(), a date alone at midnight, and 10:15 gets
// zero seconds. 20241315 is refused because of its month 13.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadingDateTest,
    ::testing::Values(
        DateCase{"TimeCompact", "101530", "0.9.1", true, QDateTime(zeroDay(), QTime(10, 15, 30))},
        DateCase{"TimeWithColons", "10:15:30", "0.9.1", true, QDateTime(zeroDay(), QTime(10, 15, 30))},
        DateCase{"TimeGarbage", "xyz", "0.9.1", false, {}},
        DateCase{"DateCompact", "240315", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateDashed", "24-03-15", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateDotted", "15.03.24", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateInvariant", "03/15/2024", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateEightDigits", "20240315", "0.9.2", true, QDateTime(kDay, QTime(0, 0))},
        DateCase{"DateEightDigitsInvalid", "20241315", "0.9.2", false, {}},
        DateCase{"DateTimeIec", "24-03-15 10:15", "DT", true, QDateTime(kDay, QTime(10, 15))},
        DateCase{"DateTimeTwelveDigits", "240315101530", "DT", true, QDateTime(kDay, QTime(10, 15, 30))},
        DateCase{"DateTimeDisplayForm", "15.03.2024 10:15:30", "DT", true, QDateTime(kDay, QTime(10, 15, 30))},
        DateCase{"Empty", "  ", "DT", false, {}},
        DateCase{"Text", "hello", "DT", false, {}}),
    caseName<::testing::TestParamInfo<DateCase>>);

TEST(ReadoutNumber, ReadsWithPointAndGivesZeroOtherwise)
{
    // Leading zeros and outer spaces do no harm. A comma is not a decimal point, so 1,5 gives 0
    // and not 1. As 0 may also be a true reading, a caller who must tell the two apart needs
    // tryReadReadoutNumber.
    EXPECT_DOUBLE_EQ(readReadoutNumber(q("001234.567")), 1234.567);
    EXPECT_DOUBLE_EQ(readReadoutNumber(q(" -1.5 ")), -1.5);
    EXPECT_DOUBLE_EQ(readReadoutNumber(q("1,5")), 0.0);
    EXPECT_DOUBLE_EQ(readReadoutNumber(q("inf")), 0.0);
    EXPECT_DOUBLE_EQ(readReadoutNumber(QString()), 0.0);
}

// The decimals a sheet shows a readout number with: as the meter wrote it,
// within the 15 digits a double keeps.
TEST(ReadoutNumber, DecimalsAreThoseTheMeterWrote)
{
    EXPECT_EQ(readoutDecimals(q("001234.567")), 3);
    EXPECT_EQ(readoutDecimals(q("020.002")), 3);
    EXPECT_EQ(readoutDecimals(q(" 0123.4500 ")), 4) << "trailing zeros are the meter's";
    EXPECT_EQ(readoutDecimals(q("-1.5")), 1);
    EXPECT_EQ(readoutDecimals(q("000100")), 0);
    EXPECT_EQ(readoutDecimals(q("12.")), 0);
    EXPECT_EQ(readoutDecimals(q("1,5")), 0) << "a text that does not read";
    // Nine digits stand before the point, so 15 - 9 = 6 decimals are left of the nine written.
    EXPECT_EQ(readoutDecimals(q("123456789.123456789")), 6);
    // The zero before the point counts as one digit here, which leaves 14 of the 17 decimals.
    EXPECT_EQ(readoutDecimals(q("0.12345678901234567")), 14);
}

} // namespace

namespace {

TEST(BracketFields, AgreeWithTheFieldHelperOnOddLines)
{
    const char *const samples[] = {"(1)(2)(3)", ")(1)(2", "((1))(2)", "P.01(a)(b", "", "no fields",
                                   "(x)\0(hidden)", "(1.5)()(-2)(3e2)"};
    for (const char *sample : samples) {
        const QString line = QString::fromUtf8(sample);
        // Five fields are asked of lines that have fewer. The list still has five entries, with
        // empty strings for the missing ones.
        const QStringList fields = bracketFields(line, 5);
        ASSERT_EQ(fields.size(), 5);
        // The helper counts fields from 1 and the list from 0.
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(fields[n - 1], TextBetweenNth(line, u'(', u')', n)) << sample << " field " << n;
    }
    // Reading ends at the NUL: the bracket behind it is not found and its field stays empty.
    const QString nul = QStringLiteral("(a)") + QChar(0) + QStringLiteral("(b)");
    EXPECT_EQ(bracketFields(nul, 2), (QStringList{QStringLiteral("a"), QString()}));
}

TEST(ReadoutNumber, RefusesWhatIsNotOneNumber)
{
    double value = 0;
    // A leading plus and an exponent are accepted: 1.5E2 is 150.
    EXPECT_TRUE(tryReadReadoutNumber(u"+1.5E2", value));
    EXPECT_DOUBLE_EQ(value, 150.0);
    EXPECT_TRUE(tryReadReadoutNumber(u".5", value));
    // The whole text must be one number. A valid beginning is not enough, so 1.5*kWh and 12 3 are
    // refused and not read as 1.5 and 12.
    for (const char16_t *bad : {u"1-2", u".", u"nan", u"1.5*kWh", u"", u"12 3"})
        EXPECT_FALSE(tryReadReadoutNumber(bad, value)) << QString::fromUtf16(bad).toStdString();
}

// A plain decimal is read in place; it must give the very number that the
// full reader gives the same text, down to the last bit and the sign of zero.
class ReadoutNumberBitsTest : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ReadoutNumberBitsTest, SameBitsAsFromChars)
{
    const std::string text = GetParam();
    double want = 0;
    // std::from_chars takes no leading plus, so the texts below have none.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), want);
    ASSERT_EQ(error, std::errc());
    // Makes sure the reference has read the text to its end and not just a number at its start.
    ASSERT_EQ(end, text.data() + text.size());
    // Starts at 1, which none of the texts means, so a reader that reports success without setting
    // the value is noticed.
    double got = 1;
    ASSERT_TRUE(tryReadReadoutNumber(QString::fromStdString(text), got));
    // The bytes are compared because == holds 0.0 and -0.0 to be equal.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << text << ": " << got << " against " << want;
}

// The texts lie on both sides of what can be computed exactly. 123456789012345 has 15 digits and
// 1234567890123456 has 16; 9007199254740993 is 2^53 + 1, which no double can hold, so it must be
// rounded. The long row of leading zeros adds length but no significant digit.
INSTANTIATE_TEST_SUITE_P(Texts, ReadoutNumberBitsTest,
                         ::testing::Values("0.1", "0.3", "2.675", "001234.567", "-1.5", "-0", "-0.000", "5.", ".5",
                                           "123456789012345", "12345678901234.5", "0.000000000000001",
                                           "1234567890123456", "9007199254740993", "0000000000000000000001.25",
                                           "1.7976931348623157", "99999999.9999999", "1e3", "-2.5E-3"));

// Meter times in the hour this computer's clock skips in spring or repeats
// in autumn read as the meter wrote them, in a zone that keeps summer time
// and in one that does not.
class ReadingDateZoneTest : public InLocalZone<::testing::Test>
{
};

TEST_P(ReadingDateZoneTest, TimesAroundTheChangesReadAsWritten)
{
    // 02:30 does not exist on 31 March 2024 in a zone that changes to summer time at 02:00, and on
    // 27 October it may occur twice. Either way the result must be valid and say 02:30.
    for (const auto &[text, day] : {std::pair{"240331023000", QDate(2024, 3, 31)},
                                    std::pair{"241027023000", QDate(2024, 10, 27)}}) {
        QDateTime when;
        ASSERT_TRUE(TryParseReadingDate(q(text), QStringLiteral("DT"), when)) << text;
        ASSERT_TRUE(when.isValid()) << text;
        EXPECT_EQ(when.date(), day);
        EXPECT_EQ(when.time(), QTime(2, 30));
        // Counting on from it moves by plain minutes.
        EXPECT_EQ(when.addSecs(3600).time(), QTime(3, 30)) << text;
    }
    // The parser for the display form is a second way to a date and has to pass the same skipped
    // hour.
    QDateTime read;
    ASSERT_TRUE(ReadoutFormat::parser().tryReadDateTime(QStringLiteral("31.03.2024 02:15:00"), read));
    EXPECT_TRUE(read.isValid());
    EXPECT_EQ(read.time(), QTime(2, 15));
}

INSTANTIATE_TEST_SUITE_P(Zones, ReadingDateZoneTest, ::testing::ValuesIn(kSummerTimeZones),
                         [](const auto &param) { return zoneTestName(param.param); });

} // namespace
