/*
 * Turns stored readings into sums per interval for the OSF and profile panes. Each grouped query
 * reads its rows newest first, sumPerBucket folds neighbouring rows with the same label into one
 * bucket, and the meter's multiplier is applied to the finished sums. The folding relies on the
 * descending order of the SQL, and the values are found by column position, so the SELECT lists
 * and the field lists have to stay in step.
 */
#include "readings/views/grouped_queries.h"

#include "db/database.h"

#include <cmath>

namespace {

constexpr int kProfileChannels = 16;

// Rounds to 5 decimals, with halves going away from zero: 1.234567 becomes 123456.7, then 123457,
// then 1.23457.
double round5(double value)
{
    return std::round(value * 1e5) / 1e5;
}

// A meter without a row or with a NULL Mult counts as 1. A stored 0 is returned as it is and makes
// the multiplied sums 0.
double multiplierOf(Database &db, int meterId)
{
    Statement meter = db.prepare("SELECT Mult FROM Meter WHERE Id = :m");
    meter.bind(":m", meterId);
    if (!meter.step() || meter.isNull(0))
        return 1.0;
    return meter.real(0);
}

// The sums of each bucket of a statement whose rows are a stored time and
// `channels` values, newest first. Every bucket is one row: its label, the
// meter and, per channel, the sum (rounded) and, with `withMultiplied`, the
// multiplied sum right after it.
struct BucketSums
{
    QString label;
    QList<double> sums;
};

// Column 0 must be the time and columns 1 to `channels` the values, hence the channel + 1 below.
// An interval without rows gets no bucket, so the result can have gaps.
QList<BucketSums> sumPerBucket(Statement &rows, int channels, const IntervalBucket &bucket)
{
    QList<BucketSums> buckets;
    while (rows.step()) {
        const QString label = bucketLabel(rows.text(0), bucket);
        // Only the last bucket is compared, which is enough while the rows come in time order;
        // unordered rows would produce the same label more than once.
        if (buckets.isEmpty() || buckets.last().label != label)
            buckets.append({label, QList<double>(channels, 0.0)});
        QList<double> &sums = buckets.last().sums;
        // NULL adds 0, so a bucket whose values are all NULL shows 0 and not an empty cell.
        for (int channel = 0; channel < channels; ++channel)
            sums[channel] += rows.isNull(channel + 1) ? 0.0 : rows.real(channel + 1);
    }
    return buckets;
}

// The times are compared as text, which matches time order because the stored form runs from year
// down to second with fixed widths.
void bindRange(Statement &statement, int meterId, const StoredRange &range)
{
    statement.bind(":m", meterId).bind(":from", range.from).bind(":to", range.to);
}

} // namespace

ViewRows queryGroupedOsf(Database &db, int meterId, const StoredRange &range, const IntervalBucket &bucket)
{
    Statement rows = db.prepare("SELECT MeterDateTime, c1, c2 FROM OsfData WHERE MeterId = :m "
                                "AND MeterDateTime >= :from AND MeterDateTime <= :to ORDER BY MeterDateTime DESC");
    bindRange(rows, meterId, range);
    const QList<BucketSums> buckets = sumPerBucket(rows, 2, bucket);
    const double multiplier = multiplierOf(db, meterId);

    ViewRows result;
    result.fields = {QStringLiteral("MeterDateTime"), QStringLiteral("MeterId"), QStringLiteral("c1"),
                     QStringLiteral("c1x"), QStringLiteral("c2"), QStringLiteral("c2x")};
    // The multiplied value comes from the unrounded sum, so small amounts are not lost: a sum of
    // 0.000004 shows as 0, but with a multiplier of 1000 it gives 0.004.
    for (const BucketSums &b : buckets)
        result.rows << QVariantList{b.label, meterId, round5(b.sums[0]), round5(b.sums[0] * multiplier),
                                    round5(b.sums[1]), round5(b.sums[1] * multiplier)};
    return result;
}

QString newestOsfTime(Database &db, int meterId)
{
    // MAX without GROUP BY yields one row even when no reading matches; its value is then NULL.
    Statement statement = db.prepare("SELECT MAX(MeterDateTime) FROM OsfData WHERE MeterId = :m");
    statement.bind(":m", meterId);
    return statement.step() ? statement.text(0) : QString();
}

GroupedProfile queryGroupedProfile(Database &db, int meterId, const StoredRange &range, const IntervalBucket &bucket)
{
    Statement rows = db.prepare("SELECT MeterDateTime, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, "
                                "c15, c16 FROM MeterData WHERE MeterId = :m AND MeterDateTime >= :from "
                                "AND MeterDateTime <= :to ORDER BY MeterDateTime DESC");
    bindRange(rows, meterId, range);
    const QList<BucketSums> buckets = sumPerBucket(rows, kProfileChannels, bucket);
    const double multiplier = multiplierOf(db, meterId);

    GroupedProfile result;
    result.plain.fields = {QStringLiteral("MeterDateTime"), QStringLiteral("MeterId")};
    result.multiplied.fields = result.plain.fields;
    // The fields are added in the order in which the loop below appends the values: label, meter,
    // then channels 1 to 16.
    for (int channel = 1; channel <= kProfileChannels; ++channel) {
        result.plain.fields << QStringLiteral("c%1").arg(channel);
        result.multiplied.fields << QStringLiteral("c%1x").arg(channel);
    }
    for (const BucketSums &b : buckets) {
        QVariantList plain{b.label, meterId};
        QVariantList multiplied{b.label, meterId};
        for (double sum : b.sums) {
            plain << round5(sum);
            multiplied << round5(sum * multiplier);
        }
        result.plain.rows << plain;
        result.multiplied.rows << multiplied;
    }
    return result;
}
