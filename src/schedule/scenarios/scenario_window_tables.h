#pragma once

#include <QString>
#include <QStringList>

// The fixed lists of the scenario manager window: schedule presets, date
// selections and the names of the twelve reading kinds.

struct ScenarioCronPreset
{
    quint16 captionText; // entry of the text table
    const char *cron;    // stored text; nullptr for the manual item
};
inline constexpr int kScenarioCronPresetCount = 12;
inline constexpr int kScenarioManualPreset = kScenarioCronPresetCount - 1;
inline constexpr int kScenarioDefaultPreset = 4; // "Her Saatte"
const ScenarioCronPreset &scenarioCronPreset(int index);
// The first preset whose stored text equals the trimmed text (any case), else
// the manual item.
int matchScenarioCronPreset(const QString &cronText);
// The preset's stored text ("" for the manual item).
QString scenarioCronPresetText(int index);

// The schedule check made before a scenario is stored: an empty text when the
// stored text would start, else why not.
QString scenarioScheduleError(const QString &cronText);

struct ScenarioDateChoice
{
    quint16 captionText;
    const char *code;
};
inline constexpr int kScenarioDateChoiceCount = 5;
const ScenarioDateChoice &scenarioDateChoice(int index);
// Exact match of the stored code; anything else (empty included) is 0.
int matchScenarioDateChoice(const QString &code);
QString scenarioDateChoiceCode(int index);

inline constexpr int kScenarioReadingKindCount = 12;
// "T1 Tablo", "OSF", ... "RSE Komutu".
const QStringList &scenarioReadingKindNames();
// The position of the name (any case), or -1.
int scenarioReadingKindIndex(const QString &name);
