// Saving an XlsWorkbook: the BIFF8 workbook stream in a compound file.
#include "sheet/xls_workbook.h"

#include "sheet/biff_record.h"
#include "sheet/compound_file.h"
#include "sheet/sheet_error.h"
#include "sheet/xls_print_records.h"

#include <QHash>

#include <algorithm>

using namespace Biff;

namespace {

// XF records are numbered by their order in the stream, so a cell's XF is this value plus its
// style index: style 0 is XF 15 and style 3 is XF 18. save() must therefore write exactly this
// many style XFs before those of the cells.
constexpr int kFirstCellXf = 15;   // XFs 0 to 14 are the style XFs
// Lower numbers belong to the format's built-in number formats, so a workbook's own formats are
// numbered from here.
constexpr int kFirstCustomFormat = 164;
constexpr int kBoldFont = 5;       // font index 4 does not exist in this format
// Row records are written in groups of up to this many, each group followed by the cells of its
// rows.
constexpr int kRowsPerBlock = 32;
constexpr int kMaxCellText = 32767;
// Thin black lines on all four sides (line styles, then their colours).
constexpr quint32 kThinFrameLines = 0x1111u | (8u << 16) | (8u << 23);
// The top and bottom line colours, seven bits each; the left and right ones sit in the upper half
// of kThinFrameLines. Colour 8 is black.
constexpr quint32 kThinFrameColours = 8u | (8u << 7);

// Opens a substream: save() passes 0x0005 for the workbook globals and appendSheet() passes 0x0010
// for a worksheet.
QByteArray bof(unsigned substreamType)
{
    QByteArray d;
    putU16(d, 0x0600); // BIFF8
    putU16(d, substreamType);
    putU16(d, 0x0DBB); // build
    putU16(d, 0x07CC); // year
    putU32(d, 0);
    putU32(d, 0x06);
    return d;
}

QByteArray font(bool bold)
{
    QByteArray d;
    putU16(d, 200);    // 10 pt in twips
    putU16(d, bold ? 0x0001 : 0); // the old bold bit, which some readers still use
    putU16(d, 0x7FFF); // automatic colour
    putU16(d, bold ? 700 : 400);
    putU16(d, 0);
    putU8(d, 0);
    putU8(d, 0);
    putU8(d, 0);
    putU8(d, 0);
    d.append(unicodeString8(QStringLiteral("Arial")));
    return d;
}

// Builds the 20 bytes of one XF. The fields have fixed places, so none may be left out or
// reordered, even when zero.
QByteArray xf(int fontIndex, int formatIndex, bool styleXf, bool framed = false)
{
    QByteArray d;
    putU16(d, static_cast<unsigned>(fontIndex));
    putU16(d, static_cast<unsigned>(formatIndex));
    // The upper twelve bits hold the parent's index. 0x0001 is locked with XF 0 as parent; 0xFFF5
    // is locked, marked as a style, with 0xFFF for no parent.
    putU16(d, styleXf ? 0xFFF5 : 0x0001); // locked; a style XF has no parent
    putU8(d, 0x20);                        // general alignment, bottom
    putU8(d, 0);
    putU8(d, 0);
    putU8(d, styleXf ? 0xF4 : 0xF8);       // attributes that the XF sets
    putU32(d, framed ? kThinFrameLines : 0);
    putU32(d, framed ? kThinFrameColours : 0); // and no fill
    putU16(d, 0x20C0);                     // pattern colours: automatic
    return d;
}

// Returns the fixed number of a built-in format, or -1 when the text needs a Format record of its
// own. The match is exact and case-sensitive, so "dd.mm.yyyy hh:mm:ss" gives -1.
int builtInFormat(const QString &format)
{
    static const QHash<QString, int> builtIn = {
        {QStringLiteral("General"), 0},   {QStringLiteral("0"), 1},
        {QStringLiteral("0.00"), 2},      {QStringLiteral("#,##0"), 3},
        {QStringLiteral("#,##0.00"), 4},  {QStringLiteral("0%"), 9},
        {QStringLiteral("0.00%"), 10},    {QStringLiteral("0.00E+00"), 11},
        {QStringLiteral("m/d/yy"), 14},   {QStringLiteral("h:mm"), 20},
        {QStringLiteral("h:mm:ss"), 21},  {QStringLiteral("m/d/yy h:mm"), 22},
        {QStringLiteral("@"), 49},
    };
    return builtIn.value(format, -1);
}

// The shared string table: SST with its CONTINUE records, then EXTSST with
// the stream position of every bucket's first string.
class StringTable
{
public:
    // Index of a text added before.
    quint32 indexOf(const QString &text) const { return m_index.value(text); }

