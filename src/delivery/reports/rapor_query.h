#pragma once

#include "delivery/reports/report_statement.h"

#include <QString>

class Database;

// The bucket of the report tab for the ribbon's interval text, over the
// column MeterDateTime: "30" half hours, "Saatlik", "60" or the hourly text
// of the interface language hours, "Günlük" or the daily text days, "Aylık"
// or the monthly text months; anything else (also "15") none: empty.
QString raporBucketExpression(const QString &intervalText);

// The statement of a report page of the main window's report tab: one alias
// per meter, with a bucket each meter's channels summed per bucket before the
// formula is applied, every column rounded to 4 decimals. `from` and `to` are
// stored time-stamp texts ("yyyy-MM-dd HH:mm:ss") and are bound. Empty when
// the report has no columns, a formula fails the check or no formula refers
// to a meter. Database errors throw.
ReportStatement BuildRaporQuery(Database &db, int raporId, const QString &from, const QString &to,
                                const QString &intervalText);
