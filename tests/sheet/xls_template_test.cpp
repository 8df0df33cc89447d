#include "sheet/biff_record.h"
#include "sheet/biff_stream.h"
#include "sheet/compound_file.h"
#include "sheet/osf_template.h"
#include "sheet/sheet_error.h"
#include "sheet/xls_template.h"
#include "sheet/xls_workbook.h"

#include "python_reader.h"
#include "xls_dump.h"
#include "xls_stream_checks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An OSF-like template made by python3-xlwt: a cover sheet, the active OSF
// sheet with a bold text header, styled value cells (blank runs), sums over
// the value cells, and a summary sheet whose formula reads the OSF sheet.
const char kMakeTemplate[] = R"PY(
import sys, xlwt
wb = xlwt.Workbook()
cover = wb.add_sheet('Kapak')
cover.write(0, 0, 'Vemra-Lok OSF')
osf = wb.add_sheet('OSF')
bold = xlwt.easyxf('font: bold on')
value = xlwt.easyxf(num_format_str='#,##0.000')
osf.write(0, 0, 'Saatlik Enerji Tablosu', bold)
osf.write(8, 0, 'Seri No')
osf.write(8, 3, '', bold)
osf.write(16, 3, '', bold)
for r in range(22, 70):
    for c in range(2, 33):
        osf.write(r, c, 99.5 if (r, c) == (24, 2) else None, value)
osf.write(22, 34, xlwt.Formula('SUM(C23:AG23)'), value)
osf.write(23, 34, xlwt.Formula('SUM(C24:AG24)'), value)
summary = wb.add_sheet('Toplam')
summary.write(0, 0, 'Toplam')
summary.write(0, 1, xlwt.Formula('OSF!AI23+OSF!AI24'))
wb.active_sheet = 1
osf.set_selected(True)
cover.set_selected(False)
wb.save(sys.argv[1])
)PY";

// Every FORMULA record of the file: sheet, row, column, whether it is marked
// for calculation, and its expression bytes, read with xlrd's own compound
// file reader.
const char kFormulaRecords[] = R"PY(
import sys, struct, xlrd.compdoc
data = open(sys.argv[1], 'rb').read()
stream = xlrd.compdoc.CompDoc(data, logfile=sys.stderr).get_named_stream('Workbook')
pos, sheet = 0, -1
while pos + 4 <= len(stream):
    rt, ln = struct.unpack('<HH', stream[pos:pos + 4])
    body = stream[pos + 4:pos + 4 + ln]
    if rt == 0x0809 and struct.unpack('<H', body[2:4])[0] == 0x10:
        sheet += 1
    if rt == 0x0006:
        r, c = struct.unpack('<HH', body[:4])
        flags = struct.unpack('<H', body[14:16])[0]
        print(sheet, r, c, flags & 1, body[20:].hex())
    pos += 4 + ln
)PY";

QByteArray sha(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList lines(const PythonResult &result)
{
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    return result.output.split(u'\n', Qt::SkipEmptyParts);
}

class XlsTemplateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture templates come from Debian's python3-xlwt.
        if (runPython(QStringLiteral("import xlwt")).exitCode != 0)
            GTEST_SKIP() << "python3-xlwt is not installed";
        m_template = m_dir.filePath(QStringLiteral("OSF0702y.xls"));
        const PythonResult made = runPython(QString::fromLatin1(kMakeTemplate), {m_template});
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    }

    QTemporaryDir m_dir;
    QString m_template;
};

