#pragma once

#include "support/xls_cells.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <string>

namespace readdone_test {

using xlrd_read::readXlsCells;
using xlrd_read::readXlsNumberFormats;

// A programming-mode readout as a channel hands it over: identification
// line, the empty password request, ACK, then STX, the data lines, ETX and a
// block check character.
QString programmingReadout(const QStringList &dataLines, const QString &ident = QStringLiteral("/ABC5XYZ"));
// The same with `before` sent ahead of the identification (line noise, a
// stray "/P" line) and `operand` in the brackets of the password request,
// whose block check character it then has.
QString programmingReadoutAfter(const QString &before, const QString &operand, const QStringList &dataLines);

// A data readout: identification line, STX, the data lines, "!", ETX, block check.
QString tableReadout(const QStringList &dataLines, const QString &ident = QStringLiteral("/ABC5XYZ"));

// A file under a template's name that is no workbook, as an operator might
// leave one: filling it fails with an error naming it.
void writeUnusableTemplate(const QString &path);

// A template workbook as an operator would keep one: its active first sheet
// "Veri" holds the title at row 0, column 8 and a last cell (100, 40); a
// second sheet "Notlar" holds the title too.
void writeTemplate(const QString &path, const QString &title);

inline QString cellKey(int row, int column)
{
    return QString::number(row) + u',' + QString::number(column);
}

// A cell of readXlsCells as UTF-8, for readable comparisons ("" when empty).
inline std::string cellAt(const QMap<QString, QString> &cells, int row, int column)
{
    return cells.value(cellKey(row, column)).toStdString();
}

inline std::string u8(const QString &text)
{
    return text.toStdString();
}

} // namespace readdone_test
