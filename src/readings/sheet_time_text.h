#pragma once

#include <QDateTime>
#include <QString>

// How the reading sheets write a time as text: the short date, a blank and
// the long time, the time left out when it is exactly midnight; a time with
// milliseconds (the winter copy of a repeated hour) ends in ".zzz".
struct SheetTimeFormat
{
    QString shortDate; // Qt date format, e.g. "dd.MM.yyyy"
    QString longTime;  // Qt time format, e.g. "HH:mm:ss"

    // The user's locale settings.
    static SheetTimeFormat user();
    // The readout parser's settings: "dd.MM.yy" and the user's long time.
    static SheetTimeFormat parser();

    QString text(const QDateTime &when) const;
};

// A time format with ":" between its fields whatever separator it had
// ("HH.mm.ss" gives "HH:mm:ss"); quoted text and other characters stay.
QString withColonTimeSeparators(const QString &timeFormat);
