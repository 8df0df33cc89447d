#pragma once

#include <QByteArray>
#include <QString>

// Packs the minimal package at path: the fixed parts and the sheet part,
// from sheetBytes when given, else read from the file sheetFile. Throws
// SheetError naming the path.
void packMinimalXlsx(const QString &path, const QString &sheetName, const QByteArray *sheetBytes,
                     const QString &sheetFile);
