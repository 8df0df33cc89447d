#pragma once

#include <QString>

#include <optional>

// Conversions with the rules of the Delphi run-time library, for values
// that the Windows station stored as text.

// StrToInt: optional blanks in front, an optional sign, decimal digits, or
// "$"/"0x" followed by hexadecimal digits. Anything else fails.
std::optional<int> strictStrToInt(const QString &text);

// StrToBool: "True" or "False" in any case, or a number, non-zero meaning
// true. An empty or other text fails.
std::optional<bool> strictStrToBool(const QString &text);

// "True" or "False", as the Windows station wrote Booleans.
QString boolToStr(bool value);
