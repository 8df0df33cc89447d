/*
 * Saves workbooks through XlsWorkbook into a temporary folder and reads them back by other means:
 * Python's xlrd, XlsTemplate and readCompoundFile. The usual path is addSheet, then cell setters
 * on the returned sheet, then save, then a comparison of printed lines with the expected text. The
 * parameterized tests vary the size of the string table and the limits of a sheet. Saves that
 * cannot succeed must throw a SheetError whose message holds the target path, and the tests for
 * limits and for a blocked target also check that no stray file remains.
 */
#include "sheet/compound_file.h"
#include "sheet/sheet_error.h"
#include "sheet/xls_template.h"
#include "sheet/xls_workbook.h"

#include "python_reader.h"
#include "xls_dump.h"
#include "xls_stream_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Gives one entry for each non-empty line the xlrd program prints. A failed run is only recorded
// with EXPECT, because ASSERT needs a function returning void; the caller then goes on with
// whatever was printed.
QStringList dump(const QString &path)
{
    const PythonResult result = runPython(xlrdDumpProgram(), {path});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    return result.output.split(u'\n', Qt::SkipEmptyParts);
}

TEST(XlsWorkbookTest, CellsKindsFormatsAndSheetsReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2024_0315_120000_123_TABLO.xls"));
    XlsWorkbook book;
    XlsSheet &first = book.addSheet(QStringLiteral("Sayfa1"));
    first.setText(0, 0, QStringLiteral("OBIS Kodu"), true);
    first.setText(0, 3, QStringLiteral("Değer"));
    first.setNumber(2, 3, 1234.567);
    first.setNumber(3, 3, -0.25, QStringLiteral("0.00"));
    // A number cell cannot show NaN, so it must come back as an error cell; code 36 (0x24) is
    // #NUM! in the xls format.
    first.setNumber(3, 4, std::numeric_limits<double>::quiet_NaN());
    // No format is passed here, so the expected dd.mm.yyyy hh:mm:ss is the default of setDateTime;
    // the next call overrides it.
    first.setDateTime(4, 5, QDateTime(QDate(2024, 3, 15), QTime(10, 15, 30)));
    first.setDateTime(5, 5, QDateTime(QDate(2024, 3, 16), QTime(0, 0)), QStringLiteral("dd.mm.yyyy"));
    // Column 255 and row 65535 are the last ones an xls sheet has, counted from 0. They also make
    // the dump report the sheet's size as 65536 by 256.
    first.setText(6, 255, QStringLiteral("last column"));
    first.setText(65535, 0, QStringLiteral("last row"));
    first.setColumnWidth(0, 18);
    XlsSheet &second = book.addSheet(QStringLiteral("Profil & Log"));
    second.setText(0, 1, QStringLiteral("Durum"));
    book.save(path);

    const QStringList lines = dump(path);
    // A cell line holds row, column, kind and value, then the number format and a flag that is 1
    // only for the text set with true. Cells come in row order, then column order, whatever the
    // order of the setters.
    const QStringList expected = {
        QStringLiteral("selected 0"),
        QStringLiteral("sheet 0 Sayfa1 65536 256"),
        QStringLiteral("0 0 text OBIS Kodu | General | 1"),
        QStringLiteral("0 3 text Değer | General | 0"),
        QStringLiteral("2 3 number 1234.567 | General | 0"),
        QStringLiteral("3 3 number -0.25 | 0.00 | 0"),
        QStringLiteral("3 4 error 36 | General | 0"),
        QStringLiteral("4 5 date (2024, 3, 15, 10, 15, 30) | dd.mm.yyyy hh:mm:ss | 0"),
        QStringLiteral("5 5 date (2024, 3, 16, 0, 0, 0) | dd.mm.yyyy | 0"),
        QStringLiteral("6 255 text last column | General | 0"),
        QStringLiteral("65535 0 text last row | General | 0"),
        QStringLiteral("sheet 1 Profil & Log 1 2"),
        QStringLiteral("0 1 text Durum | General | 0"),
    };
    // Joined into single strings, a mismatch is shown by gtest as a line-by-line difference.
    EXPECT_EQ(lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// Blank cells carry the format of the values put into them later: a
// template's value cells are blank, and the filler keeps their format.
TEST(XlsWorkbookTest, BlankCellsKeepTheirFormatForTheValuePutInLater)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blank.xls"));
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("S"));
    sheet.setText(0, 0, QStringLiteral("Saat"));
    sheet.setBlank(1, 2, QStringLiteral("#,##0.000"));
    sheet.setBlank(1, 3, QStringLiteral("#,##0.000"));
    book.save(path);

    // xlrd keeps blank cells, its ctype 6, only when formatting_info is on. The format is reached
    // from the cell's xf_index through the format key to the format string.
    const PythonResult blanks = runPython(QStringLiteral(R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
for c in (2, 3):
    cell = sh.cell(1, c)
    print(cell.ctype, book.format_map[book.xf_list[cell.xf_index].format_key].format_str)
)PY"), {path});
    ASSERT_EQ(blanks.exitCode, 0) << blanks.errors.toStdString();
    EXPECT_EQ(blanks.output, QStringLiteral("6 #,##0.000\n6 #,##0.000\n")) << "two blank cells, formatted";

    // The number is put in without naming a format, so the #,##0.000 in the dump of the copy can
    // only come from the blank cell at row 1, column 2.
    XlsTemplate filled(path);
    filled.setNumber(1, 2, 1234.5);
    const QString copy = dir.filePath(QStringLiteral("filled.xls"));
    filled.saveAs(copy);
    EXPECT_TRUE(dump(copy).contains(QStringLiteral("1 2 number 1234.5 | #,##0.000 | 0")))
        << dump(copy).join(u'\n').toStdString();
}

// Thousands of texts, some longer than one record and some beyond Latin-1,
// make the string table go on in CONTINUE records, splitting strings.
TEST(XlsWorkbookTest, LongStringTableReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xls"));
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("S"));
    QStringList texts;
    for (int i = 0; i < 3000; ++i) {
        // The ı lies beyond Latin-1 by itself, so each text here needs 16-bit characters even
        // without the suffix below.
        QString text = QStringLiteral("satır %1 ").arg(i);
        if (i % 7 == 0)
            text += QStringLiteral("ğüşİ");
        // Hits i = 3, 503, up to 2503 and appends 9003 to 11503 characters, each more than the
        // 8224 bytes of data one xls record can hold.
        if (i % 500 == 3)
            text += QString(9000 + i, QChar(i % 2 ? u'x' : u'ş'));
        texts.append(text);
        // The text must be in the list before the next line reads it: i / 2 never exceeds i, and
        // row 0 repeats itself. Row 7 repeats the long text of row 3.
        sheet.setText(i, 0, text);
        sheet.setText(i, 1, texts[i / 2]); // repeats share one entry
    }
    book.save(path);

    // The rows are written as UTF-8 bytes, so the console's encoding plays no part, and without a
    // final newline, so splitting gives exactly one entry per row.
    const PythonResult result = runPython(QStringLiteral(R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
sys.stdout.buffer.write('\n'.join(sh.cell_value(r, 0) + '\t' + sh.cell_value(r, 1)
                        for r in range(sh.nrows)).encode('utf-8'))
)PY"), {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList rows = result.output.split(u'\n');
    ASSERT_EQ(rows.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(rows[i], texts[i] + u'\t' + texts[i / 2]) << "row " << i;
}

// The parameter is the number of distinct strings in the workbook.
class XlsStringTableTest : public ::testing::TestWithParam<int>
{
};

TEST_P(XlsStringTableTest, BucketIndexPointsAtItsStrings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xls"));
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("S"));
    const int count = GetParam();
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("sayaç %1").arg(i);
        // For i = 5 this adds 5002 characters of ğ, and for i = 1002 it adds 5000 of U+4E2D. At
        // two bytes each they outgrow a record, and the changing length moves the point where the
        // string is split.
        if (i % 997 == 5)
            text += QString(5000 + i % 3, i % 2 ? QChar(u'ğ') : QChar(0x4E2D)); // split, wide
        // Strings fill a column of 65536 rows before going on to the next: number 65536 lands in
        // row 0, column 1.
        sheet.setText(i % 65536, i / 65536, text);
    }
    book.save(path);
    const PythonResult result = runPython(QString::fromLatin1(kCheckStringTable), {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The space after the count matters: without it a count of 1 would also match "ok 10".
    EXPECT_TRUE(result.output.startsWith(QStringLiteral("ok %1 ").arg(count))) << result.output.toStdString();
}

// 0 leaves the sheet without cells, 9 is the smallest count here that includes a long string (i =
// 5), and 70000 spills into a second column.
INSTANTIATE_TEST_SUITE_P(Counts, XlsStringTableTest, ::testing::Values(0, 1, 9, 3000, 70000));

// Row and column count from 0, while the expected part of the message counts from 1: row 65536 is
// reported as row 65537.
struct LimitCase
{
    const char *name;
    int row;
    int column;
    const char *sheetName;
    const char *expected;
};

class XlsWorkbookLimitTest : public ::testing::TestWithParam<LimitCase>
{
};

// Only save stands inside the try block, so the setters and addSheet must accept bad values
// quietly and leave the refusal to save.
TEST_P(XlsWorkbookLimitTest, RefusesToSaveAndWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.xls"));
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QString::fromUtf8(GetParam().sheetName));
    sheet.setText(0, 0, QStringLiteral("kept"));
    sheet.setNumber(GetParam().row, GetParam().column, 1);
    try {
        book.save(path);
        FAIL() << "saved";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(path)) << error.what();
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(GetParam().expected))) << error.what();
    }
    EXPECT_FALSE(QFile::exists(path));
}

