#pragma once

#include <QByteArray>

// The fixed parts of the minimal package, as UTF-8 without declaration.
namespace XlsxFixedParts {
// The number formats of the date-time and date styles.
inline constexpr char kDateTimeFormat[] = "yyyy-mm-dd hh:mm:ss";
inline constexpr char kDateFormat[] = "yyyy-mm-dd";

QByteArray contentTypes();
QByteArray packageRelationships();
QByteArray workbook(const QString &escapedSheetName);
QByteArray workbookRelationships();
QByteArray styles();
} // namespace XlsxFixedParts
