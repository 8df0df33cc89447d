#include "sheet/biff_record.h"
#include "sheet/sheet_error.h"
#include "sheet/xls_shared_strings.h"

#include <gtest/gtest.h>

namespace {

using namespace Biff;

QByteArray plainString(const QString &text)
{
    return unicodeString16(text);
}

// A string table as Excel writes one: a rich-text string whose formatting
// runs go on in a CONTINUE record, plain strings, and a string with phonetic
// data that starts in a CONTINUE record.
std::vector<BiffRecord> excelLikeTable()
{
    QByteArray sst;
    putU32(sst, 20);
    putU32(sst, 9);
    putU16(sst, 3);       // "abc", rich text with 2 runs
    putU8(sst, 0x08);
    putU16(sst, 2);
    sst.append("abc");
    putU32(sst, 0);       // first run; the second goes on in the CONTINUE
    QByteArray cont;
    putU32(cont, 0x00010002);
    for (int i = 1; i < 8; ++i)
        cont.append(plainString(QStringLiteral("s%1").arg(i)));
    QByteArray cont2;
    putU16(cont2, 2);     // "xy" with 3 bytes of phonetic data
    putU8(cont2, 0x04);
    putU32(cont2, 3);
    cont2.append("xy");
    cont2.append("\x01\x02\x03", 3);
    QByteArray ext;
    putU16(ext, 8);
    for (int i = 0; i < 2; ++i) {
        putU32(ext, 0);
        putU32(ext, 0);
    }
    QByteArray eof;
    return {BiffRecord{Bof, QByteArray(16, '\0'), 0},
            BiffRecord{Sst, sst, 20},
            BiffRecord{Continue, cont, 20 + 4 + sst.size()},
            BiffRecord{Continue, cont2, 20 + 8 + sst.size() + cont.size()},
            BiffRecord{ExtSst, ext, 20 + 12 + sst.size() + cont.size() + cont2.size()},
            BiffRecord{Eof, eof, 20 + 16 + sst.size() + cont.size() + cont2.size() + ext.size()}};
}

TEST(TemplateStringTableTest, GrowsAtItsEndAndIndexesEveryBucket)
{
    const std::vector<BiffRecord> records = excelLikeTable();
    TemplateStringTable table(records, 5, 4096, QStringLiteral("Servis.xls"));
    EXPECT_FALSE(table.grown());
    EXPECT_EQ(table.add(QStringLiteral("new")), 9u);
    EXPECT_EQ(table.add(QStringLiteral("new")), 9u);
    EXPECT_EQ(table.add(QStringLiteral("other")), 10u);
    ASSERT_TRUE(table.grown());
    EXPECT_EQ(table.first(), 1u);
    EXPECT_EQ(table.last(), 4u);

    const std::vector<BiffRecord> out = table.records();
    ASSERT_EQ(out.size(), 5u); // SST, the two CONTINUEs kept, one new CONTINUE, EXTSST
    EXPECT_EQ(u32At(out[0].data, 0), 23u);
    EXPECT_EQ(u32At(out[0].data, 4), 11u);
    EXPECT_EQ(out[0].data.mid(8), records[1].data.mid(8));
    EXPECT_EQ(out[1].data, records[2].data);
    EXPECT_EQ(out[2].data, records[3].data);
    EXPECT_EQ(out[3].type, Continue);
    EXPECT_EQ(out[3].data, plainString(QStringLiteral("new")) + plainString(QStringLiteral("other")));
    ASSERT_EQ(out[4].type, ExtSst);
    EXPECT_EQ(out[4].offset, records[4].offset);
    // Eight strings a bucket: string 0 opens the SST, string 8 the second
    // CONTINUE, string 10 ("other") lies in the new record.
    ASSERT_EQ(out[4].data.size(), 2 + 2 * 8);
    EXPECT_EQ(u16At(out[4].data, 0), 8u);
    EXPECT_EQ(u32At(out[4].data, 2), static_cast<std::uint32_t>(records[1].offset + 4 + 8));
    EXPECT_EQ(u16At(out[4].data, 6), 12u);
    EXPECT_EQ(u32At(out[4].data, 10), static_cast<std::uint32_t>(records[3].offset + 4));
    EXPECT_EQ(u16At(out[4].data, 14), 4u);
}

TEST(TemplateStringTableTest, TableEndingBeforeItsLastStringIsRefusedNamingTheFile)
{
    std::vector<BiffRecord> records = excelLikeTable();
    records.erase(records.begin() + 3); // the CONTINUE with string 8
    TemplateStringTable table(records, 4, 4096, QStringLiteral("Servis.xls"));
    table.add(QString(300, u'x'));
    try {
        (void)table.records();
        FAIL() << "no error";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Servis.xls"))) << error.what();
    }
}

} // namespace