    // Stores each distinct text once but counts every use, because the SST header holds both
    // numbers. Adding "a", "b", "a" returns 0, 1, 0 and leaves a total of 3 with 2 strings.
    quint32 add(const QString &text)
    {
        ++m_total;
        const auto it = m_index.constFind(text);
        if (it != m_index.constEnd())
            return *it;
        const quint32 index = static_cast<quint32>(m_strings.size());
        m_index.insert(text, index);
        m_strings.push_back(text);
        return index;
    }

    // The positions written to EXTSST count from the start of the stream, so everything that
    // precedes the table must already be in it, and nothing may be inserted before it afterwards.
    void appendTo(QByteArray &stream) const
    {
        std::vector<QByteArray> records(1);
        putU32(records[0], m_total);
        putU32(records[0], static_cast<quint32>(m_strings.size()));
        // Rounding up keeps the index to at most 128 buckets, so EXTSST always fits in one record.
        // With 1,000 strings a bucket holds 8, making 125 buckets; with 2,000 it holds 16, again
        // 125.
        const int perBucket = std::max<int>(8, static_cast<int>((m_strings.size() + 127) / 128));
        std::vector<std::pair<size_t, int>> buckets; // record, offset in its data
        for (size_t i = 0; i < m_strings.size(); ++i) {
            const SharedStringStart start = appendSharedString(records, m_strings[i]);
            if (i % static_cast<size_t>(perBucket) == 0)
                buckets.emplace_back(start.record, static_cast<int>(start.offset));
        }
        // Where each record's header begins, noted before the record is appended; the buckets can
        // only be turned into stream positions once these are known.
        std::vector<qsizetype> recordStart;
        for (size_t r = 0; r < records.size(); ++r) {
            recordStart.push_back(stream.size());
            appendRecord(stream, r == 0 ? Sst : Continue, records[r]);
        }
        QByteArray ext;
        putU16(ext, static_cast<unsigned>(perBucket));
        for (const auto &[record, offset] : buckets) {
            // The 4 skips the record header. For an SST record that begins at 1000, the first
            // string follows the two counts at data offset 8, so its position is 1012 and its
            // offset within the record is 12.
            putU32(ext, static_cast<quint32>(recordStart[record] + 4 + offset));
            putU16(ext, static_cast<unsigned>(4 + offset));
            putU16(ext, 0);
        }
        appendRecord(stream, ExtSst, ext);
    }

private:
    QHash<QString, quint32> m_index;
    std::vector<QString> m_strings;
    quint32 m_total = 0;
};

// Throws on the first rule the sheet breaks. names gathers the names of the sheets checked so far,
// so the caller passes the same list for every sheet.
void checkSheet(const XlsSheet &sheet, const QString &path, QStringList &names)
{
    const QString &name = sheet.name();
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    // Control characters below the space are refused as well as the listed ones.
    const bool badCharacter = std::any_of(name.begin(), name.end(),
                                          [](QChar c) { return forbidden.contains(c) || c < u' '; });
    if (name.isEmpty() || name.size() > 31 || badCharacter)
        throw SheetError(QStringLiteral("Cannot save %1: the sheet name \"%2\" is not allowed "
                                        "(1 to 31 characters, none of : \\ / ? * [ ])")
                             .arg(path, name));
    // Excel treats names that differ only in case as the same, so "Data" and "DATA" cannot both be
    // saved.
    if (names.contains(name, Qt::CaseInsensitive))
        throw SheetError(QStringLiteral("Cannot save %1: two sheets are named \"%2\"").arg(path, name));
    names.append(name);
    // Holds only the first place refused, counted from 0, hence the + 1 in the message. A column
    // width set beyond the limit is recorded here too, with row 0.
    if (const auto &place = sheet.outOfRange())
        throw SheetError(QStringLiteral("Cannot save %1: sheet \"%2\" has a cell at row %3, column "
                                        "%4, beyond the 65,536 rows and 256 columns of the format")
                             .arg(path, name)
                             .arg(place->first + 1)
                             .arg(place->second + 1));
    // The length counts UTF-16 units: 32,767 passes, 32,768 throws.
    for (const auto &[row, cells] : sheet.rows())
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].kind == XlsCellKind::Text && cells[c].text.size() > kMaxCellText)
                throw SheetError(QStringLiteral("Cannot save %1: the text at row %2, column %3 of "
                                                "sheet \"%4\" is longer than the 32,767 characters "
                                                "a cell holds")
                                     .arg(path)
                                     .arg(row + 1)
                                     .arg(c + 1)
                                     .arg(name));
}

