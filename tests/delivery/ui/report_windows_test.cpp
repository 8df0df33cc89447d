/*
 * Runs the report manager window, the report tab page and the report chart against a test
 * database. The shared fixture seeds two meters with one day of quarter-hour readings, and the
 * window tests drive the widgets by object name or by calling the click handlers directly. Reports
 * are computed in the background, so those tests wait for the pending work to reach zero before
 * they read status, grid or chart. The manager's grid is checked against plain SQL and its export
 * by reading the workbook back. The chart test needs no database and looks only at axis lifetime.
 */
#include "delivery/reports/rapor_tab_functions.h"
#include "delivery/reports/rapor_yonetici.h"
#include "delivery/ui/reports/rapor_chart_view.h"
#include "delivery/ui/reports/rapor_tab_page.h"
#include "delivery/ui/reports/rapor_yonetici_window.h"
#include "util/lang_res.h"

#include "report_ui_fixture.h"

#include <QAbstractAxis>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class ReportWindowsTest : public ReportUiFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the meters, channels and readings below are
        // written through it. Language 0 is set before any window exists, since the manager test
        // compares Turkish texts.
        ReportUiFixture::SetUp();
        SetLangResDil(0);
        trafo = addMeter(QStringLiteral("Trafo Şişli"), QStringLiteral("70001234"), 2);
        gunes = addMeter(QStringLiteral("Güneş İstasyonu"), QStringLiteral("70005678"), 1);
        addChannel(trafo, 1, QStringLiteral("1-1:1.29.0"), QStringLiteral("kWh"));
        addChannel(trafo, 2, QStringLiteral("1-1:2.29.0"), QStringLiteral("kWh"));
        const QDateTime start(QDate(2026, 3, 1), QTime(0, 0));
        // 96 steps of 900 seconds cover exactly one day, 00:00 to 23:45. The modulo terms give
        // each channel its own pattern: for the first meter, i = 1 stores 10 + 1.25 = 11.25 and 1
        // + 0.5 = 1.5. Tests rely on the count, as 96 grid rows or 24 hourly ones.
        for (int i = 0; i < 96; ++i) {
            const QString stamp = start.addSecs(i * 900).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            addProfile(trafo, stamp, 10 + (i % 24) * 1.25, 1 + (i % 7) * 0.5);
            addProfile(gunes, stamp, (i % 48) * 0.75, 0);
        }
    }
    void TearDown() override
    {
        // The language is global state, and tests here leave it at 2 when their loops end.
        // Resetting it keeps later tests independent of the order they run in.
        SetLangResDil(0);
        ReportUiFixture::TearDown();
    }

    // Database ids of the two meters, used to build formulas such as [id:c1].
    int trafo = 0;
    int gunes = 0;
};

