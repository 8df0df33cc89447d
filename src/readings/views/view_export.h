#pragma once

#include <QString>

class ViewRowsModel;

// Writes the shown columns of a pane (caption row, then every row; numbers
// as number cells) into a one-sheet XLSX file, making its folder. Throws
// SheetError naming the path when it cannot be written.
void writeViewRowsXlsx(const QString &path, const QString &sheetName, const ViewRowsModel &model);
