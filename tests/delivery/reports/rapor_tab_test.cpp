/*
 * Tests the report tab from its small chart and hint functions up to the whole controller. The
 * first suites feed fixed texts, positions and numbers to functions that need no database. The
 * controller tests run on real tables: a call starts a query, settle() pumps events until the work
 * is done, and then pages, log lines and errors can be compared. The controller reaches its user
 * through hooks, which the fixture points at string lists.
 */
#include "delivery/reports/rapor_tab_controller.h"
#include "delivery/reports/rapor_tab_functions.h"
#include "util/lang_res.h"

#include "delivery_db_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct ArgumentCase
{
    const char *text;
    const char *shown; // "" for no argument
};

class RaporChartArgumentTest : public ::testing::TestWithParam<ArgumentCase>
{
};

TEST_P(RaporChartArgumentTest, ReadsTheTarihText)
{
    const auto argument = raporChartArgument(QString::fromUtf8(GetParam().text));
    // No argument becomes a null QString, which Qt compares equal to the empty text of the refused
    // cases.
    EXPECT_EQ(argument ? raporArgumentText(*argument) : QString(), QString::fromUtf8(GetParam().shown));
}

// Refused are, among others, a zero month or year, a day the month lacks, an hour of 25 and a date
// without its day. An hour without minutes is dropped instead: "2024-05-01 13" reads as midnight.
INSTANTIATE_TEST_SUITE_P(
    Texts, RaporChartArgumentTest,
    ::testing::Values(ArgumentCase{"2024-05-01", "01.05.2024 00:00"}, ArgumentCase{"2024-05-01 13:45:00", "01.05.2024 13:45"},
                      ArgumentCase{"2024-05-01 13", "01.05.2024 00:00"}, ArgumentCase{"2024-05", ""},
                      ArgumentCase{"2024-00-01", ""}, ArgumentCase{"0000-05-01", ""}, ArgumentCase{"2024-02-30", ""},
                      ArgumentCase{"2024-05-01 25:00", ""}, ArgumentCase{"abcd-05-01", ""}));

struct HintCase
{
    double x;
    double width;
    int points;
    int index; // -1 for no hint
};

class RaporHintIndexTest : public ::testing::TestWithParam<HintCase>
{
};

TEST_P(RaporHintIndexTest, FindsThePoint)
{
    const auto index = raporHintIndex(GetParam().x, GetParam().width, GetParam().points);
    EXPECT_EQ(index.value_or(-1), GetParam().index);
}

// width 180: the plot is 100 px wide, from 60 to 160.
INSTANTIATE_TEST_SUITE_P(Positions, RaporHintIndexTest,
                         ::testing::Values(HintCase{60, 180, 5, 0}, HintCase{160, 180, 5, 4}, HintCase{110, 180, 5, 2},
                                           HintCase{72.5, 180, 5, 0},  // 0.5 rounds to the even 0
                                           HintCase{97.5, 180, 5, 2},  // 1.5 rounds to 2
                                           HintCase{122.5, 180, 5, 2}, // 2.5 rounds to 2
                                           HintCase{56, 180, 5, 0},    // inside the 5 % margin
                                           HintCase{54.9, 180, 5, -1}, HintCase{165.1, 180, 5, -1},
                                           HintCase{100, 80, 5, -1}, HintCase{100, 180, 0, -1}));

// The second argument separates thousands, the third marks decimals. Rounding comes before
// grouping, so 999.9996 becomes 1000 and then "1,000", with trailing zeros dropped. A negative
// value that rounds away, such as -0.0001, loses its minus sign too.
TEST(RaporHintValue, GroupsThousandsAndKeepsThreeDecimals)
{
    EXPECT_EQ(formatHintValue(1234567.891, u',', u'.'), QStringLiteral("1,234,567.891"));
    EXPECT_EQ(formatHintValue(1234.5, u'.', u','), QStringLiteral("1.234,5"));
    EXPECT_EQ(formatHintValue(0.12349, u',', u'.'), QStringLiteral("0.123"));
    EXPECT_EQ(formatHintValue(999.9996, u',', u'.'), QStringLiteral("1,000"));
    EXPECT_EQ(formatHintValue(-12, u',', u'.'), QStringLiteral("-12"));
    EXPECT_EQ(formatHintValue(-0.0001, u',', u'.'), QStringLiteral("0"));
    EXPECT_EQ(formatHintValue(0, u',', u'.'), QStringLiteral("0"));
}

