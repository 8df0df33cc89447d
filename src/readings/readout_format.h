#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// How the readout parser and the writers read numbers, dates and times of a
// readout: "." separates decimals, dates are day.month.year ("dd.mm.yy",
// two-digit years in the window of the 50 years around now) and times
// hour:minute[:second]. The invariant form reads month/day/year with "/".
struct ReadoutFormat
{
    enum class Order { DayMonthYear, MonthDayYear };
    QChar dateSeparator = u'.';
    QChar timeSeparator = u':';
    Order order = Order::DayMonthYear;

    static ReadoutFormat parser() { return {}; }
    static ReadoutFormat invariant() { return {u'/', u':', Order::MonthDayYear}; }

    bool tryReadDate(const QString &text, QDate &date) const;
    bool tryReadTime(const QString &text, QTime &time) const;
    // A date, a time, or a date followed by a blank and a time. A time alone
    // lies on the zero day 30.12.1899, as the station's date-time values did.
    // The answer is the meter's wall clock (a Qt::UTC value used as a plain
    // date and time), so a time that this computer's summer time skips or
    // repeats reads as written and counts on by plain minutes.
    bool tryReadDateTime(const QString &text, QDateTime &when) const;
    // The same as its date and wall-clock time, for values that are stored
    // as the meter wrote them (a time alone on the zero day).
    bool tryReadDateTimeParts(const QString &text, QDate &date, QTime &time) const;
};

// A readout number ("." as decimal separator, blanks around allowed); a text
// that does not read as a finite number gives 0.
double readReadoutNumber(QStringView text);
// The same, telling whether the text read.
bool tryReadReadoutNumber(QStringView text, double &value);
// The decimals a readout number is written with: the digits after its ".",
// as many as keep the number within the 15 significant digits a double
// holds exactly; 0 for a text without them or one that does not read.
int readoutDecimals(QStringView text);

// The parser's date reader: key "0.9.1" reads a time, "0.9.2" a date, any
// other key ("DT") a date-time, each first as written, then in the invariant
// form, then after normalising the meter's compact forms. The answer is a
// wall-clock value as tryReadDateTime gives it.
bool TryParseReadingDate(const QString &value, const QString &key, QDateTime &when);

// The zero day of the station's date-time values.
QDate zeroDay();
