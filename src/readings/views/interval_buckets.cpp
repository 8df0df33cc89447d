#include "readings/views/interval_buckets.h"

#include "db/database.h"

#include <QDateTime>

#include <exception>

namespace {

constexpr int kDefaultMinutes = 15;

const QString kHourly = QStringLiteral("Saatlik");
const QString kDaily = QStringLiteral("Günlük");
const QString kMonthly = QStringLiteral("Aylık");

// The stored clock time as seconds since 1970-01-01 00:00, with no zone
// shift: a time in a summer-time gap or overlap keeps its place.
qint64 naiveSeconds(const QString &storedTime, bool &ok)
{
    const QDateTime parsed = QDateTime::fromString(storedTime.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ok = parsed.isValid();
    if (!ok)
        return 0;
    const QDateTime utc(parsed.date(), parsed.time(), Qt::UTC);
    return utc.toSecsSinceEpoch();
}

QString naiveText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
        return naiveText((seconds + bucket.seconds - 1) / bucket.seconds * bucket.seconds);
    case IntervalBucket::Kind::Day:
        return naiveText(seconds - 1).left(10);
    case IntervalBucket::Kind::Month:
        return naiveText(seconds - 1).left(7) + QStringLiteral("-01");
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
    items << QStringLiteral("15") << QStringLiteral("30") << kHourly << kDaily << kMonthly;
    return items;
}

QString intervalItemToKeep(const QStringList &items, const QString &remembered)
{
    return items.contains(remembered) ? remembered : QStringLiteral("15");
}

QString bucketLabelSql(const IntervalBucket &bucket, const QString &column)
{
    switch (bucket.kind) {
    case IntervalBucket::Kind::Seconds:
        return QStringLiteral("datetime(((CAST(strftime('%s', %1) AS INTEGER) + :bucket - 1) / :bucket) * :bucket, "
                              "'unixepoch')")
            .arg(column);
    case IntervalBucket::Kind::Day:
        return QStringLiteral("date(%1, '-1 second')").arg(column);
    case IntervalBucket::Kind::Month:
        return QStringLiteral("strftime('%Y-%m-01', %1, '-1 second')").arg(column);
    }
    return {};
}