// Builds a report of two columns the way a user would, previews it, saves pictures of it and
// exports it. The later steps depend on the columns defined at the start.
TEST_F(ReportWindowsTest, ManagerDefinesPreviewsAndExportsATwoColumnReport)
{
    QStringList opened, errors;
    // The callback receives the path of the finished export instead of opening it. Both lists are
    // declared before the window because its callbacks hold references to them.
    RaporYoneticiWindow window(m_dm->conQDB1(), [&](const QString &path) { opened << path; });
    window.setShowError([&](const QString &message) { errors << message; });
    window.setAsk([](const QString &) { return true; });
    window.show();
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("edtRaporAd"));
    auto *kolAd = window.findChild<QLineEdit *>(QStringLiteral("edtKolAd"));
    auto *meters = window.findChild<QComboBox *>(QStringLiteral("cmbMeter"));
    auto *channels = window.findChild<QComboBox *>(QStringLiteral("cmbKanal"));
    auto *preview = window.findChild<QTableView *>(QStringLiteral("sgPreview"));
    ASSERT_TRUE(name && kolAd && meters && channels && preview);
    window.findChild<QDateEdit *>(QStringLiteral("dtpBas"))->setDate(QDate(2026, 3, 1));
    window.findChild<QDateEdit *>(QStringLiteral("dtpBit"))->setDate(QDate(2026, 3, 1));
    name->setText(QStringLiteral("Yük özeti Şişli"));

    ASSERT_EQ(meters->count(), 2);
    meters->setCurrentIndex(1); // meters in MeterCode order: Güneş, Trafo
    // Choosing the meter fills the channel list, so the count is asserted before an item is read
    // by index.
    ASSERT_EQ(channels->count(), 2);
    EXPECT_EQ(channels->itemText(0), QStringLiteral("c1 - 1-1:1.29.0 [kWh] (AEnrImp)"));
    window.btnKolEkleClick();
    channels->setCurrentIndex(0);
    // The new column has no name yet, so inserting a reference also supplies one, the channel's
    // short name. The second column below is named first, and the grid header later shows that its
    // typed name was kept.
    window.btnInsertRefClick();
    EXPECT_EQ(kolAd->text(), QStringLiteral("AEnrImp"));
    window.btnKolKaydetClick();
    EXPECT_EQ(window.statusText(), QStringLiteral("Yeni kolon eklendi."));

    window.btnKolEkleClick();
    kolAd->setText(QStringLiteral("Net ölçüm"));
    channels->setCurrentIndex(0);
    window.btnInsertRefClick();
    // The operator goes in between the two references, so the order of clicks is the order of the
    // formula: first reference, minus, second reference.
    window.btnOpClick(QStringLiteral("-"));
    channels->setCurrentIndex(1);
    window.btnInsertRefClick();
    window.btnKolKaydetClick();
    ASSERT_EQ(window.model().columns().size(), 2);
    EXPECT_EQ(window.model().columns()[1].formula, QStringLiteral("[%1:c1]-[%1:c2]").arg(trafo));

    window.btnGosterClick();
    // The preview is computed in the background. Status text and grid are final only when no work
    // is pending.
    ASSERT_TRUE(waitFor([&] { return window.pendingWork() == 0; }));
    EXPECT_EQ(window.statusText(), QStringLiteral("Rapor hazır. 96 satır gösteriliyor."));
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // The grid against a direct query of the stored values.
    Statement direct = db().prepare("SELECT MeterDateTime, c1 * 2, (c1 - c2) * 2 FROM MeterData "
                                    "WHERE MeterId = :mid ORDER BY MeterDateTime");
    // The query applies the meter's multiplier of 2 to the raw readings itself. The first row
    // stores 10 and 1, so the expected cells are 10 * 2 = 20 and (10 - 1) * 2 = 18.
    direct.bind(":mid", trafo);
    const QAbstractItemModel *grid = preview->model();
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Net ölçüm"));
    int row = 0;
    // Rows are paired by position, which works because the query is sorted by time. The bound
    // check stops the test before it would read past the grid's last row.
    while (direct.step()) {
        ASSERT_LT(row, grid->rowCount());
        EXPECT_EQ(grid->index(row, 0).data().toString(), direct.text(0));
        EXPECT_EQ(grid->index(row, 1).data().toString(), previewCellText(direct.real(1), false));
        EXPECT_EQ(grid->index(row, 2).data().toString(), previewCellText(direct.real(2), false));
        ++row;
    }
    // Without this count an empty query result would skip the loop and compare nothing.
    EXPECT_EQ(row, 96);

    // The open window is saved once per language. Language 2 stays set for the export below, whose
    // date heading is still expected to be Tarih.
    for (int dil : {0, 1, 2}) {
        SetLangResDil(dil);
        save(window, QStringLiteral("rapor_yonetici_%1").arg(dil));
    }

    window.btnExcelClick();
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    EXPECT_TRUE(opened.first().startsWith(productPath() + QStringLiteral("/VLOKData/Rapor/")));
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("_Rapor.xlsx")));
    // The script opens the workbook as a zip archive and reads the first sheet's XML. It prints
    // the number of rows and then the header cells joined by a bar. 97 is one header row plus 96
    // readings, and the header texts must stand in the sheet itself rather than as shared string
    // indexes.
    const QString read = python(QStringLiteral("import sys, zipfile, re\n"
                                               "x = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()\n"
                                               "rows = re.findall(r'<row[^>]*>(.*?)</row>', x)\n"
                                               "print(len(rows))\n"
                                               "print('|'.join(re.findall(r'<(?:v|t)[^>]*>([^<]*)</', rows[0])))\n"),
                                {opened.first()});
    EXPECT_EQ(read, QStringLiteral("97\nTarih|AEnrImp|Net ölçüm\n"));
}

