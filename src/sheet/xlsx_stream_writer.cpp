#include "sheet/xlsx_stream_writer.h"

#include "platform/file_replacement.h"
#include "sheet/sheet_error.h"
#include "sheet/xlsx_package.h"
#include "sheet/xlsx_zip.h"

#include "util/delphi_format.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr qsizetype kFlushBytes = 1 << 16;

// True when every byte can go into the sheet as it is: printable ASCII
// without the five characters XML escapes.
bool plainAscii(QByteArrayView utf8)
{
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || u == '&' || u == '<' || u == '>' || u == '"' || u == '\'')
            return false;
    }
    return true;
}

} // namespace

XlsxStreamWriter::XlsxStreamWriter(const QString &path, const QString &sheetName, int rowLimit)
    : m_path(path), m_sheetName(sheetName), m_rowLimit(std::clamp(rowLimit, 1, kMaxRows))
{
    // The sheet XML is a station temporary file beside the target, written
    // with every write checked and never committed: one that a killed export
    // leaves behind is removed by a later write into the folder or by the
    // next start.
    try {
        m_sheet = std::make_unique<FileReplacement>(path, FileAccess::KeepExisting, QStringLiteral("sheet"));
    } catch (const FileReplaceError &error) {
        throw SheetError(QStringLiteral("Cannot create workbook %1: %2").arg(path, error.reason()));
    }
    m_buffer.reserve(kFlushBytes + 4096);
    m_buffer += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
}

XlsxStreamWriter::~XlsxStreamWriter() = default;

void XlsxStreamWriter::setColumnWidths(const XlsxColumnWidths &widths)
{
    Q_ASSERT(!m_sheetDataOpen);
    m_widths = widths;
}

void XlsxStreamWriter::openSheetData()
{
    if (m_sheetDataOpen)
        return;
    m_buffer += XlsxColsXml(m_widths);
    m_buffer += "<sheetData>";
    m_sheetDataOpen = true;
}

void XlsxStreamWriter::beginRow(int rowNumber)
{
    if (rowNumber > m_rowLimit) {
        // Numbers grouped as in "1,048,576", whatever the system's language.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        throw SheetError(QStringLiteral("Cannot write workbook %1: row %2 is beyond the %3 rows a sheet holds")
                             .arg(m_path, english.toString(rowNumber), english.toString(m_rowLimit)));
    }
    openSheetData();
    m_rowNumber = QByteArray::number(rowNumber);
    m_buffer += "<row r=\"";
    m_buffer += m_rowNumber;
    m_buffer += "\">";
}

void XlsxStreamWriter::endRow()
{
    m_buffer += "</row>";
    flushIfFull();
}

void XlsxStreamWriter::appendReference(int columnIndex)
{
    while (m_columnLetters.size() <= columnIndex)
        m_columnLetters << XlsxColumnLetters(static_cast<int>(m_columnLetters.size())).toLatin1();
    m_buffer += "<c r=\"";
    m_buffer += m_columnLetters[columnIndex];
    m_buffer += m_rowNumber;
    m_buffer += '"';
}

void XlsxStreamWriter::addText(int columnIndex, const QString &text, XlsxStyle style)
{
    const QByteArray utf8 = text.toUtf8();
    appendCell(columnIndex, utf8, false, style);
}

void XlsxStreamWriter::addUtf8(int columnIndex, QByteArrayView utf8, bool isNumber)
{
    appendCell(columnIndex, utf8, isNumber, XlsxStyle::Default);
}

void XlsxStreamWriter::appendCell(int columnIndex, QByteArrayView utf8, bool isNumber, XlsxStyle style)
{
    appendReference(columnIndex);
    if (style != XlsxStyle::Default) {
        m_buffer += " s=\"";
        m_buffer += QByteArray::number(static_cast<int>(style));
        m_buffer += '"';
    }
    m_buffer += isNumber ? QByteArrayView("><v>")
                         : QByteArrayView(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    if (plainAscii(utf8)) {
        m_buffer += utf8;
    } else {
        // Decoding replaces bytes that are not UTF-8; the filter then drops
        // what XML cannot hold, and the escape handles the rest.
        m_buffer += XmlEscape(XlsxFilterText(QString::fromUtf8(utf8))).toUtf8();
    }
    m_buffer += isNumber ? QByteArrayView("</v></c>") : QByteArrayView("</t></is></c>");
}

void XlsxStreamWriter::addNumber(int columnIndex, double value)
{
    if (!std::isfinite(value)) {
        addUtf8(columnIndex, delphiFloatToStrG(value, 15).toLatin1(), false);
        return;
    }
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    addUtf8(columnIndex, QByteArrayView(digits, result.ptr - digits), true);
}

void XlsxStreamWriter::addDateTime(int columnIndex, const QDateTime &when, bool dateOnly)
{
    static_assert(static_cast<int>(XlsxStyle::DateTime) == 8 && static_cast<int>(XlsxStyle::Date) == 9);
    appendReference(columnIndex);
    m_buffer += dateOnly ? QByteArrayView(" s=\"9\"><v>") : QByteArrayView(" s=\"8\"><v>");
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, SpreadsheetSerial(when));
    m_buffer += QByteArrayView(digits, result.ptr - digits);
    m_buffer += "</v></c>";
}

void XlsxStreamWriter::flushIfFull()
{
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

void XlsxStreamWriter::flush()
{
    try {
        m_sheet->write(m_buffer);
    } catch (const FileReplaceError &error) {
        throw SheetError(QStringLiteral("Cannot write workbook %1: %2").arg(m_path, error.reason()));
    }
    m_written += m_buffer.size();
    m_buffer.resize(0); // keeps its capacity, unlike clear()
}

qint64 XlsxStreamWriter::finish()
{
    if (m_finished)
        return m_written;
    openSheetData();
    m_buffer += "</sheetData></worksheet>";
    flush();
    packMinimalXlsx(m_path, m_sheetName, nullptr, m_sheet->descriptor());
    m_finished = true;
    m_sheet.reset();
    return m_written;
}
