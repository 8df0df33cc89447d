// Every .xlsx writer of the station as people see its file: opened by
// Gnumeric (the program the station opens a file with) and printed by it,
// and printed by LibreOffice. Dates never show as "###" and texts are not
// cut in either; a sheet wider than a page prints one page wide.
#include "delivery/exports/export_writers.h"
#include "delivery/reports/report_table.h"
#include "delivery/reports/report_workbook.h"
#include "readings/views/view_export.h"
#include "readings/views/view_rows_model.h"
#include "readings/views/watch_screen.h"

#include "support/printed_pages.h"

#include "../reports/delivery_db_fixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace {

// Eight columns, wider together than a page: two date-times, a text of
// digits as a meter wrote it, a long description and the last heading "Tip".
const QStringList kHeadings{QStringLiteral("Tarih"),        QStringLiteral("Seri No"), QStringLiteral("OBIS Kodu"),
                            QString::fromUtf8("Değer"),     QStringLiteral("Birim"),   QString::fromUtf8("Kayıt Tarihi"),
                            QString::fromUtf8("Açıklama"),  QStringLiteral("Tip")};
// Each row needs one value per heading. The leading zeros matter: a writer that turned
// "000123.456" into a number would show 123.456 and miss the text listed in kShown.
const QList<QStringList> kRows{
    {QStringLiteral("2026-12-01 09:15:00"), QStringLiteral("12345678"), QStringLiteral("1.8.0"),
     QStringLiteral("000123.456"), QStringLiteral("kWh"), QStringLiteral("2026-12-01 09:20:00"),
     QStringLiteral("Aktif Enerji Toplam (T1+T2+T3)"), QStringLiteral("TABLO")},
    {QStringLiteral("2026-12-01 09:30:00"), QStringLiteral("12345679"), QStringLiteral("2.8.0"),
     QStringLiteral("000020.002"), QStringLiteral("kWh"), QStringLiteral("2026-12-01 09:35:00"),
     QStringLiteral("Reaktif Enerji Toplam (T1+T2+T3)"), QStringLiteral("TABLO")},
};
// What must show whole.
const QStringList kShown{QStringLiteral("2026-12-01 09:15:00"), QStringLiteral("2026-12-01 09:35:00"),
                         QStringLiteral("000123.456"), QStringLiteral("000020.002"),
                         QStringLiteral("Reaktif Enerji Toplam (T1+T2+T3)"), QStringLiteral("Tip")};

// Declared ahead because the two types need each other: ShownCase::write takes the fixture by
// reference, and the fixture is parameterised by ShownCase.
class XlsxWritersShownTest;

// One writer and the texts its printout must contain. The name becomes both the test's name and
// the file's name, so it must be unique and hold only letters, digits or underscores.
struct ShownCase
{
    const char *name;
    std::function<void(XlsxWritersShownTest &, const QString &path)> write;
    QStringList shown;
};

// GoogleTest finds this overload by argument type and prints the name for a parameter; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const ShownCase &c, std::ostream *os)
{
    *os << c.name;
}

// The using-declarations make these helpers public, because the write functions are free functions
// and reach the database only through the reference they are given.
class XlsxWritersShownTest : public DeliveryDbFixture, public ::testing::WithParamInterface<ShownCase>
{
public:
    using DeliveryDbFixture::addMeter;
    using DeliveryDbFixture::addProfile;
    using DeliveryDbFixture::addReport;
    using DeliveryDbFixture::db;

protected:
    // The text of the file as Gnumeric prints it.
    QString printWithGnumeric(const QString &path)
    {
        // An empty path means that the program is not on PATH. These checks are EXPECT and not
        // ASSERT because ASSERT returns without a value, which a function returning QString cannot
        // do; after a failure the text may simply come back empty.
        const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        EXPECT_FALSE(ssconvert.isEmpty()) << "ssconvert is not installed: scripts/dependencies.sh installs gnumeric";
        EXPECT_FALSE(pdftotext.isEmpty()) << "pdftotext is not installed: scripts/dependencies.sh installs poppler-utils";
        const QString pdf = pathIn(QStringLiteral("gnumeric.pdf"));
        const QString text = pathIn(QStringLiteral("gnumeric.txt"));
        // The order matters: the first program prints the workbook to the PDF, and the second
        // reads that PDF to extract its text.
        for (const auto &[program, arguments] :
             {std::pair{ssconvert, QStringList{path, pdf}}, std::pair{pdftotext, QStringList{pdf, text}}}) {
            QProcess process;
            process.start(program, arguments);
            // Waits up to three minutes for each program instead of Qt's default 30 seconds. The
            // exit code means something only once the process has finished.
            EXPECT_TRUE(process.waitForFinished(180000)) << program.toStdString() << " did not finish";
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        }
        QFile file(text);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << text.toStdString();
        return QString::fromUtf8(file.readAll());
    }
};

void writeDataTab(XlsxWritersShownTest &, const QString &path)
{
    QList<ViewColumn> columns;
    QStringList fields;
    // The made-up names f0 to f7 go both to the columns and to the ViewRows below, in the same
    // order, which ties each value to its heading.
    for (qsizetype i = 0; i < kHeadings.size(); ++i) {
        fields << QStringLiteral("f%1").arg(i);
        columns.append({fields.last(), kHeadings[i]});
    }
    QList<QVariantList> rows;
    // The values go in as variants that hold strings, so the writer itself has to tell the dates
    // from texts such as "000123.456".
    for (const QStringList &row : kRows) {
        QVariantList values;
        for (const QString &value : row)
            values << value;
        rows << values;
    }
    ViewRowsModel pane(columns);
    pane.setRows(ViewRows{fields, rows, {}});
    writeViewRowsXlsx(path, QStringLiteral("Tablo"), pane);
}

