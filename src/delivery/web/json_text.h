#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// JSON bodies keep their members in the order they were added.
using JsonValue = nlohmann::ordered_json;

// A QString as a JSON string value.
JsonValue jsonString(const QString &text);

// Compact JSON text as the web service expects it: no blanks; in strings
// \" \\ \/ \b \t \n \f \r, every other character below 32 and every
// character above 127 as \u and four upper-case hexadecimal digits of its
// UTF-16 code unit, so the text is plain ASCII. Numbers that are not finite
// are written as null; other floating numbers with up to 15 significant digits.
QString toJsonText(const JsonValue &value);
