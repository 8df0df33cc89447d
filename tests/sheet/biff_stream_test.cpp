#include "sheet/biff_record.h"
#include "sheet/biff_stream.h"
#include "sheet/sheet_error.h"

#include <gtest/gtest.h>

namespace {

using namespace Biff;

BiffRecord raw(std::uint16_t type, const QByteArray &data)
{
    return BiffRecord{type, data, -1};
}

QByteArray u32s(std::initializer_list<std::uint32_t> values)
{
    QByteArray out;
    for (std::uint32_t v : values)
        putU32(out, v);
    return out;
}

// Positions that records hold point to the same place after a record is
// inserted before them: the sheet's BOF, a string in the string table, the
// row block index of a later sheet.
TEST(BiffStreamTest, StreamPositionsFollowTheirRecords)
{
    // Lay out: BOF(0) SST(20) EXTSST BOUNDSHEET EOF | sheet BOF, DEFCOLWIDTH, DBCELL, INDEX, EOF.
    std::vector<BiffRecord> records = {
        raw(Bof, QByteArray(16, '\0')),
        raw(Sst, u32s({1, 1}) + QByteArray::fromHex("030000616263")),
        raw(ExtSst, QByteArray(10, '\0')),
        raw(BoundSheet, QByteArray(9, '\0')),
        raw(Eof, QByteArray()),
        raw(Bof, QByteArray(16, '\0')),
        raw(0x0055, QByteArray(2, '\0')),
        raw(DbCell, QByteArray(4, '\0')),
        raw(Index, QByteArray(20, '\0')),
        raw(Eof, QByteArray()),
    };
    // Offsets of the layout, then the positions written into it (same sizes).
    QByteArray first = writeBiffRecords(records);
    std::vector<BiffRecord> read = readBiffRecords(first, QStringLiteral("t.xls"));
    ASSERT_EQ(read.size(), records.size());
    const auto offset = [&](size_t i) { return static_cast<std::uint32_t>(read[i].offset); };
    QByteArray ext;
    putU16(ext, 8);
    ext += u32s({offset(1) + 4 + 8});
    putU16(ext, 12);
    putU16(ext, 0);
    records[2].data = ext;
    records[3].data = u32s({offset(5)}) + QByteArray::fromHex("0000015300");
    records[8].data = u32s({0, 0, 1, offset(6), offset(7)});
    std::vector<BiffRecord> original = readBiffRecords(writeBiffRecords(records), QStringLiteral("t.xls"));

    // Insert a record into the globals and one into the sheet.
    original.insert(original.begin() + 1, raw(CodePage, QByteArray::fromHex("b004")));
    original.insert(original.begin() + 7, raw(0x0200, QByteArray(14, '\0')));
    const QByteArray moved = writeBiffRecords(original);
    const std::vector<BiffRecord> after = readBiffRecords(moved, QStringLiteral("t.xls"));
    const auto at = [&](std::uint16_t type, int nth = 0) {
        for (const BiffRecord &r : after)
            if (r.type == type && nth-- == 0)
                return static_cast<std::uint32_t>(r.offset);
        return 0u;
    };
    const auto find = [&](std::uint16_t type) {
        for (const BiffRecord &r : after)
            if (r.type == type)
                return r;
        return BiffRecord{};
    };
    EXPECT_EQ(u32At(find(BoundSheet).data, 0), at(Bof, 1));
    EXPECT_EQ(u32At(find(ExtSst).data, 2), at(Sst) + 4 + 8);
    EXPECT_EQ(u32At(find(Index).data, 12), at(0x0055));
    EXPECT_EQ(u32At(find(Index).data, 16), at(DbCell));
    EXPECT_EQ(u32At(find(Index).data, 8), 1u) << "row numbers are no positions";
}

TEST(BiffStreamTest, TruncatedRecordNamesTheFile)
{
    QByteArray stream;
    appendRecord(stream, Bof, QByteArray(16, '\0'));
    stream.append(QByteArray::fromHex("fd000a000000"));
    try {
        readBiffRecords(stream, QStringLiteral("Servis.xls"));
        FAIL() << "read";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Servis.xls is damaged"))) << error.what();
    }
}

} // namespace
