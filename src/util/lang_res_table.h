#pragma once

// One row of the interface text table: the texts of one id in UTF-8, by
// column (0 Turkish, 1 English, 2 German).
struct LangResRow
{
    const char *tr;
    const char *en;
    const char *de;
};

// Ids 0 to 475.
inline constexpr int kLangResCount = 476;

extern const LangResRow kLangResTable[kLangResCount];
