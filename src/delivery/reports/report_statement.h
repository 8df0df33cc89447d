#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

class Database;
class Statement;

// A report statement ready to run: constant SQL whose result columns are
// "Tarih" and the aliases k0..kn, the names the operator gave those columns,
// and the values bound to its parameters (ids and date bounds).
struct ReportStatement
{
    QString sql;
    QStringList columnNames; // "Tarih", then each column's KolAd
    QList<std::pair<QByteArray, QVariant>> binds;

    bool isEmpty() const { return sql.isEmpty(); }
    // Prepares the statement on db and binds its values.
    Statement prepare(Database &db) const;
};

// One column of a report as stored.
struct RaporColumn
{
    QString name;    // KolAd
    QString formula; // Formul
};

// The columns of a report in KolIdx order.
QList<RaporColumn> readRaporColumns(Database &db, int raporId);

// Where a meter's profile values are: "MeterDataExt" when the first of its
// channel rows (in KanType order) is of type "P.02", else "MeterData".
QString raporDataTable(Database &db, int meterId);

// The stored time-stamp bounds of whole days: from "yyyy-MM-dd 00:00:00",
// to "yyyy-MM-dd 23:59:59".
QString dayStartText(const QDate &day);
QString dayEndText(const QDate &day);

// The parameter name of the meter at position index of a statement's meter
// list (":mid0", ":mid1", ...), and a list of them for "IN (...)".
QByteArray meterParam(int index);
QString meterParamList(const QList<int> &positions);
