/*
 * Takes the date and time formats from the system locale and writes times with them. The parser's
 * format builds on the user's long time, already without its zone field, and then puts colons
 * between the fields.
 */
#include "readings/sheet_time_text.h"

#include <QLocale>

namespace {

// The locale's long time form without its time-zone field: the station's
// times are wall-clock times of the meter, never zoned.
QString withoutTimeZone(const QString &format)
{
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    // Dropping the zone field can leave a blank behind: "HH:mm:ss t" becomes "HH:mm:ss " and is
    // trimmed here.
    return out.simplified();
}

} // namespace

SheetTimeFormat SheetTimeFormat::user()
{
    const QLocale locale = QLocale::system();
    return {locale.dateFormat(QLocale::ShortFormat), withoutTimeZone(locale.timeFormat(QLocale::LongFormat))};
}

SheetTimeFormat SheetTimeFormat::parser()
{
    return {QStringLiteral("dd.MM.yy"), withColonTimeSeparators(user().longTime)};
}

QString withColonTimeSeparators(const QString &timeFormat)
{
    const auto isField = [](QChar c) { return c == u'h' || c == u'H' || c == u'm' || c == u's'; };
    QString out = timeFormat;
    bool quoted = false;
    // Both neighbours are read, so the first and last characters are left out. In "ss.zzz" the dot
    // stays, as z is not counted as a field.
    for (qsizetype i = 1; i + 1 < out.size(); ++i) {
        if (out[i] == u'\'')
            quoted = !quoted;
        else if (!quoted && !out[i].isLetterOrNumber() && !out[i].isSpace() && isField(out[i - 1]) && isField(out[i + 1]))
            out[i] = u':';
    }
    return out;
}

QString SheetTimeFormat::text(const QDateTime &when) const
{
    const QString date = when.date().toString(shortDate);
    const QTime time = when.time();
    // Milliseconds count too: a winter copy at 00:00:00.001 keeps its time.
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0 && time.msec() == 0)
        return date;
    // The winter copy of an hour the meter repeats carries its millisecond.
    const QString millis =
        time.msec() == 0 ? QString() : u'.' + QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
    return date + u' ' + time.toString(longTime) + millis;
}
