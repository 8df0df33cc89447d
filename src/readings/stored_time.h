#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <limits>

// Stored times are text "yyyy-MM-dd HH:mm:ss"; an invalid time is the zero
// day 30.12.1899 00:00, as "nothing yet" was written before.
QString storedTimeText(const QDateTime &when);
// The same for a date and wall-clock time as the meter gave them, never
// moved by this computer's summer time.
QString storedTimeText(const QDate &date, const QTime &time);
// A period's stored time: "yyyy-MM-dd HH:mm:ss", with ".zzz" appended when
// the time has milliseconds (the winter copy of a repeated hour).
QString storedPeriodText(const QDateTime &when);

// The stored texts of a walk's periods, given on a plain (UTC) clock in
// milliseconds since the epoch: what storedPeriodText writes for the same
// value, the date part written once a day. A text lives until the next call.
class StoredPeriodTexts
{
public:
    QStringView text(qint64 msecs);

private:
    qint64 m_day = std::numeric_limits<qint64>::min();
    bool m_dayWritten = false; // the day's year has four digits
    QChar m_chars[23];
    QString m_other;
};
