#pragma once

// The placeholder menu of the template and folder edits.
struct ScenarioPlaceholderItem
{
    const char *caption;
    const char *hint;
    const char *inserts;
};
inline constexpr int kScenarioPlaceholderCount = 14;
extern const ScenarioPlaceholderItem kScenarioPlaceholders[kScenarioPlaceholderCount];
