#include "util/iec_value_helpers.h"

#include "platform/delphi_conversions.h"

#include <QStringList>
#include <QTimeZone>

namespace {

// Characters a to b (1-based, inclusive) of value; shorter when value ends.
QString chars(const QString &value, int a, int b)
{
    return value.mid(a - 1, b - a + 1);
}

QString normalizeTime(const QString &value)
{
    if (value.contains(u':'))
        return value;
    const int o = value.size() == 7 ? 1 : 0;
    return chars(value, 1 + o, 2 + o) + u':' + chars(value, 3 + o, 4 + o) + u':'
        + chars(value, 5 + o, 6 + o);
}

QString normalizeDate(const QString &value)
{
    QString year, month, day;
    if (value.contains(u'-')) {
        year = chars(value, 1, 2);
        month = chars(value, 4, 5);
        day = chars(value, 7, 8);
    } else {
        const int o = value.size() == 7 ? 1 : 0;
        year = chars(value, 1 + o, 2 + o);
        month = chars(value, 3 + o, 4 + o);
        day = chars(value, 5 + o, 6 + o);
    }
    return day + u'.' + month + u'.' + ExpandTwoDigitYear(year);
}

QString normalizeDateTime(const QString &value)
{
    QStringList parts; // year, month, day, hour, minute, second
    switch (value.size()) {
    case 13:
        for (int at = 2; at <= 12; at += 2)
            parts << chars(value, at, at + 1);
        break;
    case 12:
        for (int at = 1; at <= 11; at += 2)
            parts << chars(value, at, at + 1);
        break;
    case 14: // yy-mm-dd,hh:mm
        for (int at = 1; at <= 13; at += 3)
            parts << chars(value, at, at + 1);
        parts << QStringLiteral("00");
        break;
    default:
        return {};
    }
    if (parts.count(QStringLiteral("00")) == parts.size())
        return QStringLiteral("00:00:00");
    return parts[2] + u'.' + parts[1] + u'.' + ExpandTwoDigitYear(parts[0]) + u' ' + parts[3] + u':'
        + parts[4] + u':' + parts[5];
}

// The same wall-clock date and time in local time.
QDateTime localAt(QDate date, QTime time)
{
    return QDateTime(date, time);
}

QDate firstOfMonth(QDate date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate lastOfMonth(QDate date)
{
    return QDate(date.year(), date.month(), date.daysInMonth());
}

QString operandTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyMMddHHmm"));
}

QString boundText(QDate date, const char16_t *time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + QString::fromUtf16(time);
}

bool isPreset(const QString &preset, const char16_t *tr, const char16_t *en, const char16_t *de)
{
    return preset == QStringView(tr) || preset == QStringView(en) || preset == QStringView(de);
}

constexpr const char16_t *kMidnightBefore = u"00:00:00";
constexpr const char16_t *kEndOfDay = u"23:59:59";
constexpr const char16_t *kMidnightAfter = u"24:00:00";

// Bound of the end of a chosen range: it reaches past the month of aEnd
// unless the range starts early in the year or ends in another month than
// the current one.
QDate dateSelectEnd(QDate start, QDate end, QDate today)
{
    if (start.month() <= 2 || end.month() != today.month() || end.month() == 12)
        return lastOfMonth(end);
    return lastOfMonth(firstOfMonth(end).addMonths(1));
}

} // namespace

QString ExpandTwoDigitYear(const QString &year)
{
    if (year.size() != 2)
        return year;
    const std::optional<int> value = strictStrToInt(year);
    if (!value)
        return year;
    return QString::number(*value >= 50 ? *value + 1900 : *value + 2000);
}

QString NormalizeIecDateTime(const QString &value, const QString &key)
{
    const QString v = value == u"99-99-99,99:99" ? QStringLiteral("00-00-00,00:00") : value;
    if (key == u"0.9.1")
        return normalizeTime(v);
    if (key == u"0.9.2")
        return normalizeDate(v);
    if (key == u"DT")
        return normalizeDateTime(v);
    return {};
}

