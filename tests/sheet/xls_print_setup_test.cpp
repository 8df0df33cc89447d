// How a written workbook prints: its page set-up, the rows and columns it
// repeats on every page, the lines around its cells and its dates shown
// whole, read back by python3-xlrd and by printing the file with LibreOffice.
#include "sheet/xls_workbook.h"

#include "support/printed_pages.h"
#include "support/xls_cells.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Data rows only: the heading is row 0, so data occupies rows 1 to 160 and loops over it run to
// kRows inclusive.
constexpr int kRows = 160;
// Counts the label column too, so the days are columns 1 to 39 and loops stop before kColumns.
constexpr int kColumns = 40;

// A sheet far wider and longer than a page: a heading row ("Day 1" ...
// "Day 39") and a label column ("Hour 001" ...) around framed numbers.
void fillLargeSheet(XlsSheet &sheet)
{
    sheet.setText(0, 0, QStringLiteral("Corner"), true);
    for (int column = 1; column < kColumns; ++column)
        sheet.setText(0, column, QStringLiteral("Day %1").arg(column), true);
    const XlsStyle framed{.numberFormat = QStringLiteral("0.000"), .framed = true};
    for (int row = 1; row <= kRows; ++row) {
        // The number is padded to three digits, so row 7 gives "Hour 007". Without the padding, a
        // search for "Hour 1" would also match "Hour 10".
        sheet.setText(row, 0, QStringLiteral("Hour %1").arg(row, 3, 10, QLatin1Char('0')));
        // These cells carry a style but no value, so the frame has to survive on an empty cell.
        for (int column = 1; column < kColumns; ++column)
            sheet.setBlank(row, column, framed);
    }
}

XlsPageSetup landscapeOneWideWithTitles()
{
    XlsPageSetup page;
    page.landscape = true;
    page.fitPagesWide = 1;
    // Spans are zero-based and include both ends: {0, 0} is the single heading row, {0, 1} would
    // be two rows.
    page.titleRows = XlsSpan{0, 0};
    page.titleColumns = XlsSpan{0, 0};
    return page;
}

TEST(XlsPrintSetupTest, PrintTitlesAndFramedCellsReadBackWithXlrd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("titles.xls"));
    XlsWorkbook book;
    XlsSheet &printed = book.addSheet(QStringLiteral("Printed"));
    fillLargeSheet(printed);
    printed.setPageSetup(landscapeOneWideWithTitles());
    // This sheet gets no page set-up and sits between two that do, so the expected titles skip
    // from sheet 0 to sheet 2.
    fillLargeSheet(book.addSheet(QStringLiteral("Plain")));
    XlsSheet &rowsOnly = book.addSheet(QStringLiteral("Rows only"));
    fillLargeSheet(rowsOnly);
    XlsPageSetup rows;
    rows.titleRows = XlsSpan{0, 1};
    rowsOnly.setPageSetup(rows);
    book.save(path);

    EXPECT_EQ(xlrd_read::readXlsPrintTitles(path),
              QStringList({QStringLiteral("sheet 0: columns 0-0, rows 0-0"), QStringLiteral("sheet 2: rows 0-1")}));
    // Row by row, from "1,1" to "160,39", 160 * 39 = 6240 entries. The comparison is exact, so a
    // frame on row 0 or column 0 fails it as well as a missing one.
    QStringList framed;
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column < kColumns; ++column)
            framed << QStringLiteral("%1,%2").arg(row).arg(column);
    EXPECT_EQ(xlrd_read::readXlsFramedCells(path), framed) << "the numbers, not the headings";
}

TEST(XlsPrintSetupTest, ALandscapeSheetFittedOnePageWideRepeatsItsTitlesOnEveryPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.xls"));
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("Printed"));
    fillLargeSheet(sheet);
    sheet.setPageSetup(landscapeOneWideWithTitles());
    book.save(path);

    const std::vector<PrintedPage> pages = printWithLibreOffice(path, dir.path());
    // On a single page the titles would appear without being repeated, and the loop below would
    // prove nothing.
    ASSERT_GE(pages.size(), 2u) << "the rows need more than one page";
    QString everything;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PrintedPage &page = pages[i];
        const std::string which = "page " + std::to_string(i + 1) + " of " + std::to_string(pages.size());
        EXPECT_GT(page.size.width(), page.size.height()) << which << ": landscape";
        // One page wide: the heading row, first to last day, on every page.
        EXPECT_TRUE(page.text.contains(QStringLiteral("Corner"))) << which;
        // The trailing space keeps "Day 10" to "Day 19" from passing as day 1.
        EXPECT_TRUE(page.text.contains(QStringLiteral("Day 1 "))) << which;
        EXPECT_TRUE(page.text.contains(QStringLiteral("Day 39"))) << which;
        // Which page an hour lands on depends on the layout, so the labels are looked for in the
        // text of all pages together.
        everything += page.text;
    }
    for (int row = 1; row <= kRows; ++row)
        EXPECT_TRUE(everything.contains(QStringLiteral("Hour %1").arg(row, 3, 10, QLatin1Char('0')))) << row;
}

TEST(XlsPrintSetupTest, DateTimesPrintWholeInsteadOfHashes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    XlsWorkbook book;
    XlsSheet &sheet = book.addSheet(QStringLiteral("Sheet1"));
    sheet.setText(0, 0, QStringLiteral("Zaman"));
    sheet.setDateTime(1, 0, QDateTime(QDate(2024, 3, 15), QTime(10, 15, 30)));
    sheet.setText(0, 1, QStringLiteral("Tarih"));
    sheet.setDateTime(1, 1, QDateTime(QDate(2024, 3, 16), QTime(0, 0)), QStringLiteral("dd.mm.yyyy"));
    // Columns 0 and 1 get no width from the test, so their dates fit only if the writer sizes
    // them; column 2 has its width set before its date is written.
    sheet.setColumnWidth(2, 40);
    sheet.setDateTime(1, 2, QDateTime(QDate(2024, 3, 17), QTime(8, 0)));
    book.save(path);

    const std::vector<PrintedPage> pages = printWithLibreOffice(path, dir.path());
    // Stops here on any other page count, since front() needs a page to exist.
    ASSERT_EQ(pages.size(), 1u);
    const QString &text = pages.front().text;
    EXPECT_TRUE(text.contains(QStringLiteral("15.03.2024 10:15:30"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("16.03.2024"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("17.03.2024 08:00:00"))) << text.toStdString();
    // A spreadsheet prints hashes in place of a date that is wider than its column.
    EXPECT_FALSE(text.contains(QStringLiteral("###"))) << text.toStdString();
}

} // namespace
