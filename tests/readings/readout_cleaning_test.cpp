/*
 * Tests the text side of a reading: cutting the data lines out of a raw readout, taking the brand
 * from the identification line, and turning meter names into file and folder names. Most tests are
 * pure string comparisons; only the folder test needs a station, because its expected path starts
 * at the product folder.
 */
#include "readings/reading_files.h"
#include "readings/readout_cleaning.h"

#include "support/station_fixture.h"

namespace {

// A table readout as a meter sends it: identification line, STX, data lines,
// "!", ETX and the block check character.
const QString kReadout = QStringLiteral("/EMH5\\@01LZQJL0014F\r\n\x02")
                         + QStringLiteral("0.9.1(101530)\r\n1-0:1.8.0*03(001234.567*kWh)\r\n")
                         + QStringLiteral("1.8.0(001234.5*kWh)\r\n!\r\n\x03") + QStringLiteral("X");

TEST(ReadoutCleaning, KeepsTheDataLinesOfTheBlock)
{
    // The identification line, the closing "!" and what follows it are dropped; the three lines
    // between come back in order, without their line ends.
    EXPECT_EQ(cleanReadoutLines(kReadout),
              (QStringList{QStringLiteral("0.9.1(101530)"), QStringLiteral("1-0:1.8.0*03(001234.567*kWh)"),
                           QStringLiteral("1.8.0(001234.5*kWh)")}));
}

TEST(ReadoutCleaning, SubStandsForStxAndLineEndsMayBeBare)
{
    // One input covers several departures at once: 0x1A opens the block instead of STX, and the
    // lines end in a lone LF or a lone CR. The literal is split because the "1" of "1.8.0" would
    // otherwise be read as part of the hex escape.
    const QString raw = QStringLiteral("/ABC5\n\x1A") + QStringLiteral("1.8.0(1)\r2.8.0(2)\n!");
    EXPECT_EQ(cleanReadoutLines(raw), (QStringList{QStringLiteral("1.8.0(1)"), QStringLiteral("2.8.0(2)")}));
}

TEST(ReadoutCleaning, MissingBlockGivesNoLines)
{
    // Four ways to have no block: no text, no start character, the "!" ahead of the start
    // character, and the start character on the identification line. Each gives an empty list, not
    // a partial one.
    EXPECT_TRUE(cleanReadoutLines(QString()).isEmpty());
    EXPECT_TRUE(cleanReadoutLines(QStringLiteral("/EMH5\r\n1.8.0(1)\r\n!")).isEmpty());
    EXPECT_TRUE(cleanReadoutLines(QStringLiteral("/EMH5\r\n!\x02") + QStringLiteral("1.8.0(1)")).isEmpty());
    // An STX on the identification line goes with that line.
    EXPECT_TRUE(cleanReadoutLines(QStringLiteral("/EMH5\x02") + QStringLiteral("1.8.0(1)!")).isEmpty());
}

TEST(ReadoutBrand, TakesThreeLettersOrDigitsOnly)
{
    EXPECT_EQ(readoutBrand(kReadout), QStringLiteral("EMH"));
    EXPECT_EQ(readoutBrand(QStringLiteral("/MK1\r\n")), QStringLiteral("MK1"));
    // Dots and slashes are not accepted as a brand, and two characters are too few. In both cases
    // the result is empty, not a shortened brand.
    EXPECT_EQ(readoutBrand(QStringLiteral("/../x\r\n")), QString());
    EXPECT_EQ(readoutBrand(QStringLiteral("/AB")), QString());
    EXPECT_EQ(readoutBrand(QString()), QString());
}

// Line noise or a stray "/" or "/P" line before the identification goes with
// it: the index and service tables keep their lines, and the brand is the
// identification's.
TEST(ReadoutCleaning, WhatCameBeforeTheIdentificationGoesWithIt)
{
    // The length is passed because the first byte is zero; without it the text would end there and
    // the noise would be empty.
    const QString noise = QString::fromLatin1("\x00\x7f\x13\x7f", 4);
    for (const QString &before : {QStringLiteral("/P\r\n"), QStringLiteral("/\r\n"), noise,
                                  noise + QStringLiteral("/P\r\n"), QStringLiteral("/P(1)\r\n")}) {
        // Comparing with the result for the undisturbed readout shows that the prefix neither adds
        // a line nor costs one.
        EXPECT_EQ(cleanReadoutLines(before + kReadout), cleanReadoutLines(kReadout)) << before.toStdString();
        EXPECT_EQ(readoutBrand(before + kReadout), QStringLiteral("EMH")) << before.toStdString();
    }
}

TEST(SplitReadoutLines, KeepsInnerEmptyLinesButNoTrailingOne)
{
    // The empty line between "a" and "b" stays as an empty entry, while the final CR LF ends "b"
    // and starts no further line.
    EXPECT_EQ(splitReadoutLines(QStringLiteral("a\r\n\r\nb\r\n")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_TRUE(splitReadoutLines(QString()).isEmpty());
}

struct SafeNameCase
{
    const char *name;
    const char *input;
    // The whole expected name, compared exactly.
    const char *expected;
};

class SafeNameTest : public ::testing::TestWithParam<SafeNameCase>
{
};

TEST_P(SafeNameTest, StaysInItsFolder)
{
    EXPECT_EQ(safeFileName(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// A separator, reserved or control character becomes one underscore each, so "../../etc/passwd"
// keeps its dots but loses its slashes and is a single name. A name made only of dots would still
// point to a folder, so ".." becomes "___"; empty input becomes "_" so that there is always a
// name.
INSTANTIATE_TEST_SUITE_P(Names, SafeNameTest,
                         ::testing::Values(SafeNameCase{"Plain", "12345678_Trafo 1", "12345678_Trafo 1"},
                                           SafeNameCase{"Separators", "../../etc/passwd", ".._.._etc_passwd"},
                                           SafeNameCase{"Windows", "a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
                                           SafeNameCase{"Control", "a\tb\nc", "a_b_c"},
                                           SafeNameCase{"DotsOnly", "..", "___"},
                                           SafeNameCase{"Empty", "", "_"}),
                         [](const ::testing::TestParamInfo<SafeNameCase> &param) {
                             return std::string(param.param.name);
                         });

class ReadingFilesTest : public StationFixture
{
};

TEST_F(ReadingFilesTest, NamesStayUnderVlokData)
{
    // Serial and description are joined by an underscore after their slashes are replaced: "../12"
    // and "a/b" give ".._12_a_b", one folder level below VLOKData.
    const QString folder = readingKindFolder(QStringLiteral("../12"), QStringLiteral("a/b"), QStringLiteral("1-"),
                                             QStringLiteral("TABLO"));
    EXPECT_EQ(folder, productPath() + QStringLiteral("/VLOKData/.._12_a_b/1-TABLO"));
    const QString stamp = readingStamp(QDateTime(QDate(2024, 3, 15), QTime(10, 5, 7)));
    // Month, day and time parts are padded to two digits, so 10:05:07 becomes 100507 and names
    // sort by time.
    EXPECT_EQ(stamp, QStringLiteral("2024_0315_100507"));
    EXPECT_EQ(readingFileName(stamp, QStringLiteral("123"), QStringLiteral("TABLO")),
              QStringLiteral("2024_0315_100507_123_TABLO.xls"));
    // This name has no stamp, so successive readings of a meter and kind share one list file; the
    // stamped form below puts the time in after "1-Lst_".
    EXPECT_EQ(latestReadingFileName(QStringLiteral("1/2"), QStringLiteral("TABLO3")),
              QStringLiteral("1-Lst_1_2_TABLO3.xls"));
    EXPECT_EQ(stampedLatestReadingFileName(stamp, QStringLiteral("123"), QStringLiteral("TABLO")),
              QStringLiteral("1-Lst_2024_0315_100507_123_TABLO.xls"));
}

} // namespace