TEST(RaporChartSeries, OneLinePerColumnAndAHintOfTheVisibleOnes)
{
    ReportTable table;
    table.columns = {QStringLiteral("Tarih"), QStringLiteral("A"), QStringLiteral("B")};
    EXPECT_TRUE(raporChartSeries(table).isEmpty()) << "no rows, no chart";
    table.rows << QVariantList{QStringLiteral("2024-05-01"), 1.5, QVariant()}
               << QVariantList{QStringLiteral("2024-05-02"), QStringLiteral("2.25"), QStringLiteral("x")};
    const auto series = raporChartSeries(table);
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series[1].name, QStringLiteral("B"));
    EXPECT_EQ(series[0].values, (QList<double>{1.5, 2.25}));
    // A null and a text that is no number both count as 0, so a series keeps one value per row and
    // its indexes match the time stamps.
    EXPECT_EQ(series[1].values, (QList<double>{0, 0}));
    // The flags go by series index, so B is hidden and gets no line in the hint. Index 1 is the
    // second row, which supplies both stamp and value.
    EXPECT_EQ(raporChartHint(series, {true, false}, 1), QStringLiteral("02.05.2024 00:00\r\nA: ") + formatHintValue(2.25));
    table.columns = {QStringLiteral("Tarih")};
    for (QVariantList &row : table.rows)
        row = {row.first()};
    EXPECT_TRUE(raporChartSeries(table).isEmpty()) << "only Tarih, no chart";
}

// The tab's pages against a real database: queries run on the controller's
// worker and come back through the event loop.
class RaporTabControllerTest : public DeliveryDbFixture
{
protected:
    // The multiplier of 2 doubles the stored values in a report. Two of the three stamps fall in
    // the hour of 10 and one in that of 11, so an hourly query can be told from one by stamp. The
    // hooks are filled before the controller is built, since its constructor takes them.
    void SetUp() override
    {
        DeliveryDbFixture::SetUp();
        SetLangResDil(0);
        meter = addMeter(QStringLiteral("S1"), 2);
        addProfile("MeterData", meter, QStringLiteral("2026-03-01 10:15:00"), {1, 10});
        addProfile("MeterData", meter, QStringLiteral("2026-03-01 10:30:00"), {2, 20});
        addProfile("MeterData", meter, QStringLiteral("2026-03-01 11:00:00"), {4, 40});
        RaporTabController::Hooks hooks;
        hooks.log = [this](const QString &line) { logged << line; };
        hooks.ask = [this](const QString &question) {
            questions << question;
            return true;
        };
        hooks.showError = [this](const QString &message) { errors << message; };
        hooks.open = [this](const QString &path) { opened << path; };
        controller = std::make_unique<RaporTabController>(m_dm->conQDB1(), hooks);
        controller->dateFrom = QDate(2026, 3, 1);
        controller->dateTo = QDate(2026, 3, 1);
    }
    // The controller works on the fixture's connection, so it has to go before the base class
    // takes the database down.
    void TearDown() override
    {
        controller.reset();
        DeliveryDbFixture::TearDown();
    }
    // Completions arrive through the event loop, so a test must pump it or the pages would not
    // fill. The 20 second deadline turns a hung query into a failure instead of an endless loop. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void settle()
    {
        QDeadlineTimer deadline(20000);
        while (controller->pendingWork() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(controller->pendingWork(), 0);
    }
    // setCurrentReport takes a position in the name-ordered list, while addReport returns a
    // database id. This maps one to the other and gives -1 for a report that is not listed.
    int indexOf(int raporId) const
    {
        for (qsizetype i = 0; i < controller->reports().size(); ++i)
            if (controller->reports()[i].id == raporId)
                return static_cast<int>(i);
        return -1;
    }

    int meter = 0;
    QStringList logged, questions, errors, opened;
    std::unique_ptr<RaporTabController> controller;
};

TEST_F(RaporTabControllerTest, FocusTwiceQueriesOnceAndShowRefillsTheSamePage)
{
    const int rid = addReport(QStringLiteral("Yük"), {{QStringLiteral("A"), QStringLiteral("[%1:c1]").arg(meter)},
                                                      {QStringLiteral("B"), QStringLiteral("[%1:c2] / 2").arg(meter)}});
    const int other = addReport(QStringLiteral("Ağ"), {{QStringLiteral("X"), QStringLiteral("1")}});
    controller->LoadRaporList();
    ASSERT_EQ(controller->reports().size(), 2);
    EXPECT_EQ(controller->reports().first().name, QStringLiteral("Ağ")) << "name order";

    // The third call returns to a report that already has its page, so three focus changes must
    // start only two queries.
    controller->setCurrentReport(indexOf(rid));
    controller->setCurrentReport(indexOf(other));
    controller->setCurrentReport(indexOf(rid));
    settle();
    EXPECT_EQ(controller->queriesStarted(), 2);
    EXPECT_EQ(controller->pages().size(), 2);
    EXPECT_EQ(controller->activePage(), rid);
    const auto *page = controller->page(rid);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->table.columns, (QStringList{QStringLiteral("Tarih"), QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_EQ(page->table.rows.size(), 3);
    // The formulas see multiplied values: A = 4 * 2 = 8 and B = 40 * 2 / 2 = 40.
    EXPECT_EQ(page->table.rows[2], (QVariantList{QStringLiteral("2026-03-01 11:00:00"), 8.0, 40.0}));

    controller->interval = QStringLiteral("Saatlik");
    controller->acRaporGosterClick();
    settle();
    EXPECT_EQ(controller->queriesStarted(), 3);
    EXPECT_EQ(controller->pages().size(), 2) << "no second page for the report";
    page = controller->page(rid);
    ASSERT_EQ(page->table.rows.size(), 2);
    // The stamps 10:15 and 10:30 fall into one hourly row: A = (1 + 2) * 2 = 6 and B = (10 + 20) *
    // 2 / 2 = 30.
    EXPECT_EQ(page->table.rows[0], (QVariantList{QStringLiteral("2026-03-01 10:00:00"), 6.0, 30.0}));
    EXPECT_TRUE(logged.isEmpty()) << logged.join(u'\n').toStdString();
}

TEST_F(RaporTabControllerTest, DeleteClosesThePageAndReloadsTheList)
{
    const int rid = addReport(QStringLiteral("Sil"), {{QStringLiteral("A"), QStringLiteral("[%1:c1]").arg(meter)}});
    controller->LoadRaporList();
    controller->setCurrentReport(0);
    settle();
    ASSERT_EQ(controller->pages().size(), 1);
    controller->acRaporSilClick();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("\"Sil\" silinsin mi?"));
    EXPECT_TRUE(controller->pages().isEmpty());
    EXPECT_TRUE(controller->reports().isEmpty());
    EXPECT_EQ(controller->activePage(), 0);
    // Deleting the report must take its column rows along.
    EXPECT_EQ(rows(db().prepare("SELECT COUNT(*) FROM RaporKolon")), QStringList{QStringLiteral("0")});
    Q_UNUSED(rid);
    // With no report selected and no page open, each action logs a refusal of its own and asks
    // nothing.
    controller->acRaporGosterClick();
    controller->acRaporSilClick();
    controller->RaporExcelAktarClick();
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Rapor: listeden bir rapor seçin."),
                                   QStringLiteral("Rapor: silinecek raporu listeden seçin."),
                                   QStringLiteral("Rapor: açık rapor sekmesi yok.")}));
}

