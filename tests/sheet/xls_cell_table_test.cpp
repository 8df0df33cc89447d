/*
 * Checks how rebuildSheet() merges cell edits into the records of a sheet. The helpers build small
 * sheets from 16-bit words, and cells() and types() reduce the result to what the tests compare.
 * The tests cover splitting a run of values, adding cells and rows, refusing to overwrite the
 * anchor of a shared formula, and choosing a record for long texts. Rows and columns count from 0,
 * and the end values in ROW and DIMENSIONS lie one past the last used.
 */
#include "sheet/biff_record.h"
#include "sheet/sheet_error.h"
#include "sheet/xls_cell_table.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Biff;

// Appends each value as 16 bits. A 32-bit field therefore takes two words, the low one first: the
// DIMENSIONS words {2, 0, 3, 0, 1, 4, 0} mean rows 2 up to 3 and columns 1 up to 4, both ends
// excluded, then a reserved word.
BiffRecord record(std::uint16_t type, std::initializer_list<unsigned> words)
{
    BiffRecord r{type, QByteArray(), 0};
    for (unsigned w : words)
        putU16(r.data, w);
    return r;
}

BiffRecord bofRecord()
{
    return record(Bof, {0x0600, 0x0010, 0, 0, 0, 0, 0, 0});
}

// The end column is excluded: rowRecord(2, 1, 4) covers columns 1 to 3, the same as mulRk().
BiffRecord rowRecord(unsigned row, unsigned first, unsigned end, unsigned flags = 0x0100,
                     unsigned xf = 15)
{
    return record(Row, {row, first, end, 0xFF, 0, 0, flags, xf});
}

// A row of RK values in one run: columns 1 to 3 with the formats 20, 21, 22.
BiffRecord mulRk()
{
    // The record opens with row 2 and first column 1, and closes with the last column, 3, which is
    // included here.
    BiffRecord r = record(MulRk, {2, 1});
    for (unsigned c = 0; c < 3; ++c) {
        putU16(r.data, 20 + c);
        // The shift binds tighter than the or, so the first value, 10, becomes 10 * 4 + 2 = 42;
        // the low two bits mark the kind of number.
        putU32(r.data, (10 + c) << 2 | 0x02); // integer RK
    }
    putU16(r.data, 3);
    return r;
}

struct Cell
{
    unsigned type, row, column, xf;
};

// Lists the single-cell records, whose data all start with row, column and format. MULRK and
// LABELSST are left out, so an unsplit run adds nothing to the count.
std::vector<Cell> cells(const std::vector<BiffRecord> &records)
{
    std::vector<Cell> out;
    for (const BiffRecord &r : records)
        if (r.type == Rk || r.type == Number || r.type == Label || r.type == Blank
            || r.type == Formula)
            out.push_back({r.type, u16At(r.data, 0), u16At(r.data, 2), u16At(r.data, 4)});
    return out;
}

std::vector<std::uint16_t> types(const std::vector<BiffRecord> &records)
{
    std::vector<std::uint16_t> out;
    for (const BiffRecord &r : records)
        out.push_back(r.type);
    return out;
}

// Keeps each format as it is, so a changed format in a result can't come from date handling.
const DateXfResolver kNoDates = [](int xf, bool) { return xf; };

std::map<std::pair<int, int>, XlsTemplate::Edit> numberAt(int row, int column, double value)
{
    return {{{row, column}, XlsTemplate::Edit{XlsTemplate::EditKind::Number, QString(), value}}};
}

TEST(RebuildSheetTest, SplitsARunAroundTheEditedCellKeepingEachFormat)
{
    // INDEX and DBCELL are put in on purpose, to see them dropped from the result.
    const std::vector<BiffRecord> sheet = {
        bofRecord(), record(Index, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        record(Dimensions, {2, 0, 3, 0, 1, 4, 0}), rowRecord(2, 1, 4), mulRk(),
        record(DbCell, {0, 0, 0, 0}), record(Window2, {0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}),
        record(Eof, {})};
    // Column 2 is the middle of the run, so a single value remains on each side and both come back
    // as plain RK records.
    const std::vector<BiffRecord> out = rebuildSheet(sheet, numberAt(2, 2, 5.5), kNoDates, {});

    const std::vector<Cell> got = cells(out);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, Rk);
    EXPECT_EQ(got[0].xf, 20u);
    EXPECT_EQ(got[1].type, Number);
    EXPECT_EQ(got[1].column, 2u);
    EXPECT_EQ(got[1].xf, 21u);
    EXPECT_EQ(got[2].type, Rk);
    EXPECT_EQ(got[2].xf, 22u);
    // The row block indexes go; the order is BOF, DIMENSIONS, ROW, cells, WINDOW2, EOF.
    EXPECT_EQ(types(out), (std::vector<std::uint16_t>{Bof, Dimensions, Row, Rk, Number, Rk, Window2, Eof}));
}

