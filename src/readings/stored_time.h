#pragma once

#include <QDateTime>
#include <QString>

// Stored times are text "yyyy-MM-dd HH:mm:ss"; an invalid time is the zero
// day 30.12.1899 00:00, as "nothing yet" was written before.
QString storedTimeText(const QDateTime &when);
// The same for a date and wall-clock time as the meter gave them, never
// moved by this computer's summer time.
QString storedTimeText(const QDate &date, const QTime &time);
// A period's stored time: "yyyy-MM-dd HH:mm:ss", with ".zzz" appended when
// the time has milliseconds (the winter copy of a repeated hour).
QString storedPeriodText(const QDateTime &when);
