/*
 * Checks the step from a reading list, a string with one character per kind of reading, to command
 * lines. A '1' selects the line at its position and any other character skips it. The name and
 * value halves of such a line are checked as well.
 */
#include "comm/komut_listesi.h"

#include <gtest/gtest.h>

TEST(KomutListesi, TwelveKindsInTheirOrder)
{
    ASSERT_EQ(komutListesiSatirlari().size(), 12);
    EXPECT_EQ(BuildKomutListesi(QStringLiteral("111111111111")), komutListesiSatirlari());
}

struct ListCase
{
    const char *name;
    QString list;
    QStringList lines;
};

class KomutListesiCases : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(KomutListesiCases, Lines)
{
    EXPECT_EQ(BuildKomutListesi(GetParam().list), GetParam().lines);
}

// In "2 1" only the third character counts, giving the third line. A '1' in the thirteenth place
// still gives the _RSE line, and a short list simply selects nothing beyond its end.
INSTANTIATE_TEST_SUITE_P(
    ReadingLists, KomutListesiCases,
    ::testing::Values(
        ListCase{"ninthOnly", QStringLiteral("000000001"), {QStringLiteral("TABLO3=3")}},
        ListCase{"pastTwelfth", QStringLiteral("0000000000001"), {QStringLiteral("KOMUTOKU=_RSE()")}},
        ListCase{"firstOnly", QStringLiteral("100000000000"), {QStringLiteral("TABLO=0")}},
        ListCase{"manualDefault", QStringLiteral("11000000"), {QStringLiteral("TABLO=0"), QStringLiteral("OSF=P.01")}},
        ListCase{"otherCharacters", QStringLiteral("2 1"), {QStringLiteral("PROFIL=P.01")}},
        ListCase{"empty", QString(), {}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(KomutListesi, NameValueSplit)
{
    EXPECT_EQ(komutSatiriAd(QStringLiteral("KOMUTOKU=_RSE()")), QStringLiteral("KOMUTOKU"));
    EXPECT_EQ(komutSatiriDeger(QStringLiteral("KOMUTOKU=_RSE()")), QStringLiteral("_RSE()"));
}
