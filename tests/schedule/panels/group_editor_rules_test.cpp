/*
 * Checks the rules behind the group editor as plain functions, without a window or a database.
 * adviseInterval turns a schedule text and a meter count into an advice: which of the twelve
 * reading positions may be ticked, how many meters fit, whether a date choice is shown, and a rule
 * text. restrictReadingList then applies such an advice to a reading list. The remaining tests
 * cover the mapping of schedule texts to presets, the normalising of stored lists and the date
 * codes. Texts follow a language setting shared by the tests, so cases that compare wording set it
 * first.
 */
#include "schedule/panels/group_editor_rules.h"

#include "readings/qt_printers.h"
#include "util/lang_res.h"

#include <gtest/gtest.h>

namespace {

// Writes the flags as 1 and 0 with position 0 first, so a failed comparison shows which position
// differs.
QString mask(const IntervalAdvice &advice)
{
    QString text;
    for (bool allowed : advice.allowed)
        text += allowed ? u'1' : u'0';
    return text;
}

// One schedule with the advice expected for it. The texts are UTF-16 literals because they hold
// Turkish letters.
struct BandCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char16_t *cron;
    const char16_t *allowed; // positions 0..11
    int limit;
    bool dateBand;
    // Index into the date choices, where 0 is BUGUN and 2 is AY_BASI; compared only when dateBand
    // is true.
    int defaultDate;
    // The head often names a time budget of three quarters of the interval: 5 minutes are 300
    // seconds and give 225, and 359 minutes give 16155. Hours are cut, not rounded, so 359 minutes
    // read as 5.
    const char16_t *ruleStart;
    // The tail names the look-back range or, for daily schedules, the total: 16 meters at 155
    // seconds are 2480 seconds, about 41 minutes.
    const char16_t *ruleEnd;
};

class IntervalAdvisorTest : public ::testing::TestWithParam<BandCase>
{
protected:
    // The expected texts are Turkish, which is language 0; another test here switches to language
    // 1.
    void SetUp() override { SetLangResDil(0); }
};

TEST_P(IntervalAdvisorTest, BandEdge)
{
    const BandCase &c = GetParam();
    // A count of -1 exceeds no limit, so the rule text carries no warning.
    const IntervalAdvice advice = adviseInterval(QString::fromUtf16(c.cron), -1);
    EXPECT_EQ(mask(advice), QString::fromUtf16(c.allowed));
    EXPECT_EQ(advice.limit, c.limit);
    EXPECT_EQ(advice.dateBandShown, c.dateBand);
    if (c.dateBand) {
        EXPECT_EQ(advice.defaultDateIndex, c.defaultDate);
    }
    // Only the head and the tail are compared, which leaves the wording between them free for most
    // bands.
    EXPECT_TRUE(advice.ruleText.startsWith(QString::fromUtf16(c.ruleStart))) << advice.ruleText.toStdString();
    EXPECT_TRUE(advice.ruleText.endsWith(QString::fromUtf16(c.ruleEnd))) << advice.ruleText.toStdString();
}

constexpr const char16_t *kAll = u"111111111111";
// Used as both head and tail of the free bands, whose text has no budget or look-back part.
constexpr const char16_t *kFree = u"Serbest — Grup başına maks. 8 sayaç";

