#include "sheet/xlsx_package.h"

#include "platform/file_replacement.h"
#include "sheet/sheet_error.h"
#include "sheet/xlsx_fixed_parts.h"
#include "sheet/xlsx_zip.h"
#include "sheet/zip_replacement_source.h"

#include <QDate>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {
bool keptCharacter(const QString &text, qsizetype i);
} // namespace

QString XmlEscape(const QString &text)
{
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    return out;
}

QString XlsxColumnLetters(int columnIndex)
{
    QString letters;
    for (int n = columnIndex + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

QString XlsxFilterText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        if (keptCharacter(text, i))
            out.append(text[i]);
    return out;
}

namespace {

// Control characters other than TAB, LF and CR go, and so do the code units
// that XML cannot hold at all (U+FFFE, U+FFFF and a surrogate without its
// partner): one of them would make the whole sheet unreadable.
bool keptCharacter(const QString &text, qsizetype i)
{
    const char16_t u = text[i].unicode();
    if (u < 32)
        return u == u'\t' || u == u'\n' || u == u'\r';
    if (u == 0xFFFE || u == 0xFFFF)
        return false;
    if (QChar::isHighSurrogate(u))
        return i + 1 < text.size() && text[i + 1].isLowSurrogate();
    if (QChar::isLowSurrogate(u))
        return i > 0 && text[i - 1].isHighSurrogate();
    return true;
}

// Filters and escapes in one pass, straight into the sheet being built:
// sheets of a million cells go through here.
void appendEscapedText(QString &builder, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&': builder += QLatin1String("&amp;"); break;
        case u'<': builder += QLatin1String("&lt;"); break;
        case u'>': builder += QLatin1String("&gt;"); break;
        case u'"': builder += QLatin1String("&quot;"); break;
        case u'\'': builder += QLatin1String("&apos;"); break;
        default:
            if (keptCharacter(text, i))
                builder += c;
        }
    }
}

void appendCell(QString &builder, int columnIndex, int rowNumber, const QString &text,
                bool isNumber, int style)
{
    builder += QLatin1String("<c r=\"");
    builder += XlsxColumnLetters(columnIndex);
    builder += QString::number(rowNumber);
    builder += u'"';
    if (style > 0) {
        builder += QLatin1String(" s=\"");
        builder += QString::number(style);
        builder += u'"';
    }
    if (isNumber) {
        builder += QLatin1String("><v>");
        appendEscapedText(builder, text);
        builder += QLatin1String("</v></c>");
    } else {
        builder += QLatin1String(" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
        appendEscapedText(builder, text);
        builder += QLatin1String("</t></is></c>");
    }
}

struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

// A source over the whole scratch file open at fd. It is opened again
// through the descriptor itself (the process's own entry of it), so the
// bytes read are those of the file written, whatever stands at its name.
zip_source_t *sheetSource(zip_t *archive, int fd)
{
    if (fd < 0)
        return nullptr;
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(fd);
    return zip_source_file(archive, own.constData(), 0, -1);
}

} // namespace

void AppendXlsxCell(QString &builder, int columnIndex, int rowNumber, const QString &text,
                    bool isNumber)
{
    appendCell(builder, columnIndex, rowNumber, text, isNumber, 0);
}

void AppendXlsxCell(QString &builder, int columnIndex, int rowNumber, const QString &text,
                    bool isNumber, XlsxStyle style)
{
    appendCell(builder, columnIndex, rowNumber, text, isNumber, static_cast<int>(style));
}

double SpreadsheetSerial(const QDateTime &when)
{
    // Spreadsheets count 1900 as a leap year: day 60 is a 29 February that
    // never was. Counting from 1899-12-30 is right from March 1900 on; the
    // days before it are one lower (1900-01-01 is day 1).
    static const QDate epoch(1899, 12, 30);
    static const QDate firstAfterPhantomDay(1900, 3, 1);
    qint64 days = epoch.daysTo(when.date());
    if (when.date() < firstAfterPhantomDay)
        --days;
    const double seconds = when.time().msecsSinceStartOfDay() / 1000.0;
    return static_cast<double>(days) + seconds / 86400.0;
}

void AppendXlsxDateTimeCell(QString &builder, int columnIndex, int rowNumber,
                            const QDateTime &when, bool dateOnly)
{
    appendCell(builder, columnIndex, rowNumber,
               QString::number(SpreadsheetSerial(when), 'g', 15), true,
               static_cast<int>(dateOnly ? XlsxStyle::Date : XlsxStyle::DateTime));
}

