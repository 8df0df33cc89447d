// The .xlsx workbooks with date cells (the data tab's "Excel Aktar" and the
// report tables) give their date columns the width the dates need: openpyxl
// reads the widths, and LibreOffice prints every date whole, none as "###".
#include "delivery/reports/report_table.h"
#include "readings/views/view_export.h"
#include "readings/views/view_rows_model.h"

#include "support/printed_pages.h"
#include "support/station_fixture.h"

#include "../reports/delivery_db_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// A date-time column, a number column and a day column.
const QStringList kHeadings{QStringLiteral("Tarih"), QStringLiteral("Toplam"), QStringLiteral("Gün")};
const QList<QVariantList> kRows{
    {QStringLiteral("2026-03-10 06:00:00"), 12.5, QStringLiteral("2026-03-10")},
    {QStringLiteral("2026-03-10 06:15:00"), 13.25, QStringLiteral("2026-03-11")},
};

struct WriterCase
{
    const char *name;
    std::function<void(const QString &path)> write;
};

void writeInspection(const QString &path)
{
    ViewRowsModel pane({{QStringLiteral("MeterDateTime"), kHeadings[0]},
                        {QStringLiteral("c1"), kHeadings[1]},
                        {QStringLiteral("Gun"), kHeadings[2]}});
    pane.setRows(ViewRows{{QStringLiteral("MeterDateTime"), QStringLiteral("c1"), QStringLiteral("Gun")}, kRows, {}});
    writeViewRowsXlsx(path, QStringLiteral("Profil"), pane);
}

void writeReport(const QString &path)
{
    ReportTable table;
    table.columns = kHeadings;
    table.rows = kRows;
    writeReportTableXlsx(path, table);
}

class XlsxDateColumnsTest : public StationFixture, public ::testing::WithParamInterface<WriterCase>
{
};

TEST_P(XlsxDateColumnsTest, DateColumnsAreWideEnoughForTheirDates)
{
    const QString path = pathIn(QStringLiteral("%1.xlsx").arg(QLatin1String(GetParam().name)));
    GetParam().write(path);

    // Widths in characters: what the date-time and the day formats show, and
    // a number column left as it is.
    const QString widths = runPythonReader(QStringLiteral("import sys, json, openpyxl\n"
                                                          "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                          "d = s.column_dimensions\n"
                                                          "print(json.dumps({c: d[c].width if c in d else None\n"
                                                          "                  for c in 'ABC'}))\n"),
                                           {path});
    const QJsonObject width = QJsonDocument::fromJson(widths.toUtf8()).object();
    EXPECT_GE(width.value(QLatin1String("A")).toDouble(), 25.0) << widths.toStdString();
    EXPECT_GE(width.value(QLatin1String("C")).toDouble(), 14.0) << widths.toStdString();
    EXPECT_TRUE(width.value(QLatin1String("B")).isNull()) << widths.toStdString();

    const std::vector<PrintedPage> pages = printWithLibreOffice(path, pathIn(QStringLiteral("print")));
    ASSERT_EQ(pages.size(), 1u);
    const QString &shown = pages.front().text;
    EXPECT_FALSE(shown.contains(QStringLiteral("###"))) << shown.toStdString();
    for (const char *date : {"2026-03-10 06:00:00", "2026-03-10 06:15:00", "2026-03-11"})
        EXPECT_TRUE(shown.contains(QLatin1String(date))) << date << " in\n" << shown.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Writers, XlsxDateColumnsTest,
                         ::testing::Values(WriterCase{"DataTabExport", writeInspection},
                                           WriterCase{"ReportTable", writeReport}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