INSTANTIATE_TEST_SUITE_P(
    Bands, IntervalAdvisorTest,
    ::testing::Values(
        BandCase{"i1", u"0 * * * * *", u"100000000000", 2, false, 0,
                 u"KURAL [1 dk | bütçe:45sn]: Maks 2 sayaç", u" | Geriye: son 1 dk"},
        BandCase{"i2", u"0 */2 * * * *", u"100000000000", 4, false, 0,
                 u"KURAL [2 dk | bütçe:90sn]: Maks 4 sayaç", u" | Geriye: son 2 dk"},
        BandCase{"i3", u"0 */3 * * * *", kAll, 8, false, 0, kFree, kFree},
        BandCase{"i5", u"0 */5 * * * *", u"110000000000", 3, false, 0,
                 u"KURAL [5 dk | bütçe:225sn]: Maks 3 sayaç", u" | Geriye: son 4 saat"},
        BandCase{"i10", u"0 */10 * * * *", u"111000000000", 4, false, 0,
                 u"KURAL [10 dk | bütçe:450sn]: Maks 4 sayaç", u"1 sayaç ≈155sn. | Geriye: son 4 saat"},
        BandCase{"i11", u"0 */11 * * * *", u"111000000000", 10, false, 0,
                 u"KURAL [11 dk | bütçe:495sn]: Maks 10 sayaç", u" | Geriye: son 4 saat"},
        BandCase{"i20", u"0 */20 * * * *", u"111000000000", 10, false, 0,
                 u"KURAL [20 dk | bütçe:900sn]: Maks 10 sayaç", u"1 sayaç ≈155sn. | Geriye: son 4 saat"},
        BandCase{"i59", u"0 */59 * * * *", u"111000000000", 10, false, 0,
                 u"KURAL [59 dk | bütçe:2655sn]: Maks 10 sayaç", u" | Geriye: son 4 saat"},
        BandCase{"i60", u"0 0 * * * *", u"111000001000", 16, false, 0,
                 u"KURAL [1 saat | bütçe:2700sn]: Maks 16 sayaç", u"Servis. | Geriye: son 2 saat"},
        BandCase{"i61", u"0 */61 * * * *", kAll, 8, false, 0, kFree, kFree},
        BandCase{"i119", u"0 */119 * * * *", kAll, 8, false, 0, kFree, kFree},
        BandCase{"i120", u"0 0 */2 * * *", u"111000001000", 16, false, 0,
                 u"KURAL [2 saat | bütçe:5400sn]: Maks 16 sayaç", u" | Geriye: son 4 saat"},
        BandCase{"i359", u"0 */359 * * * *", u"111000001000", 16, false, 0,
                 u"KURAL [5 saat | bütçe:16155sn]: Maks 16 sayaç", u" | Geriye: son 4 saat"},
        BandCase{"i360", u"0 0 */6 * * *", kAll, 12, false, 0,
                 u"KURAL [6 saat | bütçe:16200sn]: Maks 12 sayaç — Tüm okuma tipleri.", u" | Geriye: son 4 saat"},
        BandCase{"i1439", u"0 */1439 * * * *", kAll, 12, false, 0, u"KURAL [23 saat | bütçe:64755sn]: Maks 12",
                 u" | Geriye: son 4 saat"},
        BandCase{"i1440", u"0 0 0 * * *", u"111000001000", 16, true, 0,
                 u"KURAL [Günlük | 1 sayaç ≈155sn]: Maks 16 sayaç", u"Profil(90sn). Toplam ≈41 dk."},
        BandCase{"i10079", u"0 */10079 * * * *", u"111000001000", 16, true, 0, u"KURAL [Günlük", u"≈41 dk."},
        BandCase{"i10080", u"0 0 8 * * 1", kAll, 10, true, 0, u"KURAL [Haftalık]: Maks 10 sayaç",
                 u"oturum süresi uzayabilir."},
        BandCase{"i43199", u"0 */43199 * * * *", kAll, 10, true, 0, u"KURAL [Haftalık]", u"uzayabilir."},
        BandCase{"i43200", u"0 0 0 1 * *", kAll, 3, true, 2, u"KURAL [Aylık | dikkat!]: Maks 3 sayaç",
                 u"OSF ≈180sn + Profil ≈360sn. Sadece Tablo ise maks 8 sayaç."},
        BandCase{"lastDay", u"0 0 0 L * *", kAll, 3, true, 2, u"KURAL [Aylık", u"maks 8 sayaç."},
        BandCase{"hemen", u" hemen ", kAll, 0, true, 0, u"Tek sefer çalıştır — başlatıldığında hemen okuma",
                 u"tekrar tetiklenmez."}),
    [](const ::testing::TestParamInfo<BandCase> &param) { return std::string(param.param.name); });

TEST(IntervalAdvisor, WarnsWhenTheGroupHasMoreMetersThanTheLimit)
{
    SetLangResDil(0);
    // Twelve meters are within the hourly limit of 16, so the whole text is compared and holds no
    // warning.
    const IntervalAdvice hourly = adviseInterval(QStringLiteral("0 0 * * * *"), 12);
    EXPECT_EQ(hourly.ruleText, QStringLiteral("KURAL [1 saat | bütçe:2700sn]: Maks 16 sayaç — Tablo + OSF + Profil + "
                                              "Servis. | Geriye: son 2 saat"));
    // The same twelve exceed the limit of 3. The warning stands before the look-back part, which
    // stays last.
    const IntervalAdvice fiveMinutes = adviseInterval(QStringLiteral("0 */5 * * * *"), 12);
    EXPECT_TRUE(fiveMinutes.ruleText.contains(
        QStringLiteral("  [!] Gruptaki sayaç sayısı (12) limiti (3) aşıyor! | Geriye: son 4 saat")));
    // A free interval over its limit shows only the warning.
    const IntervalAdvice free = adviseInterval(QStringLiteral("0 */3 * * * *"), 9);
    EXPECT_EQ(free.ruleText, QStringLiteral("  [!] Gruptaki sayaç sayısı (9) limiti (8) aşıyor!"));
}

