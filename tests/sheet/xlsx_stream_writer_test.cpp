#include "sheet/xlsx_package.h"
#include "sheet/xlsx_stream_writer.h"

#include "python_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The sheet part of a package and the parts in their order, as python's
// zipfile reads them.
QString readSheet(const QString &path)
{
    const PythonResult result = runPython(QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "print('|'.join(z.namelist()))\n"
        "print(z.read('xl/workbook.xml').decode('utf-8'))\n"
        "print(z.read('xl/worksheets/sheet1.xml').decode('utf-8'))\n"), {path});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    return result.output;
}

TEST(XlsxStreamWriterTest, StreamsTheSameSheetAsTheWholeSheetWriter)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("Tarih & <saat> \"ş\"\x01\t");
    QString rows = QStringLiteral("<row r=\"1\">");
    AppendXlsxCell(rows, 0, 1, text, false);
    AppendXlsxCell(rows, 27, 1, QStringLiteral("-1.5E-7"), true);
    rows += QStringLiteral("</row><row r=\"2\">");
    AppendXlsxCell(rows, 702, 2, QStringLiteral("x"), false);
    rows += QStringLiteral("</row>");
    WriteMinimalXlsx(dir.filePath(QStringLiteral("whole.xlsx")), QStringLiteral("Rapor & 1"), XlsxSheetXml(rows));

    const QString path = dir.filePath(QStringLiteral("streamed.xlsx"));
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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary sheet left";
}

TEST(XlsxStreamWriterTest, AbandonedSheetLeavesNoFile)
{
    QTemporaryDir dir;
    {
        XlsxStreamWriter sheet(dir.filePath(QStringLiteral("x.xlsx")), QStringLiteral("A"));
        sheet.beginRow(1);
        sheet.addText(0, QStringLiteral("a"));
        sheet.endRow();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
