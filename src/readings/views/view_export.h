#pragma once

#include <QString>

#include <QDateTime>

class ViewRowsModel;
struct WatchScreenCells;

// Writes the shown columns of a pane (caption row, then every row) into a
// one-sheet XLSX file, making its folder: numbers as number cells (an
// infinity or NaN as its text), a column of time stamps ("yyyy-MM-dd
// HH:mm:ss" or a day "yyyy-MM-dd") as date cells with a date format, the
// rest as text. Throws SheetError naming the path when it cannot be written.
void writeViewRowsXlsx(const QString &path, const QString &sheetName, const ViewRowsModel &model);

// The watch screen as one sheet named text 341: every non-empty cell a text
// cell, the two header rows bold on a grey fill, column 0 bold.
void writeWatchScreenXlsx(const QString &path, const WatchScreenCells &cells);

// "VLOKData/Ekran/<yyyyMMdd_HHmmss>_Ekran.xlsx" in the product folder.
QString watchScreenExportPath(const QDateTime &now);