void writeReportTable(XlsxWritersShownTest &, const QString &path)
{
    ReportTable table;
    table.columns = kHeadings;
    for (const QStringList &row : kRows) {
        QVariantList values;
        for (const QString &value : row)
            values << value;
        table.rows << values;
    }
    writeReportTableXlsx(path, table);
}

void writeWatchScreen(XlsxWritersShownTest &, const QString &path)
{
    WatchScreenCells cells;
    cells.columnCount = int(kHeadings.size());
    // The two extra rows are the headings and a blank row of eight empty cells, so the two data
    // rows make a rowCount of 4. The count must match what is appended below.
    cells.rowCount = int(kRows.size()) + 2;
    cells.cells << kHeadings << QStringList(kHeadings.size());
    for (const QStringList &row : kRows)
        cells.cells << row;
    writeWatchScreenXlsx(path, cells);
}

void writeExportStep(XlsxWritersShownTest &, const QString &path)
{
    const std::unique_ptr<ExportFileWriter> writer = makeExportFileWriter(QStringLiteral("XLSX"), path,
                                                                          QStringLiteral("Endeks"));
    QList<QByteArray> headings;
    for (const QString &heading : kHeadings)
        headings << heading.toUtf8();
    writer->writeHeadings(headings);
    // Headings go first, then the rows numbered from 0, then finish. The texts list outlives the
    // writeRow call, so the bytes given to each field stay valid until the row is written.
    for (qsizetype r = 0; r < kRows.size(); ++r) {
        QList<QByteArray> texts;
        for (const QString &value : kRows[r])
            texts << value.toUtf8();
        QList<ExportField> fields;
        for (const QByteArray &text : texts) {
            ExportField field;
            field.isNull = false;
            field.text = text;
            fields << field;
        }
        writer->writeRow(int(r), fields);
    }
    writer->finish({});
}

// A formula report of seven columns over one meter's profile: its dates are
// texts of the statement.
void writeReportWorkbook(XlsxWritersShownTest &test, const QString &path)
{
    const int meter = test.addMeter(QStringLiteral("12345678"));
    test.addProfile("MeterData", meter, QStringLiteral("2026-12-01 09:15:00"), {123.456});
    test.addProfile("MeterData", meter, QStringLiteral("2026-12-01 09:30:00"), {20.002});
    std::vector<QPair<QString, QString>> columns;
    // Starts at 1 to skip "Tarih", which leaves seven columns. Each has the same formula over
    // channel c1 of the meter; for a meter with id 7 it reads "[7:c1]".
    for (qsizetype i = 1; i < kHeadings.size(); ++i)
        columns.push_back({kHeadings[i] + QStringLiteral(" Toplamı"), QStringLiteral("[%1:c1]").arg(meter)});
    const int report = test.addReport(QStringLiteral("Gün"), columns);
    const ReportWorkbookResult result =
        WriteReportXlsx(test.db(), path, report, QDate(2026, 12, 1), QDate(2026, 12, 1), 15, std::nullopt);
    // The two profile rows, 09:15 and 09:30, must give two report rows. A failed ASSERT leaves
    // only this helper; the test body then goes on to its own check that the file exists.
    ASSERT_EQ(result.rows, 2) << result.detail.toStdString();
}

TEST_P(XlsxWritersShownTest, ValuesShowWholeAndTheSheetPrintsOnePageWide)
{
    const QString path = pathIn(QStringLiteral("%1.xlsx").arg(QLatin1String(GetParam().name)));
    GetParam().write(*this, path);
    ASSERT_TRUE(QFile::exists(path));

    // A value counts as whole only if its full text appears in one piece, so a text that is cut or
    // broken over two lines fails as well.
    const QString gnumeric = printWithGnumeric(path);
    EXPECT_FALSE(gnumeric.contains(QStringLiteral("###"))) << gnumeric.toStdString();
    for (const QString &text : GetParam().shown)
        EXPECT_TRUE(gnumeric.contains(text)) << text.toStdString() << " whole in Gnumeric:\n" << gnumeric.toStdString();

    const std::vector<PrintedPage> pages = printWithLibreOffice(path, pathIn(QStringLiteral("print")));
    // One page in all proves the width too: a sheet wider than the paper would spill its last
    // columns onto a second page. It also guards the front() below.
    ASSERT_EQ(pages.size(), 1u) << "one page wide, the rows fit one page down";
    const QString &printed = pages.front().text;
    EXPECT_FALSE(printed.contains(QStringLiteral("###"))) << printed.toStdString();
    for (const QString &text : GetParam().shown)
        EXPECT_TRUE(printed.contains(text)) << text.toStdString() << " whole in LibreOffice:\n" << printed.toStdString();
}

// The formula report has its own list because it computes its values: the reading 123.456 shows
// without leading zeros, and the last heading is "Tip Toplamı".
INSTANTIATE_TEST_SUITE_P(
    Writers, XlsxWritersShownTest,
    ::testing::Values(ShownCase{"DataTabExport", writeDataTab, kShown},
                      ShownCase{"ReportTable", writeReportTable, kShown},
                      ShownCase{"WatchScreen", writeWatchScreen, kShown},
                      ShownCase{"ExportStep", writeExportStep, kShown},
                      ShownCase{"ReportWorkbook", writeReportWorkbook,
                                {QStringLiteral("2026-12-01 09:15:00"), QStringLiteral("2026-12-01 09:30:00"),
                                 QStringLiteral("123.456"), QStringLiteral("Tip Toplamı")}}),
    [](const ::testing::TestParamInfo<ShownCase> &row) { return std::string(row.param.name); });

} // namespace
