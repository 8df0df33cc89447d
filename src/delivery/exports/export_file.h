#pragma once

#include "delivery/exports/export_query.h"
#include "sheet/xlsx_stream_writer.h"

#include <QDateTime>
#include <QString>

class Database;

// One export file: the rows of a content for a scenario's meters in one
// format ("CSV", "TXT", "XML", "JSON" or "XLSX", either case; anything else
// as CSV), with each channel column followed by its OBIS code and unit from
// the meter's channel rows. An "OSF" export is written from the hourly,
// multiplied sums. Rows stream from the database into the file, which
// replaces an older one only when complete. Returns the number of data rows.
// Throws ExportError (content, file; an XLSX sheet past its last row) or
// DbError; then no file is left at the path but an older one.
struct ExportFileRequest
{
    QString path;
    QString format;
    ExportSelection selection; // its content as the caller names it
    QString scenarioName;
    QDateTime generatedAt;     // invalid: now
    int sheetRowLimit = XlsxStreamWriter::kMaxRows; // rows of an XLSX sheet, headings included
};

int ExportContentToFile(Database &db, const ExportFileRequest &request);
