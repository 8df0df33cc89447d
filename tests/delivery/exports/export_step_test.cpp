#include "delivery/exports/export_step.h"

#include "sheet/xls_workbook.h"

#include "export_file_fixture.h"
#include "export_readers.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class ExportStepTest : public ExportFileFixture
{
protected:
    void SetUp() override
    {
        ExportFileFixture::SetUp();
        run.scenarioId = sid;
        run.scenarioName = QStringLiteral("Gece Raporu/Ana");
        run.runAt = QDateTime(QDate(2026, 3, 10), QTime(0, 0));
        run.now = QDateTime(QDate(2026, 3, 10), QTime(23, 0));
        run.helpers.period = [](const QString &, const QDateTime &, const QDateTime &) {
            return std::pair{QDateTime(QDate(2026, 3, 10), QTime(0, 0)), QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59))};
        };
        run.helpers.expandFolder = [](const QString &text, const QDateTime &, const QDateTime &) { return text; };
        run.helpers.expandFileName = [](const QString &text, const QDateTime &, const QDateTime &) {
            QString name = text;
            return name.replace(QStringLiteral("{SENARYO}"), QStringLiteral("Gece")).remove(u'{').remove(u'}');
        };
        run.log = [this](const QString &tag, const QString &text) { lines << tag + u' ' + text; };
        bulk = pathIn(QStringLiteral("toplu/alt"));
        run.settings.BulkDosyaKlasor = QStringLiteral("  ") + bulk + QStringLiteral(" ");
        run.settings.BulkDosyaAdSablon = QStringLiteral("T_{SENARYO}");
    }

    QStringList bulkFiles() const
    {
        return QDir(bulk).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    ExportStepRun run;
    QString bulk;
    QStringList lines;
};

TEST_F(ExportStepTest, EveryContentInEveryFormatReadsBackWithTheDatabaseNumbers)
{
    XlsWorkbook book;
    book.addSheet(QStringLiteral("OSF")).setText(0, 0, QStringLiteral("OSF"));
    book.save(productPath() + QStringLiteral("/OSF0702y.xls"));
    const int report = addReport(QStringLiteral("Toplam"), {{QStringLiteral("Kwh"), QStringLiteral("[%1:c1] + [%1:c2]").arg(x)}});
    ExportStepSettings &s = run.settings;
    s.BulkEtkin = true;
    s.BulkCsvEtkin = s.BulkExcelEtkin = s.BulkJsonEtkin = s.BulkTxtEtkin = s.BulkXmlEtkin = true;
    s.BulkIcerikP01 = s.BulkIcerikP02 = s.BulkIcerikOSF = s.BulkIcerikEndeks = s.BulkIcerikEkran = true;
    s.BulkIcerikRaporDosyasi = true;
    s.BulkRaporIds = QString::number(report);
    s.BulkRaporIntervalMin = 60;
    s.EmailOsfEk = true;
    s.ExportEtkin = true;
    s.ExportFormat = QStringLiteral("json");
    s.ExportKlasor = pathIn(QStringLiteral("tek"));

    RunExportStep(db(), run);

    QStringList expected;
    const QStringList contents{QStringLiteral("EkranKaydi"), QStringLiteral("Endeks"), QStringLiteral("OSF"),
                               QStringLiteral("P01"), QStringLiteral("P02")};
    const QStringList formats{QStringLiteral("CSV"), QStringLiteral("JSON"), QStringLiteral("TXT"), QStringLiteral("XLSX"),
                              QStringLiteral("XML")};
    for (const QString &content : contents)
        for (const QString &format : formats) {
            const QString name = QStringLiteral("T_Gece_") + content + u'.' + format.toLower();
            expected << name;
            expectFileMatchesDatabase(format, QDir(bulk).filePath(name), selection(content));
        }
    expected << QStringLiteral("T_Gece_Rapor_%1.xlsx").arg(report)
             << QStringLiteral("T_Gece_S2_%1_2026-03_OSF.xls").arg(x);
    expected.sort();
    EXPECT_EQ(bulkFiles(), expected) << lines.join(u'\n').toStdString();

    const QJsonObject workbook = readExportFile(QStringLiteral("XLSX"), QDir(bulk).filePath(expected[expected.indexOf(
                                                                             QStringLiteral("T_Gece_Rapor_%1.xlsx").arg(report))]));
    EXPECT_EQ(workbook.value(QLatin1String("headings")).toArray(), QJsonArray({QStringLiteral("Tarih"), QStringLiteral("Kwh")}));
    const QJsonArray reportRows = workbook.value(QLatin1String("rows")).toArray();
    ASSERT_EQ(reportRows.size(), 1);
    EXPECT_EQ(reportRows[0].toArray()[0].toString(), QStringLiteral("2026-03-10 00:00:00"));
    EXPECT_NEAR(reportRows[0].toArray()[1].toDouble(), (1.5 + 0.1 + 2.25 + 0.2) * 2, 1e-9);

    const QStringList single = QDir(pathIn(QStringLiteral("tek"))).entryList(QDir::Files);
    ASSERT_EQ(single, QStringList{QStringLiteral("Senaryo_%1_Gece_Raporu_Ana_20260310_230000.json").arg(sid)});
    ExportSelection window = selection(QStringLiteral("Rapor"), true);
    window.to = run.now;
    expectFileMatchesDatabase(QStringLiteral("JSON"), pathIn(QStringLiteral("tek/")) + single.first(), window);
    EXPECT_TRUE(lines.contains(QStringLiteral("Export.Report report=%1 rows=1 detail=rapor=Toplam rows=1 path=%2")
                                   .arg(report)
                                   .arg(QDir(bulk).filePath(QStringLiteral("T_Gece_Rapor_%1.xlsx").arg(report)))))
        << lines.join(u'\n').toStdString();
}