std::optional<SheetDateText> parseSheetDateText(QStringView text)
{
    const qsizetype n = text.size();
    if (n != 10 && n != 16 && n != 19 && n != 23)
        return std::nullopt;
    // Digits where the form has them, the separators where it has those.
    static const char16_t form[] = u"0000-00-00 00:00:00.000";
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (form[i] == u'0' ? (c < u'0' || c > u'9') : c != form[i])
            return std::nullopt;
    }
    auto number = [&text](qsizetype at, qsizetype length) { return text.mid(at, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time = n == 10 ? QTime(0, 0)
                               : QTime(number(11, 2), number(14, 2), n >= 19 ? number(17, 2) : 0,
                                       n == 23 ? number(20, 3) : 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The serial counts wall-clock days and hours: no zone may move them.
    return SheetDateText{QDateTime(date, time, Qt::UTC), n == 10};
}

double XlsxColumnWidth(int characters)
{
    return std::ceil(characters * 1.2) + 2;
}

void FitXlsxColumn(XlsxColumnWidths &widths, int columnIndex, int characters)
{
    // The default column (8.43 characters of Calibri 11) shows seven
    // characters whole in Gnumeric's wider face as well.
    constexpr int kDefaultColumnShows = 7;
    if (characters <= kDefaultColumnShows)
        return;
    const double needed = XlsxColumnWidth(characters);
    double &width = widths.try_emplace(columnIndex, 0.0).first->second;
    width = std::max(width, needed);
}

void WidenXlsxDateColumn(XlsxColumnWidths &widths, int columnIndex, bool dateOnly)
{
    FitXlsxColumn(widths, columnIndex,
                  int(qstrlen(dateOnly ? XlsxFixedParts::kDateFormat : XlsxFixedParts::kDateTimeFormat)));
}

QByteArray XlsxColsXml(const XlsxColumnWidths &widths)
{
    if (widths.empty())
        return {};
    QByteArray cols = "<cols>";
    for (const auto &[column, width] : widths) {
        const QByteArray number = QByteArray::number(column + 1);
        cols += "<col min=\"" + number + "\" max=\"" + number + "\" width=\"" + QByteArray::number(width, 'g', 6)
                + "\" customWidth=\"1\"/>";
    }
    cols += "</cols>";
    return cols;
}

QByteArray XlsxSheetStart(const XlsxColumnWidths &widths)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
           + XlsxColsXml(widths) + "<sheetData>";
}

QByteArray XlsxSheetEnd()
{
    return "</sheetData><pageSetup fitToWidth=\"1\" fitToHeight=\"0\"/></worksheet>";
}

QString XlsxSheetXml(const QString &rowsXml, const XlsxColumnWidths &widths)
{
    return QString::fromLatin1(XlsxSheetStart(widths)) + rowsXml + QString::fromLatin1(XlsxSheetEnd());
}

void WriteMinimalXlsx(const QString &path, const QString &sheetName, const QString &sheetXml)
{
    const QByteArray bytes = sheetXml.toUtf8();
    packMinimalXlsx(path, sheetName, &bytes, -1);
}

void packMinimalXlsx(const QString &path, const QString &sheetName, const QByteArray *sheetBytes,
                     int sheetDescriptor)
{
    const QByteArray contentTypes = XlsxFixedParts::contentTypes();
    const QByteArray packageRels = XlsxFixedParts::packageRelationships();
    // A control character in the name would make the workbook part unreadable.
    const QByteArray workbook = XlsxFixedParts::workbook(XmlEscape(XlsxFilterText(sheetName)));
    const QByteArray workbookRels = XlsxFixedParts::workbookRelationships();
    const QByteArray styles = XlsxFixedParts::styles();
    // A null buffer stands for the sheet part, which comes from the scratch
    // file when no bytes are given.
    const std::vector<std::pair<const char *, const QByteArray *>> parts = {
        {"[Content_Types].xml", &contentTypes},
        {"_rels/.rels", &packageRels},
        {"xl/workbook.xml", &workbook},
        {"xl/_rels/workbook.xml.rels", &workbookRels},
        {"xl/worksheets/sheet1.xml", sheetBytes},
        {"xl/styles.xml", &styles},
    };

    // The archive is written into a replacement of the file at path: a
    // failed write leaves an older file as it was and no temporary file.
    std::optional<FileReplacement> file;
    try {
        file.emplace(path);
    } catch (const FileReplaceError &error) {
        throw SheetError(QStringLiteral("Cannot create workbook %1: %2").arg(path, error.message()));
    }
    ZipReplacementSink sink(*file);
    zip_error_t openError;
    zip_error_init(&openError);
    zip_source_t *target = sink.makeSource(&openError);
    zip_t *opened = target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
    if (!opened) {
        if (target)
            zip_source_free(target);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&openError));
        zip_error_fini(&openError);
        throw SheetError(QStringLiteral("Cannot create workbook %1: %2").arg(path, reason));
    }
    zip_error_fini(&openError);
    std::unique_ptr<zip_t, ZipCloser> archive(opened);
    auto fail = [&](const char *partName) {
        // A write of the file itself says why in the system's words.
        const QString reason = sink.failure().isEmpty() ? QString::fromLocal8Bit(zip_strerror(archive.get()))
                                                        : sink.failure();
        throw SheetError(QStringLiteral("Cannot write part %1 of workbook %2: %3")
                             .arg(QString::fromLatin1(partName), path, reason));
    };
    for (const auto &[name, bytes] : parts) {
        // The buffers live until zip_close has read them; the sheet's source
        // reads a stream of its own over the scratch file, and closes it.
        zip_source_t *source =
            bytes ? zip_source_buffer(archive.get(), bytes->constData(),
                                      static_cast<zip_uint64_t>(bytes->size()), 0)
                  : sheetSource(archive.get(), sheetDescriptor);
        if (!source)
            fail(name);
        const zip_int64_t index = zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(name);
        }
        // Level 3: report sheets of a million cells pack ten times faster
        // than at the default level, for a file about a sixth larger.
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                     ZIP_CM_DEFLATE, 3) != 0)
            fail(name);
    }
    if (zip_close(archive.get()) != 0)
        fail("(closing)");
    archive.release();
    try {
        file->commit();
    } catch (const FileReplaceError &error) {
        throw SheetError(error.message());
    }
}
