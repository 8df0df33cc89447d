/*
 * Writes times as fixed-width text, digit by digit, for speed. The storedTimeText and
 * storedPeriodText functions share one field writer, which leaves unusual years to Qt.
 * StoredPeriodTexts instead keeps a buffer between calls and rewrites its date part only when the
 * day changes.
 */
#include "readings/stored_time.h"

#include "readings/readout_format.h"

namespace {

// Fills from the right and moves out past the field: 7 in width 3 gives "007". Digits beyond the
// width are lost.
void putDigits(QChar *&out, int value, int width)
{
    for (int k = width - 1; k >= 0; --k) {
        out[k] = QChar(char16_t(u'0' + value % 10));
        value /= 10;
    }
    out += width;
}

// "yyyy-MM-dd HH:mm:ss" (with ".zzz" when asked) written from the fields,
// the hot path of a profile's periods; years outside 0..9999 as Qt writes them.
QString fieldsText(const QDate &date, const QTime &time, bool millis)
{
    const int year = date.year();
    if (year < 0 || year > 9999 || !time.isValid()) {
        return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
               time.toString(millis ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    // The text starts uninitialized, so the writes below must fill exactly these 19 or 23
    // characters.
    QString text(millis ? 23 : 19, Qt::Uninitialized);
    QChar *out = text.data();
    putDigits(out, year, 4);
    *out++ = u'-';
    putDigits(out, date.month(), 2);
    *out++ = u'-';
    putDigits(out, date.day(), 2);
    *out++ = u' ';
    putDigits(out, time.hour(), 2);
    *out++ = u':';
    putDigits(out, time.minute(), 2);
    *out++ = u':';
    putDigits(out, time.second(), 2);
    if (millis) {
        *out++ = u'.';
        putDigits(out, time.msec(), 3);
    }
    return text;
}

} // namespace

QString storedTimeText(const QDateTime &when)
{
    const QDateTime value = when.isValid() ? when : QDateTime(zeroDay(), QTime(0, 0));
    return fieldsText(value.date(), value.time(), false);
}

QString storedTimeText(const QDate &date, const QTime &time)
{
    // An invalid date has year 0, which fieldsText would accept as in range, so Qt writes it here.
    if (!date.isValid())
        return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    return fieldsText(date, time, false);
}

QString storedPeriodText(const QDateTime &when)
{
    if (!when.isValid())
        return storedTimeText(when);
    return fieldsText(when.date(), when.time(), when.time().msec() != 0);
}

QStringView StoredPeriodTexts::text(qint64 msecs)
{
    constexpr qint64 dayMs = 86400000;
    // Rounds down before 1970 as well: -1 ms gives day -1, where plain division would give day 0.
    const qint64 day = msecs >= 0 ? msecs / dayMs : -((-msecs + dayMs - 1) / dayMs);
    if (day != m_day) {
        m_day = day;
        const QDate date = QDate(1970, 1, 1).addDays(day);
        m_dayWritten = date.year() >= 0 && date.year() <= 9999;
        if (m_dayWritten) {
            QChar *out = m_chars;
            putDigits(out, date.year(), 4);
            *out++ = u'-';
            putDigits(out, date.month(), 2);
            *out++ = u'-';
            putDigits(out, date.day(), 2);
            *out = u' ';
        }
    }
    // The text is kept in a member because the returned view needs it after the call.
    if (!m_dayWritten) {
        m_other = storedPeriodText(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
        return m_other;
    }
    // Since the day was rounded down, this is 0 to 86399999 even before 1970; the time goes in
    // after the 11 characters of date and blank.
    const int ms = static_cast<int>(msecs - day * dayMs);
    QChar *out = m_chars + 11;
    putDigits(out, ms / 3600000, 2);
    *out++ = u':';
    putDigits(out, ms / 60000 % 60, 2);
    *out++ = u':';
    putDigits(out, ms / 1000 % 60, 2);
    if (ms % 1000 == 0)
        return QStringView(m_chars, 19);
    *out++ = u'.';
    putDigits(out, ms % 1000, 3);
    return QStringView(m_chars, 23);
}
