#include "readings/views/grouped_queries.h"

#include "db/database.h"

namespace {

constexpr int kProfileChannels = 16;

QString multiplier()
{
    return QStringLiteral("COALESCE(m.Mult, 1)");
}

void bindCommon(Statement &statement, int meterId, const StoredRange &range, const IntervalBucket &bucket)
{
    statement.bind(":m", meterId);
    statement.bind(":from", range.from);
    statement.bind(":to", range.to);
    if (bucket.kind == IntervalBucket::Kind::Seconds)
        statement.bind(":bucket", bucket.seconds);
}

} // namespace

ViewRows queryGroupedOsf(Database &db, int meterId, const StoredRange &range, const IntervalBucket &bucket)
{
    const QString label = bucketLabelSql(bucket, QStringLiteral("o.MeterDateTime"));
    const QString sql =
        QStringLiteral("SELECT %1 AS Label, o.MeterId, ROUND(SUM(o.c1), 5), ROUND(SUM(o.c1) * %2, 5), "
                       "ROUND(SUM(o.c2), 5), ROUND(SUM(o.c2) * %2, 5) "
                       "FROM OsfData o LEFT JOIN Meter m ON m.Id = o.MeterId "
                       "WHERE o.MeterId = :m AND o.MeterDateTime >= :from AND o.MeterDateTime <= :to "
                       "GROUP BY Label ORDER BY Label DESC")
            .arg(label, multiplier());
    Statement statement = db.prepare(sql.toStdString());
    bindCommon(statement, meterId, range, bucket);
    return readViewRows(statement, {QStringLiteral("MeterDateTime"), QStringLiteral("MeterId"), QStringLiteral("c1"),
                                    QStringLiteral("c1x"), QStringLiteral("c2"), QStringLiteral("c2x")});
}

QString newestOsfTime(Database &db, int meterId)
{
    Statement statement = db.prepare("SELECT MAX(MeterDateTime) FROM OsfData WHERE MeterId = :m");
    statement.bind(":m", meterId);
    return statement.step() ? statement.text(0) : QString();
}

ViewRows queryGroupedProfile(Database &db, int meterId, const StoredRange &range, const IntervalBucket &bucket,
                             bool multiplied)
{
    QStringList fields{QStringLiteral("MeterDateTime"), QStringLiteral("MeterId")};
    QStringList sums;
    for (int channel = 1; channel <= kProfileChannels; ++channel) {
        const QString column = QStringLiteral("d.c%1").arg(channel);
        if (multiplied) {
            sums << QStringLiteral("ROUND(SUM(%1) * %2, 5)").arg(column, multiplier());
            fields << QStringLiteral("c%1x").arg(channel);
        } else {
            sums << QStringLiteral("ROUND(SUM(%1), 5)").arg(column);
            fields << QStringLiteral("c%1").arg(channel);
        }
    }
    const QString join = multiplied ? QStringLiteral("LEFT JOIN Meter m ON m.Id = d.MeterId ") : QString();
    const QString sql = QStringLiteral("SELECT %1 AS Label, d.MeterId, %2 FROM MeterData d %3"
                                       "WHERE d.MeterId = :m AND d.MeterDateTime >= :from AND d.MeterDateTime <= :to "
                                       "GROUP BY Label ORDER BY Label DESC")
                            .arg(bucketLabelSql(bucket, QStringLiteral("d.MeterDateTime")), sums.join(u','), join);
    Statement statement = db.prepare(sql.toStdString());
    bindCommon(statement, meterId, range, bucket);
    return readViewRows(statement, fields);
}
