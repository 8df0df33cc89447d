#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryFile;

// Writes the one sheet of a minimal package as its rows are produced: the
// sheet XML goes to a temporary file beside the target, and the package is
// packed from it when the sheet is finished, so memory does not grow with the
// number of rows. Cells are written as AppendXlsxCell writes them (texts
// filtered and escaped, inline strings, no style).
//
//   XlsxStreamWriter sheet(path, name);
//   sheet.beginRow(1); sheet.addText(0, u"Tarih"_s); sheet.endRow();
//   ...
//   sheet.finish();
//
// Nothing is written at path before finish(); a writer destroyed without it
// leaves no file behind. Throws SheetError naming the path.
class XlsxStreamWriter
{
public:
    XlsxStreamWriter(const QString &path, const QString &sheetName);
    ~XlsxStreamWriter();
    XlsxStreamWriter(const XlsxStreamWriter &) = delete;
    XlsxStreamWriter &operator=(const XlsxStreamWriter &) = delete;

    void beginRow(int rowNumber);
    void endRow();
    void addText(int columnIndex, const QString &text);
    // A cell from UTF-8 text: a number cell holds it unchanged, a text cell
    // as an inline string.
    void addUtf8(int columnIndex, QByteArrayView utf8, bool isNumber);
    // Closes the sheet and writes the package; returns the bytes of sheet XML.
    qint64 finish();

private:
    void appendReference(int columnIndex);
    void flushIfFull();
    void flush();

    QString m_path;
    QString m_sheetName;
    std::unique_ptr<QTemporaryFile> m_sheet;
    QByteArray m_buffer;
    QByteArray m_rowNumber;
    QList<QByteArray> m_columnLetters;
    qint64 m_written = 0;
    bool m_finished = false;
};
