/*
 * Tests the building blocks of an xlsx file first and whole packages after them. Cell functions
 * append XML to a string of rows, XlsxSheetXml turns the rows into a sheet, and WriteMinimalXlsx
 * writes that sheet with the fixed parts into a zip file. The package tests run Python scripts
 * that open the zip, parse the parts and print what they find, one line per item, for comparison.
 * Escaping, character filtering and date serials are checked alone, and escaping, filtering and a
 * serial are met again in a finished package.
 */
#include "sheet/sheet_error.h"
#include "sheet/xlsx_package.h"

#include "python_reader.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The index counts from 0, so "A" is 0.
struct ColumnCase
{
    int index;
    const char *letters;
};

class XlsxColumnLettersTest : public ::testing::TestWithParam<ColumnCase>
{
};

TEST_P(XlsxColumnLettersTest, GivesLetters)
{
    EXPECT_EQ(XlsxColumnLetters(GetParam().index), QString::fromLatin1(GetParam().letters));
}

// Letters work as base 26 without a zero digit, so the cases sit where the length changes: 25 is Z
// and 26 is AA, 701 (26 * 26 + 25) is ZZ and 702 is AAA. 16383 is the last column an xlsx sheet
// has.
INSTANTIATE_TEST_SUITE_P(Columns, XlsxColumnLettersTest,
                         ::testing::Values(ColumnCase{0, "A"}, ColumnCase{25, "Z"},
                                           ColumnCase{26, "AA"}, ColumnCase{701, "ZZ"},
                                           ColumnCase{702, "AAA"}, ColumnCase{16383, "XFD"}));

