/*
 * Shared helpers for report statements: they read a report's stored columns, choose a meter's data
 * table, and turn days and meter positions into the texts and parameter names a statement uses. A
 * ReportStatement keeps its values apart from its SQL until prepare joins the two, so each name in
 * binds has to match a parameter in sql.
 */
#include "delivery/reports/report_statement.h"

#include "db/database.h"

Statement ReportStatement::prepare(Database &db) const
{
    Statement statement = db.prepare(sql.toStdString());
    for (const auto &[name, value] : binds)
        statement.bindValue(std::string_view(name.constData(), static_cast<size_t>(name.size())), value);
    return statement;
}

QList<RaporColumn> readRaporColumns(Database &db, int raporId)
{
    Statement query = db.prepare("SELECT KolAd, Formul FROM RaporKolon WHERE RaporId = :rid ORDER BY KolIdx");
    query.bind(":rid", raporId);
    QList<RaporColumn> columns;
    while (query.step())
        columns << RaporColumn{query.text(0), query.text(1)};
    return columns;
}

QString raporDataTable(Database &db, int meterId)
{
    Statement query = db.prepare("SELECT KanType FROM MeterProfilKanal WHERE MeterId = :mid "
                                 "ORDER BY KanType, KanalIdx LIMIT 1");
    query.bind(":mid", meterId);
    // A meter without channel rows fails the step and falls through to MeterData.
    if (query.step() && query.text(0) == QLatin1String("P.02"))
        return QStringLiteral("MeterDataExt");
    return QStringLiteral("MeterData");
}

QString dayStartText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString dayEndText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

QByteArray meterParam(int index)
{
    return QByteArrayLiteral(":mid") + QByteArray::number(index);
}

// Positions 0 and 2 give ":mid0,:mid2"; an empty list gives an empty text.
QString meterParamList(const QList<int> &positions)
{
    QStringList names;
    for (int position : positions)
        names << QString::fromLatin1(meterParam(position));
    return names.join(u',');
}
