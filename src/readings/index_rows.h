#pragma once

#include "readings/parse_records.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <variant>

// A number of a readout: its value and the decimals the meter wrote it with,
// which the sheet shows (a wide column would otherwise show the nearest
// binary fraction's digits).
struct SheetNumber
{
    double value = 0;
    int decimals = 0;
    bool operator==(const SheetNumber &) const = default;
};

// One cell of a reading sheet: empty, text, number or date-time.
using SheetValue = std::variant<std::monostate, QString, SheetNumber, QDateTime>;

// One row of the index sheet: code, display code, history index, value,
// unit, record date and type (the code's name with its kind words).
using IndexSheetRow = std::array<SheetValue, 7>;

// The header row of the index sheet in the interface language.
IndexSheetRow indexSheetHeader(int lang);

// The sheet row of one cleaned readout line. Names come from the code-name
// file of `brand`; the lookup's error (an unreadable file) is thrown. The
// meter's clock ("0.9.1") is shown as text in `longTime`, the user's long
// time format.
IndexSheetRow buildIndexRow(const SPars &parts, const QString &brand, int lang, const QString &longTime);
IndexSheetRow buildIndexRow(const QString &line, const QString &brand, int lang, const QString &longTime);
