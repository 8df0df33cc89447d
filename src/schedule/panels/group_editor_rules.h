#pragma once

#include <QString>

#include <array>

// The editing rules of the group manager window, free of widgets: schedule
// presets, the interval advisor, the reading-list code and the date choice.

inline constexpr int kReadingKindCount = 12;
inline constexpr int kCronPresetCount = 15;
// The last preset: the schedule is typed by hand.
inline constexpr int kCronPresetManual = kCronPresetCount - 1;
// The preset chosen when the window opens ("Her Saatte").
inline constexpr int kCronPresetDefault = 7;
inline constexpr int kDateChoiceCount = 4;

// The stored schedule of a preset; empty for the manual entry and for an
// index outside the list.
QString CronPresetText(int index);
// The text-table id of a preset's caption.
quint16 cronPresetCaptionId(int index);
// The preset that an edited schedule selects: the first of presets 0 to 13
// whose text equals the trimmed edit text ignoring case, else the manual
// entry (so a daily text always selects preset 0).
int cronPresetForText(const QString &editText);
// Only the manual entry leaves the schedule edit editable.
inline bool cronPresetEditable(int index) { return index == kCronPresetManual; }

// The twelve-character reading-list code of a stored or typed list: position
// i is "1" exactly when character i is "1"; a short list is padded with "0",
// characters after the twelfth are ignored.
QString normalizedReadingList(const QString &list);

// The date choice of the window: index 0 "BUGUN", 1 "DUN", 2 "AY_BASI",
// 3 "GECEN_AY", any other index "BUGUN"; and back, every other code (the
// empty one included) to 0.
QString IndexToTarihTipi(int index);
int TarihTipiToIndex(const QString &tarihTipi);
// The text-table id of a date choice's caption.
quint16 dateChoiceCaptionId(int index);

// What the interval advisor makes of the schedule in the edit.
struct IntervalAdvice
{
    bool oneShot = false;
    std::array<bool, kReadingKindCount> allowed{};
    // Meters per group; 0 for a one-shot run (no limit).
    int limit = 8;
    // The whole text of the rule band.
    QString ruleText;
    bool dateBandShown = false;
    // The date choice to select when none is selected yet.
    int defaultDateIndex = 0;
};

// The advice for a schedule text and the selected group's meter count (-1:
// no group selected). Texts in the current interface language.
IntervalAdvice adviseInterval(const QString &cronEditText, int selectedGroupMeterCount);

// The reading list with every position the advice does not allow unticked.
QString restrictReadingList(const QString &list, const IntervalAdvice &advice);
