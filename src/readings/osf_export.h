#pragma once

#include "comm/sayac_nokta.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;
struct OsfStoreResult;

// The months that the OSF sheets of a range cover: the first day of every
// month from the month of `from` to the month of the last hour the range can
// hold (a range ending exactly at a month's first midnight holds no hour of
// that month).
QList<QDate> osfSheetMonths(const QDateTime &from, const QDateTime &to);

// The OSF template of an interface language: "OSF0702y.xls" (Turkish),
// "OSF0702e.xls" (English), "OSF0702d.xls" (German).
QString osfTemplateName(int lang);

// The OSF template to fill for an interface language: the operator's own in
// the product folder (found ignoring case) when there is one, else the one
// the station ships, embedded as ":/osf-templates/" + its name.
QString osfTemplatePath(int lang);

struct OsfExportRequest
{
    QString preset = QStringLiteral("Tarih Aralığı");
    QDateTime from;
    QDateTime to;
    TSayacKontekst ctx;   // SayId, SaySer, SayDes, Carpan, Grup, ExcelGoster
    int lang = 0;
    std::function<void(const QString &)> open; // acKlzExecute; empty: nothing opened
    std::function<QDateTime()> now; // empty: the system clock
    std::function<void(const QString &)> log; // a sheet that could not be saved; empty: not told
};

// The export of the hours a readout stored (`stored.firstAt` to
// `stored.lastAt`) for the meter of `ctx`, in the interface language, with
// each written file handed to `open`.
OsfExportRequest osfExportRequestFor(const OsfStoreResult &stored, const TSayacKontekst &ctx,
                                     std::function<void(const QString &)> open);

// `ExportOsfExcel`: the hourly sums of the meter's `OsfData` rows, times its
// multiplier, written into one copy of the OSF template per month (two rows
// per hour, one column per day) and saved in the meter's "2-" + group folder
// as the month's reading file and the list file. Returns the reading files
// written (none when the meter has no rows in the range). A missing template
// or an unusable folder throws (SheetError); a sheet whose retry failed as
// well is told to `log` and the export goes on.
QStringList ExportOsfExcel(Database &db, const OsfExportRequest &request);