TEST_F(XlsTemplateTest, FillsTheActiveSheetKeepingFormatsAndEverythingElse)
{
    const QByteArray before = sha(m_template);
    const QStringList original = lines(runPython(xlrdDumpProgram(), {m_template}));

    XlsTemplate sheet(m_template);
    EXPECT_EQ(sheet.activeSheetName(), QStringLiteral("OSF"));
    sheet.setText(8, 3, QStringLiteral("12345678/Ğ"));
    sheet.setText(16, 3, QStringLiteral("03-2024"));
    sheet.setNumber(22, 2, 1.5);   // C23: hour 0 of day 1, export
    sheet.setNumber(23, 2, 2.25);  // C24: import
    sheet.setNumber(22, 3, 4);     // D23
    sheet.setNumber(23, 3, 0);
    sheet.setNumber(22, 3, 3.5);   // a later value for the same cell wins
    sheet.setNumber(68, 32, 7);    // AG69: hour 23 of day 31
    sheet.setDateTime(4, 4, QDateTime(QDate(2024, 3, 15), QTime(12, 30)));
    sheet.setDateTime(5, 4, QDateTime(QDate(2024, 3, 15), QTime(0, 0)), true);
    sheet.setText(100, 3, QStringLiteral("a new row"));
    const QString output = m_dir.filePath(QStringLiteral("OSF_123_2024-03_OSF.xls"));
    sheet.saveAs(output);

    EXPECT_EQ(sha(m_template), before) << "the template was written";
    const QStringList filled = lines(runPython(xlrdDumpProgram(), {output}));
    const QStringList expectedNew = {
        QStringLiteral("4 4 date (2024, 3, 15, 12, 30, 0) | m/d/yy h:mm | 0"),
        QStringLiteral("5 4 date (2024, 3, 15, 0, 0, 0) | m/d/yy | 0"),
        QStringLiteral("8 3 text 12345678/Ğ | General | 1"),
        QStringLiteral("16 3 text 03-2024 | General | 1"),
        QStringLiteral("22 2 number 1.5 | #,##0.000 | 0"),
        QStringLiteral("22 3 number 3.5 | #,##0.000 | 0"),
        QStringLiteral("23 2 number 2.25 | #,##0.000 | 0"),
        QStringLiteral("23 3 number 0.0 | #,##0.000 | 0"),
        QStringLiteral("68 32 number 7.0 | #,##0.000 | 0"),
        QStringLiteral("100 3 text a new row | General | 0"),
    };
    // Every line of the unfilled template that is not an edited cell is still there.
    QStringList unchanged;
    for (const QString &line : original)
        if (!line.startsWith(QStringLiteral("8 3 ")) && !line.startsWith(QStringLiteral("16 3 ")))
            unchanged.append(line);
    for (const QString &line : unchanged) {
        if (line.startsWith(QStringLiteral("sheet 1 ")))
            EXPECT_TRUE(filled.contains(QStringLiteral("sheet 1 OSF 101 35"))) << filled.join(u'\n').toStdString();
        else
            EXPECT_TRUE(filled.contains(line)) << "lost: " << line.toStdString();
    }
    for (const QString &line : expectedNew)
        EXPECT_TRUE(filled.contains(line)) << "missing: " << line.toStdString() << "\n"
                                           << filled.join(u'\n').toStdString();
    EXPECT_TRUE(filled.contains(QStringLiteral("selected 1"))) << filled.join(u'\n').toStdString();
}

TEST_F(XlsTemplateTest, FormulasStayAndAreCalculatedAgainWhenOpened)
{
    XlsTemplate sheet(m_template);
    sheet.setNumber(22, 2, 1.5);
    sheet.setNumber(23, 5, 2);
    const QString output = m_dir.filePath(QStringLiteral("filled.xls"));
    sheet.saveAs(output);

    const QStringList before = lines(runPython(QString::fromLatin1(kFormulaRecords), {m_template}));
    const QStringList after = lines(runPython(QString::fromLatin1(kFormulaRecords), {output}));
    ASSERT_EQ(before.size(), 3);
    ASSERT_EQ(after.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QStringList b = before[i].split(u' ');
        const QStringList a = after[i].split(u' ');
        b[3] = QStringLiteral("1");
        EXPECT_EQ(a, b) << after[i].toStdString();
    }
}

// The hour starting 30 June 23:00 lands in AF69 (export) and AF70 (import);
// hours without values keep the template's cells.
TEST_F(XlsTemplateTest, OsfTableFillsTheHourAndDayCells)
{
    const QString output = m_dir.filePath(QStringLiteral("OSF_A_1_2024-06_OSF.xls"));
    fillOsfTemplate(m_template, output, QStringLiteral("A/1"), QStringLiteral("06-2024"),
                    {{QDateTime(QDate(2024, 6, 30), QTime(23, 0)), 1.25, 2.5},
                     {QDateTime(QDate(2024, 6, 1), QTime(0, 0)), 3, 4},
                     {QDateTime(QDate(2024, 6, 1), QTime(0, 0)), 5, 6}});
    const QStringList filled = lines(runPython(xlrdDumpProgram(), {output}));
    for (const char *line : {"8 3 text A/1 | General | 1", "16 3 text 06-2024 | General | 1",
                             "68 31 number 1.25 | #,##0.000 | 0", "69 31 number 2.5 | #,##0.000 | 0",
                             "22 2 number 5.0 | #,##0.000 | 0", "23 2 number 6.0 | #,##0.000 | 0",
                             "24 2 number 99.5 | #,##0.000 | 0"})
        EXPECT_TRUE(filled.contains(QString::fromUtf8(line)))
            << "missing: " << line << "\n" << filled.join(u'\n').toStdString();
}

