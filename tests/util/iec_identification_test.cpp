// The identification a meter answers a sign-on with is found by its form,
// whatever came before it.
#include "util/iec_identification.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

struct IdentificationCase
{
    const char *name;
    QString text;
    qsizetype start;
};

void PrintTo(const IdentificationCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdentificationStartTest : public testing::TestWithParam<IdentificationCase>
{
};

TEST_P(IdentificationStartTest, IsTheFirstSlashWithThreeLettersAndABaudCharacter)
{
    EXPECT_EQ(identificationStart(GetParam().text), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IdentificationStartTest,
    testing::Values(IdentificationCase{"AtTheStart", QStringLiteral("/EMH5\\@01LZQJL\r\n"), 0},
                    IdentificationCase{"LowerCaseThirdLetter", QStringLiteral("/ABc6XYZ\r\n"), 0},
                    IdentificationCase{"ModeBLetter", QStringLiteral("/ABCDxyz\r\n"), 0},
                    IdentificationCase{"AfterLineNoise", QString::fromLatin1("\x00\x7f\x13\x7f/FAK5X\r\n", 12), 4},
                    IdentificationCase{"AfterAStrayPLine", QStringLiteral("/P\r\n/VLK5VemraSim\r\n"), 4},
                    IdentificationCase{"AfterAStraySlashLine", QStringLiteral("/\r\n/VLK5\r\n"), 3},
                    IdentificationCase{"AfterTheSignOnEcho", QStringLiteral("/?12345678!\r\n/VLK5\r\n"), 13},
                    IdentificationCase{"NotInTheData",
                                       QStringLiteral("/MK1\r\n\x02") + QStringLiteral("0.2.0(/ABC5)"), -1},
                    IdentificationCase{"NotAfterARequest", QStringLiteral("\x01P0\x02(/ABC5)"), -1},
                    IdentificationCase{"DigitsAreNoManufacturer", QStringLiteral("/1.5\r\n/MK15\r\n"), -1},
                    IdentificationCase{"NoBaudCharacter", QStringLiteral("/ABC\r\n"), -1},
                    IdentificationCase{"BlankForBaudCharacter", QStringLiteral("/ABC XYZ"), -1},
                    IdentificationCase{"TooShort", QStringLiteral("/AB"), -1},
                    IdentificationCase{"Empty", QString(), -1}),
    [](const testing::TestParamInfo<IdentificationCase> &param) { return std::string(param.param.name); });

} // namespace
