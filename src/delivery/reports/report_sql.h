#pragma once

#include "delivery/reports/report_statement.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class Database;

// The two statements of a formula report over its channel references (one
// alias and one join per distinct meter and channel): the report window's
// preview, one row per stored time stamp, and the export statement, summed
// into quarter-hour, hourly or daily buckets. Every column is rounded to 5
// decimals per time stamp. Date bounds cover whole days and are bound.

// The preview statement; empty when the report has no columns, no formula
// refers to a channel, or a formula fails the check. Database errors throw.
ReportStatement BuildReportSQL(Database &db, int raporId, const QDate &from, const QDate &to);

// The bucket of the export statement for an interval in minutes (below 15
// counts as 15): 60 the hour, 1440 the day, anything else the quarter hour.
QString reportExportBucket(int intervalMinutes);

// The export statement. Empty with errorText set when the report is missing,
// has no columns, refers to a meter outside allowedMeterIds (when given),
// refers to no channel, or has a formula that fails the check; reportName is
// the report's name once its row is found. Database errors throw.
ReportStatement BuildReportSQLForExport(Database &db, int raporId, const QDate &from, const QDate &to,
                                        int intervalMinutes,
                                        const std::optional<QList<int>> &allowedMeterIds,
                                        QString &reportName, QString &errorText);
