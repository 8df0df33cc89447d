/*
 * Checks the streaming sheet writer from outside: workbooks are written into a temporary folder,
 * then opened by python's zipfile or openpyxl, and what python prints is compared. Where a
 * whole-sheet writer exists for the same content, its output is the reference, so both must give
 * the same parts in the same order. Each test with a writer follows its order of calls: widths
 * first, then beginRow, cells and endRow for each row, and finish() last. A writer destroyed
 * without finish() must leave the folder empty. The last test covers the date texts that the
 * parser takes and refuses.
 */
#include "sheet/sheet_error.h"
#include "sheet/xlsx_package.h"
#include "sheet/xlsx_stream_writer.h"

#include "python_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The sheet part of a package and the parts in their order, as python's
// zipfile reads them.
QString readSheet(const QString &path)
{
    // Part names come first in the output, then the workbook part, then the sheet, so comparing
    // two results also compares the order of the parts.
    const PythonResult result = runPython(QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print('|'.join(z.namelist()))\n"
        "print(z.read('xl/workbook.xml').decode('utf-8'))\n"
        "print(z.read('xl/worksheets/sheet1.xml').decode('utf-8'))\n"), {path});
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns a string.
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    return result.output;
}

TEST(XlsxStreamWriterTest, StreamsTheSameSheetAsTheWholeSheetWriter)
{
    QTemporaryDir dir;
    // Characters that XML must escape, a letter outside ASCII, a control character and a tab: both
    // writers have to treat each of them alike.
    const QString text = QStringLiteral("Tarih & <saat> \"ş\"\x01\t");
    QString rows = QStringLiteral("<row r=\"1\">");
    AppendXlsxCell(rows, 0, 1, text, false);
    // Columns count from 0, and the three used here need one, two and three letters: 0 is A, 27 is
    // AB (26 is AA) and 702 is AAA (26 + 676 names come before it).
    AppendXlsxCell(rows, 27, 1, QStringLiteral("-1.5E-7"), true);
    rows += QStringLiteral("</row><row r=\"2\">");
    AppendXlsxCell(rows, 702, 2, QStringLiteral("x"), false);
    rows += QStringLiteral("</row>");
    // The streamed sheet fits its columns to their values: the text's column
    // is widened, the short values' columns keep the default width.
    const XlsxColumnWidths fitted{{0, XlsxColumnWidth(int(text.size()))}};
    WriteMinimalXlsx(dir.filePath(QStringLiteral("whole.xlsx")), QStringLiteral("Rapor & 1"),
                     XlsxSheetXml(rows, fitted));

    const QString path = dir.filePath(QStringLiteral("streamed.xlsx"));
    // The ampersand makes the sheet name need escaping too, which the comparison of the workbook
    // part covers.
    XlsxStreamWriter sheet(path, QStringLiteral("Rapor & 1"));
    sheet.beginRow(1);
    sheet.addText(0, text);
    sheet.addUtf8(27, "-1.5E-7", true);
    sheet.endRow();
    sheet.beginRow(2);
    sheet.addUtf8(702, "x", false);
    sheet.endRow();
    EXPECT_FALSE(QFile::exists(path)) << "nothing at the path before the sheet is finished";
    sheet.finish();

    EXPECT_EQ(readSheet(path), readSheet(dir.filePath(QStringLiteral("whole.xlsx"))));
    // The two files are whole.xlsx and streamed.xlsx; hidden files are listed so that a leftover
    // scratch file would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary sheet left";
}

