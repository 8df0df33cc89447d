/*
 * Rebuilds the records of one worksheet with a set of cell edits applied. The records are first
 * sorted into rows, cells and everything else; the edits then replace or add cells, the row spans
 * and sheet dimensions are widened to match, and the cell table is written back in blocks at the
 * place where it stood. Cells are keyed by row and column in an ordered map, which gives the order
 * the table needs. The input is not changed, and the resolvers passed in supply formats and shared
 * strings.
 */
#include "sheet/xls_cell_table.h"

#include "sheet/biff_record.h"
#include "sheet/sheet_error.h"
#include "sheet/xlsx_package.h"

#include <algorithm>
#include <set>

using namespace Biff;

namespace {

constexpr int kDefaultCellXf = 15;
constexpr int kRowsPerBlock = 32;
constexpr int kMaxLabelCharacters = 255;  // of a LABEL record
constexpr int kMaxCellCharacters = 32767;

bool isCell(unsigned type)
{
    switch (type) {
    case Blank: case Number: case Label: case BoolErr: case Rk: case MulRk: case MulBlank:
    case LabelSst: case RString: case Formula:
        return true;
    default:
        return false;
    }
}

bool belongsToCell(unsigned type)
{
    return type == String || type == SharedFormula || type == Array || type == Table
           || type == Continue;
}

// One cell (or a MULRK/MULBLANK run of cells) with the records that follow it.
struct CellGroup
{
    // The first record is the cell itself; those after it, such as a formula's text result, go
    // wherever the cell goes.
    std::vector<BiffRecord> records;
    int lastColumn = 0;
};

using CellKey = std::pair<int, int>;

QString cellName(int row, int column)
{
    return XlsxColumnLetters(column) + QString::number(row + 1);
}

// Splits a MULRK or MULBLANK run into one RK or BLANK record per cell.
void splitRun(std::map<CellKey, CellGroup> &groups, std::map<CellKey, CellGroup>::iterator run)
{
    // A copy, because erasing the run below destroys the original and invalidates the iterator.
    const BiffRecord record = run->second.records.front();
    const int row = run->first.first;
    const int first = run->first.second;
    const int last = run->second.lastColumn;
    // A MULRK entry is a 2-byte XF and a 4-byte value, a MULBLANK entry the XF alone. Entries
    // start at byte 4, after row and first column, so in a MULRK run from column 1 the entry of
    // column 3 is at 4 + 2 * 6 = 16.
    const int entrySize = record.type == MulRk ? 6 : 2;
    groups.erase(run);
    for (int c = first; c <= last; ++c) {
        const qsizetype at = 4 + (c - first) * entrySize;
        BiffRecord single;
        single.type = record.type == MulRk ? Rk : Blank;
        putU16(single.data, static_cast<unsigned>(row));
        putU16(single.data, static_cast<unsigned>(c));
        single.data.append(record.data.mid(at, entrySize));
        groups[{row, c}] = CellGroup{{single}, c};
    }
}

} // namespace

