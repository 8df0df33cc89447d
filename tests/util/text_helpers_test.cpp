/*
 * Checks the text helpers from one table, in which each row holds a name, a call and the answer
 * expected as text. Helpers that return a number or a bool go through num and flag, so one
 * comparison serves every row. The calls are stored as lambdas and run only when the parameterised
 * test body invokes them. A new case needs just another row in the table at the end.
 */
#include "util/text_helpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One call of a text helper and its expected answer, both as text.
struct TextCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits only.
    const char *name;
    // Deferred, so that a helper runs inside its own test and a failure there is reported under
    // that case's name.
    std::function<QString()> call;
    QString expected;
};

QString num(int value)
{
    return QString::number(value);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Counted from 1, the first '(' is at 6 and the second at 20: five characters of code, the
// bracket, twelve of value, then ')' at 19. PosOfNthChar answers with such positions, which leaves
// 0 free to mean not found.
const QString kObisLine = QStringLiteral("1.8.0(001234.5*kWh)(22-01-31 10:15)");
// The NUL sits before the second bracket pair. The helpers tried with this text stop there, so the
// second '(' is not found although the QString goes on behind it.
const QString kWithNul = QStringLiteral("a(b)c") + QChar(0) + QStringLiteral("(d)");

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextHelpers : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TextHelpers, GivesTheExpectedAnswer)
{
    // A null QString equals an empty one here, so rows that expect QString() do not tell the two
    // apart.
    EXPECT_EQ(GetParam().call(), GetParam().expected);
}

