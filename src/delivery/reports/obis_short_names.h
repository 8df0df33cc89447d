#pragma once

#include <QString>

// The short name of a profile channel's OBIS code ("1-1:1.29.0" ->
// "AEnrImp"): first a key equal to the trimmed code ignoring case, then the
// first key found inside it (case-sensitive), in the table's order. Empty
// when no key matches.
QString ObisShortName(const QString &obis);
