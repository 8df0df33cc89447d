/*
 * Pins the display texts built from a scenario's data: its cron expression in words, its list of
 * readings, its rules and its meters. The cron cases form a table run through one parameterized
 * body, while the other texts are checked by direct calls. The language argument is 0 for Turkish,
 * 1 for English and 2 for German.
 */
#include "schedule/panels/panel_texts.h"

#include "readings/qt_printers.h"
#include "schedule/scenarios/senaryo_records.h"
#include "schedule/scenarios/senaryo.h"

#include <gtest/gtest.h>

namespace {

struct CronTextCase
{
    const char *name;
    const char16_t *cron;
    int dil;
    const char16_t *text;
};

class CronExprTextTest : public ::testing::TestWithParam<CronTextCase>
{
};

TEST_P(CronExprTextTest, ReadableSchedule)
{
    const CronTextCase &c = GetParam();
    EXPECT_EQ(CronExprText(QString::fromUtf16(c.cron), c.dil), QString::fromUtf16(c.text));
}

// The six fields run from seconds to weekday, so "0 30 6 * * *" reads as 06:30; weekday 1 is
// Monday and 7 is Sunday. The last four cases have no wording and must come back unchanged. The
// case name becomes part of the test name, so it has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Schedules, CronExprTextTest,
    ::testing::Values(CronTextCase{"mondayTr", u"0 0 8 * * 1", 0, u"Her Pazartesi 08:00"},
                      CronTextCase{"mondayEn", u"0 0 8 * * 1", 1, u"Every Monday at 08:00"},
                      CronTextCase{"mondayDe", u"0 0 8 * * 1", 2, u"Jeden Montag um 08:00"},
                      CronTextCase{"sunday", u"0 0 8 * * 7", 0, u"Her Pazar 08:00"},
                      CronTextCase{"minute", u"0 * * * * *", 0, u"Her dakika"},
                      CronTextCase{"hour", u"0 0 * * * *", 0, u"Her saat başı"},
                      CronTextCase{"hourAt", u"0 15 * * * *", 0, u"Her saat :15"},
                      CronTextCase{"daily", u"0 30 6 * * *", 0, u"Her gün 06:30"},
                      CronTextCase{"dailyDe", u"0 30 6 * * *", 2, u"Täglich 06:30"},
                      CronTextCase{"monthly", u"0 0 0 1 * *", 0, u"Her ayın 1'i 00:00"},
                      CronTextCase{"step", u"0 */5 * * * *", 0, u"0 */5 * * * *"},
                      CronTextCase{"lastDay", u"0 0 0 L * *", 0, u"0 0 0 L * *"},
                      CronTextCase{"hemen", u"HEMEN", 1, u"HEMEN"},
                      CronTextCase{"fiveFields", u"0 8 * * 1", 0, u"0 8 * * 1"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(PanelTexts, ReadingListNamesInEachLanguage)
{
    // Each character is an on/off flag for the reading at its position: ones at 0 and 1 select the
    // first two names, a one at position 3 selects P.02.
    EXPECT_EQ(OkumaListesiNames(QStringLiteral("110000000000"), 0), QStringLiteral("T1 Tablo, OSF Enerji"));
    EXPECT_EQ(OkumaListesiNames(QStringLiteral("110000000000"), 1), QStringLiteral("T1 Table, OSF Energy"));
    EXPECT_EQ(OkumaListesiNames(QStringLiteral("000100000000"), 2), QStringLiteral("P.02 Netzprofil"));
    EXPECT_EQ(OkumaListesiNames(QStringLiteral("000000000000"), 0), QStringLiteral("(yok)"));
    // A null string counts as nothing selected.
    EXPECT_EQ(OkumaListesiNames(QString(), 1), QStringLiteral("(none)"));
    // Characters past the twelfth count as off.
    EXPECT_EQ(OkumaListesiNames(QStringLiteral("0000000000001"), 2), QStringLiteral("(keine)"));
}

TEST(PanelTexts, RulesSummaryAndMeters)
{
    TOkumaKural first;
    first.OkumaIdx = 0;
    first.ExceleKaydet = true;
    first.ExcelGoster = false;
    first.HamVeriKaydet = true;
    first.VTKaydet = true;
    first.EkrandaGoster = false;
    // Copied so that only ExceleKaydet differs, which takes the X out of "XHV" and leaves "HV".
    TOkumaKural second = first;
    second.OkumaIdx = 1;
    second.ExceleKaydet = false;
    TOkumaKural none = second;
    // Position 14 has no name in the list, so the text falls back to the number; with no flag
    // letter left, a dash follows the colon.
    none.OkumaIdx = 14;
    none.HamVeriKaydet = false;
    none.VTKaydet = false;
    EXPECT_EQ(scenarioRulesText({first, second}, 0), QStringLiteral("T1 Tablo:XHV  OSF Enerji:HV"));
    EXPECT_EQ(scenarioRulesText({none}, 1), QStringLiteral("14:-"));

    TSenaryoSayac a;
    a.Seri = QStringLiteral("111");
    a.MeterCode = QStringLiteral("Trafo");
    TSenaryoSayac b;
    // Without a MeterCode the serial number stands alone, with no dash after it.
    b.Seri = QStringLiteral("222");
    EXPECT_EQ(scenarioMetersText({a, b}), QStringLiteral("111 – Trafo, 222"));
}

} // namespace
