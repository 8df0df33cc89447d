#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "sheet/xlsx_stream_writer.h"

#include <memory>

// One value as an export file writes it. A null value has no text; a number
// is written as a number where the format has them (JSON, XLSX).
struct ExportField
{
    QByteArray name;        // the column name ("c1", "c1_ObisCode", "MeterId")
    QByteArray jsonKey;     // its JSON key ("meter_id" for MeterId)
    bool isNull = true;
    bool isNumber = false;
    bool formatted = false; // the text is an integer or real the writer formatted
    QByteArrayView text;    // UTF-8, valid until the next row
    QByteArrayView label;   // XML attribute "name" of a channel with metadata
};

// The writer of one file format. Rows go out as they come; the file appears
// at its path, complete, only when finish() succeeds (it is written under a
// temporary name beside it and renamed into place). Throws ExportError
// naming the file.
class ExportFileWriter
{
public:
    virtual ~ExportFileWriter() = default;
    // The headings of every written column, in order.
    virtual void writeHeadings(const QList<QByteArray> &headings) = 0;
    // One row: `index` from 0, the fields in column order.
    virtual void writeRow(int index, const QList<ExportField> &fields) = 0;
    // `jsonMembers`: the members of the JSON root object after "rows",
    // comma-first (",\"channel_metadata\":[...],..."); only JSON writes them.
    virtual void finish(const QByteArray &jsonMembers) = 0;
};

// The writer of a format ("CSV", "TXT", "XML", "JSON" or "XLSX", either
// case; anything else is written as CSV). `sheetName` names the XLSX sheet,
// which takes at most `sheetRowLimit` rows, headings included.
// CSV and TXT write a text field that a spreadsheet would open as a formula
// with a leading apostrophe (opensAsFormula); numbers go as they are.
std::unique_ptr<ExportFileWriter> makeExportFileWriter(const QString &format, const QString &path,
                                                       const QString &sheetName,
                                                       int sheetRowLimit = XlsxStreamWriter::kMaxRows);
