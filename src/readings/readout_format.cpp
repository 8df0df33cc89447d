/*
 * Reads numbers, dates and times of a readout strictly: the whole text must fit the form or the
 * read fails. Dates and times go through scanNumbers, which splits the digit groups, and QDate or
 * QTime then judges the ranges. Numbers try an exact integer path first and from_chars second.
 * TryParseReadingDate stands on top: it picks the reader by key and turns to NormalizeIecDateTime
 * when the text does not read as written.
 */
#include "readings/readout_format.h"

#include "util/iec_value_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Reads up to `maxParts` unsigned numbers separated by `sep` from the whole of
// text (blanks around allowed). Returns the number of parts, 0 on a bad text.
int scanNumbers(const QString &text, QChar sep, int maxParts, int *parts, int *digits)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    int count = 0;
    qsizetype i = 0;
    while (true) {
        if (count == maxParts)
            return 0;
        qsizetype start = i;
        int value = 0;
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong value; the bound of 128 leaves only ASCII.
        while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128) {
            // Nine digits make at most 999999999, which fits an int; a tenth could overflow it.
            if (i - start >= 9)
                return 0;
            value = value * 10 + (t.at(i).unicode() - '0');
            ++i;
        }
        // An empty part fails the whole text, as in "1..2" or after the last separator of
        // "12.03.".
        if (i == start)
            return 0;
        parts[count] = value;
        // Leading zeros count, so windowedYear can tell the year "05" (2 digits, windowed) from
        // "0005" (4 digits, taken as written).
        digits[count] = static_cast<int>(i - start);
        ++count;
        if (i == t.size())
            return count;
        if (t.at(i) != sep)
            return 0;
        ++i;
    }
}

int windowedYear(int year, int digits)
{
    if (digits > 2)
        return year;
    const int pivot = QDate::currentDate().year() - 50;
    // Puts the year in the pivot's century, then moves it up one if it lies before the pivot. With
    // a current year of 2030 the pivot is 1980: 80 gives 1980, while 79 gives 1979 and so becomes
    // 2079.
    year += pivot / 100 * 100;
    if (year < pivot)
        year += 100;
    return year;
}

} // namespace

QDate zeroDay()
{
    return QDate(1899, 12, 30);
}

bool ReadoutFormat::tryReadDate(const QString &text, QDate &date) const
{
    int parts[3] = {};
    int digits[3] = {};
    const int n = scanNumbers(text, dateSeparator, 3, parts, digits);
    if (n < 2)
        return false;
    int day = 0;
    int month = 0;
    if (order == Order::DayMonthYear) {
        day = parts[0];
        month = parts[1];
    } else {
        month = parts[0];
        day = parts[1];
    }
    // A date without a year takes the current one, so "29.02" is valid only in a leap year.
    const int year = n == 3 ? windowedYear(parts[2], digits[2]) : QDate::currentDate().year();
    const QDate candidate(year, month, day);
    if (!candidate.isValid())
        return false;
    date = candidate;
    return true;
}

bool ReadoutFormat::tryReadTime(const QString &text, QTime &time) const
{
    QString t = text.trimmed();
    int msec = 0;
    if (const qsizetype dot = t.indexOf(u'.'); dot >= 0) {
        bool ok = false;
        msec = t.mid(dot + 1).toInt(&ok);
        if (!ok || msec > 999)
            return false;
        t.truncate(dot);
    }
    int parts[3] = {};
    int digits[3] = {};
    const int n = scanNumbers(t, timeSeparator, 3, parts, digits);
    if (n < 2)
        return false;
    const QTime candidate(parts[0], parts[1], n == 3 ? parts[2] : 0, msec);
    if (!candidate.isValid())
        return false;
    time = candidate;
    return true;
}

bool ReadoutFormat::tryReadDateTimeParts(const QString &text, QDate &date, QTime &time) const
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    // Without a blank the text is a date or a time alone; the differing separators keep the two
    // apart, since scanNumbers rejects a foreign one.
    if (blank < 0) {
        if (tryReadDate(t, date)) {
            time = QTime(0, 0);
            return true;
        }
        if (tryReadTime(t, time)) {
            date = zeroDay();
            return true;
        }
        return false;
    }
    // The date may already be written when the time fails, so callers must ignore both results on
    // false; tryReadDateTime reads into locals for that reason.
    return tryReadDate(t.left(blank), date) && tryReadTime(t.mid(blank + 1), time);
}

bool ReadoutFormat::tryReadDateTime(const QString &text, QDateTime &when) const
{
    QDate date;
    QTime time;
    if (!tryReadDateTimeParts(text, date, time))
        return false;
    when = QDateTime(date, time, Qt::UTC);
    return true;
}