// The two values differ by 0x0600, the bits that mark a sheet as selected and shown; save() sets
// them for the first sheet alone.
QByteArray window2(bool selected)
{
    QByteArray d;
    putU16(d, selected ? 0x06B6 : 0x00B6);
    putU16(d, 0);
    putU16(d, 0);
    putU32(d, 64);
    putU16(d, 0);
    putU16(d, 0);
    putU32(d, 0);
    return d;
}

// Appends one worksheet substream, from Bof to Eof. Every text of the sheet must already be in
// strings: indexOf() gives 0 for an unknown text, which would silently show the first string of
// the table instead.
void appendSheet(QByteArray &stream, const XlsSheet &sheet, bool selected, const StringTable &strings)
{
    appendRecord(stream, Bof, bof(0x0010));
    appendPageSetupRecords(stream, sheet.pageSetup());
    for (const auto &[column, width] : sheet.columnWidths()) {
        QByteArray d;
        putU16(d, static_cast<unsigned>(column));
        putU16(d, static_cast<unsigned>(column));
        // Widths are stored in 1/256 of a character: 8.43 becomes 2158. The clamp to 255 keeps the
        // product at 65,280 or less, within 16 bits.
        putU16(d, static_cast<unsigned>(std::clamp(width, 0.0, 255.0) * 256));
        putU16(d, kFirstCellXf);
        putU16(d, 0);
        putU16(d, 0);
        appendRecord(stream, ColInfo, d);
    }

    // The rows that hold cells, each with its first and last used column. cells points into the
    // sheet's own map, which stays unchanged while the spans are in use.
    struct RowSpan { int row; int first; int last; const std::vector<XlsCell> *cells; };
    std::vector<RowSpan> spans;
    // Starting values outside the valid range, so that the first used row replaces both.
    int firstColumn = Biff::kMaxColumns, lastColumn = -1;
    for (const auto &[row, cells] : sheet.rows()) {
        int first = -1, last = -1;
        for (size_t c = 0; c < cells.size(); ++c)
            if (cells[c].kind != XlsCellKind::Empty) {
                if (first < 0)
                    first = static_cast<int>(c);
                last = static_cast<int>(c);
            }
        // A row with nothing but Empty entries gets no Row record and does not count towards the
        // dimensions.
        if (first < 0)
            continue;
        spans.push_back({row, first, last, &cells});
        firstColumn = std::min(firstColumn, first);
        lastColumn = std::max(lastColumn, last);
    }
    // The used area, with its ends one past the last row and column. Cells at (2, 1) and (4, 3)
    // give rows 2 to 5 and columns 1 to 4. The spans follow the map's row order, so front and back
    // are the outermost rows.
    QByteArray dim;
    putU32(dim, spans.empty() ? 0 : static_cast<quint32>(spans.front().row));
    putU32(dim, spans.empty() ? 0 : static_cast<quint32>(spans.back().row + 1));
    putU16(dim, spans.empty() ? 0 : static_cast<unsigned>(firstColumn));
    putU16(dim, spans.empty() ? 0 : static_cast<unsigned>(lastColumn + 1));
    putU16(dim, 0);
    appendRecord(stream, Dimensions, dim);

    // Blocks count used rows, not row numbers: 40 used rows make one block of 32 and one of 8,
    // however far apart they lie.
    for (size_t blockStart = 0; blockStart < spans.size(); blockStart += kRowsPerBlock) {
        const size_t blockEnd = std::min(spans.size(), blockStart + kRowsPerBlock);
        for (size_t i = blockStart; i < blockEnd; ++i) {
            QByteArray d;
            putU16(d, static_cast<unsigned>(spans[i].row));
            putU16(d, static_cast<unsigned>(spans[i].first));
            putU16(d, static_cast<unsigned>(spans[i].last + 1));
            putU16(d, 0x00FF); // default height
            putU16(d, 0);
            putU16(d, 0);
            putU16(d, 0x0100);
            putU16(d, kFirstCellXf);
            appendRecord(stream, Row, d);
        }
        for (size_t i = blockStart; i < blockEnd; ++i) {
            const std::vector<XlsCell> &cells = *spans[i].cells;
            for (int c = spans[i].first; c <= spans[i].last; ++c) {
                const XlsCell &cell = cells[static_cast<size_t>(c)];
                // Empty entries only fill the vector up to a later column. Blank cells do get a
                // record, as it carries their format.
                if (cell.kind == XlsCellKind::Empty)
                    continue;
                QByteArray d;
                d.reserve(14);
                putU16(d, static_cast<unsigned>(spans[i].row));
                putU16(d, static_cast<unsigned>(c));
                putU16(d, static_cast<unsigned>(kFirstCellXf + cell.style));
                if (cell.kind == XlsCellKind::Text) {
                    putU32(d, strings.indexOf(cell.text));
                    appendRecord(stream, LabelSst, d);
                } else if (cell.kind == XlsCellKind::Blank) {
                    appendRecord(stream, Blank, d);
                } else {
                    // Numbers and date-times take the same path; only the number format of the XF
                    // makes a serial day count show as a date. putNumberValue() also tells which
                    // record type suits the value.
                    appendRecord(stream, putNumberValue(d, cell.number), d);
                }
            }
        }
    }
    appendRecord(stream, Window2, window2(selected));
    appendRecord(stream, Eof, QByteArray());
}

} // namespace

