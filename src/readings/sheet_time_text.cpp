#include "readings/sheet_time_text.h"

#include <QLocale>

SheetTimeFormat SheetTimeFormat::user()
{
    const QLocale locale = QLocale::system();
    return {locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat)};
}

SheetTimeFormat SheetTimeFormat::parser()
{
    return {QStringLiteral("dd.MM.yy"), user().longTime};
}

QString SheetTimeFormat::text(const QDateTime &when) const
{
    const QString date = when.date().toString(shortDate);
    const QTime time = when.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0 && time.msec() == 0)
        return date;
    return date + u' ' + time.toString(longTime);
}