namespace {

// A plain decimal ("-12.345", up to 15 digits) read in place: the digits
// make an exact integer and one division by an exact power of ten rounds
// once, so the answer is the correctly rounded one that from_chars gives.
// False when the text is not that simple; the full reader then decides.
bool tryReadPlainDecimal(QStringView t, double &value)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const QChar *chars = t.data();
    const qsizetype size = t.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < size && (chars[i] == u'-' || chars[i] == u'+')) {
        negative = chars[i] == u'-';
        ++i;
    }
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1;
    for (; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // The limit counts leading zeros too. It keeps the integer below 2^53, where a double
            // is exact, and the fraction count within the table of powers.
            if (++count > 15)
                return false;
            digits = digits * 10 + (c - u'0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == u'.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (count == 0)
        return false;
    // "-12.345" arrives here as digits 12345 and fraction 3: 12345 / 1000 gives 12.345, then the
    // sign is applied.
    const double v = static_cast<double>(digits) / powers[fraction < 0 ? 0 : fraction];
    value = negative ? -v : v;
    return true;
}

bool isPlainEnd(QChar c)
{
    return c.unicode() > 0x20 && c.unicode() < 0x7f;
}

} // namespace

bool tryReadReadoutNumber(QStringView text, double &value)
{
    // Blanks around, an optional sign, digits with "." and an exponent; the
    // whole text must read. No locale, no "inf" or "nan".
    if (text.isEmpty())
        return false;
    // Trimming is skipped when both ends are printable ASCII, as there is nothing to remove.
    const QStringView t = isPlainEnd(text.front()) && isPlainEnd(text.back()) ? text : text.trimmed();
    if (tryReadPlainDecimal(t, value))
        return true;
    char buffer[64];
    qsizetype size = t.size();
    if (size == 0 || size >= qsizetype(sizeof buffer))
        return false;
    qsizetype from = 0;
    // from_chars accepts a leading minus but no plus, so the plus is left out of the buffer.
    if (t.at(0) == u'+')
        from = 1;
    qsizetype n = 0;
    for (qsizetype i = from; i < size; ++i) {
        const char16_t c = t.at(i).unicode();
        // Letters other than the exponent's stop here, which keeps out the "inf" and "nan" that
        // from_chars would read, and makes the cast to char lossless.
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E';
        if (!allowed)
            return false;
        buffer[n++] = static_cast<char>(c);
    }
    if (n == 0 || (n == 1 && buffer[0] == '.'))
        return false;
    double v = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, v);
    // The end must be reached, or "1.5-3" would pass as 1.5; a value out of range, such as
    // "1e400", fails by its error code.
    if (error != std::errc() || end != buffer + n || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double readReadoutNumber(QStringView text)
{
    double value = 0;
    return tryReadReadoutNumber(text, value) ? value : 0.0;
}

int readoutDecimals(QStringView text)
{
    double value = 0;
    if (!tryReadReadoutNumber(text, value))
        return 0;
    const QStringView t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    if (point < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = point + 1; i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9'; ++i)
        ++decimals;
    const double whole = std::floor(std::fabs(value));
    // A whole part below 1 counts as one digit, which also avoids log10(0). For
    // "123456789012.34567" there are 12 whole digits, so 3 of the 5 decimals remain.
    const int wholeDigits = whole < 1 ? 1 : static_cast<int>(std::log10(whole)) + 1;
    return std::clamp(decimals, 0, std::max(0, 15 - wholeDigits));
}

bool TryParseReadingDate(const QString &value, const QString &key, QDateTime &when)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return false;
    const ReadoutFormat parser = ReadoutFormat::parser();
    const ReadoutFormat invariant = ReadoutFormat::invariant();

    // The invariant form is not tried for a time, because both forms share the ":" separator and
    // would read the same texts.
    if (key == QLatin1String("0.9.1")) {
        QTime time;
        bool ok = parser.tryReadTime(v, time);
        if (!ok) {
            const QString n = NormalizeIecDateTime(v, key);
            ok = !n.isEmpty() && parser.tryReadTime(n, time);
        }
        if (ok)
            when = QDateTime(zeroDay(), time, Qt::UTC);
        return ok;
    }

    if (key == QLatin1String("0.9.2")) {
        QDate date;
        if (parser.tryReadDate(v, date) || invariant.tryReadDate(v, date)) {
            when = QDateTime(date, QTime(0, 0), Qt::UTC);
            return true;
        }
        // Eight digits without separators are a single part to scanNumbers, so "20240312" failed
        // above and is cut here into 2024, 03 and 12. If all three read but make no valid date,
        // the answer is false without normalising; a text with other characters goes on to the
        // normaliser.
        if (v.size() == 8) {
            bool okYear = false;
            bool okMonth = false;
            bool okDay = false;
            const int year = v.mid(0, 4).toInt(&okYear);
            const int month = v.mid(4, 2).toInt(&okMonth);
            const int day = v.mid(6, 2).toInt(&okDay);
            if (okYear && okMonth && okDay) {
                const QDate compact(year, month, day);
                if (!compact.isValid())
                    return false;
                when = QDateTime(compact, QTime(0, 0), Qt::UTC);
                return true;
            }
        }
        const QString n = NormalizeIecDateTime(v, key);
        if (n.isEmpty() || !parser.tryReadDate(n, date))
            return false;
        when = QDateTime(date, QTime(0, 0), Qt::UTC);
        return true;
    }

    // The order of the two forms cannot change a date's meaning, as one needs "." and the other
    // "/"; when is set only by the reader that succeeds.
    if (parser.tryReadDateTime(v, when) || invariant.tryReadDateTime(v, when))
        return true;
    const QString n = NormalizeIecDateTime(v, key);
    return !n.isEmpty() && (parser.tryReadDateTime(n, when) || invariant.tryReadDateTime(n, when));
}