TEST(XmlEscapeTest, EscapesEveryEntityOnceAmpersandFirst)
{
    // Were the ampersand replaced after the others, the &lt; made from < would turn into &amp;lt;.
    EXPECT_EQ(XmlEscape(QStringLiteral("a&b<c>d\"e'f")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&apos;f"));
    // An entity already in the text stays text.
    EXPECT_EQ(XmlEscape(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
}

// The column counts from 0 but the row from 1, as in the file: 26 and 3 give AA3. The second call
// adds to the same string, so earlier cells must stay untouched. Text is stored in the cell
// itself, with its spaces preserved, while a number's text goes into the value element as given.
TEST(AppendXlsxCellTest, TextAndNumberForms)
{
    QString xml;
    AppendXlsxCell(xml, 26, 3, QStringLiteral("x<y"), false);
    AppendXlsxCell(xml, 1, 3, QStringLiteral("12.5"), true);
    EXPECT_EQ(xml, QStringLiteral("<c r=\"AA3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">x&lt;y"
                                  "</t></is></c><c r=\"B3\"><v>12.5</v></c>"));
}

TEST(AppendXlsxCellTest, DropsControlCharactersButKeepsTabAndLineBreaks)
{
    QString xml;
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and b is one. Below U+0020, XML 1.0 allows only tab, line feed and carriage return, so \x01
    // and \x1f go and the rest stays.
    AppendXlsxCell(xml, 0, 1, QStringLiteral("a\x01" "b\tc\nd\re\x1f"), false);
    EXPECT_TRUE(xml.contains(QStringLiteral(">ab\tc\nd\re</t>"))) << xml.toStdString();
}

// U+FFFE, U+FFFF and a surrogate without its partner cannot stand in XML;
// a whole pair (a character beyond the basic plane) stays.
TEST(AppendXlsxCellTest, DropsCodeUnitsXmlCannotHold)
{
    // D800 is followed by d and the first DC00 comes after d, so neither has a partner. D83D with
    // DE00 is a whole pair, and the DC00 right after it is alone again: a low surrogate counts
    // only directly after an unused high one.
    const QString text = QStringLiteral("a") + QChar(0xFFFE) + u'b' + QChar(0xFFFF) + u'c'
                         + QChar(0xD800) + u'd' + QChar(0xDC00) + u'e' + QChar(0xD83D)
                         + QChar(0xDE00) + QChar(0xDC00);
    const QString kept = QStringLiteral("abcde") + QChar(0xD83D) + QChar(0xDE00);
    // The filter is checked directly and then through AppendXlsxCell, which must give the same
    // text inside the cell.
    EXPECT_EQ(XlsxFilterText(text), kept);
    QString xml;
    AppendXlsxCell(xml, 0, 1, text, false);
    EXPECT_TRUE(xml.contains(QStringLiteral(">") + kept + QStringLiteral("</t>"))) << xml.toStdString();
}

// The name becomes the suffix of the test's name, so it must be unique and use only letters,
// digits or underscores.
struct SerialCase
{
    const char *name;
    QDateTime when;
    double serial;
};

class SpreadsheetSerialTest : public ::testing::TestWithParam<SerialCase>
{
};

// The whole part of a serial counts days and the fraction is the time of day, so 18:00 adds 0.75.
// 1 January 1900 is 2 days after 1899-12-30 but must give 1, while 1 March is 61 days after it and
// gives 61. Serial 60 belongs to the day that never was.
TEST_P(SpreadsheetSerialTest, CountsDaysAsSpreadsheetsDo)
{
    // Compares within a few units of rounding, since a fraction such as 1 / 86400 has no exact
    // binary form.
    EXPECT_DOUBLE_EQ(SpreadsheetSerial(GetParam().when), GetParam().serial);
}

// Spreadsheets count a 29 February 1900 that never was: days before March
// 1900 are one lower than a plain count from 1899-12-30.
INSTANTIATE_TEST_SUITE_P(
    Dates, SpreadsheetSerialTest,
    ::testing::Values(
        SerialCase{"FirstDay", QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 1},
        SerialCase{"LastFebruaryDay", QDateTime(QDate(1900, 2, 28), QTime(18, 0)), 59.75},
        SerialCase{"FirstMarchDay", QDateTime(QDate(1900, 3, 1), QTime(0, 0)), 61},
        SerialCase{"Noon", QDateTime(QDate(2024, 3, 15), QTime(12, 0)), 45366.5},
        SerialCase{"Second", QDateTime(QDate(2024, 3, 15), QTime(0, 0, 1)), 45366 + 1 / 86400.0}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// The fixed parts say what they must: content types, relationship types and
// targets, and the style sheet's tables with their counts.
const char kReadFixedParts[] = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
ct = '{http://schemas.openxmlformats.org/package/2006/content-types}'
types = ET.fromstring(z.read('[Content_Types].xml'))
for e in types:
    print(e.tag.replace(ct, ''), e.get('Extension') or e.get('PartName'), e.get('ContentType'))
rel = '{http://schemas.openxmlformats.org/package/2006/relationships}Relationship'
for part in ('_rels/.rels', 'xl/_rels/workbook.xml.rels'):
    for e in ET.fromstring(z.read(part)).iter(rel):
        print(part, e.get('Id'), e.get('Type'), e.get('Target'))
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
r = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
sheet = ET.fromstring(z.read('xl/workbook.xml')).find(m + 'sheets/' + m + 'sheet')
print('sheet', sheet.get('name'), sheet.get('sheetId'), sheet.get(r + 'id'))
st = ET.fromstring(z.read('xl/styles.xml'))
for table in ('fonts', 'fills', 'borders', 'cellStyleXfs', 'cellXfs', 'cellStyles'):
    e = st.find(m + table)
    print(table, e.get('count'), len(e))
print('normal', st.find(m + 'cellStyles/' + m + 'cellStyle').attrib == {'name': 'Normal', 'xfId': '0', 'builtinId': '0'})
for f in st.find(m + 'numFmts'):
    print('numFmt', f.get('numFmtId'), f.get('formatCode'))
for xf in st.find(m + 'cellXfs'):
    print('xf', xf.get('numFmtId'), xf.get('fontId'), xf.get('fillId'), xf.get('borderId'), xf.get('xfId'),
          xf.get('applyAlignment') or '-', xf.get('applyNumberFormat') or '-')
)PY";

TEST(WriteMinimalXlsxTest, FixedPartsSayWhatTheyMust)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixed.xlsx"));
    // With no rows at all, the output depends only on the fixed parts and the sheet name.
    WriteMinimalXlsx(path, QStringLiteral("Rapor"), XlsxSheetXml(QString()));
    const PythonResult result = runPython(QString::fromLatin1(kReadFixedParts), {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QString ml = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    // Lines follow the order in which the script reads the parts. Each style table shows its count
    // attribute beside the real number of children, so an entry added without raising the count
    // fails here. Cells refer to a cellXfs entry by its position from 0, so a new xf in the middle
    // would shift the look of those after it. Position 8 has format 164, the date with time;
    // custom format ids start at 164 because lower ones are reserved. A dash stands for an absent
    // attribute.
    const QStringList expected = {
        QStringLiteral("Default rels application/vnd.openxmlformats-package.relationships+xml"),
        QStringLiteral("Default xml application/xml"),
        QStringLiteral("Override /xl/workbook.xml ") + ml + QStringLiteral("sheet.main+xml"),
        QStringLiteral("Override /xl/worksheets/sheet1.xml ") + ml + QStringLiteral("worksheet+xml"),
        QStringLiteral("Override /xl/styles.xml ") + ml + QStringLiteral("styles+xml"),
        QStringLiteral("_rels/.rels rId1 ") + rel + QStringLiteral("officeDocument xl/workbook.xml"),
        QStringLiteral("xl/_rels/workbook.xml.rels rId1 ") + rel + QStringLiteral("worksheet worksheets/sheet1.xml"),
        QStringLiteral("xl/_rels/workbook.xml.rels rId2 ") + rel + QStringLiteral("styles styles.xml"),
        QStringLiteral("sheet Rapor 1 rId1"),
        QStringLiteral("fonts 4 4"),
        QStringLiteral("fills 4 4"),
        QStringLiteral("borders 2 2"),
        QStringLiteral("cellStyleXfs 1 1"),
        QStringLiteral("cellXfs 10 10"),
        QStringLiteral("cellStyles 1 1"),
        QStringLiteral("normal True"),
        QStringLiteral("numFmt 164 yyyy-mm-dd hh:mm:ss"),
        QStringLiteral("numFmt 165 yyyy-mm-dd"),
        QStringLiteral("xf 0 0 0 0 0 - -"),
        QStringLiteral("xf 0 1 2 0 0 1 -"),
        QStringLiteral("xf 0 2 2 1 0 1 -"),
        QStringLiteral("xf 0 3 3 1 0 - -"),
        QStringLiteral("xf 0 0 3 1 0 - -"),
        QStringLiteral("xf 0 3 3 1 0 1 -"),
        QStringLiteral("xf 0 0 3 1 0 - -"),
        QStringLiteral("xf 4 0 0 1 0 - 1"),
        QStringLiteral("xf 164 0 0 0 0 - 1"),
        QStringLiteral("xf 165 0 0 0 0 - 1"),
    };
    // trimmed() takes off the newline after the script's last print, which the joined list does
    // not have.
    EXPECT_EQ(result.output.trimmed().toStdString(), expected.join(u'\n').toStdString());
}

// The package is unzipped by python's zipfile, each part parsed as XML, the
// part order and compression checked, and the cells read back.
const char kReadPackage[] = R"PY(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for info in z.infolist():
    assert info.compress_type == zipfile.ZIP_DEFLATED, info.filename
    data = z.read(info.filename)
    assert not data.startswith(b'\xef\xbb\xbf') and not data.startswith(b'<?xml'), info.filename
    ET.fromstring(data)
print('|'.join(i.filename for i in z.infolist()))
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
wb = ET.fromstring(z.read('xl/workbook.xml'))
print(wb.find('m:sheets/m:sheet', ns).get('name'))
st = ET.fromstring(z.read('xl/styles.xml'))
print(st.find('m:cellXfs', ns).get('count'), len(st.find('m:cellXfs', ns)))
sh = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
for c in sh.iter('{%s}c' % ns['m']):
    t = c.find('m:is/m:t', ns)
    v = c.find('m:v', ns)
    print(c.get('r'), c.get('s') or '-', repr(t.text if t is not None else v.text))
)PY";

TEST(WriteMinimalXlsxTest, PackageReadsBackWithPartsInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xlsx"));
    // The row elements are written by hand here, so the number in r must agree with the row given
    // to each cell call below.
    QString rows = QStringLiteral("<row r=\"1\">");
    AppendXlsxCell(rows, 0, 1, QStringLiteral("Tarih & <saat>"), false, XlsxStyle::HeaderLight);
    // This text already looks like an entity. It must be escaped once more in the file, so that a
    // parser gives back &amp; and not a bare ampersand.
    AppendXlsxCell(rows, 1, 1, QStringLiteral("&amp;"), false);
    rows += QStringLiteral("</row><row r=\"2\">");
    AppendXlsxCell(rows, 0, 2, QStringLiteral("-1.5E-7"), true);
    // Column 702 gives the three-letter reference AAA2. The style is not passed, so the 8 expected
    // below is chosen by the function, and noon gives the serial 45366.5.
    AppendXlsxDateTimeCell(rows, 702, 2, QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
    rows += QStringLiteral("</row>");
    // The sheet name carries markup characters and a control character: the first must survive
    // through escaping, while \x01 must be dropped.
    WriteMinimalXlsx(path, QStringLiteral("Rapor & <1>\x01"), XlsxSheetXml(rows));

    // unzip gives a second opinion on the archive besides Python: -t checks the stored data and -q
    // keeps it quiet. The program has to be installed, since waitForFinished also returns false
    // when it cannot be started.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    const PythonResult result = runPython(QString::fromLatin1(kReadPackage), {path});
    // The script's own assertions on compression, a byte order mark and an XML declaration end it
    // with a non-zero code, so they are reported here.
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    // Seven lines are the part list, the sheet name, the style count and four cells. ASSERT stops
    // the test before a missing line is indexed.
    ASSERT_EQ(lines.size(), 7) << result.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[Content_Types].xml|_rels/.rels|xl/workbook.xml|"
                                       "xl/_rels/workbook.xml.rels|xl/worksheets/sheet1.xml|xl/styles.xml"));
    EXPECT_EQ(lines[1], QStringLiteral("Rapor & <1>"));
    EXPECT_EQ(lines[2], QStringLiteral("10 10"));
    // Each cell line holds the reference, the style index or a dash, and the text in Python's
    // quotes.
    EXPECT_EQ(lines[3], QStringLiteral("A1 3 'Tarih & <saat>'"));
    EXPECT_EQ(lines[4], QStringLiteral("B1 - '&amp;'"));
    EXPECT_EQ(lines[5], QStringLiteral("A2 - '-1.5E-7'"));
    EXPECT_EQ(lines[6], QStringLiteral("AAA2 8 '45366.5'"));
}

TEST(WriteMinimalXlsxTest, ReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("same.xlsx"));
    WriteMinimalXlsx(path, QStringLiteral("A"), XlsxSheetXml(QString()));
    // Only the sheet name differs between the two writes, so the name in the second printed line
    // tells which file was left.
    WriteMinimalXlsx(path, QStringLiteral("B"), XlsxSheetXml(QString()));
    const PythonResult result = runPython(QString::fromLatin1(kReadPackage), {path});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.output.split(u'\n')[1], QStringLiteral("B"));
}

TEST(WriteMinimalXlsxTest, MissingFolderNamesThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
    // The folder must not be created on the way: the write has to throw, and the message has to
    // hold the full path.
    try {
        WriteMinimalXlsx(path, QStringLiteral("A"), XlsxSheetXml(QString()));
        FAIL() << "no error";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(path)) << error.what();
    }
}

} // namespace