TEST(IntervalAdvisor, FollowsTheInterfaceLanguage)
{
    SetLangResDil(1);
    EXPECT_EQ(adviseInterval(QStringLiteral("0 */3 * * * *"), -1).ruleText,
              QStringLiteral("Free — Max. 8 meters per group"));
    // A failed EXPECT doesn't leave the test, so the language is set back even then and later
    // tests see Turkish texts.
    SetLangResDil(0);
}

// A position survives when it is set in the list and allowed by the advice, so a list of all ones
// comes back as the hourly mask itself. The result may be empty: nothing is ticked in place of a
// removed position.
TEST(IntervalAdvisor, UnticksPositionsTheBandDoesNotAllow)
{
    const IntervalAdvice hourly = adviseInterval(QStringLiteral("0 0 * * * *"), -1);
    EXPECT_EQ(restrictReadingList(QStringLiteral("111111111111"), hourly), QStringLiteral("111000001000"));
    // Position 3 only where every position is allowed.
    EXPECT_EQ(restrictReadingList(QStringLiteral("000100000000"), adviseInterval(QStringLiteral("0 0 0 * * *"), -1)),
              QStringLiteral("000000000000"));
    EXPECT_EQ(restrictReadingList(QStringLiteral("000100000000"), adviseInterval(QStringLiteral("0 0 */6 * * *"), -1)),
              QStringLiteral("000100000000"));
}

TEST(CronPresets, EditTextSelectsTheFirstMatchingPreset)
{
    EXPECT_EQ(kCronPresetCount, 15);
    EXPECT_EQ(cronPresetForText(QStringLiteral("0 0 0 * * *")), 0);
    // Preset 9 writes the daily text, which selects preset 0 again.
    EXPECT_EQ(cronPresetForText(CronPresetText(9)), 0);
    // Surrounding spaces are ignored, and so is the case of the letter in the last-day text below.
    EXPECT_EQ(cronPresetForText(QStringLiteral("  0 */15 * * * * ")), 5);
    EXPECT_EQ(cronPresetForText(QStringLiteral("hemen")), 13);
    EXPECT_EQ(cronPresetForText(QStringLiteral("0 0 0 l * *")), 12);
    // A text that matches no preset, the empty one included, selects the manual entry, the one
    // checked here as editable.
    EXPECT_EQ(cronPresetForText(QStringLiteral("0 */3 * * * *")), kCronPresetManual);
    EXPECT_EQ(cronPresetForText(QString()), kCronPresetManual);
    EXPECT_TRUE(CronPresetText(kCronPresetManual).isEmpty());
    EXPECT_TRUE(cronPresetEditable(kCronPresetManual));
    EXPECT_FALSE(cronPresetEditable(0));
    EXPECT_EQ(CronPresetText(kCronPresetDefault), QStringLiteral("0 0 * * * *"));
    for (int i = 0; i < kCronPresetCount; ++i)
        EXPECT_FALSE(GetLangResText(cronPresetCaptionId(i)).isEmpty()) << i;
}

// Short lists are filled up with zeros and long ones cut after twelve. Any character other than 1
// counts as 0 but keeps its place: "1x2 1" sets positions 0 and 4.
TEST(ReadingList, StoredListsBecomeTwelveFlags)
{
    EXPECT_EQ(normalizedReadingList(QStringLiteral("1")), QStringLiteral("100000000000"));
    EXPECT_EQ(normalizedReadingList(QStringLiteral("101010101010111")), QStringLiteral("101010101010"));
    EXPECT_EQ(normalizedReadingList(QString()), QStringLiteral("000000000000"));
    EXPECT_EQ(normalizedReadingList(QStringLiteral("1x2 1")), QStringLiteral("100010000000"));
}

TEST(DateChoice, CodesMapToTheListAndBack)
{
    const QStringList codes{QStringLiteral("BUGUN"), QStringLiteral("DUN"), QStringLiteral("AY_BASI"),
                            QStringLiteral("GECEN_AY")};
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(IndexToTarihTipi(i), codes.at(i));
        EXPECT_EQ(TarihTipiToIndex(codes.at(i)), i);
    }
    // An index outside the list, on either side, gives the first code.
    EXPECT_EQ(IndexToTarihTipi(-1), QStringLiteral("BUGUN"));
    EXPECT_EQ(IndexToTarihTipi(4), QStringLiteral("BUGUN"));
    EXPECT_EQ(TarihTipiToIndex(QString()), 0);
    // Codes are compared with case: "dun" isn't DUN, whose index is 1, and falls back to 0 as an
    // empty code does.
    EXPECT_EQ(TarihTipiToIndex(QStringLiteral("dun")), 0);
    SetLangResDil(0);
    EXPECT_EQ(GetLangResText(dateChoiceCaptionId(1)), QStringLiteral("Dün"));
    EXPECT_EQ(GetLangResText(dateChoiceCaptionId(2)), QStringLiteral("Aybaşından Bugüne"));
}

} // namespace
