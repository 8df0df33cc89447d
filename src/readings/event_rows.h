#pragma once

#include "readings/parse_records.h"
#include "readings/sheet_time_text.h"

#include <QDateTime>
#include <QString>

// The description of one event record of "P.200" (grid events), "P.210"
// (tamper events) or "P.211" (voltage events), in the interface language.
// `valueCount` is the record's DD field already read. "P.200" and "P.210"
// records with two values or more carry an end time, glued to the text in
// the parser's time form; one that does not read throws ReadoutError.
QString eventDescription(const QString &komut, const XPars &record, int valueCount, int lang);

// The time of an event record: its first field read as a date-time.
// Throws ReadoutError when it does not read.
QDateTime eventTime(const XPars &record);