TEST_F(RaporTabControllerTest, EmptyReportsAndBrokenStatementsAreLogged)
{
    const int none = addReport(QStringLiteral("Kolonsuz"), {});
    const int empty = addReport(QStringLiteral("Boş"), {{QStringLiteral("A"), QStringLiteral("[%1:c1]").arg(meter)}});
    const int broken = addReport(QStringLiteral("Bozuk"), {{QStringLiteral("A"), QStringLiteral("[%1:c20]").arg(meter)}});
    controller->ShowRapor(none, false);
    settle();
    // A page left empty still has its grid: the empty grid is saved.
    controller->RaporExcelAktarClick();
    settle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFile::exists(opened.first()));
    // The profiles lie in March 2026, so a day in 2027 gives a working query without rows, which
    // is logged and not shown as an error.
    controller->dateFrom = QDate(2027, 1, 1);
    controller->dateTo = QDate(2027, 1, 1);
    controller->ShowRapor(empty, false);
    settle();
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Rapor [Kolonsuz]: henüz kolon tanımlı değil."),
                                   QStringLiteral("Rapor [Boş]: veri bulunamadı.")}));
    controller->ShowRapor(broken, false);
    settle();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("Bozuk"))) << errors.first().toStdString();
    EXPECT_FALSE(controller->page(broken)->table.hasColumns()) << "a new page stays empty";
}

TEST_F(RaporTabControllerTest, ExcelOfTheActivePageIsWrittenAndOpened)
{
    const int rid = addReport(QStringLiteral("a/../b"), {{QStringLiteral("A"), QStringLiteral("[%1:c1]").arg(meter)}});
    controller->ShowRapor(rid, false);
    settle();
    // The moment is passed in so that the file name can be compared exactly. Slashes in the report
    // name become underscores, which keeps the file in the Rapor folder; the dots stay.
    controller->RaporExcelAktarClick(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
    settle();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), productPath() + QStringLiteral("/VLOKData/Rapor/20260305_140709_a_.._b.xlsx"));
    // The time stamps are date cells with a date format, the values numbers.
    const QString read = runPythonReader(QStringLiteral(
        "import sys, openpyxl\n"
        "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print('|'.join('%s:%s' % (c.data_type, c.value) for r in s.iter_rows() for c in r))\n"), {opened.first()});
    EXPECT_EQ(read.trimmed(), QStringLiteral("s:Tarih|s:A|d:2026-03-01 10:15:00|n:2|d:2026-03-01 10:30:00|n:4|"
                                             "d:2026-03-01 11:00:00|n:8"));
}

} // namespace
