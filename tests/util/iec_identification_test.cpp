// The identification a meter answers a sign-on with is found by its form,
// whatever came before it.
#include "util/iec_identification.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// One received text and the position where its identification begins.
struct IdentificationCase
{
    const char *name;
    QString text;
    // Index of the "/" that opens the identification, or -1 if the text holds none.
    qsizetype start;
};

// gtest finds this function through the type of its argument, so it must stay in the same
// namespace. It prints the name in place of the raw members.
void PrintTo(const IdentificationCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdentificationStartTest : public testing::TestWithParam<IdentificationCase>
{
};

// A "/" counts only if three letters and a baud character follow it. If not, the search goes on
// behind it and does not give up.
TEST_P(IdentificationStartTest, IsTheFirstSlashWithThreeLettersAndABaudCharacter)
{
    EXPECT_EQ(identificationStart(GetParam().text), GetParam().start);
    // One rule: the bytes a channel receives are read as the text it stored.
    const QByteArray received = GetParam().text.toLatin1();
    // Latin-1 makes one byte of each character, so both overloads must give the same index. The
    // view does not own its bytes, which is why the array is a named variable.
    EXPECT_EQ(identificationStart(QByteArrayView(received)), GetParam().start);
}

// In "/FAK/FAK5" the first "/" has its three letters, but the fourth character is another "/", so
// the search moves on and finds index 4. The echo "/?12345678!" with its line end is 13 characters
// long, which is where the answer starts. The line noise begins with a NUL, so its length of 12 is
// given; otherwise the text would end before its first character. "/MK15" fails because its third
// character is a digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, IdentificationStartTest,
    testing::Values(IdentificationCase{"AtTheStart", QStringLiteral("/EMH5\\@01LZQJL\r\n"), 0},
                    IdentificationCase{"LowerCaseThirdLetter", QStringLiteral("/ABc6XYZ\r\n"), 0},
                    IdentificationCase{"ModeBLetter", QStringLiteral("/ABCDxyz\r\n"), 0},
                    IdentificationCase{"AfterLineNoise", QString::fromLatin1("\x00\x7f\x13\x7f/FAK5X\r\n", 12), 4},
                    IdentificationCase{"AfterAStrayPLine", QStringLiteral("/P\r\n/VLK5VemraSim\r\n"), 4},
                    IdentificationCase{"AfterAStraySlashLine", QStringLiteral("/\r\n/VLK5\r\n"), 3},
                    IdentificationCase{"AfterTheSignOnEcho", QStringLiteral("/?12345678!\r\n/VLK5\r\n"), 13},
                    // A frame character before the "/" is noise too.
                    IdentificationCase{"AfterAnStxInTheNoise", QStringLiteral("\x02/VLK5VemraSim\r\n"), 1},
                    IdentificationCase{"AfterAnStxAndAPLine", QStringLiteral("\x02/P\r\n/VLK5VemraSim\r\n"), 5},
                    IdentificationCase{"AfterSohAndSubInTheNoise", QStringLiteral("\x01\x1a/VLK5VemraSim\r\n"), 2},
                    // "/" and "!" are never a baud character: a cut
                    // identification is noise before the whole one.
                    IdentificationCase{"AfterACutIdentification", QStringLiteral("/FAK/FAK5\\2FM100\r\n"), 4},
                    IdentificationCase{"SlashForBaudCharacter", QStringLiteral("/FAK/"), -1},
                    IdentificationCase{"BangForBaudCharacter", QStringLiteral("/FAK!\r\n"), -1},
                    IdentificationCase{"LetterOutsideTheBaudTable", QStringLiteral("/FAKZ\r\n"), -1},
                    IdentificationCase{"DigitsAreNoManufacturer", QStringLiteral("/1.5\r\n/MK15\r\n"), -1},
                    IdentificationCase{"NoBaudCharacter", QStringLiteral("/ABC\r\n"), -1},
                    IdentificationCase{"BlankForBaudCharacter", QStringLiteral("/ABC XYZ"), -1},
                    IdentificationCase{"TooShort", QStringLiteral("/AB"), -1},
                    IdentificationCase{"Empty", QString(), -1}),
    [](const testing::TestParamInfo<IdentificationCase> &param) { return std::string(param.param.name); });

struct BaudCharacterCase
{
    const char *name;
    // Characters that are checked one by one; all of them must give the same answer.
    const char *characters;
    bool baud;
};

void PrintTo(const BaudCharacterCase &c, std::ostream *os)
{
    *os << c.name;
}

class BaudCharacterTest : public testing::TestWithParam<BaudCharacterCase>
{
};

TEST_P(BaudCharacterTest, IsADigitOrALetterOfTheBaudTable)
{
    // The loop ends at the terminating NUL, so a NUL cannot be one of the characters under test.
    // The failing character is printed.
    for (const char *c = GetParam().characters; *c != 0; ++c)
        EXPECT_EQ(isIdentificationBaudCharacter(char16_t(*c)), GetParam().baud) << *c;
}

// The table of letters ends at I: J is refused, and so are lower case a, b, e and i, whose
// capitals are accepted.
INSTANTIATE_TEST_SUITE_P(
    Characters, BaudCharacterTest,
    testing::Values(BaudCharacterCase{"Digits", "0123456789", true},
                    BaudCharacterCase{"LettersOfTheTable", "ABCDEFGHI", true},
                    BaudCharacterCase{"FrameDelimiters", "/!?", false},
                    BaudCharacterCase{"OtherLetters", "JKXZabei", false},
                    BaudCharacterCase{"OtherPrintables", " .:(@\\~", false},
                    BaudCharacterCase{"ControlCharacters", "\x01\x02\r\n\x7f", false}),
    [](const testing::TestParamInfo<BaudCharacterCase> &param) { return std::string(param.param.name); });

} // namespace
