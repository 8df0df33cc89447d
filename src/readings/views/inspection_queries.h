#pragma once

#include "readings/views/grouped_queries.h"
#include "readings/views/view_rows.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// A range in the stored form of times (storedTimeText), in which the panes
// pass their ranges.
StoredRange storedRange(const QDateTime &from, const QDateTime &to);

// The first day of the month 00:00 and the first day of the next month.
std::pair<QDateTime, QDateTime> monthRangeOf(const QDate &day);

// Every meter, ordered by its description: Id, MeterCode, SerialNumber,
// AboneNo, FirmaAdi, KontakKisi, CepTel, Eposta.
ViewRows queryMeterList(Database &db);

// Every index row of the meter (the range does not apply), by group then
// period: MeterId, ObisCode, ObisGrup, MeterDateTime, HistoriID, Val1,
// Exponent, Description.
ViewRows queryIndexValues(Database &db, int meterId);

// The screen log: the meter's watch values at or after the start and
// strictly before the end, of one code when `obisCode` is not empty; newest
// first, ties by code. Fields Id, MeterId, LastReadDateTime, ObisCode, Val1,
// Unit.
ViewRows queryScreenLog(Database &db, int meterId, const StoredRange &range, const QString &obisCode);

// The items of the screen-log filter after "all" (item 0): the meter's
// watched codes, those of the watch screen first by their order, then the
// rest, ties by code; each "code  —  description" or the bare code. The
// description is the smallest of the index rows of every meter under that
// group key, looked up meter by meter through the index by meter and key.
QStringList screenLogFilterItems(Database &db, int meterId);

// The code a filter item stands for: the text up to "  —  " (not trimmed);
// empty for item 0 or an empty text.
QString screenLogFilterCode(const QString &itemText, int itemIndex);

// The event log, both range ends included, newest first: Id, MeterId,
// EventType, EventDateTime, EventCode, Description.
ViewRows queryEvents(Database &db, int meterId, const StoredRange &range);

// At most 500 notifications, both range ends included, newest first then by
// Id descending: Id, SystemAt, NotificationType, Severity, Source (its first
// 40 characters) and Message ("severity | type | message", "INFO" for no
// severity).
ViewRows queryNotifications(Database &db, int meterId, const StoredRange &range);

// The separator of a code and its description in the filter and on the
// watch screen: two blanks, an em dash, two blanks.
QString codeTitleSeparator();
