#pragma once

#include <QByteArray>

// The fixed parts of the minimal package, as UTF-8 without declaration.
namespace XlsxFixedParts {
QByteArray contentTypes();
QByteArray packageRelationships();
QByteArray workbook(const QString &escapedSheetName);
QByteArray workbookRelationships();
QByteArray styles();
} // namespace XlsxFixedParts
