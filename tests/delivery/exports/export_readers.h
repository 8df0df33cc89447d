#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Independent readers of export files (python3 csv, json, xml.etree, xlrd,
// zipfile): each file becomes {"headings": [...] or null, "rows": [[...]],
// "extra": {...}}, numbers kept as numbers where the format has them, a
// missing value or NULL as null.
QJsonObject readExportFile(const QString &format, const QString &path);

// The cells of the first sheet of an .xls file: {"D9": "text", "C23": 1.5}.
QJsonObject readXlsCells(const QString &path);