std::vector<BiffRecord> rebuildSheet(const std::vector<BiffRecord> &sheet,
                                     const std::map<std::pair<int, int>, XlsTemplate::Edit> &edits,
                                     const DateXfResolver &dateXf, const QString &path,
                                     const SharedStringResolver &sharedString,
                                     const CellXfResolver &cellXf,
                                     const SharedStringRelease &releaseSharedString)
{
    // A negative xf asks for the default cell format. Without a resolver, other numbers pass
    // through unchanged.
    const auto asCellXf = [&cellXf](int xf) { return cellXf ? cellXf(xf) : xf < 0 ? kDefaultCellXf : xf; };
    const int defaultCellXf = asCellXf(-1);
    std::vector<BiffRecord> out;
    std::map<CellKey, CellGroup> groups;
    std::map<int, BiffRecord> rows;
    std::vector<BiffRecord> columns;
    qsizetype tableAt = -1;
    qsizetype dimensionsAt = -1;
    qsizetype window2At = -1;
    // The cell that following records may belong to, or null. The pointer stays good while cells
    // are added, since std::map does not move its elements.
    CellGroup *last = nullptr;
    int depth = 0;
    for (const BiffRecord &r : sheet) {
        // Depth 1 is the sheet itself. Substreams nested in it, such as an embedded chart, are
        // copied untouched, so their records are never taken for cells of the sheet.
        if (r.type == Bof || r.type == Eof) {
            depth += r.type == Bof ? 1 : -1;
            out.push_back(r);
            last = nullptr;
            continue;
        }
        if (depth != 1) {
            out.push_back(r);
            continue;
        }
        const bool tableRecord = r.type == Row || r.type == DbCell || isCell(r.type);
        // An index into out, not into sheet: the table records themselves are left out of out and
        // return here as one piece.
        if (tableRecord && tableAt < 0)
            tableAt = static_cast<qsizetype>(out.size());
        // Both hold positions that describe the old row blocks, which no longer fit once the table
        // is rebuilt.
        if (r.type == Index || r.type == DbCell)
            continue;
        // A shorter ROW is passed through as an ordinary record, so every entry of rows read here
        // has its flags at 12 and its XF at 14.
        if (r.type == Row && r.data.size() >= 16) {
            rows[static_cast<int>(u16At(r.data, 0))] = r;
            last = nullptr;
        } else if (isCell(r.type) && r.data.size() >= 6) {
            const int row = static_cast<int>(u16At(r.data, 0));
            const int column = static_cast<int>(u16At(r.data, 2));
            const bool run = r.type == MulRk || r.type == MulBlank;
            // A run ends with the number of its last column.
            const int lastColumn = run ? static_cast<int>(u16At(r.data, r.data.size() - 2)) : column;
            last = &(groups[{row, column}] = CellGroup{{r}, lastColumn});
        } else if (belongsToCell(r.type) && last) {
            last->records.push_back(r);
        } else {
            if (r.type == Dimensions)
                dimensionsAt = static_cast<qsizetype>(out.size());
            if (r.type == Window2 && window2At < 0)
                window2At = static_cast<qsizetype>(out.size());
            if (r.type == ColInfo)
                columns.push_back(r);
            out.push_back(r);
            last = nullptr;
        }
    }
    // A sheet without any table record gets its table after DIMENSIONS, else before WINDOW2, else
    // before the last record.
    if (tableAt < 0)
        tableAt = dimensionsAt >= 0 ? dimensionsAt + 1
                  : window2At >= 0  ? window2At
                                    : static_cast<qsizetype>(out.size()) - 1;

    // The format for a cell that does not exist yet: the row's, if its flag says it has one, else
    // that of the column range holding the cell, else the default.
    auto defaultXf = [&](int row, int column) {
        const auto rowIt = rows.find(row);
        if (rowIt != rows.end() && (u16At(rowIt->second.data, 12) & 0x0080))
            return asCellXf(static_cast<int>(u16At(rowIt->second.data, 14) & 0x0FFF));
        for (const BiffRecord &c : columns)
            if (c.data.size() >= 8 && static_cast<int>(u16At(c.data, 0)) <= column
                && column <= static_cast<int>(u16At(c.data, 2)))
                return asCellXf(static_cast<int>(u16At(c.data, 6)));
        return defaultCellXf;
    };

    for (const auto &[key, edit] : edits) {
        const auto [row, column] = key;
        // Stepping back from upper_bound gives the last group that starts at or before the cell.
        // For an edit of C5 inside a run B5:D5 that is the run; it is split in three, so B5 and D5
        // keep their values. A run that starts at the cell itself is left to the next check.
        auto before = groups.upper_bound(key);
        if (before != groups.begin()) {
            --before;
            if (before->first.first == row && before->first.second < column
                && before->second.lastColumn >= column)
                splitRun(groups, before);
        }
        const auto existing = groups.find(key);
        if (existing != groups.end() && existing->second.lastColumn > column)
            splitRun(groups, existing);
        // Searched again because a split erases the run that existing pointed to.
        const auto found = groups.find(key);
        int xf = defaultXf(row, column);
        if (found != groups.end()) {
            const std::vector<BiffRecord> &records = found->second.records;
            // The formula definition is stored behind one cell of its range, and replacing that
            // cell would lose it for the others. A cell without such a record can be replaced.
            for (size_t i = 1; i < records.size(); ++i)
                if (records[i].type == SharedFormula || records[i].type == Array
                    || records[i].type == Table)
                    throw SheetError(QStringLiteral("Cannot fill %1: cell %2 holds a shared or array "
                                                    "formula that other cells use")
                                         .arg(path, cellName(row, column)));
            // An existing cell keeps its own format, which takes precedence over the row and
            // column defaults.
            xf = static_cast<int>(u16At(records.front().data, 4));
            if (records.front().type == LabelSst && releaseSharedString)
                releaseSharedString();
        }
        BiffRecord record;
        if (edit.kind == XlsTemplate::EditKind::Text) {
            // 255 characters still go into a LABEL record; 256 need the shared string table, and
            // so a resolver. The error names whichever limit applied.
            const bool shared = edit.text.size() > kMaxLabelCharacters;
            if (edit.text.size() > kMaxCellCharacters || (shared && !sharedString))
                throw SheetError(QStringLiteral("Cannot fill %1: the text for cell %2 is longer than "
                                                "%3 characters")
                                     .arg(path, cellName(row, column))
                                     .arg(shared && !sharedString ? kMaxLabelCharacters
                                                                  : kMaxCellCharacters));
            putU16(record.data, static_cast<unsigned>(row));
            putU16(record.data, static_cast<unsigned>(column));
            putU16(record.data, static_cast<unsigned>(xf));
            if (shared) {
                record.type = LabelSst;
                putU32(record.data, sharedString(edit.text));
            } else {
                record.type = Label;
                record.data.append(unicodeString16(edit.text));
            }
        } else {
            // Starts from the format the cell would otherwise have; the flag tells a plain date
            // from a date with time.
            if (edit.kind == XlsTemplate::EditKind::DateTime || edit.kind == XlsTemplate::EditKind::Date)
                xf = dateXf(xf, edit.kind == XlsTemplate::EditKind::Date);
            putU16(record.data, static_cast<unsigned>(row));
            putU16(record.data, static_cast<unsigned>(column));
            putU16(record.data, static_cast<unsigned>(xf));
            record.type = putNumberValue(record.data, edit.number);
        }
        // Replaces the whole group, so records that followed the old cell disappear with it.
        groups[key] = CellGroup{{record}, column};
    }

    // Every row with cells has a ROW record that spans them.
    for (const auto &[key, group] : groups) {
        const int row = key.first;
        auto rowIt = rows.find(row);
        if (rowIt == rows.end()) {
            BiffRecord r;
            r.type = Row;
            for (unsigned v : {static_cast<unsigned>(row), static_cast<unsigned>(key.second),
                               static_cast<unsigned>(group.lastColumn + 1), 0x00FFu, 0u, 0u,
                               0x0100u, static_cast<unsigned>(defaultCellXf)})
                putU16(r.data, v);
            rowIt = rows.emplace(row, r).first;
        }
        QByteArray &d = rowIt->second.data;
        // Equal first and end columns mark an empty row, whose first column says nothing. A row
        // holding 0 and 0 that gets a cell in column 5 becomes 5 and 6, not 0 and 6.
        if (static_cast<int>(u16At(d, 2)) > key.second || u16At(d, 2) == u16At(d, 4))
            setU16At(d, 2, static_cast<unsigned>(key.second));
        if (static_cast<int>(u16At(d, 4)) < group.lastColumn + 1)
            setU16At(d, 4, static_cast<unsigned>(group.lastColumn + 1));
    }

    if (dimensionsAt >= 0 && !groups.empty() && out[static_cast<size_t>(dimensionsAt)].data.size() >= 12) {
        QByteArray &d = out[static_cast<size_t>(dimensionsAt)].data;
        // The map is ordered by row first, so its ends give the outer rows, but the outer columns
        // need a look at every group.
        int firstColumn = kMaxColumns, lastColumn = 0;
        for (const auto &[key, group] : groups) {
            firstColumn = std::min(firstColumn, key.second);
            lastColumn = std::max(lastColumn, group.lastColumn);
        }
        // An end row of 0 marks an empty sheet, whose old bounds are ignored. Otherwise the range
        // only grows: an end row of 10 becomes 12 when row 11, counted from 0, gets a cell.
        const bool empty = u32At(d, 4) == 0;
        const auto firstRow = static_cast<std::uint32_t>(groups.begin()->first.first);
        const auto endRow = static_cast<std::uint32_t>(groups.rbegin()->first.first + 1);
        setU32At(d, 0, empty ? firstRow : std::min(u32At(d, 0), firstRow));
        setU32At(d, 4, empty ? endRow : std::max(u32At(d, 4), endRow));
        setU16At(d, 8, empty ? firstColumn : std::min<unsigned>(u16At(d, 8), firstColumn));
        setU16At(d, 10, empty ? lastColumn + 1 : std::max<unsigned>(u16At(d, 10), lastColumn + 1));
    }

    std::vector<BiffRecord> table;
    std::vector<int> rowNumbers;
    for (const auto &entry : rows)
        rowNumbers.push_back(entry.first);
    auto cell = groups.begin();
    // Each block is up to 32 ROW records followed by the cells of those rows; 40 rows give a block
    // of 32 and one of 8.
    for (size_t blockStart = 0; blockStart < rowNumbers.size(); blockStart += kRowsPerBlock) {
        const size_t blockEnd = std::min(rowNumbers.size(), blockStart + kRowsPerBlock);
        for (size_t i = blockStart; i < blockEnd; ++i)
            table.push_back(rows[rowNumbers[i]]);
        const int lastRow = rowNumbers[blockEnd - 1];
        // The iterator carries on from block to block. No cell is left over, because the loop
        // above gave every row with cells a ROW entry.
        for (; cell != groups.end() && cell->first.first <= lastRow; ++cell)
            table.insert(table.end(), cell->second.records.begin(), cell->second.records.end());
    }
    // Comes last, since inserting shifts the records behind tableAt and would make saved indexes
    // into out wrong.
    out.insert(out.begin() + tableAt, table.begin(), table.end());
    return out;
}