// The sheet name cases use the valid cell 0, 0, so the name alone can cause the refusal. The long
// name has 34 characters, against the 31 Excel allows.
INSTANTIATE_TEST_SUITE_P(
    Limits, XlsWorkbookLimitTest,
    ::testing::Values(LimitCase{"RowBeyond", 65536, 0, "S", "row 65537, column 1"},
                      LimitCase{"ColumnBeyond", 3, 256, "S", "row 4, column 257"},
                      LimitCase{"Negative", -1, 0, "S", "beyond the 65,536 rows"},
                      LimitCase{"SheetNameSlash", 0, 0, "a/b", "sheet name \"a/b\""},
                      LimitCase{"SheetNameLong", 0, 0, "0123456789012345678901234567890123",
                                "is not allowed"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST(XlsWorkbookTest, SaveReplacesAnExistingFileAndFailsNamingAMissingFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1-Lst_123_TABLO.xls"));
    for (const char *text : {"first", "second"}) {
        XlsWorkbook book;
        book.addSheet(QStringLiteral("S")).setText(0, 0, QString::fromLatin1(text));
        book.save(path);
    }
    // Entries 0 and 1 are the selected sheet and the sheet line, so entry 2 is the first cell.
    // value() gives an empty string instead of failing when the dump is shorter.
    EXPECT_EQ(dump(path).value(2), QStringLiteral("0 0 text second | General | 0"));
    // Even a tiny workbook lies in regular sectors of the compound file.
    EXPECT_GE(readCompoundFile(path).child(QByteArrayLiteral("Workbook"))->data.size(), 4096);

    XlsWorkbook book;
    book.addSheet(QStringLiteral("S"));
    const QString missing = dir.filePath(QStringLiteral("no/folder/x.xls"));
    try {
        book.save(missing);
        FAIL() << "saved";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(missing)) << error.what();
    }
}

// A save that fails when the file is put in place (here: a folder stands at
// the target's name) leaves nothing behind, no temporary file either.
TEST(XlsWorkbookTest, FailedSaveLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("OSF.xls"));
    // The inner folder makes the target non-empty, so it cannot be cleared away by simply removing
    // an empty directory.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
    XlsWorkbook book;
    book.addSheet(QStringLiteral("S")).setText(0, 0, QStringLiteral("x"));
    try {
        book.save(target);
        FAIL() << "saved over a folder";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(target)) << error.what();
    }
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also be
    // caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("OSF.xls")});
}

} // namespace
