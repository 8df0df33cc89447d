/*
 * Fills one OSF workbook per meter and month from the hourly export query. BuildOsfTemplateFiles
 * reads all rows into memory first, grouped by the output path they belong to, then totals, logs
 * and fills each group from the template. A bad timestamp therefore stops the run before the first
 * workbook is filled, while a failure during filling leaves the paths already finished in
 * outFiles.
 */
#include "delivery/exports/osf_template_files.h"

#include "db/database.h"
#include "readings/osf_export.h"
#include "delivery/postactions/post_action_templates.h"
#include "sheet/osf_template.h"
#include "util/delphi_format.h"

#include <QFileInfo>

#include <vector>

namespace {

// One hour of one meter's OSF sheet.
struct TOsfTableRow
{
    int MeterId = 0;
    QString SerialNumber;
    QDateTime SlotDateTime; // start of the hour
    double ImportEnergy = 0;
    double ExportEnergy = 0;
    // The raw energies and the multiplier serve only the log line; the workbook gets ImportEnergy
    // and ExportEnergy as the query delivers them, with no multiplication here.
    double RawImportEnergy = 0;
    double RawExportEnergy = 0;
    double Multiplier = 1;
};

// The stored text as a plain date-time (no zone, so an hour is always an hour).
QDateTime parseStamp(const QString &text)
{
    QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A text with a date alone counts as midnight of that day; anything else ends the export with
    // an error.
    if (!when.isValid())
        when = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!when.isValid() || !when.date().isValid())
        throw ExportError(QStringLiteral("Invalid OSF timestamp: ") + text);
    // Keeps the clock reading and only labels it UTC, so taking off 3600 seconds never crosses a
    // daylight saving change.
    return QDateTime(when.date(), when.time(), Qt::UTC);
}

QString number(double value)
{
    return delphiFloatToStrG(value, 15);
}

} // namespace

void BuildOsfTemplateFiles(Database &db, const OsfTemplateRequest &request, QStringList &outFiles)
{
    // Checked before the query, so a missing template is reported even when there are no rows.
    const QString templatePath = osfTemplatePath(request.lang);
    if (!QFileInfo(templatePath).isFile())
        throw ExportError(QStringLiteral("OSF template not found: ") + templatePath);

    // Works on a copy: the content is forced to the hourly OSF rows, the rest of the caller's
    // selection stays as it is.
    ExportSelection selection = request.selection;
    selection.content = QStringLiteral("OSFHourly");
    Statement query = PrepareExportQuery(db, selection);
    int meterColumn = -1, serialColumn = -1, stampColumn = -1, c1 = -1, c2 = -1, rawImport = -1,
        rawExport = -1, multiplier = -1;
    // Columns are found by exact name, so their order in the query does not matter and further
    // columns are ignored.
    for (int i = 0; i < query.columnCount(); ++i) {
        const QString name = query.columnName(i);
        int *slot = name == QLatin1String("MeterId")         ? &meterColumn
                    : name == QLatin1String("SerialNumber")  ? &serialColumn
                    : name == QLatin1String("MeterDateTime") ? &stampColumn
                    : name == QLatin1String("c1")            ? &c1
                    : name == QLatin1String("c2")            ? &c2
                    : name == QLatin1String("RawImport")     ? &rawImport
                    : name == QLatin1String("RawExport")     ? &rawExport
                    : name == QLatin1String("Multiplier")    ? &multiplier
                                                             : nullptr;
        if (slot)
            *slot = i;
    }

    // Output path -> its hours, in the order the paths first appear.
    QStringList paths;
    // The hash has no dependable order, so the list beside it decides the order of the files and
    // of the log lines.
    QHash<QString, std::vector<TOsfTableRow>> files;
    int rowCount = 0;
    while (query.step()) {
        TOsfTableRow row;
        row.MeterId = query.integer(meterColumn);
        row.SerialNumber = query.text(serialColumn);
        // The stamp marks the end of the hour. 2024-03-01 00:00:00 becomes 2024-02-29 23:00:00,
        // which puts the last hour of February into the February file instead of the March one.
        row.SlotDateTime = parseStamp(query.text(stampColumn)).addSecs(-3600);
        row.ImportEnergy = query.real(c1);
        row.ExportEnergy = query.real(c2);
        row.RawImportEnergy = query.real(rawImport);
        row.RawExportEnergy = query.real(rawExport);
        row.Multiplier = query.real(multiplier);
        // The path is also the grouping key. The meter id in it keeps two meters with the same
        // serial number apart, and the month starts a new workbook.
        const QString path = postActionFilePath(request.outputDir,
                                                request.prefix + u'_' + SafeFileName(row.SerialNumber) + u'_'
                                                    + QString::number(row.MeterId) + u'_'
                                                    + row.SlotDateTime.toString(QStringLiteral("yyyy-MM"))
                                                    + QStringLiteral("_OSF.xls"));
        // Must come before files[path], which creates the entry; after it, the path would never
        // count as new.
        if (!files.contains(path))
            paths << path;
        files[path].push_back(row);
        ++rowCount;
    }
    // Logging is optional: without a log function the lines are dropped and the files are still
    // made.
    auto log = [&](const QString &tag, const QString &text) {
        if (request.log)
            request.log(tag, text);
    };
    if (rowCount == 0) {
        log(QStringLiteral("Email.Attach.OSF"), QStringLiteral("rows=0"));
        return;
    }

    for (const QString &path : paths) {
        const std::vector<TOsfTableRow> &rows = files[path];
        double rawImportSum = 0, rawExportSum = 0, importSum = 0, exportSum = 0;
        std::vector<OsfHourValues> hours;
        hours.reserve(rows.size());
        for (const TOsfTableRow &row : rows) {
            rawImportSum += row.RawImportEnergy;
            rawExportSum += row.RawExportEnergy;
            importSum += row.ImportEnergy;
            exportSum += row.ExportEnergy;
            // Export goes before import here, the reverse of the row's own order. Both are
            // doubles, so a swap would compile unnoticed.
            hours.push_back(OsfHourValues{row.SlotDateTime, row.ExportEnergy, row.ImportEnergy});
        }
        // A path enters the list only along with a row, so there is a first one. Its multiplier
        // stands for the group in the log, even if later hours differ.
        const TOsfTableRow &first = rows.front();
        // All values go in through one arg call, so a percent sign and digit inside a serial
        // number is not taken for a placeholder.
        log(QStringLiteral("Email.Attach.OSF.Meter"),
            QStringLiteral("meter=%1 serial=%2 month=%3 rows=%4 rawImport=%5 rawExport=%6 multiplier=%7 "
                           "finalImport=%8 finalExport=%9")
                .arg(QString::number(first.MeterId), first.SerialNumber,
                     first.SlotDateTime.toString(QStringLiteral("yyyy-MM")), QString::number(rows.size()),
                     number(rawImportSum), number(rawExportSum), number(first.Multiplier),
                     number(importSum), number(exportSum)));
        fillOsfTemplate(templatePath, path, first.SerialNumber,
                        first.SlotDateTime.toString(QStringLiteral("MM-yyyy")), hours);
        // Added only once the template is filled, so the caller gets no path whose filling threw.
        outFiles << path;
    }
    log(QStringLiteral("Email.Attach.OSF"),
        QStringLiteral("rows=%1 files=%2 from=%3 to=%4 format=template-xls")
            .arg(QString::number(rowCount), QString::number(paths.size()), DbDateTimeText(request.selection.from),
                 DbDateTimeText(request.selection.to)));
}
