/*
 * Checks a table of interface texts in Turkish, English and German, together with the functions
 * that read it. The table is first examined directly, row by row and by a hash over its whole
 * content. The later tests go through the lookups, which take the column either as an argument or
 * from one language index held for the whole process. Since that index outlives a test, the
 * fixture sets it back afterwards. The last tests fill the placeholders of a text and check
 * padding and missing values.
 */
#include "util/lang_res.h"
#include "util/lang_res_table.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <set>

namespace {

// Restores the process language after each test.
class LangRes : public ::testing::Test
{
protected:
    // LangPickFollowsTheIndex expects Turkish before it sets a language, so an index left at 1 or
    // 2 by another test would make it fail.
    void TearDown() override { SetLangResDil(0); }
};

struct LangCase
{
    const char *name;
    int dil;
    const char *expected;
};

class LangResColumns : public LangRes, public ::testing::WithParamInterface<LangCase>
{
};

} // namespace

TEST_F(LangRes, TableHasEveryIdAndOnlyTheUnusedOnesEmpty)
{
    // Checked while compiling: a changed row count stops the build until the figures here and the
    // digest below are brought in line.
    static_assert(kLangResCount == 476);
    const std::set<int> unused = {117, 170, 215, 254, 255, 256, 257, 258, 259};
    int filled = 0;
    for (int id = 0; id < kLangResCount; ++id) {
        const LangResRow &row = kLangResTable[id];
        const bool empty = !*row.tr && !*row.en && !*row.de;
        EXPECT_EQ(empty, unused.count(id) == 1) << "id " << id;
        if (!empty) {
            ++filled;
            EXPECT_TRUE(*row.tr && *row.en && *row.de) << "id " << id << " lacks a column";
        }
    }
    EXPECT_EQ(filled, 467);
}

TEST_F(LangRes, TableMatchesItsRecordedDigest)
{
    // SHA-256 of every row as "id TAB Turkish TAB English TAB German LF" in
    // UTF-8, line breaks as the control characters: a changed letter, blank,
    // pipe or line break anywhere in the 476 rows shows here.
    QByteArray dump;
    for (int id = 0; id < kLangResCount; ++id) {
        const LangResRow &row = kLangResTable[id];
        dump += QByteArray::number(id) + '\t' + row.tr + '\t' + row.en + '\t' + row.de + '\n';
    }
    // An intended change to a text needs a new digest here. toHex() writes lower-case digits, so
    // the recorded one must be lower case too.
    EXPECT_EQ(QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex(),
              QByteArray("dba583428562bf5aa4c19f8b3af1c7bf53515fc635bc632bcc30bb5329cfaf4f"));
}

TEST_P(LangResColumns, LanguageIndexPicksTheColumn)
{
    SetLangResDil(GetParam().dil);
    // The index is kept as given, even 7 or -1; the fallback to Turkish shows when a text is read.
    EXPECT_EQ(GetLangResDil(), GetParam().dil);
    EXPECT_EQ(GetLangResText(0), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Dil, LangResColumns,
                         ::testing::Values(LangCase{"Turkish", 0, "Kapat"}, LangCase{"English", 1, "Close"},
                                           LangCase{"German", 2, "Schließen"},
                                           LangCase{"OutOfRangeIsTurkish", 7, "Kapat"},
                                           LangCase{"NegativeIsTurkish", -1, "Kapat"}),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LangRes, UnknownOrUnusedIdGivesEmptyText)
{
    SetLangResDil(1);
    // The last row is 475, so 476 is the first id past the table; 117 is one of the empty rows
    // inside it.
    EXPECT_TRUE(GetLangResText(476).isEmpty());
    EXPECT_TRUE(GetLangResText(65535).isEmpty());
    EXPECT_TRUE(GetLangResText(117).isEmpty());
}

TEST_F(LangRes, TextsKeepQuotesPipesBlanksAndLineBreaks)
{
    // Quotes inside the text.
    EXPECT_EQ(langResText(338, 0), QString::fromUtf8("\"%s\" silinsin mi?"));
    EXPECT_EQ(langResText(338, 1), QStringLiteral("Delete \"%s\"?"));
    // Pipes and double blanks.
    EXPECT_EQ(langResText(88, 1),
              QStringLiteral("Ready  |  %d Groups  |  %d Total Meters  |  Selected Group: %d"));
    // A leading blank before the pipe.
    EXPECT_EQ(langResText(293, 2), QStringLiteral(" | Bereich: letzte 1 Min"));
    // Leading blanks, a non-Latin sign and quotes.
    EXPECT_EQ(langResText(310, 1),
              QString::fromUtf8("  ► Group #%d  \"%s\"  Slot:%d  Cron:[%s]  Meters:%d  Job:%d  %s"));
    // Carriage return then line feed.
    EXPECT_EQ(langResText(71, 1), QStringLiteral("Meter #%d will be removed from auto reading list (Auto=0).\r\n"
                                                 "Do you want to continue?"));
    // The reversed order, line feed then carriage return.
    EXPECT_EQ(langResText(297, 1), QStringLiteral("RULE [1 min | budget:%ds]: Max %d meters — T1 Table only. \n\r"
                                                  "Insufficient time for Profile/OSF."));
    EXPECT_EQ(langResText(475, 2), QStringLiteral("Sammeldokument-Export Aktiv"));
    EXPECT_EQ(langResText(161, 2), QStringLiteral("Auslesung"));
}

TEST_F(LangRes, LangPickFollowsTheIndex)
{
    const QString tr = QStringLiteral("a"), en = QStringLiteral("b"), de = QStringLiteral("c");
    EXPECT_EQ(langPick(tr, en, de), tr);
    SetLangResDil(2);
    EXPECT_EQ(langPick(tr, en, de), de);
    SetLangResDil(3);
    EXPECT_EQ(langPick(tr, en, de), tr);
}

TEST_F(LangRes, FormattedTextFillsThePlaceholders)
{
    SetLangResDil(1);
    EXPECT_EQ(langResFormat(88, {3, 12, 2}),
              QStringLiteral("Ready  |  3 Groups  |  12 Total Meters  |  Selected Group: 2"));
    SetLangResDil(0);
    EXPECT_EQ(langResFormat(338, {"Gece"}), QString::fromUtf8("\"Gece\" silinsin mi?"));
    // Text 88 has three number placeholders, so a single value is too few and raises an error
    // instead of giving half-filled text.
    EXPECT_THROW(langResFormat(88, {1}), DelphiFormatError);
}

TEST_F(LangRes, TableWidthsCountCharacters)
{
    // The serial has 9 characters but 13 bytes in UTF-8, because Ç, ğ, Ş and ş take two each.
    // Padding by bytes would leave four blanks too few before "Okuma".
    EXPECT_EQ(langResFormat(311, {7, "Çağ-Şişli", "TABLO"}),
              QString::fromUtf8("      Sayaç Id:7     Seri:Çağ-Şişli        Okuma:TABLO"));
    EXPECT_EQ(langResFormat(313, {4, 2, "TCP"}), QString::fromUtf8("  Slot  4 → GrupId:2  WinsockPort: TCP"));
}