// A date column is as wide as its format needs in every program that opens
// it (a date-time's 19 characters need 25 in Gnumeric), the date-time's
// where a column holds both; the widths go before the rows in both writers.
TEST(XlsxStreamWriterTest, DateColumnsTakeTheirWidthBeforeTheRows)
{
    XlsxColumnWidths widths;
    // The last argument says that the value is a date without a time. Column 3 goes from 14 to 25
    // and stays there when a plain date follows, so the order of the values does not matter.
    // Column 1 is never widened and gets no entry.
    WidenXlsxDateColumn(widths, 0, false);
    WidenXlsxDateColumn(widths, 2, true);
    WidenXlsxDateColumn(widths, 3, true);
    WidenXlsxDateColumn(widths, 3, false);
    WidenXlsxDateColumn(widths, 3, true);
    EXPECT_EQ(widths, (XlsxColumnWidths{{0, 25.0}, {2, 14.0}, {3, 25.0}}));

    QTemporaryDir dir;
    // Noon: a serial that both writers write alike.
    const QDateTime when(QDate(2024, 3, 15), QTime(12, 0), Qt::UTC);
    QString rows = QStringLiteral("<row r=\"1\">");
    AppendXlsxDateTimeCell(rows, 0, 1, when);
    rows += QStringLiteral("</row>");
    WriteMinimalXlsx(dir.filePath(QStringLiteral("whole.xlsx")), QStringLiteral("A"), XlsxSheetXml(rows, widths));
    const QString path = dir.filePath(QStringLiteral("streamed.xlsx"));
    XlsxStreamWriter sheet(path, QStringLiteral("A"));
    // Has to come before the first row: in a worksheet the column widths stand in front of the row
    // data, and a streamed sheet cannot go back to insert them.
    sheet.setColumnWidths(widths);
    sheet.beginRow(1);
    sheet.addDateTime(0, when, false);
    sheet.endRow();
    sheet.finish();
    EXPECT_EQ(readSheet(path).toStdString(), readSheet(dir.filePath(QStringLiteral("whole.xlsx"))).toStdString());

    // Reads the widths back through openpyxl as a check independent of both writers, which could
    // agree on the same mistake.
    const PythonResult result = runPython(QStringLiteral("import sys, openpyxl\n"
                                                         "d = openpyxl.load_workbook(sys.argv[1]).worksheets[0].column_dimensions\n"
                                                         "print(d['A'].width, 'B' in d, d['C'].width, d['D'].width)\n"),
                                          {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.output.trimmed(), QStringLiteral("25.0 False 14.0 25.0")) << "no width for B";
}

TEST(XlsxStreamWriterTest, AbandonedSheetLeavesNoFile)
{
    QTemporaryDir dir;
    {
        // The inner block ends the writer's life without finish(), so its destructor has run by
        // the time the folder is listed.
        XlsxStreamWriter sheet(dir.filePath(QStringLiteral("x.xlsx")), QStringLiteral("A"));
        sheet.beginRow(1);
        sheet.addText(0, QStringLiteral("a"));
        sheet.endRow();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The real limit, reached cheaply: row numbers may jump.
TEST(XlsxStreamWriterTest, RefusesTheRowPastTheLastRowOfASheet)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.xlsx"));
    {
        XlsxStreamWriter sheet(path, QStringLiteral("A"));
        sheet.beginRow(1);
        sheet.addText(0, QStringLiteral("first"));
        sheet.endRow();
        // Jumps from row 1 straight to row 1,048,576, the last one allowed, which must still be
        // taken.
        sheet.beginRow(XlsxStreamWriter::kMaxRows);
        sheet.addText(0, QStringLiteral("last"));
        sheet.endRow();
        // Caught by hand rather than with EXPECT_THROW because the message matters: it must name
        // the file, the refused row and the limit. FAIL() leaves the test at once if nothing is
        // thrown.
        try {
            sheet.beginRow(XlsxStreamWriter::kMaxRows + 1);
            FAIL() << "a row past the last one was taken";
        } catch (const SheetError &error) {
            EXPECT_TRUE(error.message().contains(path)) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("row 1,048,577"))) << error.what();
            EXPECT_TRUE(error.message().contains(QStringLiteral("1,048,576 rows"))) << error.what();
        }
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no cut file, no temporary file";

    // Up to the last row the sheet is whole.
    {
        // The same path is used again, so the refused sheet must not have left anything that
        // hinders a new one.
        XlsxStreamWriter sheet(path, QStringLiteral("A"));
        sheet.beginRow(XlsxStreamWriter::kMaxRows);
        sheet.addText(0, QStringLiteral("last"));
        sheet.endRow();
        sheet.finish();
    }
    // The sheet holds a single cell, so max_row is that cell's own row number: it shows that the
    // jump was stored and not closed up to row 1.
    const PythonResult result = runPython(QStringLiteral("import sys, openpyxl\n"
                                                         "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                         "print(s.max_row, s.cell(s.max_row, 1).value)\n"),
                                          {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.output.trimmed(), QStringLiteral("1048576 last"));
}

TEST(XlsxStreamWriterTest, NumbersAndDatesAreTypedCells)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.xlsx"));
    XlsxStreamWriter sheet(path, QStringLiteral("A"));
    sheet.beginRow(1);
    sheet.addNumber(0, -0.1);
    // A numeric cell cannot hold infinity or NaN; they are expected as the text cells INF and NAN,
    // so that the workbook still opens and the value stays visible.
    sheet.addNumber(1, std::numeric_limits<double>::infinity());
    sheet.addNumber(2, std::numeric_limits<double>::quiet_NaN());
    sheet.addDateTime(3, QDateTime(QDate(2024, 3, 15), QTime(12, 0, 30), Qt::UTC), false);
    // The last argument picks the format: true gives yyyy-mm-dd, false adds the time of day.
    // openpyxl returns a date-time for both, so the number format is what tells them apart.
    sheet.addDateTime(4, QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC), true);
    sheet.endRow();
    sheet.finish();
    const PythonResult result = runPython(QStringLiteral("import sys, openpyxl\n"
                                                         "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                         "for c in s[1]:\n"
                                                         "    print(c.data_type, c.is_date, c.value, c.number_format)\n"),
                                          {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // SkipEmptyParts drops the empty piece after the last line break of python's output.
    EXPECT_EQ(result.output.split(u'\n', Qt::SkipEmptyParts),
              QStringList({QStringLiteral("n False -0.1 General"), QStringLiteral("s False INF General"),
                           QStringLiteral("s False NAN General"),
                           QStringLiteral("d True 2024-03-15 12:00:30 yyyy-mm-dd hh:mm:ss"),
                           QStringLiteral("d True 2024-03-15 00:00:00 yyyy-mm-dd")}));
}

TEST(SheetDateTextTest, TakesTheStoredFormsOnly)
{
    // The text is taken as UTC, so no clock change of the local zone can move or refuse an hour.
    // Seconds may be left out, and then count as 0.
    EXPECT_EQ(parseSheetDateText(u"2026-03-10 01:02:03")->when, QDateTime(QDate(2026, 3, 10), QTime(1, 2, 3), Qt::UTC));
    EXPECT_FALSE(parseSheetDateText(u"2026-03-10 01:02:03")->dateOnly);
    EXPECT_EQ(parseSheetDateText(u"2026-03-10 01:02")->when, QDateTime(QDate(2026, 3, 10), QTime(1, 2), Qt::UTC));
    EXPECT_TRUE(parseSheetDateText(u"2026-03-10")->dateOnly);
    // The winter copy of the repeated autumn hour keeps its millisecond.
    const auto repeated = parseSheetDateText(u"2026-10-25 02:15:00.001");
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->when, QDateTime(QDate(2026, 10, 25), QTime(2, 15, 0, 1), Qt::UTC));
    EXPECT_FALSE(repeated->dateOnly);
    // One millisecond must still raise the serial, or the two copies of the repeated hour would
    // fall on the same value.
    EXPECT_GT(SpreadsheetSerial(repeated->when), SpreadsheetSerial(parseSheetDateText(u"2026-10-25 02:15:00")->when));
    // Each text is off in some way: a day that does not exist, hour 24, a T between date and time,
    // another date order, a one-digit day, a leading space, a fraction of one, two or four digits,
    // a comma, a fraction without seconds, and no text. A fraction therefore needs exactly three
    // digits after a point.
    for (const char16_t *text : {u"2026-02-30", u"2026-03-10 24:00:00", u"2026-03-10T01:02:03", u"10.03.2026",
                                 u"2026-03-1", u" 2026-03-10", u"2026-03-10 01:02:03.5", u"2026-03-10 01:02:03.12",
                                 u"2026-03-10 01:02:03,001", u"2026-03-10 01:02:03.0011", u"2026-03-10 01:02.001",
                                 u""})
        EXPECT_FALSE(parseSheetDateText(text)) << QString::fromUtf16(text).toStdString();
}

} // namespace
