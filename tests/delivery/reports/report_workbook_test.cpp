/*
 * Checks the xlsx writer end to end: a report is written from a seeded database, then unzipped and
 * parsed by Python, so the check does not lean on the writer's own code. The fixture prepares two
 * meters, their profile rows and a report with two formula columns. One test compares the whole
 * sheet cell by cell; the other goes through the refusals and checks that none of them leaves a
 * file behind.
 */
#include "delivery/reports/report_workbook.h"

#include "delivery_db_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The sheet of a workbook as python's zipfile and XML parser read it: every
// cell with its reference, its type ("n" or "s") and its text.
QJsonArray readCells(const QString &path)
{
    // Prints one JSON array: the sheet name first, then a [reference, type, text] triple per cell
    // in document order. ElementTree gives None for an empty element, so "or ''" turns an empty
    // string cell into an empty text instead of a JSON null.
    const char *program = R"py(
import json, sys, zipfile
import xml.etree.ElementTree as ET
ns = {'s': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
name = ET.fromstring(z.read('xl/workbook.xml')).find('s:sheets/s:sheet', ns).get('name')
cells = [name]
for c in ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter('{%s}c' % ns['s']):
    if c.get('t') == 'inlineStr':
        cells.append([c.get('r'), 's', c.find('s:is/s:t', ns).text or ''])
    else:
        cells.append([c.get('r'), 'n', c.find('s:v', ns).text])
print(json.dumps(cells))
)py";
    return QJsonDocument::fromJson(runPythonReader(QString::fromUtf8(program), {path}).toUtf8()).array();
}

class ReportWorkbookTest : public DeliveryDbFixture
{
protected:
    void SetUp() override
    {
        DeliveryDbFixture::SetUp();
        a = addMeter(QStringLiteral("A"), 2);
        b = addMeter(QStringLiteral("B"));
        // Meter B gets no row at 10:15, so that bucket has a sum but no ratio.
        addProfile("MeterData", a, QStringLiteral("2026-03-01 10:15:00"), {1.25});
        addProfile("MeterData", a, QStringLiteral("2026-03-01 10:30:00"), {2});
        addProfile("MeterData", b, QStringLiteral("2026-03-01 10:30:00"), {4});
        // Formulas name meters by database id, so they can only be built once both meters exist.
        // The markup characters in the report name and the heading must come through unchanged.
        rid = addReport(QStringLiteral("Günlük <özet>"),
                        {{QStringLiteral("Toplam & \"kWh\""), QStringLiteral("[%1:c1] + [%2:c1]").arg(a).arg(b)},
                         {QStringLiteral("Oran"), QStringLiteral("[%1:c1] / [%2:c1]").arg(a).arg(b)}});
    }
    int a = 0, b = 0, rid = 0;
};

TEST_F(ReportWorkbookTest, WritesTheBucketsWithNamesNumbersAndEmptyCells)
{
    const QString path = pathIn(QStringLiteral("rapor.xlsx"));
    const ReportWorkbookResult result =
        WriteReportXlsx(db(), path, rid, QDate(2026, 3, 1), QDate(2026, 3, 1), 15, QList<int>{a, b});
    EXPECT_EQ(result.rows, 2);
    EXPECT_EQ(result.reportName, QStringLiteral("Günlük <özet>"));
    EXPECT_EQ(result.detail, QStringLiteral("rapor=Günlük <özet> rows=2 path=") + path);
    const QJsonArray cells = readCells(path);
    // With A's multiplier of 2, 10:15 gives 1.25 * 2 = 2.5 and, lacking B, an empty string cell
    // for the ratio. At 10:30 the sum is 2 * 2 + 4 = 8 and the ratio 4 / 4 = 1.
    const QJsonArray expected{
        QStringLiteral("Rapor"),
        QJsonArray{QStringLiteral("A1"), QStringLiteral("s"), QStringLiteral("Tarih")},
        QJsonArray{QStringLiteral("B1"), QStringLiteral("s"), QStringLiteral("Toplam & \"kWh\"")},
        QJsonArray{QStringLiteral("C1"), QStringLiteral("s"), QStringLiteral("Oran")},
        QJsonArray{QStringLiteral("A2"), QStringLiteral("s"), QStringLiteral("2026-03-01 10:15:00")},
        QJsonArray{QStringLiteral("B2"), QStringLiteral("n"), QStringLiteral("2.5")},
        QJsonArray{QStringLiteral("C2"), QStringLiteral("s"), QString()},
        QJsonArray{QStringLiteral("A3"), QStringLiteral("s"), QStringLiteral("2026-03-01 10:30:00")},
        QJsonArray{QStringLiteral("B3"), QStringLiteral("n"), QStringLiteral("8")},
        QJsonArray{QStringLiteral("C3"), QStringLiteral("n"), QStringLiteral("1")}};
    EXPECT_EQ(cells, expected) << QJsonDocument(cells).toJson().toStdString();
}

TEST_F(ReportWorkbookTest, NoRowsOrNoReportWritesNoFile)
{
    const QString path = pathIn(QStringLiteral("bos.xlsx"));
    ReportWorkbookResult result = WriteReportXlsx(db(), path, rid, QDate(2020, 1, 1), QDate(2020, 1, 1), 60, std::nullopt);
    EXPECT_EQ(result.rows, 0);
    EXPECT_EQ(result.detail, QStringLiteral("Seçilen dönem ve sayaç kapsamı için rapor satırı yok"));
    result = WriteReportXlsx(db(), path, 999, QDate(2026, 3, 1), QDate(2026, 3, 1), 60, std::nullopt);
    EXPECT_EQ(result.detail, QStringLiteral("Rapor tanımı bulunamadı"));
    // The scope holds only B while both formulas also use A, so the report is refused and the
    // message names A's id.
    result = WriteReportXlsx(db(), path, rid, QDate(2026, 3, 1), QDate(2026, 3, 1), 60, QList<int>{b});
    EXPECT_EQ(result.detail, QStringLiteral("Rapor sayaç %1 verisine başvuruyor; alıcı kapsamı dışında.").arg(a));
    // All three calls share this path, so one check covers every refusal.
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