TEST(RebuildSheetTest, NewCellTakesItsRowFormatAndWidensRowAndDimensions)
{
    // Row 7 exists but has no cells and carries format 33; row 9 has no ROW record at all.
    const std::vector<BiffRecord> sheet = {
        bofRecord(), record(Dimensions, {2, 0, 3, 0, 1, 4, 0}),
        rowRecord(2, 1, 4), rowRecord(7, 0, 0, 0x0180, 33), mulRk(),
        record(Window2, {0x06B6, 0, 0, 64, 0, 0, 0, 0, 0}), record(Eof, {})};
    auto edits = numberAt(7, 9, 1);
    // Row 9 lies below every row of the sheet, so this edit needs a new ROW record as well as a
    // cell.
    edits[{9, 0}] = XlsTemplate::Edit{XlsTemplate::EditKind::Text, QStringLiteral("x"), 0};
    const std::vector<BiffRecord> out = rebuildSheet(sheet, edits, kNoDates, {});

    const std::vector<Cell> got = cells(out);
    // The untouched run stays one MULRK record; the two new cells follow it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].row, 7u);
    EXPECT_EQ(got[0].xf, 33u);   // the row's own format
    EXPECT_EQ(got[1].row, 9u);
    EXPECT_EQ(got[1].type, Label);
    EXPECT_EQ(got[1].xf, 15u);   // the default cell format
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const BiffRecord &r) { return r.type == MulRk; }), 1);
    // DIMENSIONS follows BOF directly. Its end row grows from 3 to 10 for row 9, its first column
    // drops from 1 to 0, and its end column grows from 4 to 10 for column 9.
    const BiffRecord &dimensions = out[1];
    EXPECT_EQ(u32At(dimensions.data, 0), 2u);
    EXPECT_EQ(u32At(dimensions.data, 4), 10u);
    EXPECT_EQ(u16At(dimensions.data, 8), 0u);
    EXPECT_EQ(u16At(dimensions.data, 10), 10u);
    int rows = 0;
    for (const BiffRecord &r : out)
        if (r.type == Row) {
            ++rows;
            if (u16At(r.data, 0) == 7) {
                // The empty row had 0 and 0; its first cell, in column 9, must give 9 and 10
                // rather than a range that still starts at 0.
                EXPECT_EQ(u16At(r.data, 2), 9u);
                EXPECT_EQ(u16At(r.data, 4), 10u);
            }
        }
    // Rows 2 and 7 from the sheet plus the new row 9.
    EXPECT_EQ(rows, 3);
}

TEST(RebuildSheetTest, RefusesToCutASharedFormulaAnchor)
{
    // The cell is at row 4, column 2, and the word 0x0008 marks it as part of a shared formula.
    // The SharedFormula record after it spans rows 4 to 6 of column 2, so the other cells depend
    // on this one.
    BiffRecord formula = record(Formula, {4, 2, 15, 0, 0, 0, 0, 0x0008, 0, 0, 0});
    const std::vector<BiffRecord> sheet = {bofRecord(), record(Dimensions, {4, 0, 5, 0, 2, 3, 0}),
                                           rowRecord(4, 2, 3), formula,
                                           record(SharedFormula, {4, 6, 0x0202, 0, 0}),
                                           record(Eof, {})};
    // A try block instead of EXPECT_THROW, because the message is checked too: it must name the
    // file and the cell, where column 2 and row 4 read as C5.
    try {
        rebuildSheet(sheet, numberAt(4, 2, 1), kNoDates, QStringLiteral("OSF0702y.xls"));
        FAIL() << "cut";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("OSF0702y.xls")));
        EXPECT_TRUE(error.message().contains(QStringLiteral("C5"))) << error.what();
    }
}

// A LABEL record holds 255 characters; a longer text goes into the shared
// string table, and one longer than a cell holds is refused.
TEST(RebuildSheetTest, TextLongerThanACellRecordGoesToTheStringTable)
{
    const std::vector<BiffRecord> sheet = {bofRecord(), record(Dimensions, {0, 0, 0, 0, 0, 0, 0}),
                                           record(Eof, {})};
    std::map<std::pair<int, int>, XlsTemplate::Edit> edits;
    // ğ takes more than one byte in UTF-8 and lies outside Latin-1, so 255 of them show that the
    // limit counts characters, not bytes.
    edits[{0, 0}] = XlsTemplate::Edit{XlsTemplate::EditKind::Text, QString(255, QChar(u'ğ')), 0};
    edits[{0, 1}] = XlsTemplate::Edit{XlsTemplate::EditKind::Text, QString(256, QChar(u'g')), 0};
    QStringList shared;
    const auto toTable = [&shared](const QString &text) {
        shared.append(text);
        // The text is appended before the size is read, so the first one gets 41 + 1 = 42, the
        // index expected in the LABELSST record.
        return static_cast<quint32>(41 + shared.size());
    };
    const std::vector<BiffRecord> out = rebuildSheet(sheet, edits, kNoDates, QStringLiteral("t.xls"), toTable);
    std::vector<BiffRecord> written;
    for (const BiffRecord &r : out)
        if (r.type == Label || r.type == LabelSst)
            written.push_back(r);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].type, Label);
    EXPECT_EQ(u16At(written[0].data, 6), 255u);
    EXPECT_EQ(written[1].type, LabelSst);
    EXPECT_EQ(u32At(written[1].data, 6), 42u);
    // Only the longer text reached the table; the one of 255 characters stayed in its own record.
    EXPECT_EQ(shared, QStringList{QString(256, QChar(u'g'))});

    // Without the table callback, the text of 256 characters has nowhere to go and is refused.
    EXPECT_THROW(rebuildSheet(sheet, edits, kNoDates, QStringLiteral("t.xls")), SheetError);
    // One more than the 32767 characters a cell can hold, so even the table doesn't help.
    edits[{0, 1}].text = QString(32768, QChar(u'g'));
    EXPECT_THROW(rebuildSheet(sheet, edits, kNoDates, QStringLiteral("t.xls"), toTable), SheetError);
}

} // namespace