// The rows fix the edge rules. Matches do not overlap: "aa" is in "aaaaa" twice. HasEitherCharFrom
// counts its start from 1, and a start of 0 or past the end gives false. TextBetweenNthAlt takes
// the closing mark if there is one, even behind a '*', and falls back to '*' otherwise: "(12*kW)"
// gives "12*kW", "(12*kW" gives "12". Without its mark TextBeforeChar returns nothing, while
// TextAfterChar returns the whole text. asciiUpper changes a to z alone, so the sharp s and the
// dotless i stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextHelpers,
    ::testing::Values(
        TextCase{"CountSubstrWithoutOverlap", [] { return num(CountSubstr(u"aa"_s, u"aaaaa"_s)); }, u"2"_s},
        TextCase{"CountSubstrOfEmptySub", [] { return num(CountSubstr({}, u"abc"_s)); }, u"0"_s},
        TextCase{"CountSubstrAbsent", [] { return num(CountSubstr(u"x"_s, u"abc"_s)); }, u"0"_s},
        TextCase{"PosOfNthCharSecond", [] { return num(PosOfNthChar(kObisLine, u'(', 2)); }, u"20"_s},
        TextCase{"PosOfNthCharTooFew", [] { return num(PosOfNthChar(kObisLine, u'(', 3)); }, u"0"_s},
        TextCase{"PosOfNthCharZeroN", [] { return num(PosOfNthChar(kObisLine, u'(', 0)); }, u"0"_s},
        TextCase{"PosOfNthCharNegativeN", [] { return num(PosOfNthChar(kObisLine, u'(', -1)); }, u"0"_s},
        TextCase{"PosOfNthCharEmpty", [] { return num(PosOfNthChar({}, u'(', 1)); }, u"0"_s},
        TextCase{"PosOfNthCharStopsAtNul", [] { return num(PosOfNthChar(kWithNul, u'(', 2)); }, u"0"_s},
        TextCase{"HasEitherCharFromFindsSecond", [] { return flag(HasEitherCharFrom(u"ab*c"_s, u'/', u'*', 3)); }, u"true"_s},
        TextCase{"HasEitherCharFromBehindStart", [] { return flag(HasEitherCharFrom(u"*abc"_s, u'/', u'*', 2)); }, u"false"_s},
        TextCase{"HasEitherCharFromStartZero", [] { return flag(HasEitherCharFrom(u"*abc"_s, u'/', u'*', 0)); }, u"false"_s},
        TextCase{"HasEitherCharFromStartPastEnd", [] { return flag(HasEitherCharFrom(u"abc*"_s, u'/', u'*', 5)); }, u"false"_s},
        TextCase{"HasEitherCharFromStopsAtNul", [] { return flag(HasEitherCharFrom(kWithNul, u'd', u'd', 1)); }, u"false"_s},
        TextCase{"TextBetweenNthFirst", [] { return TextBetweenNth(kObisLine, u'(', u')', 1); }, u"001234.5*kWh"_s},
        TextCase{"TextBetweenNthSecond", [] { return TextBetweenNth(kObisLine, u'(', u')', 2); }, u"22-01-31 10:15"_s},
        TextCase{"TextBetweenNthThird", [] { return TextBetweenNth(kObisLine, u'(', u')', 3); }, QString()},
        TextCase{"TextBetweenNthCloseBeforeOpen", [] { return TextBetweenNth(u")a(b"_s, u'(', u')', 1); }, QString()},
        TextCase{"TextBetweenNthEmptyValue", [] { return TextBetweenNth(u"0.9.1()"_s, u'(', u')', 1); }, QString()},
        TextCase{"TextBetweenNthSameMarks", [] { return TextBetweenNth(u"|a|b|"_s, u'|', u'|', 1); }, QString()},
        TextCase{"TextBetweenNthStopsAtNul", [] { return TextBetweenNth(kWithNul, u'(', u')', 2); }, QString()},
        TextCase{"TextBetweenNthSecondOfMany", [] { return TextBetweenNth(u"(a)(b)(c)"_s, u'(', u')', 2); }, u"b"_s},
        TextCase{"TextBetweenNthAltUsesClose", [] { return TextBetweenNthAlt(u"(12*kW)"_s, u'(', u')', u'*', 1); }, u"12*kW"_s},
        TextCase{"TextBetweenNthAltFallsBack", [] { return TextBetweenNthAlt(u"(12*kW"_s, u'(', u')', u'*', 1); }, u"12"_s},
        TextCase{"TextBetweenNthAltNeither", [] { return TextBetweenNthAlt(u"(12kW"_s, u'(', u')', u'*', 1); }, QString()},
        TextCase{"TextBetweenNthAltNoOpen", [] { return TextBetweenNthAlt(u"12)kW*"_s, u'(', u')', u'*', 1); }, QString()},
        TextCase{"TextBetweenChars", [] { return TextBetweenChars(kObisLine, u'(', u'*'); }, u"001234.5"_s},
        TextCase{"TextBetweenCharsWrongOrder", [] { return TextBetweenChars(u"b)a("_s, u'(', u')'); }, QString()},
        TextCase{"TextBetweenCharsMissing", [] { return TextBetweenChars(u"abc"_s, u'(', u')'); }, QString()},
        TextCase{"CountChar", [] { return num(CountChar(kObisLine, u'(')); }, u"2"_s},
        TextCase{"CountCharEmpty", [] { return num(CountChar({}, u'(')); }, u"0"_s},
        TextCase{"TextBeforeChar", [] { return TextBeforeChar(u"12.5*kWh"_s, u"*"_s); }, u"12.5"_s},
        TextCase{"TextBeforeCharAbsent", [] { return TextBeforeChar(u"12.5"_s, u"*"_s); }, QString()},
        TextCase{"TextBeforeCharLongMark", [] { return TextBeforeChar(u"12.5*kWh"_s, u"*k"_s); }, QString()},
        TextCase{"TextBeforeEitherCharFirstWins", [] { return TextBeforeEitherChar(u"a&b*c"_s, u"*"_s, u"&"_s); }, u"a"_s},
        TextCase{"TextBeforeEitherCharNeither", [] { return TextBeforeEitherChar(u"abc"_s, u"*"_s, u"&"_s); }, QString()},
        TextCase{"TextAfterChar", [] { return TextAfterChar(u"12.5*kWh"_s, u"*"_s); }, u"kWh"_s},
        TextCase{"TextAfterCharAbsent", [] { return TextAfterChar(u"12.5"_s, u"*"_s); }, u"12.5"_s},
        TextCase{"TextAfterEitherCharFirstWins", [] { return TextAfterEitherChar(u"a&b*c"_s, u"*"_s, u"&"_s); }, u"b*c"_s},
        TextCase{"TextAfterEitherCharNeither", [] { return TextAfterEitherChar(u"abc"_s, u"*"_s, u"&"_s); }, u"abc"_s},
        TextCase{"AsciiUpperRaisesAToZ", [] { return asciiUpper(u"hata: err]"_s); }, u"HATA: ERR]"_s},
        TextCase{"AsciiUpperKeepsTheRest", [] { return asciiUpper(u"ıi\u00DF\uFB00ş"_s); }, u"ıI\u00DF\uFB00ş"_s}),
    [](const ::testing::TestParamInfo<TextCase> &p) { return std::string(p.param.name); });

} // namespace
