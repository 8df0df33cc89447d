/*
 * Checks the lookups that turn stored scenario texts into list positions and back: cron presets,
 * date codes and reading kinds. They differ in how a miss is reported: an unknown cron text
 * becomes the manual preset, an unknown date code becomes 0 and an unknown reading name becomes
 * -1. The schedule check returns an error text, empty when the schedule is accepted.
 */
#include "schedule/scenarios/scenario_window_tables.h"

#include <gtest/gtest.h>

namespace {

struct PresetCase
{
    const char *name;
    const char *cron;
    int preset;
};

class ScenarioCronPresetTest : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P(ScenarioCronPresetTest, MatchesTheStoredText)
{
    EXPECT_EQ(matchScenarioCronPreset(QString::fromUtf8(GetParam().cron)), GetParam().preset);
}

// Surrounding blanks are ignored, and "hemen" matches in lower case. A usable schedule that is no
// preset, such as daily at seven, lands on manual just like an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioCronPresetTest,
    ::testing::Values(PresetCase{"Every15Minutes", "0 */15 * * * *", 2},
                      PresetCase{"TrimmedText", "  0 0 * * * * ", kScenarioDefaultPreset},
                      PresetCase{"DailyAtSevenIsManual", "0 0 7 * * *", kScenarioManualPreset},
                      PresetCase{"HemenAnyCase", "hemen", 10},
                      PresetCase{"EmptyIsManual", "", kScenarioManualPreset}),
    [](const ::testing::TestParamInfo<PresetCase> &testCase) { return std::string(testCase.param.name); });

TEST(ScenarioWindowTables, PresetTextsRoundTrip)
{
    // The manual preset's number doubles as the end of the real presets. As each text must lead
    // back to its own position, no two presets may share a text.
    for (int i = 0; i < kScenarioManualPreset; ++i)
        EXPECT_EQ(matchScenarioCronPreset(scenarioCronPresetText(i)), i);
    EXPECT_TRUE(scenarioCronPresetText(kScenarioManualPreset).isEmpty());
}

TEST(ScenarioWindowTables, ScheduleCheckRefusesWhatWouldNotStart)
{
    EXPECT_TRUE(scenarioScheduleError(QStringLiteral("0 */15 * * * *")).isEmpty());
    EXPECT_TRUE(scenarioScheduleError(QStringLiteral("HEMEN")).isEmpty());
    // Minute 99 lies outside 0 to 59, and a text of blanks counts as no schedule.
    EXPECT_FALSE(scenarioScheduleError(QStringLiteral("0 99 * * * *")).isEmpty());
    EXPECT_FALSE(scenarioScheduleError(QStringLiteral("  ")).isEmpty());
}

TEST(ScenarioWindowTables, DateCodesMatchExactly)
{
    EXPECT_EQ(matchScenarioDateChoice(QStringLiteral("BUGUN")), 2);
    // Unlike the preset lookup, this one forgives neither the letter Ü nor lower case; position 0
    // stands for no match, and its code is empty.
    EXPECT_EQ(matchScenarioDateChoice(QStringLiteral("BUGÜN")), 0);
    EXPECT_EQ(matchScenarioDateChoice(QStringLiteral("dun")), 0);
    EXPECT_EQ(scenarioDateChoiceCode(0), QString());
    EXPECT_EQ(scenarioDateChoiceCode(4), u"GECEN_AY");
}

TEST(ScenarioWindowTables, ReadingKindNamesMapBackToPositions)
{
    EXPECT_EQ(scenarioReadingKindNames().size(), kScenarioReadingKindCount);
    EXPECT_EQ(scenarioReadingKindIndex(QStringLiteral("kontak komutu")), 10);
    EXPECT_EQ(scenarioReadingKindIndex(QStringLiteral("Yük Profili (P.01)")), 2);
    // A miss is negative, so a caller has to test the result before using it as an index.
    EXPECT_EQ(scenarioReadingKindIndex(QStringLiteral("yok")), -1);
}

} // namespace
