#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Database;

// The workbook of a report: its export statement over the period, summed
// into buckets of intervalMinutes, written as one sheet "Rapor" with the
// column names in row 1 (NULL as an empty text cell, numbers as number
// cells). Returns the number of data rows; 0 means no file was written and
// detail says why (report missing, no columns, a meter outside
// allowedMeterIds, no rows). Otherwise detail is "rapor=... rows=... path=...".
// Database and file errors throw (DbError, SheetError).
struct ReportWorkbookResult
{
    int rows = 0;
    QString detail;
    QString reportName;
};

ReportWorkbookResult WriteReportXlsx(Database &db, const QString &path, int raporId, const QDate &from,
                                     const QDate &to, int intervalMinutes,
                                     const std::optional<QList<int>> &allowedMeterIds);
