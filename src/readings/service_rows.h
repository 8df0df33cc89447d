#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <variant>

// One cell of the service sheet: empty (left as the template has it), text,
// number, date-time, or a date alone.
using ServiceCell = std::variant<std::monostate, QString, double, QDateTime, QDate>;

// Code, history id, value, unit, record date and type (the code's name).
using ServiceRow = std::array<ServiceCell, 6>;

// Row 0: the six column headers of the text table in language lang.
ServiceRow serviceSheetHeader(int lang);
// Row 1: the multiplier caption and the job's multiplier.
ServiceRow serviceMultiplierRow(double carpan, int lang);

// The row of one cleaned line of a service readout. Dates and times are read
// strictly: one that does not read throws ReadoutError. `longTimeFormat` is
// the locale's long time form for the meter clock. Names come from the
// code-name file of brand (an unreadable file throws).
ServiceRow buildServiceRow(const QString &line, const QString &brand, int lang, const QString &longTimeFormat);
