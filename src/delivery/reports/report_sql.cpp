/*
 * Turns the stored column formulas of a report into one SELECT with its bound values and column
 * names. Both builders read the columns, parse them into a shared list of channel references and
 * meters, and pass that to buildStatement. The preview gets one row per measured time; the export
 * sums the same expressions over time buckets and explains in a text why no statement could be
 * built. A meter's position in the shared list ties together its table, its parameter and its
 * bound value, so that order must not change between the steps.
 */
#include "delivery/reports/report_sql.h"

#include "db/database.h"
#include "delivery/reports/rapor_formula.h"

#include <QStringList>

namespace {

// The columns of a report parsed, with the report's reference list (aliases
// "m0", "m1", ... in order of first appearance) and its meters.
struct ParsedReport
{
    QList<RaporColumn> columns;
    std::vector<RaporFormula> formulas;
    std::vector<TRaporRef> refs;
    QList<int> meters;
    int firstFailing = -1; // index of the first formula that fails the check
};

// Each channel is listed once however many formulas name it, so it is joined once. The formulas
// "[5:c1]+[5:c2]" and "[5:c1]*2" give the references m0 and m1 and the single meter 5.
ParsedReport parseReport(const QList<RaporColumn> &columns)
{
    ParsedReport report;
    report.columns = columns;
    for (int i = 0; i < columns.size(); ++i) {
        RaporFormula formula = RaporFormula::parse(columns[i].formula);
        // Parsing goes on after a failure, so that formulas keeps the same indexes as columns;
        // only the first failure is remembered, for the error text.
        if (!formula.valid() && report.firstFailing < 0)
            report.firstFailing = i;
        for (const TRaporRef &ref : formula.refs()) {
            bool known = false;
            for (const TRaporRef &existing : report.refs)
                known = known || existing.sameChannel(ref);
            if (!known) {
                TRaporRef added = ref;
                added.Alias = QStringLiteral("m") + QString::number(report.refs.size());
                report.refs.push_back(added);
            }
            if (!report.meters.contains(ref.MeterId))
                report.meters << ref.MeterId;
        }
        report.formulas.push_back(std::move(formula));
    }
    return report;
}

// A reference inside a formula does not know its alias in the whole report, so each one is looked
// up in the shared list and written with that alias. Divisions are guarded last, on the finished
// expression.
QString columnExpression(const ParsedReport &report, size_t index)
{
    const QString expr = report.formulas[index].emit([&](const TRaporRef &ref) {
        for (const TRaporRef &known : report.refs)
            if (known.sameChannel(ref))
                return RaporRefTerm(known.Alias, known.ColName, known.MeterId);
        return QString(); // cannot happen: every reference is in the list
    });
    return GuardDivisions(expr);
}

// Builds the statement; `bucket` empty for the preview.
ReportStatement buildStatement(Database &db, const ParsedReport &report, const QDate &from,
                               const QDate &to, const QString &bucket)
{
    QStringList tables;
    QList<int> dataPositions, extPositions;
    for (int i = 0; i < report.meters.size(); ++i) {
        // Filled in the order of the meters, so tables[i] belongs to meters[i]. The position lists
        // split the same indexes by table for the time branches.
        tables << raporDataTable(db, report.meters[i]);
        (tables.last() == QLatin1String("MeterDataExt") ? extPositions : dataPositions) << i;
    }

    ReportStatement statement;
    QStringList branches;
    auto branch = [&](const char *table, const QList<int> &positions) {
        if (!positions.isEmpty())
            branches << QStringLiteral("SELECT DISTINCT MeterDateTime AS T FROM %1 WHERE MeterId IN (%2) "
                                       "AND MeterDateTime >= :df AND MeterDateTime <= :dt")
                            .arg(QLatin1String(table), meterParamList(positions));
    };
    branch("MeterData", dataPositions);
    branch("MeterDataExt", extPositions);

    // The "ta" part is the report's time axis: every time at which at least one of its meters has
    // a row, with UNION dropping times found in both tables. If one meter has 10:00 and 10:15 and
    // another 10:15 and 10:30, three rows result.
    QString sql = QStringLiteral("WITH ta AS (") + branches.join(QStringLiteral(" UNION ")) + QStringLiteral(") ");
    sql += bucket.isEmpty() ? QStringLiteral("SELECT t.T AS Tarih") : QStringLiteral("SELECT ") + bucket + QStringLiteral(" AS Tarih");
    statement.columnNames << QStringLiteral("Tarih");
    for (size_t i = 0; i < report.formulas.size(); ++i) {
        // Values are rounded before they are summed, so an export total is the sum of the rounded
        // single values. Four values of 0.000004 total 0, not 0.00002.
        const QString rounded = QStringLiteral("ROUND(") + columnExpression(report, i) + QStringLiteral(", 5)");
        sql += QStringLiteral(", ") + (bucket.isEmpty() ? rounded : QStringLiteral("SUM(") + rounded + u')')
               + QStringLiteral(" AS k") + QString::number(i);
        // The user's column names travel beside the statement, which itself uses only k0, k1 and
        // so on; no name can disturb the SQL.
        statement.columnNames << report.columns[static_cast<qsizetype>(i)].name;
    }
    sql += QStringLiteral(" FROM ta t");
    // There is one join per channel reference, so two channels of a meter join its table twice
    // under different aliases. LEFT JOIN keeps a time at which this meter has no row.
    for (const TRaporRef &ref : report.refs) {
        const int position = static_cast<int>(report.meters.indexOf(ref.MeterId));
        sql += QStringLiteral(" LEFT JOIN %1 %2 ON %2.MeterId = %3 AND %2.MeterDateTime = t.T")
                   .arg(tables[position], ref.Alias, QString::fromLatin1(meterParam(position)));
    }
    // The alias carries the meter's id while the parameter goes by position: meters 5 and 8 become
    // mult_5 and mult_8, bound through positions 0 and 1.
    for (int i = 0; i < report.meters.size(); ++i)
        sql += QStringLiteral(" LEFT JOIN Meter mult_%1 ON mult_%1.Id = %2")
                   .arg(QString::number(report.meters[i]), QString::fromLatin1(meterParam(i)));
    if (!bucket.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + bucket + QStringLiteral(" ORDER BY ") + bucket;
    else
        sql += QStringLiteral(" ORDER BY t.T");

    statement.sql = sql;
    // Both ends belong to the range, from the start of the first day to the end of the last, so
    // equal dates cover that one day.
    statement.binds << std::pair{QByteArrayLiteral(":df"), QVariant(dayStartText(from))}
                    << std::pair{QByteArrayLiteral(":dt"), QVariant(dayEndText(to))};
    for (int i = 0; i < report.meters.size(); ++i)
        statement.binds << std::pair{meterParam(i), QVariant(report.meters[i])};
    return statement;
}

} // namespace

ReportStatement BuildReportSQL(Database &db, int raporId, const QDate &from, const QDate &to)
{
    const QList<RaporColumn> columns = readRaporColumns(db, raporId);
    if (columns.isEmpty())
        return {};
    const ParsedReport report = parseReport(columns);
    // A report made of constants alone has no meter to supply times, and the time axis would have
    // no SELECT in it.
    if (report.firstFailing >= 0 || report.refs.empty())
        return {};
    return buildStatement(db, report, from, to, QString());
}

// Gives the SQL expression that maps a time to the start of its bucket. Only 60 and 1440 minutes
// have buckets of their own; other values use the quarter hour.
QString reportExportBucket(int intervalMinutes)
{
    const int minutes = std::max(intervalMinutes, 15);
    if (minutes == 60)
        return QStringLiteral("strftime('%Y-%m-%d %H:00:00', t.T)");
    if (minutes == 1440)
        return QStringLiteral("date(t.T)");
    // Takes away the minutes past the last quarter and the seconds. For 10:37:42 that is 37 % 15 =
    // 7 minutes and 42 seconds, which gives 10:30:00.
    return QStringLiteral("datetime(t.T, '-' || (CAST(strftime('%M', t.T) AS INTEGER) % 15) || ' minutes', "
                          "'-' || strftime('%S', t.T) || ' seconds')");
}

ReportStatement BuildReportSQLForExport(Database &db, int raporId, const QDate &from, const QDate &to,
                                        int intervalMinutes,
                                        const std::optional<QList<int>> &allowedMeterIds,
                                        QString &reportName, QString &errorText)
{
    reportName.clear();
    errorText.clear();
    Statement name = db.prepare("SELECT Ad FROM Rapor WHERE Id = :rid");
    name.bind(":rid", raporId);
    if (!name.step()) {
        errorText = QStringLiteral("Rapor tanımı bulunamadı.");
        return {};
    }
    // Set as soon as the report is found, so the caller has the name even when a later check
    // fails.
    reportName = name.text(0);

    const QList<RaporColumn> columns = readRaporColumns(db, raporId);
    if (columns.isEmpty()) {
        errorText = QStringLiteral("Raporda kolon/formül tanımı yok.");
        return {};
    }
    // The scope and the missing channels are judged on the references the
    // formulas name, before any formula is checked.
    bool namesChannel = false;
    for (const RaporColumn &column : columns) {
        for (const TRaporRef &ref : ParseRaporRefs(column.formula)) {
            namesChannel = true;
            // No list means no limit on meters, whereas an empty list refuses every reference.
            if (allowedMeterIds && !allowedMeterIds->contains(ref.MeterId)) {
                errorText = QStringLiteral("Rapor sayaç %1 verisine başvuruyor; alıcı kapsamı dışında.")
                                .arg(ref.MeterId);
                return {};
            }
        }
    }
    if (!namesChannel) {
        errorText = QStringLiteral("Rapor formüllerinde sayaç kanalı bulunamadı.");
        return {};
    }
    // A formula that passes the check keeps every reference its text names,
    // so once all pass the report's reference list is not empty.
    const ParsedReport report = parseReport(columns);
    if (report.firstFailing >= 0) {
        errorText = QStringLiteral("Rapor kolonu \"%1\" formülü hatalı: %2")
                        .arg(columns[report.firstFailing].name, columns[report.firstFailing].formula);
        return {};
    }
    // The non-empty bucket is what makes buildStatement sum and group; the preview passes an empty
    // one.
    return buildStatement(db, report, from, to, reportExportBucket(intervalMinutes));
}