TEST_F(ExportStepTest, BulkWithNothingSelectedStillMakesTheFolder)
{
    run.settings.BulkEtkin = true;
    RunExportStep(db(), run);
    EXPECT_TRUE(QDir(bulk).exists());
    EXPECT_TRUE(bulkFiles().isEmpty());
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(ExportStepTest, ReportWorkbooksNeedTheExcelFormat)
{
    run.settings.BulkEtkin = true;
    run.settings.BulkIcerikRaporDosyasi = true;
    run.settings.BulkRaporIds = QStringLiteral("1");
    RunExportStep(db(), run);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Export.Report skip=Excel format is not selected")});
}

TEST_F(ExportStepTest, ReportIdsSplitAtSemicolonsAndOutsideMetersAreOnlyLogged)
{
    const int other = addMeter(QStringLiteral("Disarida"));
    const int first = addReport(QStringLiteral("Bir"), {{QStringLiteral("K"), QStringLiteral("[%1:c1]").arg(x)}});
    const int outside = addReport(QStringLiteral("Dis"), {{QStringLiteral("K"), QStringLiteral("[%1:c1]").arg(other)}});
    const int second = addReport(QStringLiteral("Iki"), {{QStringLiteral("K"), QStringLiteral("[%1:c2]").arg(x)}});
    run.settings.BulkEtkin = true;
    run.settings.BulkExcelEtkin = true;
    run.settings.BulkIcerikRaporDosyasi = true;
    run.settings.BulkRaporIds = QStringLiteral(" %1 ; x ;%2; %3 ").arg(first).arg(outside).arg(second);
    RunExportStep(db(), run);
    EXPECT_EQ(bulkFiles(), (QStringList{QStringLiteral("T_Gece_Rapor_%1.xlsx").arg(first),
                                        QStringLiteral("T_Gece_Rapor_%1.xlsx").arg(second)}));
    EXPECT_TRUE(lines.contains(QStringLiteral("Export.Report report=%1 rows=0 detail=Rapor sayaç %2 verisine başvuruyor; "
                                              "alıcı kapsamı dışında.")
                                   .arg(outside)
                                   .arg(other)))
        << lines.join(u'\n').toStdString();
}

TEST_F(ExportStepTest, ClockSetBackExportsTodaysWholeDay)
{
    run.settings.ExportEtkin = true;
    run.settings.ExportFormat = QStringLiteral("CSV");
    run.settings.ExportKlasor = pathIn(QStringLiteral("tek"));
    run.runAt = QDateTime(QDate(2026, 3, 12), QTime(0, 0));
    RunExportStep(db(), run);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Export.CSV.Default rows=")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" from=2026-03-10 00:00:00 to=2026-03-10 23:59:59 path=")));
}

TEST_F(ExportStepTest, UnknownFormatFailsAfterTheBulkFiles)
{
    run.settings.BulkEtkin = true;
    run.settings.BulkCsvEtkin = true;
    run.settings.BulkIcerikP01 = true;
    run.settings.ExportEtkin = true;
    run.settings.ExportFormat = QStringLiteral("PDF");
    try {
        RunExportStep(db(), run);
        ADD_FAILURE() << "no error";
    } catch (const ExportError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Desteklenmeyen export formati: PDF"));
    }
    EXPECT_EQ(bulkFiles(), QStringList{QStringLiteral("T_Gece_P01.csv")});
}

TEST_F(ExportStepTest, NamesFromDataStayInTheirFolder)
{
    run.helpers.expandFileName = [](const QString &, const QDateTime &, const QDateTime &) {
        return QStringLiteral("../../kacak");
    };
    run.settings.BulkEtkin = true;
    run.settings.BulkCsvEtkin = true;
    run.settings.BulkIcerikP01 = true;
    RunExportStep(db(), run);
    EXPECT_EQ(bulkFiles(), QStringList{QStringLiteral(".._.._kacak_P01.csv")});
    EXPECT_EQ(singleExportBaseName(3, QStringLiteral("a b/../c"), run.now),
              QStringLiteral("Senaryo_3_a_b_.._c_20260310_230000"));
}

} // namespace
