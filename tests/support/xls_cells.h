#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Spreadsheet files read back by an independent reader, python3-xlrd.
namespace xlrd_read {

// The cells of the active sheet (or the sheet of the given index) of an .xls
// file, read by python3-xlrd: "row,column" -> "kind:value" (dates as
// "date:yyyy-mm-dd hh:mm:ss", numbers as "number:<repr>").
QMap<QString, QString> readXlsCells(const QString &path, int sheet = -1);

// The number format of every cell of the active sheet, blank ones too, as
// python3-xlrd reads them: "row,column" -> format ("General", "#,##0.000").
QMap<QString, QString> readXlsNumberFormats(const QString &path);

// The print titles of the workbook as python3-xlrd reads them, one line per
// sheet that has them: "sheet <index>: rows <first>-<last>" and/or
// "columns <first>-<last>" (from 0, whole rows and columns).
QStringList readXlsPrintTitles(const QString &path);

// The cells of the active sheet framed by thin lines on all four sides,
// as "row,column".
QStringList readXlsFramedCells(const QString &path);

} // namespace xlrd_read