// A save that fails when the sheet is put in place (a folder stands at its
// name) leaves no temporary file beside it.
TEST_F(XlsTemplateTest, FailedOsfSaveLeavesNoTemporaryFile)
{
    const QString output = m_dir.filePath(QStringLiteral("OSF_A_1_2024-06_OSF.xls"));
    ASSERT_TRUE(QDir().mkpath(output + QStringLiteral("/inside")));
    EXPECT_THROW(fillOsfTemplate(m_template, output, QStringLiteral("A/1"), QStringLiteral("06-2024"),
                                 {{QDateTime(QDate(2024, 6, 1), QTime(0, 0)), 1, 2}}),
                 SheetError);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("OSF0702y.xls"), QStringLiteral("OSF_A_1_2024-06_OSF.xls")}));
}

TEST_F(XlsTemplateTest, RefusesToWriteTheTemplateItself)
{
    const QByteArray before = sha(m_template);
    XlsTemplate sheet(m_template);
    sheet.setNumber(22, 2, 1);
    EXPECT_THROW(sheet.saveAs(m_template), SheetError);
    EXPECT_EQ(sha(m_template), before);
}

TEST_F(XlsTemplateTest, CellBeyondTheFormatIsRefusedAtSave)
{
    XlsTemplate sheet(m_template);
    sheet.setNumber(65536, 0, 1);
    const QString output = m_dir.filePath(QStringLiteral("beyond.xls"));
    try {
        sheet.saveAs(output);
        FAIL() << "saved";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("row 65537"))) << error.what();
    }
    EXPECT_FALSE(QFile::exists(output));
}

// Damaged or unsupported templates, made from a workbook of our own writer.
struct BadTemplateCase
{
    const char *name;
    const char *expected;
};

