#include "sheet/xlsx_stream_writer.h"

#include "platform/file_replacement.h"
#include "sheet/sheet_error.h"
#include "sheet/xlsx_fixed_parts.h"
#include "sheet/xlsx_package.h"
#include "sheet/xlsx_zip.h"

#include "util/delphi_format.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr qsizetype kFlushBytes = 1 << 16;

// A longer text does not widen its column further: a note of a hundred
// characters would otherwise shrink the whole page to fit it.
constexpr int kMostFittedCharacters = 60;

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
}

XlsxStreamWriter::~XlsxStreamWriter() = default;

void XlsxStreamWriter::setColumnWidths(const XlsxColumnWidths &widths)
{
    m_widths = widths;
}

void XlsxStreamWriter::noteCharacters(int columnIndex, int characters)
{
    if (m_characters.size() <= size_t(columnIndex))
        m_characters.resize(size_t(columnIndex) + 1, 0);
    int &most = m_characters[size_t(columnIndex)];
    most = std::max(most, characters);
}

void XlsxStreamWriter::beginRow(int rowNumber)
{
    if (rowNumber > m_rowLimit) {
        // Numbers grouped as in "1,048,576", whatever the system's language.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        throw SheetError(QStringLiteral("Cannot write workbook %1: row %2 is beyond the %3 rows a sheet holds")
                             .arg(m_path, english.toString(rowNumber), english.toString(m_rowLimit)));
    }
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
    // The characters the cell shows: the bytes that start one in UTF-8.
    int characters = 0;
    for (const char c : utf8)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    noteCharacters(columnIndex, characters);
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
    noteCharacters(columnIndex, int(qstrlen(dateOnly ? XlsxFixedParts::kDateFormat : XlsxFixedParts::kDateTimeFormat)));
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
    flush();
    // The widths go before the rows: now that every value is known, the
    // sheet is written again with its start before the rows kept so far.
    XlsxColumnWidths widths = m_widths;
    for (size_t column = 0; column < m_characters.size(); ++column)
        FitXlsxColumn(widths, int(column), std::min(m_characters[column], kMostFittedCharacters));
    std::unique_ptr<FileReplacement> sheet;
    try {
        sheet = std::make_unique<FileReplacement>(m_path, FileAccess::KeepExisting, QStringLiteral("sheet"));
        const QByteArray start = XlsxSheetStart(widths);
        sheet->write(start);
        m_written += start.size();
        // The rows as written, read back through the writer's own file.
        QByteArray chunk(kFlushBytes * 4, Qt::Uninitialized);
        for (qint64 at = 0;;) {
            const qint64 got = m_sheet->readBack(at, chunk.data(), chunk.size());
            if (got == 0)
                break;
            sheet->write(QByteArrayView(chunk.constData(), got));
            at += got;
        }
        const QByteArray end = XlsxSheetEnd();
        sheet->write(end);
        m_written += end.size();
    } catch (const FileReplaceError &error) {
        throw SheetError(QStringLiteral("Cannot write workbook %1: %2").arg(m_path, error.reason()));
    }
    m_sheet.reset();
    // Packed from the rewritten sheet's own descriptor, never by its name.
    packMinimalXlsx(m_path, m_sheetName, nullptr, sheet->descriptor());
    m_finished = true;
    return m_written;
}
