/*
 * Pins down, byte for byte, the frames sent to a meter and the reading of what comes back. Tables
 * of cases feed short parameterised tests, while plain tests hold the checks that take several
 * steps. CalcBcc is first held against fixed values; the command and readout tests then use it to
 * work out the bytes they expect, so a change in it shows up in several places.
 */
#include "comm/iec_frames.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

using namespace Iec;

struct BccCase
{
    // Becomes the end of the test's name, so it must be unique in the table and made of ASCII
    // letters, digits or underscores.
    const char *name;
    QByteArray text;
    std::uint8_t bcc;
};

class BccTable : public ::testing::TestWithParam<BccCase>
{
};

// Equal characters cancel out in an XOR. For the password body 'P' ^ '1' is 0x61, STX makes it
// 0x63, the eight zeros drop out, the two parentheses give 0x62 and ETX brings it back to 0x61.
TEST_P(BccTable, XorOfTheCharacters)
{
    EXPECT_EQ(CalcBcc(GetParam().text), GetParam().bcc);
}

// Each worked out by hand from the character codes.
INSTANTIATE_TEST_SUITE_P(
    Frames, BccTable,
    ::testing::Values(BccCase{"empty", QByteArray(), 0x00},
                      BccCase{"passwordPrompt", QByteArray("P0\x02()\x03"), 0x60},
                      BccCase{"password00000000", QByteArray("P1\x02(00000000)\x03"), 0x61},
                      BccCase{"breakBody", QByteArray("B0\x03"), 0x71},
                      BccCase{"relayStatusRead", QByteArray("R1\x02_RSE()\x03"), 0x78},
                      BccCase{"singleChar", QByteArray("A"), 0x41}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(IecFrames, SignOnCarriesTheTrimmedSerial)
{
    EXPECT_EQ(signOnRequest(QStringLiteral("  12345678 ")), QByteArray("/?12345678!\r\n"));
    EXPECT_EQ(signOnRequest(QString()), QByteArray("/?!\r\n"));
}

TEST(IecFrames, OptionSelectAndModeCharacter)
{
    // The literal is split after the 0x06 because a hex escape takes in all hex digits that follow
    // and would swallow "050".
    EXPECT_EQ(optionSelect('5', '0'), QByteArray("\x06" "050\r\n"));
    // For the two table groups and SERVIS the command itself is the mode character; an empty
    // command or a PROFIL register falls back to '1'.
    EXPECT_EQ(modeCharacterOf(QStringLiteral("TABLO"), QStringLiteral("0")), '0');
    EXPECT_EQ(modeCharacterOf(QStringLiteral("TABLO3"), QStringLiteral("3")), '3');
    EXPECT_EQ(modeCharacterOf(QStringLiteral("SERVIS"), QStringLiteral("7")), '7');
    EXPECT_EQ(modeCharacterOf(QStringLiteral("TABLO"), QString()), '1');
    EXPECT_EQ(modeCharacterOf(QStringLiteral("PROFIL"), QStringLiteral("P.01")), '1');
    // The baud character is the byte at index 4, behind the slash and three letters. A missing
    // byte, a control character, a blank, "/" or "!" gives '5' as well, so the rows with '6' and
    // 'A' are the ones that prove the byte is really read.
    EXPECT_EQ(baudLetterOf(QByteArray("/MSY5<1>ABC\r\n")), '5');
    EXPECT_EQ(baudLetterOf(QByteArray("/ABC6XYZ\r\n")), '6');
    EXPECT_EQ(baudLetterOf(QByteArray("/AB\n")), '5');
    EXPECT_EQ(baudLetterOf(QByteArray("/AB\r\n")), '5'); // never a control character
    EXPECT_EQ(baudLetterOf(QByteArray("/ABCA\r\n")), 'A') << "a letter goes back as it stands";
    EXPECT_EQ(baudLetterOf(QByteArray("/ABC AB\r\n")), '5');
    // "/" and "!" are never a baud character.
    EXPECT_EQ(baudLetterOf(QByteArray("/ABC/ABC6\r\n")), '5');
    EXPECT_EQ(baudLetterOf(QByteArray("/ABC!\r\n")), '5');
}

struct IdentificationCase
{
    const char *name;
    // A plain literal ends at its first zero byte here, so a row with a zero inside must give its
    // length, as NoiseBytes does with 12.
    QByteArray received;
    QByteArray line;   // empty: no identification yet
};

// GoogleTest finds this through the argument's type, so it must stay in the same namespace as the
// struct. Without it a failing row is printed as raw bytes.
void PrintTo(const IdentificationCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdentificationTable : public ::testing::TestWithParam<IdentificationCase>
{
};

// A slash that is not followed by three letters and a baud character is passed over and the next
// one tried: in "/FAK/FAK5" the second slash wins. The result leaves out the line end, yet stays
// empty until that has arrived, since more characters may follow.
TEST_P(IdentificationTable, LineIsTheFirstOfTheIecFormWholeToItsLineEnd)
{
    EXPECT_EQ(identificationLine(GetParam().received), GetParam().line);
}

// ParityBits has the top bit set on 'F', '6' and CR (0x46 becomes 0xC6). The search must look past
// that bit to recognise them, but hands the bytes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Received, IdentificationTable,
    ::testing::Values(IdentificationCase{"Plain", "/VLK5VemraSim\r\n", "/VLK5VemraSim"},
                      IdentificationCase{"NoiseBytes", QByteArray("\x00\xff\x13\x7f/FAK5X\r\n", 12), "/FAK5X"},
                      IdentificationCase{"RegisterLineCutShort", "OBIS1.8.0(00/FAK6X\r\n", "/FAK6X"},
                      IdentificationCase{"StraySlash", "//FAK6X\r\n", "/FAK6X"},
                      IdentificationCase{"StrayPLine", "/P\r\n/FAK6X\r\n", "/FAK6X"},
                      IdentificationCase{"RequestEcho", "/?12345678!\r\n/FAK6X\r\n", "/FAK6X"},
                      IdentificationCase{"ParityBits", "/\xc6\x41K\xb6X\x8d\n", "/\xc6\x41K\xb6X"},
                      IdentificationCase{"LowerCaseThirdLetter", "/ABc5X\r\n", "/ABc5X"},
                      IdentificationCase{"NotWholeYet", "/FAK6Xyz", ""},
                      IdentificationCase{"OnlyAStrayPLine", "/P\r\n", ""},
                      IdentificationCase{"TooShort", "/AB\r\n", ""},
                      IdentificationCase{"DigitForALetter", "/A1C5X\r\n", ""},
                      IdentificationCase{"StxInTheNoise", "\x02/FAK6X\r\n", "/FAK6X"},
                      IdentificationCase{"StxAndAPLine", "\x02/P\r\n/FAK6X\r\n", "/FAK6X"},
                      IdentificationCase{"CutIdentification", "/FAK/FAK5\\2FM100\r\n", "/FAK5\\2FM100"},
                      IdentificationCase{"CutIdentificationLine", "/FAK\r\n/FAK6X\r\n", "/FAK6X"}),
    [](const ::testing::TestParamInfo<IdentificationCase> &param) { return std::string(param.param.name); });

struct BitModeCase
{
    const char *name;
    QByteArray received;
    int bitMode;
};

void PrintTo(const BitModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class IdentificationBitModeTable : public ::testing::TestWithParam<BitModeCase>
{
};

// A top bit set in the identification or its line end means 8, otherwise 7; noise before it and
// bytes after it do not count. An unfinished line is judged by what is there: 0xD3 is 'S' with the
// top bit set, hence 8.
TEST_P(IdentificationBitModeTable, IsThatOfTheIdentificationsOwnBytes)
{
    EXPECT_EQ(identificationBitMode(GetParam().received), GetParam().bitMode);
}

INSTANTIATE_TEST_SUITE_P(
    Received, IdentificationBitModeTable,
    ::testing::Values(BitModeCase{"Plain", "/VLK5VemraSim\r\n", 7},
                      BitModeCase{"ParityOnTheLineEnd", "/VLK5VemraSim\x8d\n", 8},
                      BitModeCase{"ParityInTheIdentification", "/\xc6\x41K\xb6X\r\n", 8},
                      BitModeCase{"ParityOnlyOnANoiseLine", "\xff/P\x8d\n/VLK5VemraSim\r\n", 7},
                      BitModeCase{"ParityOnlyAfterTheLine", "/VLK5VemraSim\r\n\xff", 7},
                      BitModeCase{"LineNotWholeYet", "/VLK5Vemra\xd3", 8},
                      BitModeCase{"NoIdentification", "\xff/P\x8d\n", 7}),
    [](const ::testing::TestParamInfo<BitModeCase> &param) { return std::string(param.param.name); });

TEST(IecFrames, IdentificationEndIsAfterItsLineEnd)
{
    // STX is at 0, the stray line fills 1 to 4 and the identification 5 to 12, so 13 is the index
    // of the STX that follows.
    EXPECT_EQ(identificationEnd("\x02/P\r\n/FAK6X\r\n\x02"), 13);
    EXPECT_EQ(identificationEnd("/FAK6X"), -1);
    EXPECT_EQ(identificationEnd("/P\r\n"), -1);
}

TEST(IecFrames, CommandFrames)
{
    // The check character covers what follows SOH, up to and including ETX, so the closing 'a' is
    // the 0x61 of the password00000000 row.
    EXPECT_EQ(passwordFrame(QStringLiteral(" 00000000 ")), QByteArray("\x01P1\x02(00000000)\x03" "a"));
    // _RSE goes out as R1 with the third argument as operand and without the date range; P.01 goes
    // out as R5 with the date range.
    EXPECT_EQ(readFrame(QStringLiteral("_RSE"), QStringLiteral("(2601010000;)"), QStringLiteral("()")),
              QByteArray("\x01R1\x02_RSE()\x03x"));
    const QByteArray r5 = readFrame(QStringLiteral(" P.01 "), QStringLiteral("(2612010000;2612020000)"),
                                    QString());
    EXPECT_EQ(r5.left(r5.size() - 1), QByteArray("\x01R5\x02P.01(2612010000;2612020000)\x03"));
    EXPECT_EQ(static_cast<std::uint8_t>(r5.back()), CalcBcc(r5.mid(1, r5.size() - 2)));
    const QByteArray w5 = writeFrame(QStringLiteral("0.9.1"), QStringLiteral("(120000)"),
                                     QStringLiteral("1234"));
    // W5 carries the third argument in parentheses of its own behind the value; W1 leaves it out
    // of the frame.
    EXPECT_EQ(w5.left(w5.size() - 1), QByteArray("\x01W5\x02" "0.9.1(120000)(1234)\x03"));
    const QByteArray w1 = writeFrame(QStringLiteral("_RSE"), QStringLiteral("(ABBBBB)"),
                                     QStringLiteral("1234"));
    EXPECT_EQ(w1.left(w1.size() - 1), QByteArray("\x01W1\x02_RSE(ABBBBB)\x03"));
    EXPECT_EQ(breakFrame(), QByteArray("\x01" "B0\x03q", 5));
}

TEST(IecFrames, ReadoutChecks)
{
    const QByteArray body("0.0.0(123)\r\n!\r\n\x03");
    const char bcc = static_cast<char>(CalcBcc(body));
    const QByteArray good = QByteArray("/ABC5\r\n\x02") + body + bcc;
    const QString okText = CheckReadoutBcc(good);
    ASSERT_TRUE(okText.startsWith(QStringLiteral("Readout OK. ")));
    // The date and time as the system formats them.
    const QDateTime stamped = QLocale::system().toDateTime(okText.mid(12), QLocale::ShortFormat);
    ASSERT_TRUE(stamped.isValid()) << okText.toStdString();
    // A short time format usually drops the seconds, so the parsed time can lie up to a minute
    // back even in a fast run.
    EXPECT_LT(qAbs(stamped.secsTo(QDateTime::currentDateTime())), 120);
    // The body's XOR is 0x23, as its two line ends cancel out. Flipping the lowest bit makes the
    // received byte 0x22, so the fault text holds "34<>35": received first, calculated second.
    QByteArray bad = good;
    bad.back() = static_cast<char>(bcc ^ 0x01);
    const QString badText = CheckReadoutBcc(bad);
    EXPECT_TRUE(bccCheckFailed(badText));
    EXPECT_EQ(badText, QStringLiteral("---- Readout BCC ERR ----\r\n%1<>%2\r\n----*----")
                           .arg(static_cast<int>(bcc ^ 0x01))
                           .arg(static_cast<int>(bcc)));
    EXPECT_EQ(CheckReadoutBcc(good.left(good.size() - 1)),
              QStringLiteral("---- Readout BCC ERR (framing) ----"));

    // SUB as the start: good for the programming-mode check, framing error for the table one.
    const QByteArray subOnly = QByteArray("\x1A") + body + bcc;
    EXPECT_TRUE(CheckLpReadoutBcc(subOnly).startsWith(QStringLiteral("LP Readout OK. ")));
    EXPECT_EQ(CheckReadoutBcc(subOnly), QStringLiteral("---- Readout BCC ERR (framing) ----"));
    EXPECT_EQ(CheckLpReadoutBcc(QByteArray("abc")),
              QStringLiteral("---- LP Readout BCC ERR (framing) ----"));
}

struct OperandCase
{
    const char *name;
    QString grup;
    QString field;
    QString value;
    QString rejectedAs; // empty: accepted
};

class OperandRules : public ::testing::TestWithParam<OperandCase>
{
};

// Starts from a job whose operands pass and swaps in one value, so a rejection can be laid to that
// field. The group decides what is looked at: password "1/2" passes for TABLO.
TEST_P(OperandRules, OnlyPrintableAsciiWithoutDelimitersReachesAFrame)
{
    const OperandCase &c = GetParam();
    TSayacNokta job;
    job.Grup = c.grup;
    job.Komut = c.grup == u"TABLO" ? QStringLiteral("0") : QStringLiteral("P.01");
    job.TrhKomut = QStringLiteral("()");
    job.SayKomut = c.grup == u"KOMUTSET" ? QStringLiteral("(1)") : QString();
    job.SaySer = QStringLiteral("123");
    job.SayPws = QStringLiteral("0000");
    if (c.field == u"ser")
        job.SaySer = c.value;
    else if (c.field == u"pws")
        job.SayPws = c.value;
    else if (c.field == u"set")
        job.SayKomut = c.value;
    const QString field = invalidOperandField(job);
    EXPECT_EQ(field, c.rejectedAs);
    // QString::contains is true for an empty argument, so a row with an empty password would fail
    // here whatever the function returned.
    EXPECT_FALSE(field.contains(job.SayPws)) << "the password must never be named";
}

// The outer parentheses belong to the setting value, so "(550)" passes, while "(5)(0)" has more of
// them in between and is refused.
INSTANTIATE_TEST_SUITE_P(
    Jobs, OperandRules,
    ::testing::Values(
        OperandCase{"plainSerial", QStringLiteral("TABLO"), QStringLiteral("ser"), QStringLiteral("12345678"), QString()},
        OperandCase{"serialWithBang", QStringLiteral("TABLO"), QStringLiteral("ser"), QStringLiteral("12!34"), QStringLiteral("seri numarasi")},
        OperandCase{"serialWithCr", QStringLiteral("TABLO"), QStringLiteral("ser"), QStringLiteral("12\r"), QStringLiteral("seri numarasi")},
        OperandCase{"serialNonAscii", QStringLiteral("TABLO"), QStringLiteral("ser"), QStringLiteral("12ş"), QStringLiteral("seri numarasi")},
        OperandCase{"passwordWithParen", QStringLiteral("PROFIL"), QStringLiteral("pws"), QStringLiteral("12)3"), QStringLiteral("sifre")},
        OperandCase{"passwordWithEtx", QStringLiteral("PROFIL"), QStringLiteral("pws"), QStringLiteral("12\x03"), QStringLiteral("sifre")},
        OperandCase{"tableIgnoresPassword", QStringLiteral("TABLO"), QStringLiteral("pws"), QStringLiteral("1/2"), QString()},
        OperandCase{"settingValue", QStringLiteral("KOMUTSET"), QStringLiteral("set"), QStringLiteral("(550)"), QString()},
        OperandCase{"settingValueWithParen", QStringLiteral("KOMUTSET"), QStringLiteral("set"), QStringLiteral("(5)(0)"), QStringLiteral("ayar degeri")},
        OperandCase{"settingValueWithQuestion", QStringLiteral("KOMUTSET"), QStringLiteral("set"), QStringLiteral("(5?)"), QStringLiteral("ayar degeri")}),
    [](const auto &param) { return std::string(param.param.name); });