namespace {

// A wall-clock date and time in the time representation of `like`, found by
// moving `like` on by the wall-clock distance. Where the zone changes its
// offset in between, the fields give the time; a local time that the change
// to summer time skips stays the moment it stands for (the wall-clock
// distance from `like`). So the answer is valid in every zone.
QDateTime wallClockAs(const QDateTime &like, QDate date, QTime time)
{
    const QDateTime start = like.addMSecs(-like.time().msec());
    const qint64 wallSeconds = QDateTime(start.date(), start.time(), Qt::UTC).secsTo(QDateTime(date, time, Qt::UTC));
    const QDateTime moved = start.addSecs(wallSeconds);
    if (moved.date() == date && moved.time() == time)
        return moved;
    const QDateTime byFields = like.timeSpec() == Qt::TimeZone ? QDateTime(date, time, like.timeZone())
                                                                : QDateTime(date, time, Qt::LocalTime);
    if (byFields.isValid() && byFields.date() == date && byFields.time() == time)
        return byFields;
    return moved;
}

} // namespace

QDateTime RoundUpToInterval(const QDateTime &t, int minutes)
{
    if (minutes <= 0 || !t.isValid())
        return t;
    // The arithmetic runs on the plain wall clock (date and time fields),
    // never on the zone's offsets.
    const QDate date = t.date();
    const QTime time = t.time();
    const int r = time.minute() % minutes;
    if (r == 0)
        return wallClockAs(t, date, QTime(time.hour(), time.minute(), time.second()));
    // Wall-clock minutes of the day at the end of the interval.
    const int end = minutes <= 45 ? time.hour() * 60 + time.minute() - r + minutes
                                  : (time.hour() + 1) * 60;
    return wallClockAs(t, date.addDays(end / 1440), QTime(end % 1440 / 60, end % 60));
}

QString BuildTrhKomut(const QString &preset, const QDateTime &aStart, const QDateTime &aEnd,
                      QString &startText, QString &endText, const QDateTime &now)
{
    const QDate today = now.date();
    QDateTime from;
    QDateTime to;
    if (isPreset(preset, u"Bu Ay", u"This Month", u"Diesen Monat")) {
        from = localAt(firstOfMonth(today), QTime(0, 0));
        to = now;
        startText = boundText(firstOfMonth(today), kMidnightBefore);
        endText = boundText(lastOfMonth(today), kEndOfDay);
    } else if (isPreset(preset, u"Bu Gün", u"Today", u"Heute")) {
        from = localAt(today, QTime(0, 0));
        to = now;
        startText = boundText(today.addDays(-1), kMidnightAfter);
        endText = boundText(today, kMidnightAfter);
    } else if (isPreset(preset, u"Geçen Ay", u"Last Month", u"Letzten Monat")) {
        const QDate previous = firstOfMonth(today).addMonths(-1);
        from = localAt(previous, QTime(0, 0));
        to = localAt(firstOfMonth(today), QTime(0, 0));
        startText = boundText(previous, kMidnightBefore);
        endText = boundText(lastOfMonth(previous), kEndOfDay);
    } else if (isPreset(preset, u"Dün", u"Yesterday", u"Gestern")) {
        // Yesterday from its first to its last minute, the same day that the
        // two bounds name.
        from = localAt(today.addDays(-1), QTime(0, 0));
        to = localAt(today, QTime(0, 0));
        startText = boundText(today.addDays(-2), kMidnightAfter);
        endText = boundText(today.addDays(-1), kMidnightAfter);
    } else if (isPreset(preset, u"Tarih Aralığı", u"Date Select", u"Tag Auswahl")) {
        from = aStart;
        to = aEnd;
        startText = boundText(firstOfMonth(aStart.date()).addDays(-1), kMidnightAfter);
        endText = boundText(dateSelectEnd(aStart.date(), aEnd.date(), today), kMidnightAfter);
    } else {
        startText.clear();
        endText.clear();
        return QStringLiteral("(;)");
    }
    return u'(' + operandTime(from) + u';' + operandTime(to) + u')';
}
