#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Database;
struct ReportStatement;

// The rows of a report statement held in memory: the result's column names
// and one list of values per row (null, integer, real or text as stored).
struct ReportTable
{
    QStringList columns;
    QList<QVariantList> rows;

    bool hasColumns() const { return !columns.isEmpty(); }
};

// Runs the statement and keeps every row. Database errors throw (DbError).
ReportTable runReportTable(Database &db, const ReportStatement &statement);

// Writes the table as one sheet "Rapor": the column names in row 1, then the
// rows: numbers as number cells (an infinity or NaN as its text), a column
// of time stamps such as "Tarih" as date cells with a date format,
// everything else as text, null as no cell. Replaces a file of that name.
// Throws SheetError naming the path.
void writeReportTableXlsx(const QString &path, const ReportTable &table);
