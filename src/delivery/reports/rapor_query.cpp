/*
 * Turns a stored report and a time range into one SQL statement with its bound values and column
 * names. BuildRaporQuery gathers the meters the formulas refer to, builds a common time axis "ta"
 * from their tables and left joins each meter's data to it. raporBucketExpression decides the
 * shape: without a bucket the raw rows are joined, with one each meter is first summed in its own
 * WITH table. A meter's position in the list ties its table, its alias and its bound parameter
 * together, so that order must stay fixed while the text is built.
 */
#include "delivery/reports/rapor_query.h"

#include "db/database.h"
#include "delivery/reports/rapor_formula.h"
#include "util/lang_res.h"

#include <QStringList>

namespace {

// Texts 408, 409 and 410 of the text table: hourly, daily, monthly.
constexpr quint16 kHourlyText = 408;
constexpr quint16 kDailyText = 409;
constexpr quint16 kMonthlyText = 410;

// Whole-number division cuts the epoch seconds down to the start of their bucket: with 1800,
// 10:47:12 becomes 10:30:00.
QString unixBucket(int seconds)
{
    const QString n = QString::number(seconds);
    return QStringLiteral("datetime((strftime('%s', MeterDateTime) / %1) * %1, 'unixepoch')").arg(n);
}

} // namespace

QString raporBucketExpression(const QString &intervalText)
{
    if (intervalText == QLatin1String("30"))
        return unixBucket(1800);
    if (intervalText == QStringLiteral("Saatlik") || intervalText == QLatin1String("60")
        || intervalText == GetLangResText(kHourlyText))
        return unixBucket(3600);
    if (intervalText == QStringLiteral("Günlük") || intervalText == GetLangResText(kDailyText))
        return QStringLiteral("date(MeterDateTime)");
    if (intervalText == QStringLiteral("Aylık") || intervalText == GetLangResText(kMonthlyText))
        return QStringLiteral("strftime('%Y-%m-01', MeterDateTime)");
    return QString();
}

ReportStatement BuildRaporQuery(Database &db, int raporId, const QString &from, const QString &to,
                                const QString &intervalText)
{
    const QList<RaporColumn> columns = readRaporColumns(db, raporId);
    if (columns.isEmpty())
        return {};
    QList<int> meters;
    for (const RaporColumn &column : columns) {
        const RaporFormula formula = RaporFormula::parse(column.formula);
        // One formula that does not parse empties the whole statement; the other columns are not
        // built without it.
        if (!formula.valid())
            return {};
        for (int id : formula.meterIds())
            if (!meters.contains(id))
                meters << id;
    }
    if (meters.isEmpty())
        return {};

    QStringList tables;
    QList<int> dataPositions, extPositions;
    for (int i = 0; i < meters.size(); ++i) {
        // `tables` runs parallel to `meters`; the two position lists split the same positions by
        // table for the axis branches.
        tables << raporDataTable(db, meters[i]);
        (tables.last() == QLatin1String("MeterDataExt") ? extPositions : dataPositions) << i;
    }
    const QString bucket = raporBucketExpression(intervalText);
    const QString axis = bucket.isEmpty() ? QStringLiteral("MeterDateTime") : bucket;

    QStringList branches;
    // A table that no meter uses adds no branch, which avoids an empty IN list. As `meters` is not
    // empty here, at least one branch is written.
    auto branch = [&](const char *table, const QList<int> &positions) {
        if (!positions.isEmpty())
            branches << QStringLiteral("  SELECT DISTINCT %1 AS T FROM %2\n"
                                       "  WHERE MeterId IN (%3)\n"
                                       "  AND MeterDateTime >= :df\n"
                                       "  AND MeterDateTime <= :dt\n")
                            .arg(axis, QLatin1String(table), meterParamList(positions));
    };
    branch("MeterData", dataPositions);
    branch("MeterDataExt", extPositions);
    // UNION also drops duplicates between the branches, so a time stamp found in both tables gives
    // one row of the axis.
    QString sql = QStringLiteral("WITH ta AS (\n") + branches.join(QStringLiteral("  UNION\n")) + QStringLiteral(")");

    if (!bucket.isEmpty()) {
        // Grouping gives each meter at most one row per bucket, so joining several meters to the
        // axis cannot multiply their rows.
        for (int i = 0; i < meters.size(); ++i) {
            const int channels = tables[i] == QLatin1String("MeterDataExt") ? 32 : 16;
            QString sums;
            for (int n = 1; n <= channels; ++n)
                sums += QStringLiteral(", SUM(c%1) AS c%1").arg(n);
            sql += QStringLiteral(",\nm%1 AS (\n  SELECT %2 AS T%3\n  FROM %4\n"
                                  "  WHERE MeterId=%5 AND MeterDateTime>=:df AND MeterDateTime<=:dt\n"
                                  "  GROUP BY %2\n)")
                       .arg(QString::number(i), bucket, sums, tables[i], QString::fromLatin1(meterParam(i)));
        }
    }
    sql += u'\n';

    ReportStatement statement;
    sql += bucket.isEmpty() ? QStringLiteral("SELECT datetime(t.T) AS Tarih") : QStringLiteral("SELECT t.T AS Tarih");
    statement.columnNames << QStringLiteral("Tarih");
    for (int i = 0; i < columns.size(); ++i) {
        // The names are appended in the same loop as k0, k1 and so on, so columnNames matches the
        // result columns, with "Tarih" first.
        sql += QStringLiteral(",\n  ROUND(%1, 4) AS k%2").arg(RaporFormulToSQL(columns[i].formula, meters), QString::number(i));
        statement.columnNames << columns[i].name;
    }
    sql += QStringLiteral("\nFROM ta t\n");
    // The left join keeps a time at which only some of the meters have data.
    for (int i = 0; i < meters.size(); ++i) {
        const QString alias = QStringLiteral("m") + QString::number(i);
        if (bucket.isEmpty())
            sql += QStringLiteral("LEFT JOIN %1 %2 ON %2.MeterId=%3 AND %2.MeterDateTime=t.T\n")
                       .arg(tables[i], alias, QString::fromLatin1(meterParam(i)));
        else
            sql += QStringLiteral("LEFT JOIN %1 ON %1.T=t.T\n").arg(alias);
    }
    // The multiplier's alias carries the meter id, the data alias the position: meter 57 at
    // position 0 is read through mult_57 and m0.
    for (int i = 0; i < meters.size(); ++i)
        sql += QStringLiteral("LEFT JOIN Meter mult_%1 ON mult_%1.Id=%2\n")
                   .arg(QString::number(meters[i]), QString::fromLatin1(meterParam(i)));
    sql += QStringLiteral("ORDER BY t.T");

    statement.sql = sql;
    statement.binds << std::pair{QByteArrayLiteral(":df"), QVariant(from)}
                    << std::pair{QByteArrayLiteral(":dt"), QVariant(to)};
    // The values follow the positions used by meterParam(i) in the text above; a different order
    // would bind a meter to another one's table.
    for (int i = 0; i < meters.size(); ++i)
        statement.binds << std::pair{meterParam(i), QVariant(meters[i])};
    return statement;
}
