#pragma once

#include "platform/file_replacement.h"
#include "sheet/xlsx_package.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Writes the one sheet of a minimal package as its rows are produced: the
// sheet XML goes to a station temporary file beside the target, and the
// package is packed from it, read through its descriptor, when the sheet is
// finished, so memory does not grow with the number of rows. Cells are written
// as AppendXlsxCell writes them (texts filtered and escaped, inline strings, no
// style). Every column is made as wide as its longest value needs (up to a
// limit), so dates show whole and texts are not cut, and the sheet prints one
// page wide.
//
//   XlsxStreamWriter sheet(path, name);
//   sheet.beginRow(1); sheet.addText(0, u"Tarih"_s); sheet.endRow();
//   ...
//   sheet.finish();
//
// Nothing is written at path before finish(); a writer destroyed without it
// leaves no file behind. A row past the sheet's last row is refused, never
// dropped: beginRow throws. Throws SheetError naming the path.
class XlsxStreamWriter
{
public:
    // The rows a sheet holds (Excel and LibreOffice alike).
    static constexpr int kMaxRows = 1048576;

    // `rowLimit` below kMaxRows lets tests reach the limit with a few rows.
    XlsxStreamWriter(const QString &path, const QString &sheetName, int rowLimit = kMaxRows);
    ~XlsxStreamWriter();
    XlsxStreamWriter(const XlsxStreamWriter &) = delete;
    XlsxStreamWriter &operator=(const XlsxStreamWriter &) = delete;

    // The least widths of the sheet's columns; their values widen them.
    void setColumnWidths(const XlsxColumnWidths &widths);
    // Throws SheetError naming the path and the limit for a row past it.
    void beginRow(int rowNumber);
    void endRow();
    void addText(int columnIndex, const QString &text, XlsxStyle style = XlsxStyle::Default);
    // A cell from UTF-8 text: a number cell holds it unchanged, a text cell
    // as an inline string.
    void addUtf8(int columnIndex, QByteArrayView utf8, bool isNumber);
    // A number cell in its shortest exact form; an infinity or NaN, which
    // no sheet holds as a number, as the text cell "INF", "-INF" or "NAN".
    void addNumber(int columnIndex, double value);
    // A date cell: the serial day count with the date-time format, or with
    // the date format when `dateOnly`.
    void addDateTime(int columnIndex, const QDateTime &when, bool dateOnly);
    // Closes the sheet and writes the package; returns the bytes of sheet XML.
    qint64 finish();

private:
    // The most characters a value of the column shows.
    void noteCharacters(int columnIndex, int characters);
    void appendReference(int columnIndex);
    void appendCell(int columnIndex, QByteArrayView utf8, bool isNumber, XlsxStyle style);
    void flushIfFull();
    void flush();

    QString m_path;
    QString m_sheetName;
    int m_rowLimit = kMaxRows;
    std::unique_ptr<FileReplacement> m_sheet; // the sheet XML, never committed
    QByteArray m_buffer;
    QByteArray m_rowNumber;
    QList<QByteArray> m_columnLetters;
    qint64 m_written = 0;
    XlsxColumnWidths m_widths;
    std::vector<int> m_characters; // by column

    bool m_finished = false;
};
