/*
 * Pins the Delphi rules that delphiFormat follows, as tables of a format, its arguments and the
 * expected text. One parameterized suite compares results, a second one expects a
 * DelphiFormatError, and a last test passes other separators. The tables are the specification
 * here: a new rule is a new row, with a name that gtest can use as part of the test name.
 */
#include "util/delphi_format.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase
{
    // Becomes the end of the test name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char *name;
    const char *format;
    // The C++ type of an argument matters as well as its value: -1 as int gives FFFFFFFF for "%x",
    // while -1LL gives sixteen F digits.
    std::vector<DelphiArg> args;
    const char *expected;
};

class DelphiFormat : public ::testing::TestWithParam<FormatCase>
{
};

} // namespace

TEST_P(DelphiFormat, FormatsLikeDelphi)
{
    const FormatCase &c = GetParam();
    // Both texts are UTF-8 in the source and are decoded first, so widths count characters: "Işık"
    // has four and gets two blanks in "%6s".
    EXPECT_EQ(delphiFormat(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
}

// In "%1:s %0:s %s" an index also moves the position for what follows: argument 1 gives b,
// argument 0 gives a, and the plain "%s" goes on with argument 1, b again. A star takes its width
// from the arguments before the value, so {5, 3} prints 3 in five places. For "%e" the precision
// counts all digits and not just decimals: three of them turn -0.000123 into -1.23E-004.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelphiFormat,
    ::testing::Values(
        FormatCase{"PlainText", "no placeholders", {}, "no placeholders"},
        FormatCase{"Percent", "100%% done", {}, "100% done"},
        FormatCase{"Integer", "Grup #%d", {42}, "Grup #42"},
        FormatCase{"NegativeInteger", "%d", {-7}, "-7"},
        FormatCase{"Int64", "%d", {9000000000LL}, "9000000000"},
        FormatCase{"LeftAlignedWidth", "[%-4d]", {7}, "[7   ]"},
        FormatCase{"RightAlignedWidth", "[%2d]", {5}, "[ 5]"},
        FormatCase{"WidthNeverCuts", "[%2d]", {12345}, "[12345]"},
        FormatCase{"PrecisionZeroPads", "%2.2d:%.3d", {5, 7}, "05:007"},
        FormatCase{"ZeroPadAfterSign", "%.4d", {-12}, "-0012"},
        FormatCase{"LeadingZeroIsWidthNotPad", "[%05d]", {42}, "[   42]"},
        FormatCase{"WidthCountsCharactersNotBytes", "[%-15s]", {"Sayaç Çıkış"}, "[Sayaç Çıkış    ]"},
        FormatCase{"RightAlignedTurkish", "[%6s]", {"Işık"}, "[  Işık]"},
        FormatCase{"StringPrecisionCuts", "%.3s", {"Zähler"}, "Zäh"},
        FormatCase{"StarWidth", "[%*d]", {5, 3}, "[    3]"},
        FormatCase{"StarLeftWidth", "[%-*s]", {4, "ab"}, "[ab  ]"},
        FormatCase{"IndexSpecifier", "%1:s %0:s %s", {"a", "b"}, "b a b"},
        FormatCase{"UpperCaseType", "%S=%D", {"x", 3}, "x=3"},
        FormatCase{"Hex", "%x %.4x", {255, 10}, "FF 000A"},
        FormatCase{"Unsigned", "%u", {17}, "17"},
        FormatCase{"NegativeIntegerHexIn32Bits", "%x", {-1}, "FFFFFFFF"},
        FormatCase{"NegativeIntegerUnsignedIn32Bits", "%u", {-2}, "4294967294"},
        FormatCase{"NegativeInt64HexIn64Bits", "%x", {-1LL}, "FFFFFFFFFFFFFFFF"},
        FormatCase{"SizeType", "%d", {qsizetype(12)}, "12"},
        FormatCase{"FixedDefaultTwo", "%f", {3.14159}, "3.14"},
        FormatCase{"FixedPrecision", "%.3f|%.0f", {2.5, 2.4}, "2.500|2"},
        FormatCase{"FixedFromInteger", "%.1f", {3}, "3.0"},
        FormatCase{"FixedNoNegativeZero", "%.2f", {-0.001}, "0.00"},
        FormatCase{"Number", "%n|%.0n", {1234567.891, -1234.0}, "1,234,567.89|-1,234"},
        FormatCase{"Scientific", "%e", {1234.5}, "1.23450000000000E+003"},
        FormatCase{"ScientificPrecision", "%.3e", {-0.000123}, "-1.23E-004"},
        FormatCase{"GeneralFixed", "%g", {0.1 + 0.2}, "0.3"},
        FormatCase{"GeneralInteger", "%g", {123456.0}, "123456"},
        FormatCase{"GeneralLarge", "%g", {1e20}, "1E20"},
        FormatCase{"GeneralSmall", "%g", {0.0000015}, "1.5E-6"},
        FormatCase{"GeneralSmallestFixed", "%g", {0.0001}, "0.0001"},
        FormatCase{"GeneralPrecision", "%.3g", {3.14159}, "3.14"},
        FormatCase{"GeneralZero", "%g", {0.0}, "0"},
        FormatCase{"TextFromTable", "Maks %d sayaç — %s", {8, "T1"}, "Maks 8 sayaç — T1"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

struct BadFormatCase
{
    const char *name;
    const char *format;
    std::vector<DelphiArg> args;
};

class DelphiFormatErrors : public ::testing::TestWithParam<BadFormatCase>
{
};

TEST_P(DelphiFormatErrors, RaiseAnErrorNamingTheFormat)
{
    const BadFormatCase &c = GetParam();
    try {
        delphiFormat(QString::fromUtf8(c.format), c.args);
        // Reached only if nothing was thrown. An exception of another type is not caught below,
        // and gtest then fails the test.
        FAIL() << "no error for " << c.format;
    } catch (const DelphiFormatError &error) {
        EXPECT_NE(std::string(error.what()).find(c.format), std::string::npos);
    }
}

// Arguments are not converted to fit: the text "12" and the number 1.5 are both refused by "%d".
// The reverse case of an integer for "%f" is allowed and stands in the table above. An index
// counts from 0, so "%3:s" needs four arguments.
INSTANTIATE_TEST_SUITE_P(Cases, DelphiFormatErrors,
                         ::testing::Values(BadFormatCase{"MissingArgument", "%d and %d", {1}},
                                           BadFormatCase{"TextForInteger", "%d", {"12"}},
                                           BadFormatCase{"FloatForInteger", "%d", {1.5}},
                                           BadFormatCase{"IntegerForText", "%s", {12}},
                                           BadFormatCase{"UnknownType", "%q", {1}},
                                           BadFormatCase{"TrailingPercent", "50%", {}},
                                           BadFormatCase{"IndexOutOfRange", "%3:s", {"a"}}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(DelphiFormatSettingsTest, DecimalAndThousandSeparatorsFollowTheSettings)
{
    // The decimal separator comes first, the thousand separator second. Swapped, 12345.678 would
    // print as 12,345.68 instead of 12.345,68.
    const DelphiFormatSettings comma{QLatin1Char(','), QLatin1Char('.')};
    EXPECT_EQ(delphiFormat(QStringLiteral("%.2f %n %g"), {1.5, 12345.678, 0.25}, comma),
              QStringLiteral("1,50 12.345,68 0,25"));
    EXPECT_EQ(delphiFloatToStrG(123.456, 15, comma), QStringLiteral("123,456"));
    // Without settings the decimal separator is a point.
    EXPECT_EQ(delphiFloatToStrG(-2.5), QStringLiteral("-2.5"));
}
