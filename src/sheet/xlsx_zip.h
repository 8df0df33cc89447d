#pragma once

#include <QByteArray>
#include <QString>

// Packs the minimal package at path: the fixed parts and the sheet part,
// from sheetBytes when given, else read through sheetDescriptor, the open
// scratch file the sheet was written to (read from its start; never opened
// again by a name, where another file may stand by then). Throws SheetError
// naming the path.
void packMinimalXlsx(const QString &path, const QString &sheetName, const QByteArray *sheetBytes,
                     int sheetDescriptor);