class XlsTemplateRefusalTest : public ::testing::TestWithParam<BadTemplateCase>
{
protected:
    QString makeTemplate()
    {
        const QString path = m_dir.filePath(QStringLiteral("Servis.xls"));
        XlsWorkbook book;
        book.addSheet(QStringLiteral("S")).setText(0, 0, QStringLiteral("x"));
        book.save(path);
        const std::string name = GetParam().name;
        if (name == "Missing") {
            QFile::remove(path);
            return path;
        }
        if (name == "NotExcel" || name == "Biff4") {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(name == "NotExcel" ? QByteArray("OBIS;Value\n")
                                       : QByteArray::fromHex("0904060000001000"));
            return path;
        }
        CompoundEntry root = readCompoundFile(path);
        CompoundEntry *workbook = root.child(QByteArrayLiteral("Workbook"));
        std::vector<BiffRecord> records = readBiffRecords(workbook->data, path);
        if (name == "Encrypted") {
            QByteArray filePass;
            Biff::putU16(filePass, 1);
            filePass.append(QByteArray(52, '\x11'));
            records.insert(records.begin() + 1, BiffRecord{Biff::FilePass, filePass, -1});
        } else if (name == "Biff5Version") {
            Biff::setU16At(records.front().data, 0, 0x0500);
        } else if (name == "Excel95Stream") {
            workbook->name = QByteArrayLiteral("Book");
        }
        workbook->data = writeBiffRecords(std::move(records));
        writeCompoundFile(path, root);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_P(XlsTemplateRefusalTest, GivesAClearErrorNamingTheFile)
{
    const QString path = makeTemplate();
    try {
        XlsTemplate sheet(path);
        FAIL() << "opened";
    } catch (const SheetError &error) {
        EXPECT_TRUE(error.message().contains(path)) << error.what();
        EXPECT_TRUE(error.message().contains(QString::fromLatin1(GetParam().expected)))
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Templates, XlsTemplateRefusalTest,
    ::testing::Values(BadTemplateCase{"Missing", "Template not found"},
                      BadTemplateCase{"NotExcel", "not an Excel 97-2003 workbook"},
                      BadTemplateCase{"Biff4", "older than Excel 97"},
                      BadTemplateCase{"Encrypted", "protected with a password"},
                      BadTemplateCase{"Biff5Version", "older than Excel 97"},
                      BadTemplateCase{"Excel95Stream", "Excel 5.0/95"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

// A template written by our own writer: its string table stays, new texts
// come as cells of their own, and dates keep a date format the cell had.
TEST(XlsTemplateOwnWriterTest, FillsAWorkbookOfOurOwnWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Servise.xls"));
    XlsWorkbook book;
    XlsSheet &first = book.addSheet(QStringLiteral("Service"));
    first.setText(0, 0, QStringLiteral("OBIS Code"), true);
    first.setDateTime(3, 2, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QStringLiteral("dd.mm.yyyy"));
    for (int r = 0; r < 100; ++r)
        first.setNumber(10 + r, 1, r);
    book.addSheet(QStringLiteral("Second")).setText(0, 0, QStringLiteral("kept"));
    book.save(path);

    XlsTemplate sheet(path);
    sheet.setText(1, 0, QStringLiteral("Multiplier"));
    sheet.setNumber(1, 2, 40);
    sheet.setDateTime(3, 2, QDateTime(QDate(2024, 3, 15), QTime(0, 0)), true);
    sheet.setNumber(50, 1, -1);
    const QString output = dir.filePath(QStringLiteral("2024_0315_101530_123_SERVIS.xls"));
    sheet.saveAs(output);

    const QStringList filled = lines(runPython(xlrdDumpProgram(), {output}));
    for (const char *line : {"0 0 text OBIS Code | General | 1", "1 0 text Multiplier | General | 0",
                             "1 2 number 40.0 | General | 0",
                             "3 2 date (2024, 3, 15, 0, 0, 0) | dd.mm.yyyy | 0",
                             "49 1 number 39.0 | General | 0", "50 1 number -1.0 | General | 0",
                             "51 1 number 41.0 | General | 0", "sheet 1 Second 1 1",
                             "0 0 text kept | General | 0"})
        EXPECT_TRUE(filled.contains(QString::fromUtf8(line)))
            << "missing: " << line << "\n" << filled.join(u'\n').toStdString();
}

} // namespace

namespace {

// Streams and storages beside the workbook (document properties, macros)
// come through a fill byte for byte, with the class of the root storage.
TEST(XlsTemplateOwnWriterTest, KeepsEveryOtherStreamAndStorage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Servisd.xls"));
    XlsWorkbook book;
    book.addSheet(QStringLiteral("S")).setText(0, 0, QStringLiteral("x"));
    book.save(path);
    CompoundEntry root = readCompoundFile(path);
    root.classId = {0x20, 0x08, 0x02, 0x00, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    CompoundEntry properties;
    properties.name = QByteArrayLiteral("\x05SummaryInformation");
    for (int i = 0; i < 5000; ++i)
        properties.data.append(static_cast<char>(i * 7));
    CompoundEntry macros;
    macros.name = QByteArrayLiteral("_VBA_PROJECT_CUR");
    macros.isStorage = true;
    CompoundEntry module;
    module.name = QByteArrayLiteral("VBA");
    module.data = QByteArrayLiteral("Attribute VB_Name = \"Module1\"");
    macros.children.push_back(module);
    root.children.push_back(properties);
    root.children.push_back(macros);
    writeCompoundFile(path, root);

    XlsTemplate sheet(path);
    sheet.setNumber(3, 3, 42);
    const QString output = dir.filePath(QStringLiteral("out.xls"));
    sheet.saveAs(output);

    const CompoundEntry filled = readCompoundFile(output);
    EXPECT_EQ(filled.classId, root.classId);
    ASSERT_NE(filled.child(properties.name), nullptr);
    EXPECT_EQ(filled.child(properties.name)->data, properties.data);
    const CompoundEntry *filledMacros = filled.child(macros.name);
    ASSERT_NE(filledMacros, nullptr);
    ASSERT_TRUE(filledMacros->isStorage);
    ASSERT_NE(filledMacros->child(module.name), nullptr);
    EXPECT_EQ(filledMacros->child(module.name)->data, module.data);
    EXPECT_TRUE(lines(runPython(xlrdDumpProgram(), {output}))
                    .contains(QStringLiteral("3 3 number 42.0 | General | 0")));
}

} // namespace

namespace {

// Gives a sheet of a workbook the row-block index Excel writes: INDEX and
// DEFCOLWIDTH after its BOF and a DBCELL after its cells. The records made
// here get stream positions of their own beyond the stream, which
// writeBiffRecords turns into where they land.
void addRowBlockIndex(CompoundEntry &root, int sheetNumber)
{
    CompoundEntry *workbook = root.child(QByteArrayLiteral("Workbook"));
    std::vector<BiffRecord> records = readBiffRecords(workbook->data, QStringLiteral("fixture"));
    size_t bof = 0;
    for (int seen = -1; bof < records.size(); ++bof)
        if (records[bof].type == Biff::Bof && ++seen == sheetNumber)
            break;
    size_t firstRow = bof, window2 = bof;
    while (records[firstRow].type != Biff::Row)
        ++firstRow;
    while (records[window2].type != Biff::Window2)
        ++window2;
    constexpr qsizetype kMade = qsizetype(1) << 28;
    BiffRecord dbCell{Biff::DbCell, {}, kMade};
    Biff::putU32(dbCell.data, static_cast<std::uint32_t>(records[window2].offset - records[firstRow].offset));
    Biff::putU16(dbCell.data, 0);
    BiffRecord defColWidth{0x0055, {}, kMade + 100};
    Biff::putU16(defColWidth.data, 8);
    BiffRecord index{Biff::Index, {}, kMade + 200};
    Biff::putU32(index.data, 0);
    Biff::putU32(index.data, 0);
    Biff::putU32(index.data, 1);
    Biff::putU32(index.data, static_cast<std::uint32_t>(defColWidth.offset));
    Biff::putU32(index.data, static_cast<std::uint32_t>(dbCell.offset));
    records.insert(records.begin() + static_cast<qsizetype>(window2), dbCell);
    records.insert(records.begin() + static_cast<qsizetype>(bof) + 1, {index, defColWidth});
    workbook->data = writeBiffRecords(std::move(records));
    Biff::padWorkbookStream(workbook->data);
}

// A template as Excel saves it: a string table long enough to go on in
// CONTINUE records with its EXTSST buckets, and row-block indexes on every
// sheet. The fill adds cell formats to the globals, which moves every sheet;
// the stream positions still point where they must, and the other sheet's
// records stay as they were.
TEST(XlsTemplateOwnWriterTest, StreamPositionsHoldAfterAFillMovesTheSheets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Servis.xls"));
    XlsWorkbook book;
    XlsSheet &first = book.addSheet(QStringLiteral("Servis"));
    XlsSheet &second = book.addSheet(QStringLiteral("Liste"));
    for (int i = 0; i < 4000; ++i) {
        first.setText(i, 0, QStringLiteral("satır %1").arg(i) + QString(i % 1000 == 1 ? 9000 : 0, u'x'));
        second.setText(i, 1, QStringLiteral("kayıt %1").arg(i));
    }
    first.setNumber(1, 2, 1);
    book.save(path);
    CompoundEntry root = readCompoundFile(path);
    addRowBlockIndex(root, 1);
    addRowBlockIndex(root, 2);
    writeCompoundFile(path, root);
    const QStringList before = lines(runPython(QString::fromLatin1(kCheckRowBlockIndex), {path}));
    ASSERT_EQ(before.value(0), QStringLiteral("2 2"));

    XlsTemplate sheet(path);
    sheet.setDateTime(1, 2, QDateTime(QDate(2024, 3, 15), QTime(9, 0))); // a new date format
    sheet.setText(2, 3, QStringLiteral("yeni"));
    const QString output = dir.filePath(QStringLiteral("filled.xls"));
    sheet.saveAs(output);

    const PythonResult strings = runPython(QString::fromLatin1(kCheckStringTable), {output});
    ASSERT_EQ(strings.exitCode, 0) << strings.errors.toStdString();
    const QStringList after = lines(runPython(QString::fromLatin1(kCheckRowBlockIndex), {output}));
    ASSERT_EQ(after.value(0), QStringLiteral("1 1")); // the filled sheet's index is left out
    EXPECT_EQ(after.mid(1), before.mid(1));
    const QStringList filled = lines(runPython(xlrdDumpProgram(), {output}));
    for (const char *line : {"1 2 date (2024, 3, 15, 9, 0, 0) | m/d/yy h:mm | 0",
                             "2 3 text yeni | General | 0", "3999 1 text kayıt 3999 | General | 0"})
        EXPECT_TRUE(filled.contains(QString::fromUtf8(line))) << "missing: " << line;
}

} // namespace

namespace {

// Texts longer than a cell record holds go into the string table of the
// template, which grows at its end; the strings already there stay, and the
// table still reads as Excel reads it. Templates: one of python3-xlwt (no
// bucket index), one of our own writer (with one), and one without a table.
class XlsTemplateLongTextTest : public ::testing::TestWithParam<const char *>
{
protected:
    QString makeTemplate()
    {
        const QString path = m_dir.filePath(QStringLiteral("Servis.xls"));
        const std::string kind = GetParam();
        if (kind == "Xlwt") {
            const PythonResult made = runPython(QString::fromLatin1(kMakeTemplate), {path});
            EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
            return path;
        }
        XlsWorkbook book;
        XlsSheet &sheet = book.addSheet(QStringLiteral("S"));
        if (kind == "OwnWriter") {
            for (int i = 0; i < 2000; ++i)
                sheet.setText(i, 0, QStringLiteral("satır %1").arg(i));
        } else {
            sheet.setNumber(0, 0, 1);
        }
        book.save(path);
        if (kind == "NoStringTable") {
            CompoundEntry root = readCompoundFile(path);
            CompoundEntry *workbook = root.child(QByteArrayLiteral("Workbook"));
            std::vector<BiffRecord> records = readBiffRecords(workbook->data, path);
            std::erase_if(records, [](const BiffRecord &r) {
                return r.type == Biff::Sst || r.type == Biff::ExtSst;
            });
            workbook->data = writeBiffRecords(std::move(records));
            Biff::padWorkbookStream(workbook->data);
            writeCompoundFile(path, root);
        }
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_P(XlsTemplateLongTextTest, GoesIntoTheStringTable)
{
    if (runPython(QStringLiteral("import xlwt")).exitCode != 0)
        GTEST_SKIP() << "python3-xlwt is not installed";
    const QString path = makeTemplate();
    const QStringList original = lines(runPython(xlrdDumpProgram(), {path}));
    const QString latin = QStringLiteral("Açıklama: ") + QString(20000, u'x');
    const QString wide = QString(9000, QChar(0x4E2D));
    const QString edge = QString(256, u'y');
    XlsTemplate sheet(path);
    sheet.setText(2100, 0, latin);
    sheet.setText(2101, 0, wide);
    sheet.setText(2102, 0, edge);
    sheet.setText(2103, 0, edge);
    sheet.setText(2104, 0, QString(255, u'z'));
    const QString output = m_dir.filePath(QStringLiteral("filled.xls"));
    sheet.saveAs(output);

    const PythonResult table = runPython(QString::fromLatin1(kCheckStringTable), {output});
    ASSERT_EQ(table.exitCode, 0) << table.errors.toStdString();
    const PythonResult texts = runPython(QStringLiteral(R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_index(book.sheet_names().index(sys.argv[2]))
sys.stdout.buffer.write('\n'.join(sh.cell_value(r, 0) for r in range(2100, 2105)).encode('utf-8'))
)PY"), {output, sheet.activeSheetName()});
    ASSERT_EQ(texts.exitCode, 0) << texts.errors.toStdString();
    EXPECT_EQ(texts.output, QStringList({latin, wide, edge, edge, QString(255, u'z')}).join(u'\n'));
    const QStringList filled = lines(runPython(xlrdDumpProgram(), {output}));
    for (const QString &line : original) {
        if (!line.startsWith(QStringLiteral("sheet "))) {
            EXPECT_TRUE(filled.contains(line)) << "lost: " << line.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, XlsTemplateLongTextTest,
                         ::testing::Values("Xlwt", "OwnWriter", "NoStringTable"),
                         [](const auto &caseInfo) { return std::string(caseInfo.param); });

} // namespace

namespace {

// Every filled cell: its row, column, whether its XF is a cell XF (a style
// XF may not format a cell; LibreOffice then ignores its number format), and
// the number format it shows. Then the shared string table's count of uses
// and the number of cells that use it, from the workbook stream itself.
const char kCellXfsAndStringUses[] = R"PY(
import sys, struct, xlrd, xlrd.compdoc
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(book.sheet_names().index('OSF'))
for r, c in [tuple(map(int, cell.split(','))) for cell in sys.argv[2:]]:
    xf = book.xf_list[sheet.cell_xf_index(r, c)]
    print(r, c, 'style' if xf.is_style else 'cell', book.format_map[xf.format_key].format_str)
for xf in book.xf_list[len(book.xf_list) - 3:]:
    print('xf', 'style' if xf.is_style else 'cell')
data = open(sys.argv[1], 'rb').read()
stream = xlrd.compdoc.CompDoc(data, logfile=sys.stderr).get_named_stream('Workbook')
pos, total, uses = 0, None, 0
while pos + 4 <= len(stream):
    rt, ln = struct.unpack('<HH', stream[pos:pos + 4])
    if rt == 0x00FC:
        total = struct.unpack('<I', stream[pos + 4:pos + 8])[0]
    if rt == 0x00FD:
        uses += 1
    pos += 4 + ln
print('sst', total, uses)
)PY";

} // namespace

// python3-xlwt writes 16 style XFs before its first cell XF, so XF 15 (the
// default cell XF of Excel's files) is a style there.
TEST_F(XlsTemplateTest, NewCellsAndAddedFormatsAreCellFormats)
{
    XlsTemplate sheet(m_template);
    sheet.setDateTime(4, 4, QDateTime(QDate(2024, 3, 15), QTime(12, 30)));      // E5: a new cell
    sheet.setDateTime(5, 4, QDateTime(QDate(2024, 3, 15), QTime(0, 0)), true); // E6: a new cell
    sheet.setNumber(6, 4, 12.5);                                               // E7: a new cell
    sheet.setText(7, 4, QStringLiteral("yeni"));                               // E8: a new cell
    sheet.setDateTime(0, 0, QDateTime(QDate(2024, 3, 16), QTime(8, 0)));       // A1: over a text
    sheet.setNumber(8, 0, 1);                                                  // A9: over a text
    const QString output = m_dir.filePath(QStringLiteral("filled.xls"));
    sheet.saveAs(output);

    const QStringList before = lines(runPython(QString::fromLatin1(kCellXfsAndStringUses), {m_template}));
    ASSERT_FALSE(before.isEmpty());
    const QStringList after = lines(runPython(QString::fromLatin1(kCellXfsAndStringUses),
                                              {output, QStringLiteral("4,4"), QStringLiteral("5,4"),
                                               QStringLiteral("6,4"), QStringLiteral("7,4"),
                                               QStringLiteral("0,0"), QStringLiteral("8,0")}));
    const QStringList expected = {
        QStringLiteral("4 4 cell m/d/yy h:mm"),
        QStringLiteral("5 4 cell m/d/yy"),
        QStringLiteral("6 4 cell General"),
        QStringLiteral("7 4 cell General"),
        QStringLiteral("0 0 cell m/d/yy h:mm"),
        QStringLiteral("8 0 cell General"),
    };
    ASSERT_EQ(after.size(), expected.size() + 4) << after.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(after[i].toStdString(), expected[i].toStdString());
    for (qsizetype i = expected.size(); i < expected.size() + 3; ++i)
        EXPECT_EQ(after[i].toStdString(), "xf cell") << "an added format is a cell format";

    // Two texts of the shared string table were replaced: its count of uses
    // follows the cells that still use it.
    const QStringList sstBefore = before.back().split(u' ');
    const QStringList sstAfter = after.back().split(u' ');
    ASSERT_EQ(sstBefore.size(), 3);
    ASSERT_EQ(sstAfter.size(), 3);
    EXPECT_EQ(sstBefore[1].toInt(), sstBefore[2].toInt()) << "the template counts its uses";
    EXPECT_EQ(sstAfter[2].toInt(), sstBefore[2].toInt() - 2);
    EXPECT_EQ(sstAfter[1].toInt(), sstAfter[2].toInt()) << after.back().toStdString();
}
