/*
 * Turns the text of the interval editor into a bucket and a stored time into the label of its
 * bucket, and works out which intervals the editor offers. The recording period from
 * guessRecordingMinutes feeds intervalItemsFor, intervalItemToKeep picks the selection, and
 * bucketForIntervalText translates it for bucketLabel. Labels are computed on plain seconds since
 * 1970 taken from the stored digits, with no time zone involved. Times with the same label belong
 * to the same bucket.
 */
#include "readings/views/interval_buckets.h"

#include "db/database.h"


#include <exception>

namespace {

constexpr int kDefaultMinutes = 15;

// These texts are both offered by intervalItemsFor and compared exactly by bucketForIntervalText,
// so the two must keep using the same constants.
const QString kHourly = QStringLiteral("Saatlik");
const QString kDaily = QStringLiteral("Günlük");
const QString kMonthly = QStringLiteral("Aylık");

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // The year is counted from March, which puts the leap day at its end: January and February
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    // Division in C++ rounds toward zero; the 399 makes it round down for negative years, so yoe
    // stays within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days; the last term moves day 0 from 0000-03-01 to 1970-01-01.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. Day 0 becomes 719468, which is era 4, year 369 of the era and day
// 306 counted from March 1, hence 1970-01-01.
void civilFromDays(qint64 z, int &year, int &month, int &day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The caller must make sure that the text reaches `at + count`. `ok` is only ever cleared here, so
// one failure survives the later calls that share it.
int digits(const QString &text, int at, int count, bool &ok)
{
    int value = 0;
    for (int i = at; i < at + count; ++i) {
        const QChar ch = text.at(i);
        if (ch < u'0' || ch > u'9') {
            ok = false;
            return 0;
        }
        value = value * 10 + (ch.unicode() - u'0');
    }
    return value;
}

// The stored clock time "yyyy-mm-dd hh:nn:ss" as seconds since 1970-01-01
// 00:00 with no zone shift, so a time in a summer-time gap or overlap keeps
// its place. A time stored without its seconds ("yyyy-mm-dd hh:nn") or
// without its clock part ("yyyy-mm-dd") is read as its start: :00 or
// midnight. Read digit by digit: the panes label thousands of rows.
qint64 naiveSeconds(const QString &storedTime, bool &ok)
{
    const qsizetype size = storedTime.size();
    const bool withClock = size >= 16;
    const bool withSeconds = size >= 19;
    // Text beyond the seconds is ignored, while lengths such as 13 or 17 are refused. The
    // separators are not looked at, so a "T" before the clock part reads like a blank.
    ok = size == 10 || size == 16 || withSeconds;
    if (!ok)
        return 0;
    const int year = digits(storedTime, 0, 4, ok);
    const int month = digits(storedTime, 5, 2, ok);
    const int day = digits(storedTime, 8, 2, ok);
    const int hour = withClock ? digits(storedTime, 11, 2, ok) : 0;
    const int minute = withClock ? digits(storedTime, 14, 2, ok) : 0;
    const int second = withSeconds ? digits(storedTime, 17, 2, ok) : 0;
    ok = ok && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    if (!ok)
        return 0;
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

QString naiveText(qint64 seconds, bool withTime = true)
{
    // Rounds down for times before 1970 too: -1 gives day -1 and rest 86399, which is 1969-12-31
    // 23:59:59.
    const qint64 days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const qint64 rest = seconds - days * 86400;
    int year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(year, 4, 10, QLatin1Char('0'))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'));
    if (!withTime)
        return date;
    return date + QStringLiteral(" %1:%2:%3")
                      .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                      .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                      .arg(rest % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

IntervalBucket bucketForIntervalText(const QString &text)
{
    if (text == QLatin1String("5"))
        return {IntervalBucket::Kind::Seconds, 300};
    if (text == QLatin1String("10"))
        return {IntervalBucket::Kind::Seconds, 600};
    if (text == QLatin1String("30"))
        return {IntervalBucket::Kind::Seconds, 1800};
    if (text == kHourly || text == QLatin1String("60"))
        return {IntervalBucket::Kind::Seconds, 3600};
    if (text == kDaily)
        return {IntervalBucket::Kind::Day, 0};
    if (text == kMonthly)
        return {IntervalBucket::Kind::Month, 0};
    // Reached by "15" as well as by unknown texts.
    return {IntervalBucket::Kind::Seconds, 900};
}

QString bucketLabel(const QString &storedTime, const IntervalBucket &bucket)
{
    bool ok = false;
    const qint64 seconds = naiveSeconds(storedTime, ok);
    if (!ok)
        return {};
    switch (bucket.kind) {
    case IntervalBucket::Kind::Seconds:
        // Rounds up to the period's end, and a time already on a boundary stays: with 900 seconds,
        // 10:00:01 and 10:15:00 both give 10:15:00. The last period of a day is labelled 00:00:00
        // of the next day. The bucket's seconds must not be 0.
        return naiveText((seconds + bucket.seconds - 1) / bucket.seconds * bucket.seconds);
    case IntervalBucket::Kind::Day:
        // One second less moves midnight into the day it closes: 2024-05-02 00:00:00 gives
        // 2024-05-01.
        return naiveText(seconds - 1, false);
    case IntervalBucket::Kind::Month:
        // The same second keeps 2024-06-01 00:00:00 in May, labelled 2024-05-01.
        return naiveText(seconds - 1, false).left(7) + QStringLiteral("-01");
    }
    return {};
}

int guessRecordingMinutes(Database &db, int meterId)
{
    try {
        Statement oldest = db.prepare("SELECT MeterDateTime FROM OsfData WHERE MeterId = :m "
                                      "ORDER BY MeterDateTime LIMIT 30");
        oldest.bind(":m", meterId);
        QStringList times;
        while (oldest.step())
            times << oldest.text(0);
        if (times.size() < 2)
            return kDefaultMinutes;
        bool firstOk = false;
        bool lastOk = false;
        const qint64 first = naiveSeconds(times.first(), firstOk);
        const qint64 last = naiveSeconds(times.last(), lastOk);
        if (!firstOk || !lastOk)
            return kDefaultMinutes;
        // The average gap, since n times have n - 1 gaps: 30 times over 26100 seconds give 900
        // seconds, or 15 minutes. Missing periods raise the result; equal times give 0 and so the
        // default.
        const qint64 minutes = (last - first) / (times.size() - 1) / 60;
        return minutes < 1 ? kDefaultMinutes : static_cast<int>(minutes);
    } catch (const std::exception &) {
        return kDefaultMinutes;
    }
}

QStringList intervalItemsFor(int recordingMinutes)
{
    QStringList items;
    if (recordingMinutes <= 5)
        items << QStringLiteral("5");
    if (recordingMinutes <= 10)
        items << QStringLiteral("10");
    // These are offered even when the meter records less often; a period of 7 minutes gives "10"
    // and then these.
    items << QStringLiteral("15") << QStringLiteral("30") << kHourly << kDaily << kMonthly;
    return items;
}

QString intervalItemToKeep(const QStringList &items, const QString &remembered)
{
    // "15" is in every list from intervalItemsFor, so the fallback can always be selected.
    return items.contains(remembered) ? remembered : QStringLiteral("15");
}
