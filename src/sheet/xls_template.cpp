#include "sheet/xls_template.h"

#include "sheet/biff_record.h"
#include "sheet/biff_stream.h"
#include "sheet/sheet_error.h"
#include "sheet/xls_cell_table.h"
#include "sheet/xls_number_formats.h"
#include "sheet/xls_shared_strings.h"
#include "sheet/xlsx_package.h"

#include <QFile>
#include <QFileInfo>

using namespace Biff;

namespace {

const QByteArray kWorkbookStream = QByteArrayLiteral("Workbook");

// Where the globals end and where each sheet's substream starts.
struct WorkbookLayout
{
    size_t globalsEnd = 0;             // index of the globals' EOF
    std::vector<size_t> sheetStart;    // index of each sheet's BOF, in BOUNDSHEET order
    std::vector<QString> sheetNames;
    size_t active = 0;                 // index into sheetStart
};

QString shortString(const QByteArray &data, qsizetype at)
{
    if (at + 2 > data.size())
        return QString();
    const int count = static_cast<unsigned char>(data[at]);
    const bool wide = data[at + 1] & 0x01;
    QString text;
    for (int i = 0; i < count; ++i) {
        const qsizetype p = at + 2 + (wide ? 2 * i : i);
        if (p + (wide ? 2 : 1) > data.size())
            break;
        text.append(QChar(static_cast<char16_t>(wide ? u16At(data, p)
                                                      : static_cast<unsigned char>(data[p]))));
    }
    return text;
}

const CompoundEntry *workbookStream(const CompoundEntry &root)
{
    for (const CompoundEntry &c : root.children)
        if (!c.isStorage && c.name.compare(kWorkbookStream, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

CompoundEntry *workbookStream(CompoundEntry &root)
{
    return const_cast<CompoundEntry *>(workbookStream(static_cast<const CompoundEntry &>(root)));
}

WorkbookLayout analyse(const std::vector<BiffRecord> &records, const QString &path)
{
    if (records.empty() || records.front().type != Bof || records.front().data.size() < 4)
        throw SheetError(QStringLiteral("%1 is not an Excel workbook: its workbook stream does not "
                                        "begin with a BOF record").arg(path));
    if (u16At(records.front().data, 0) != 0x0600)
        throw SheetError(QStringLiteral("%1 is in an Excel format older than Excel 97 and cannot be "
                                        "filled; save it as an Excel 97-2003 workbook").arg(path));
    WorkbookLayout layout;
    std::vector<std::uint32_t> positions;
    unsigned activeTab = 0;
    size_t i = 1;
    for (; i < records.size() && records[i].type != Eof; ++i) {
        const BiffRecord &r = records[i];
        if (r.type == FilePass)
            throw SheetError(QStringLiteral("%1 is protected with a password (encrypted) and cannot "
                                            "be filled; save it without a password").arg(path));
        if (r.type == Window1 && r.data.size() >= 12)
            activeTab = u16At(r.data, 10);
        if (r.type == BoundSheet && r.data.size() >= 8) {
            positions.push_back(u32At(r.data, 0));
            layout.sheetNames.push_back(shortString(r.data, 6));
        }
    }
    if (i == records.size() || positions.empty())
        throw SheetError(QStringLiteral("%1 is damaged: its workbook globals have no sheet or no end")
                             .arg(path));
    layout.globalsEnd = i;
    for (std::uint32_t position : positions) {
        size_t found = records.size();
        for (size_t k = i; k < records.size(); ++k)
            if (records[k].offset == static_cast<qsizetype>(position)) {
                found = k;
                break;
            }
        if (found == records.size() || records[found].type != Bof)
            throw SheetError(QStringLiteral("%1 is damaged: a sheet does not start where the "
                                            "workbook says").arg(path));
        layout.sheetStart.push_back(found);
    }
    layout.active = activeTab < positions.size() ? activeTab : 0;
    return layout;
}

// Index just past the EOF that closes the substream starting at start.
size_t substreamEnd(const std::vector<BiffRecord> &records, size_t start)
{
    int depth = 0;
    for (size_t k = start; k < records.size(); ++k) {
        if (records[k].type == Bof)
            ++depth;
        else if (records[k].type == Eof && --depth == 0)
            return k + 1;
    }
    return records.size();
}

bool isWorksheet(const BiffRecord &bof)
{
    return bof.data.size() >= 4 && u16At(bof.data, 2) == 0x0010;
}

} // namespace

XlsTemplate::XlsTemplate(const QString &path) : m_path(path)
{
    QFile file(path);
    if (!file.exists())
        throw SheetError(QStringLiteral("Template not found: %1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw SheetError(QStringLiteral("Cannot open template %1: %2").arg(path, file.errorString()));
    // Read whole, so a template may also come from the program's resources.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SheetError(QStringLiteral("Cannot read template %1: %2").arg(path, file.errorString()));
    file.close();
    const QByteArray head = bytes.left(4);
    static const QByteArray oleSignature = QByteArray::fromHex("d0cf11e0");
    if (head != oleSignature) {
        const bool oldBiff = head.size() == 4 && head[0] == 0x09
                             && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04);
        throw SheetError(oldBiff ? QStringLiteral("%1 is in an Excel format older than Excel 97 and "
                                                  "cannot be filled; save it as an Excel 97-2003 "
                                                  "workbook").arg(path)
                                 : QStringLiteral("%1 is not an Excel 97-2003 workbook").arg(path));
    }
    m_root = readCompoundBytes(bytes, path);
    if (!workbookStream(m_root)) {
        const bool excel95 = m_root.child(QByteArrayLiteral("Book")) != nullptr;
        throw SheetError(excel95 ? QStringLiteral("%1 is in the Excel 5.0/95 format and cannot be "
                                                  "filled; save it as an Excel 97-2003 workbook")
                                       .arg(path)
                                 : QStringLiteral("%1 holds no workbook stream").arg(path));
    }
    const std::vector<BiffRecord> records = readBiffRecords(workbookStream(m_root)->data, path);
    const WorkbookLayout layout = analyse(records, path);
    if (!isWorksheet(records[layout.sheetStart[layout.active]]))
        throw SheetError(QStringLiteral("Cannot fill %1: its active sheet \"%2\" is not a worksheet")
                             .arg(path, layout.sheetNames[layout.active]));
}

QString XlsTemplate::activeSheetName() const
{
    const std::vector<BiffRecord> records = readBiffRecords(workbookStream(m_root)->data, m_path);
    const WorkbookLayout layout = analyse(records, m_path);
    return layout.sheetNames[layout.active];
}

void XlsTemplate::set(int row, int column, const Edit &edit)
{
    m_edits[{row, column}] = edit;
}

void XlsTemplate::setText(int row, int column, const QString &text)
{
    set(row, column, Edit{EditKind::Text, text, 0});
}

void XlsTemplate::setNumber(int row, int column, double value)
{
    set(row, column, Edit{EditKind::Number, QString(), value});
}

void XlsTemplate::setDateTime(int row, int column, const QDateTime &when, bool dateOnly)
{
    set(row, column,
        Edit{dateOnly ? EditKind::Date : EditKind::DateTime, QString(), SpreadsheetSerial(when)});
}

void XlsTemplate::saveAs(const QString &outputPath) const
{
    const QFileInfo source(m_path);
    const QFileInfo target(outputPath);
    if (source.absoluteFilePath() == target.absoluteFilePath()
        || (target.exists() && source.canonicalFilePath() == target.canonicalFilePath()))
        throw SheetError(QStringLiteral("Cannot save %1: it is the template itself").arg(outputPath));
    for (const auto &[key, edit] : m_edits)
        if (key.first < 0 || key.first >= kMaxRows || key.second < 0 || key.second >= kMaxColumns)
            throw SheetError(QStringLiteral("Cannot save %1: row %2, column %3 lies beyond the "
                                            "65,536 rows and 256 columns of the format")
                                 .arg(outputPath)
                                 .arg(key.first + 1)
                                 .arg(key.second + 1));

    CompoundEntry root = m_root;
    CompoundEntry *workbook = workbookStream(root);
    std::vector<BiffRecord> records = readBiffRecords(workbook->data, m_path);
    const WorkbookLayout layout = analyse(records, m_path);

    XfTable xfs(records, layout.globalsEnd);
    TemplateStringTable strings(records, layout.globalsEnd, workbook->data.size(), m_path);
    const size_t start = layout.sheetStart[layout.active];
    const size_t end = substreamEnd(records, start);
    const std::vector<BiffRecord> sheet(records.begin() + static_cast<qsizetype>(start),
                                        records.begin() + static_cast<qsizetype>(end));
    const std::vector<BiffRecord> filled = rebuildSheet(
        sheet, m_edits, [&xfs](int xf, bool dateOnly) { return xfs.dateXf(xf, dateOnly); },
        m_path, [&strings](const QString &text) { return strings.add(text); },
        [&xfs](int xf) { return xfs.cellXf(xf); }, [&strings] { strings.release(); });

    // Formulas are worked out again when the copy is opened, so sums over
    // the filled cells show the new values.
    for (size_t s = 0; s < layout.sheetStart.size(); ++s) {
        if (!isWorksheet(records[layout.sheetStart[s]]))
            continue;
        int depth = 0;
        for (size_t k = layout.sheetStart[s]; k < records.size(); ++k) {
            if (records[k].type == Bof)
                ++depth;
            else if (records[k].type == Eof && --depth == 0)
                break;
            else if (depth == 1 && records[k].type == Formula && records[k].data.size() >= 16)
                setU16At(records[k].data, 14, u16At(records[k].data, 14) | 0x0001);
        }
    }
    std::vector<BiffRecord> result;
    result.reserve(records.size() + 64);
    for (size_t k = 0; k < records.size(); ++k) {
        if (k == start) {
            for (BiffRecord r : filled) {
                if (r.type == Formula && r.data.size() >= 16)
                    setU16At(r.data, 14, u16At(r.data, 14) | 0x0001);
                result.push_back(std::move(r));
            }
            k = end - 1;
            continue;
        }
        if (strings.grown() && k == strings.first()) {
            const std::vector<BiffRecord> table = strings.records();
            result.insert(result.end(), table.begin(), table.end());
            if (strings.last() >= k) {
                k = strings.last();
                continue;
            }
        }
        BiffRecord r = records[k];
        if (k < layout.globalsEnd && r.type == RecalcId && r.data.size() >= 8)
            setU32At(r.data, 4, 0); // an older calculation engine: recalculate on load
        if (k < layout.globalsEnd && r.type == Sst && r.data.size() >= 8)
            setU32At(r.data, 0, strings.total()); // uses dropped by replaced cells
        result.push_back(std::move(r));
        if (k == xfs.lastXfIndex())
            for (const BiffRecord &added : xfs.addedXfs())
                result.push_back(added);
    }
    workbook->data = writeBiffRecords(std::move(result));
    padWorkbookStream(workbook->data);
    writeCompoundFile(outputPath, root);
}