// Goes through the tab page once per language with a new page each time, created after the
// language is set. The report without columns is there to give the list a second entry and a name
// order to check.
TEST_F(ReportWindowsTest, TabPageShowsGridChartAndHintInEachLanguage)
{
    addReport(QStringLiteral("Şişli günlük yük"), {{QStringLiteral("Çekiş"), QStringLiteral("[%1:c1]").arg(trafo)},
                                                   {QStringLiteral("Güneş"), QStringLiteral("[%1:c1]").arg(gunes)}});
    addReport(QStringLiteral("Boş rapor"), {});
    for (int dil : {0, 1, 2}) {
        SetLangResDil(dil);
        QStringList logged;
        RaporTabPage page(m_dm->conQDB1(), [&](const QString &line) { logged << line; }, [](const QString &) {});
        page.setShowError([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        page.resize(1100, 620);
        page.show();
        page.setRange(QDate(2026, 3, 1), QDate(2026, 3, 1));
        // The choices are texts in the current language, so the interval is picked by position.
        // Hourly steps turn the 96 quarter-hour readings into the 24 rows expected below.
        page.setInterval(RaporTabPage::intervalChoices().at(2)); // hourly in this language
        page.RaporChartToggleClick(true);
        page.LoadRaporList();
        ASSERT_EQ(page.controller().reports().size(), 2);
        EXPECT_EQ(page.reportList()->model()->headerData(0, Qt::Horizontal).toString(), GetLangResText(320));
        const int rid = page.controller().reports()[1].id; // name order: "Boş rapor", "Şişli ..."
        // Selecting the row is what starts the report; no button is pressed here. Row 1 and
        // reports()[1] must name the same report, since the id taken above is used to find its
        // page and chart.
        page.reportList()->setCurrentIndex(page.reportList()->model()->index(1, 0));
        ASSERT_TRUE(waitFor([&] { return page.controller().pendingWork() == 0; }));
        ASSERT_EQ(page.pages()->count(), 1);
        EXPECT_EQ(page.pages()->tabText(0), QStringLiteral("Şişli günlük yük"));
        EXPECT_EQ(page.controller().page(rid)->table.rows.size(), 24);

        RaporChartView *chart = page.chartOf(rid);
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->seriesCount(), 2);
        // The argument is a horizontal position in the chart: 60 lies on the first point of the
        // day and 5 lies before the plot, where there is no hint. The page's fixed size keeps
        // these positions meaningful.
        const QString hint = chart->hintAt(60);
        EXPECT_TRUE(hint.startsWith(QStringLiteral("01.03.2026 00:00\r\nÇekiş: "))) << hint.toStdString();
        EXPECT_TRUE(chart->hintAt(5).isEmpty()) << "left of the plot";
        save(page, QStringLiteral("rapor_tab_%1").arg(dil));
        // Series follow the report's columns, so index 1 is Güneş. Hiding it must also remove it
        // from the hint, and a second toggle brings it back.
        chart->toggleSeries(1);
        EXPECT_FALSE(chart->seriesVisible(1));
        EXPECT_FALSE(chart->hintAt(60).contains(QStringLiteral("Güneş")));
        chart->toggleSeries(1);
        EXPECT_TRUE(chart->seriesVisible(1));

        page.acRaporGosterClick();
        ASSERT_TRUE(waitFor([&] { return page.controller().pendingWork() == 0; }));
        EXPECT_EQ(page.pages()->count(), 1) << "the same page is refilled";
        EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
    }
}

// Qt hands ownership of an axis to the caller when it is removed from a chart, so removal alone
// would leave it alive. QPointer turns null when its object is destroyed, which makes the deletion
// visible here.
TEST(RaporChartViewTest, ARebuildDeletesTheAxesItReplaces)
{
    // Times, labels and values are parallel lists with one entry per point. The two times are
    // 3,600,000 ms apart, one hour, as the labels say.
    const RaporChartSeries series{QStringLiteral("Çekiş"),
                                  {1772323200000, 1772326800000},
                                  {QStringLiteral("01.03.2026 00:00"), QStringLiteral("01.03.2026 01:00")},
                                  {10.5, 12.25}};
    RaporChartView chart;
    chart.build({series});
    QList<QPointer<QAbstractAxis>> earlier;
    for (QAbstractAxis *axis : chart.chart()->axes())
        earlier << axis;
    // Makes sure there are axes to watch; with an empty list the loop after the rebuild would pass
    // without checking anything.
    ASSERT_EQ(earlier.size(), 2);

    chart.build({series});
    EXPECT_EQ(chart.chart()->axes().size(), 2);
    for (const QPointer<QAbstractAxis> &axis : earlier)
        EXPECT_TRUE(axis.isNull()) << "a replaced axis is still alive";

    const QPointer<QAbstractAxis> last = chart.chart()->axes().constFirst();
    chart.clear();
    EXPECT_TRUE(chart.chart()->axes().isEmpty());
    EXPECT_TRUE(last.isNull()) << "a cleared axis is still alive";
}

} // namespace