// Checks every sheet, builds the whole stream in memory and writes the file as the last step, so a
// failed check leaves the file at path untouched.
void XlsWorkbook::save(const QString &path) const
{
    if (m_sheets.empty())
        throw SheetError(QStringLiteral("Cannot save %1: the workbook has no sheet").arg(path));
    QStringList names;
    for (const XlsSheet &sheet : m_sheets)
        checkSheet(sheet, path, names);

    // Every text goes into the string table, which precedes the sheets.
    StringTable strings;
    // Must run before any sheet is appended, since the cells store only indexes into this table.
    for (const XlsSheet &sheet : m_sheets)
        for (const auto &[row, cells] : sheet.rows())
            for (const XlsCell &cell : cells)
                if (cell.kind == XlsCellKind::Text)
                    strings.add(cell.text);

    QByteArray stream;
    appendRecord(stream, Bof, bof(0x0005));
    QByteArray codePage;
    putU16(codePage, 1200); // UTF-16
    appendRecord(stream, CodePage, codePage);
    QByteArray window1;
    for (unsigned v : {0u, 0u, 0x4000u, 0x2000u, 0x0038u, 0u, 0u, 1u, 0x0258u})
        putU16(window1, v);
    appendRecord(stream, Window1, window1);
    QByteArray dateMode;
    putU16(dateMode, 0); // days counted from 1900
    appendRecord(stream, DateMode, dateMode);
    // These take font indexes 0 to 3. As index 4 is skipped, the bold font, fifth in the stream,
    // is number 5, which is kBoldFont.
    for (int i = 0; i < 4; ++i)
        appendRecord(stream, Font, font(false));
    appendRecord(stream, Font, font(true));

    // Runs parallel to m_styles: entry i is the number format of style i, read when the XFs are
    // written.
    std::vector<int> formatOfStyle;
    QHash<QString, int> customFormats;
    for (const XlsStyle &style : m_styles) {
        int index = builtInFormat(style.numberFormat);
        if (index < 0) {
            index = customFormats.value(style.numberFormat, -1);
            if (index < 0) {
                // The size is read before the insert, so the first custom format is 164 and the
                // next 165. Styles that differ only in bold or frame find the format already in
                // the map and share its record.
                index = kFirstCustomFormat + static_cast<int>(customFormats.size());
                customFormats.insert(style.numberFormat, index);
                QByteArray d;
                putU16(d, static_cast<unsigned>(index));
                d.append(unicodeString16(style.numberFormat.left(255)));
                appendRecord(stream, Format, d);
            }
        }
        formatOfStyle.push_back(index);
    }
    for (int i = 0; i < kFirstCellXf; ++i)
        appendRecord(stream, Xf, xf(0, 0, true));
    // Written in the order of m_styles, since appendSheet() derives a cell's XF from its style
    // index.
    for (size_t i = 0; i < m_styles.size(); ++i)
        appendRecord(stream, Xf, xf(m_styles[i].bold ? kBoldFont : 0, formatOfStyle[i], false, m_styles[i].framed));
    QByteArray normalStyle;
    putU16(normalStyle, 0x8000); // built-in style of XF 0
    putU8(normalStyle, 0);       // Normal
    putU8(normalStyle, 0xFF);
    appendRecord(stream, Style, normalStyle);

    std::vector<qsizetype> sheetPositionAt;
    for (const XlsSheet &sheet : m_sheets) {
        QByteArray d;
        putU32(d, 0); // stream position of the sheet, set below
        putU8(d, 0);  // visible
        putU8(d, 0);  // worksheet
        d.append(unicodeString8(sheet.name()));
        // Taken before the record is appended: with 500 bytes in the stream, the 4-byte header
        // ends at 504, where the position field begins. That field must stay first in the record's
        // data.
        sheetPositionAt.push_back(stream.size() + 4);
        appendRecord(stream, BoundSheet, d);
    }
    appendPrintTitleNames(stream, m_sheets);
    strings.appendTo(stream);
    appendRecord(stream, Eof, QByteArray());

    for (size_t i = 0; i < m_sheets.size(); ++i) {
        // The stream's size at this moment is where the sheet's Bof will begin, so the position
        // has to be set before appendSheet() runs.
        setU32At(stream, sheetPositionAt[i], static_cast<quint32>(stream.size()));
        appendSheet(stream, m_sheets[i], i == 0, strings);
    }

    padWorkbookStream(stream);
    CompoundEntry root;
    root.isStorage = true;
    CompoundEntry workbook;
    workbook.name = QByteArrayLiteral("Workbook");
    // The stream is moved into the entry and must not be read after this.
    workbook.data = std::move(stream);
    root.children.push_back(std::move(workbook));
    writeCompoundFile(path, root);
}
