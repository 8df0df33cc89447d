#include "readings/stored_time.h"

#include "readings/readout_format.h"

QString storedTimeText(const QDateTime &when)
{
    const QDateTime value = when.isValid() ? when : QDateTime(zeroDay(), QTime(0, 0));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString storedTimeText(const QDate &date, const QTime &time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

QString storedPeriodText(const QDateTime &when)
{
    if (!when.isValid() || when.time().msec() == 0)
        return storedTimeText(when);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
