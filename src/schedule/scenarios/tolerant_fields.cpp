/*
 * Reads booleans and date-times from database values whose stored type may vary, and gives the
 * caller's default where a value is missing or unreadable. The column functions fetch a value by
 * name through `columnValue` and pass it to the matching field function, which tries the native
 * types first and text last. They also turn an exception on the way into the default, so one bad
 * column does not stop the load of a record.
 */
#include "schedule/scenarios/tolerant_fields.h"

#include "db/database.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

bool isInteger(const QString &text, qint64 &value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

QDateTime fromDayCount(double days)
{
    // NaN and infinity have no integer value, so they must be turned away before the casts below.
    if (!std::isfinite(days))
        return {};
    const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
    const double wholeDays = std::floor(days);
    // The fraction of the day, rounded to the millisecond: 2.5 splits into 2 days and 43200000 ms,
    // which is noon two days after the origin.
    const qint64 ms = std::llround((days - wholeDays) * 86400000.0);
    return origin.addDays(qint64(wholeDays)).addMSecs(ms);
}

QDateTime invariantDateTime(const QString &text)
{
    // A text must fit a format in full: "2024-03-05 10:20" is refused by the first four and read
    // by the fifth.
    static const QStringList formats{
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-dd HH:mm"),        QStringLiteral("yyyy-MM-dd"),
    };
    for (const QString &format : formats) {
        const QDateTime value = QDateTime::fromString(text, format);
        if (value.isValid())
            return value;
    }
    return {};
}

QDateTime localeDateTime(const QString &text)
{
    // Depends on the machine's regional settings, so the same text can read differently elsewhere.
    // A date without a time becomes midnight.
    const QLocale locale = QLocale::system();
    QDateTime value = locale.toDateTime(text, QLocale::ShortFormat);
    if (value.isValid())
        return value;
    const QDate date = locale.toDate(text, QLocale::ShortFormat);
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

QDateTime byHand(const QString &text)
{
    // Splits at the first blank: "5.3.24 7:05" gives the date part "5.3.24" and the time part
    // "7:05".
    const qsizetype blank = text.indexOf(u' ');
    const QString datePart = blank < 0 ? text : text.left(blank);
    const QString timePart = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    const QStringList pieces = datePart.split(u'.');
    if (pieces.size() != 3)
        return {};
    const int day = numberOr(pieces[0], 0);
    const int month = numberOr(pieces[1], 0);
    // The fallback is -1 because 0 is a valid short year: "00" becomes 2000, while an unreadable
    // year stays negative and is refused below.
    int year = numberOr(pieces[2], -1);
    if (year >= 0 && year <= 99)
        year += 2000;
    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        return {};
    // Seconds are optional. A missing or unreadable time does not reject the date; it becomes
    // midnight.
    QTime time = QTime::fromString(timePart, QStringLiteral("H:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(timePart, QStringLiteral("H:mm"));
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

} // namespace

QVariant columnValue(const Statement &query, const QString &name)
{
    // A missing column yields an invalid QVariant, which the field readers treat like null.
    const int column = query.columnIndex(name);
    return column < 0 ? QVariant() : query.value(column);
}

bool ReadBoolField(const QVariant &field, bool defaultValue)
{
    if (!field.isValid() || field.isNull())
        return defaultValue;
    if (field.typeId() == QMetaType::LongLong || field.typeId() == QMetaType::Int)
        return field.toLongLong() != 0;
    if (field.typeId() == QMetaType::Bool)
        return field.toBool();
    // A double is turned into text to share the path below: 1.0 becomes "1" and is true, 0.5
    // becomes "0.5", matches nothing and gives the default.
    const QString text = field.typeId() == QMetaType::Double ? QString::number(field.toDouble())
                                                              : field.toString().trimmed().toLower();
    if (text.isEmpty())
        return defaultValue;
    static const QStringList yes{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("t"),
                                 QStringLiteral("yes"), QStringLiteral("y"), QStringLiteral("on"),
                                 QStringLiteral("evet")};
    static const QStringList no{QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("f"),
                                QStringLiteral("no"), QStringLiteral("n"), QStringLiteral("off"),
                                QStringLiteral("hayir")};
    if (yes.contains(text))
        return true;
    if (no.contains(text))
        return false;
    qint64 number = 0;
    // Integers outside the two word lists follow the zero rule: "5" and "-1" are true, "00" is
    // false.
    if (isInteger(text, number))
        return number != 0;
    return defaultValue;
}

bool ReadBoolColumn(const Statement &query, const QString &name, bool defaultValue)
{
    try {
        return ReadBoolField(columnValue(query, name), defaultValue);
    } catch (...) {
        return defaultValue;
    }
}

QDateTime ReadDateTimeField(const QVariant &field, const QDateTime &defaultValue)
{
    if (!field.isValid() || field.isNull())
        return defaultValue;
    if (field.typeId() == QMetaType::QDateTime)
        return field.toDateTime();
    // Numbers are taken as days since the origin in `fromDayCount`, with the time of day as the
    // fraction.
    if (field.typeId() == QMetaType::LongLong || field.typeId() == QMetaType::Double) {
        const QDateTime value = fromDayCount(field.toDouble());
        return value.isValid() ? value : defaultValue;
    }
    const QString text = field.toString().trimmed();
    if (text.isEmpty())
        return defaultValue;
    // The order sets the priority: fixed formats before the system locale, the day.month.year
    // split last. All three are computed before the loop starts.
    for (const QDateTime &value : {invariantDateTime(text), localeDateTime(text), byHand(text)}) {
        if (value.isValid())
            return value;
    }
    return defaultValue;
}

QDateTime ReadDateTimeColumn(const Statement &query, const QString &name, const QDateTime &defaultValue)
{
    try {
        return ReadDateTimeField(columnValue(query, name), defaultValue);
    } catch (...) {
        return defaultValue;
    }
}
