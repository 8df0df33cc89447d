/*
 * Tests the report editor's model by driving it as a form would: set the public fields, call an
 * action, then read status(), the lists or the database. Several edits are checked against the
 * stored column positions as well as the model's own. A preview runs in three steps, from
 * previewRequest through runPreview to previewFinished. Lookups of OBIS short names and the names
 * and cells of the Excel files are tested here too.
 */
#include "delivery/reports/obis_short_names.h"
#include "delivery/reports/rapor_yonetici.h"

#include "delivery_db_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class RaporYoneticiTest : public DeliveryDbFixture
{
protected:
    // The first channel has a unit and a known short name, the second has neither, and the second
    // meter has no channels at all, so the channel texts can be tested for each case. The meters
    // are added before open(), which leaves them listed in the model.
    void SetUp() override
    {
        DeliveryDbFixture::SetUp();
        meter = addMeter(QStringLiteral("S1"));
        addChannel(meter, QStringLiteral("P.01"), 1, QStringLiteral("1-1:1.29.0"), QStringLiteral("kWh"));
        addChannel(meter, QStringLiteral("P.01"), 2, QStringLiteral("1.8.0"), QString());
        bare = addMeter(QStringLiteral("S2"));
        model = std::make_unique<TfrmRaporYonetici>(m_dm->conQDB1(), [this](const QString &question) {
            questions << question;
            return answer;
        });
        model->open();
    }
    // The model uses the fixture's connection, so it is released first.
    void TearDown() override
    {
        model.reset();
        DeliveryDbFixture::TearDown();
    }

    // Adds a column through the editor as the operator does.
    void addColumn(const QString &name, const QString &formula)
    {
        // Without newColumn() a save counts as an update and is refused while no column is
        // selected.
        model->newColumn();
        model->kolAd = name;
        model->formul = formula;
        model->saveColumn();
    }
    // kolIdx counts from 0 and is shown from 1, so a stored 2 prints as "3" even when only two
    // columns remain.
    QStringList shownColumns() const
    {
        QStringList shown;
        for (const auto &column : model->columns())
            shown << QStringLiteral("%1 %2").arg(column.kolIdx + 1).arg(column.name);
        return shown;
    }
    // Reads the table itself, so a position changed in the model but not written would show up.
    QList<int> storedIndexes()
    {
        QList<int> indexes;
        Statement query = db().prepare("SELECT KolIdx FROM RaporKolon ORDER BY KolIdx, Id");
        while (query.step())
            indexes << query.integer(0);
        return indexes;
    }

    int meter = 0;
    int bare = 0;
    bool answer = true;
    QStringList questions;
    std::unique_ptr<TfrmRaporYonetici> model;
};

TEST_F(RaporYoneticiTest, SavingAColumnOfANewReportSavesTheReportFirstAndNumbersFromZero)
{
    model->raporAd = QStringLiteral("Günlük özet");
    // No report has been saved yet, so saving the column must first store the report to get an id
    // the column can belong to.
    addColumn(QStringLiteral("A"), QStringLiteral("[1:c1]"));
    EXPECT_EQ(model->status(), QStringLiteral("Yeni kolon eklendi."));
    ASSERT_GT(model->currentRaporId(), 0);
    ASSERT_EQ(model->reports().size(), 1);
    EXPECT_EQ(model->reports().first().text, QStringLiteral("Günlük özet"));
    addColumn(QStringLiteral("B"), QStringLiteral("[1:c2]"));
    EXPECT_EQ(shownColumns(), (QStringList{QStringLiteral("1 A"), QStringLiteral("2 B")}));
    EXPECT_EQ(storedIndexes(), (QList<int>{0, 1}));
}

TEST_F(RaporYoneticiTest, SavingAColumnWithoutReportNameRefuses)
{
    addColumn(QStringLiteral("A"), QStringLiteral("[1:c1]"));
    EXPECT_EQ(model->status(), QStringLiteral("Rapor adı boş olamaz!"));
    EXPECT_TRUE(model->reports().isEmpty());
}

TEST_F(RaporYoneticiTest, DeleteLeavesGapsAndAMoveRenumbersBeforeSwapping)
{
    model->raporAd = QStringLiteral("R");
    addColumn(QStringLiteral("A"), QStringLiteral("1"));
    addColumn(QStringLiteral("B"), QStringLiteral("2"));
    addColumn(QStringLiteral("C"), QStringLiteral("3"));
    // Rows are chosen by their place in the grid, not by kolIdx: 1 is B here, and after the delete
    // 1 is C, whose kolIdx is 2.
    model->selectColumn(1);
    model->deleteColumn();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("Kolon silinecek: \"B\"\r\nEmin misiniz?"));
    EXPECT_EQ(shownColumns(), (QStringList{QStringLiteral("1 A"), QStringLiteral("3 C")}));

    model->selectColumn(1);
    model->moveColumnUp();
    EXPECT_EQ(model->selectedRow(), 0) << "the selection follows the moved column";
    EXPECT_EQ(model->columns().first().name, QStringLiteral("C"));
    // A and C stood at 0 and 2. Swapping those alone would store 0 and 2 again; renumbering to 0
    // and 1 first closes the gap.
    EXPECT_EQ(storedIndexes(), (QList<int>{0, 1}));
}

TEST_F(RaporYoneticiTest, EqualPositionsStillMove)
{
    const int rid = addReport(QStringLiteral("R"), {{QStringLiteral("A"), QStringLiteral("1")},
                                                    {QStringLiteral("B"), QStringLiteral("2")}});
    // Gives both columns the same position behind the model's back. Swapping 5 with 5 would change
    // nothing, so the move depends on the renumbering. List and report are loaded afterwards to
    // pick up the change.
    db().exec("UPDATE RaporKolon SET KolIdx = 5");
    model->LoadReportList();
    model->selectReport(rid);
    model->selectColumn(0);
    model->moveColumnDown();
    EXPECT_EQ(model->columns().first().name, QStringLiteral("B"));
    EXPECT_EQ(model->selectedRow(), 1);
}

TEST_F(RaporYoneticiTest, MovesPastTheEdgesDoNothing)
{
    model->raporAd = QStringLiteral("R");
    addColumn(QStringLiteral("A"), QStringLiteral("1"));
    addColumn(QStringLiteral("B"), QStringLiteral("2"));
    model->selectColumn(0);
    model->moveColumnUp();
    model->selectColumn(1);
    model->moveColumnDown();
    EXPECT_EQ(shownColumns(), (QStringList{QStringLiteral("1 A"), QStringLiteral("2 B")}));
}

TEST_F(RaporYoneticiTest, UpdatingTheEmptyRowIsRefused)
{
    model->raporAd = QStringLiteral("R");
    model->saveReport();
    model->kolAd = QStringLiteral("X");
    model->formul = QStringLiteral("1");
    // Nothing is selected and newColumn() was not called, so there is no row to write to.
    model->saveColumn();
    EXPECT_EQ(model->status(), QStringLiteral("Kolon seçin!"));
    model->selectColumn(0); // the grid's empty row
    model->kolAd = QStringLiteral("X");
    model->formul = QStringLiteral("1");
    model->saveColumn();
    EXPECT_EQ(model->status(), QStringLiteral("Kaydedilmemiş kolon!"));
    EXPECT_TRUE(storedIndexes().isEmpty());

    addColumn(QStringLiteral("A"), QStringLiteral("1"));
    // The column just added stays selected, so this save updates it without another
    // selectColumn().
    model->kolAd = QStringLiteral("A2");
    model->saveColumn();
    EXPECT_EQ(model->status(), QStringLiteral("Kolon güncellendi."));
    EXPECT_EQ(model->columns().first().name, QStringLiteral("A2"));
}

struct ShortNameCase
{
    const char *obis;
    const char *name;
};

class ObisShortNameTest : public ::testing::TestWithParam<ShortNameCase>
{
};

TEST_P(ObisShortNameTest, FindsTheShortName)
{
    EXPECT_EQ(ObisShortName(QString::fromUtf8(GetParam().obis)), QString::fromUtf8(GetParam().name));
}

// Blanks around the code are ignored and the last group may be absent. The prefix counts:
// "1-1:5.29" and "5.29.0" give different names. An unknown or empty code gives an empty name.
INSTANTIATE_TEST_SUITE_P(Table, ObisShortNameTest,
                         ::testing::Values(ShortNameCase{"1-1:1.29.0", "AEnrImp"}, ShortNameCase{" 1-1:5.29 ", "RindEnrImp"},
                                           ShortNameCase{"5.29.0", "R1IndEnrImp"}, ShortNameCase{"1-1:8.5", "Q4capexpAvrDm"},
                                           ShortNameCase{"1.8.0", ""}, ShortNameCase{"", ""}));

TEST_F(RaporYoneticiTest, InsertingAReferenceNamesTheColumnFromTheChannel)
{
    ASSERT_EQ(model->meters().first().id, meter);
    ASSERT_EQ(model->channels().size(), 2);
    EXPECT_EQ(model->channels().first().text, QStringLiteral("c1 - 1-1:1.29.0 [kWh] (AEnrImp)"));
    // channelIndex is a place in the list, counted from 0, while the reference carries the channel
    // number: index 0 gives c1.
    model->channelIndex = 0;
    model->insertRef();
    EXPECT_EQ(model->formul, QStringLiteral("[%1:c1]").arg(meter));
    EXPECT_EQ(model->kolAd, QStringLiteral("AEnrImp"));

    // Cleared so that the name read below can only come from the second insert. Channel 2 has no
    // short name, so its OBIS code is used.
    model->kolAd.clear();
    model->channelIndex = 1;
    model->appendOperator(QStringLiteral("+"));
    model->insertRef();
    EXPECT_EQ(model->formul, QStringLiteral("[%1:c1]+[%1:c2]").arg(meter));
    EXPECT_EQ(model->kolAd, QStringLiteral("1.8.0"));
}

TEST_F(RaporYoneticiTest, AMeterWithoutChannelsOffersSixteen)
{
    // Index 1 is the second meter. With no channels defined, the list falls back to c1 to c16,
    // with the channel number as id.
    model->selectMeter(1);
    ASSERT_EQ(model->channels().size(), 16);
    EXPECT_EQ(model->channels().last().text, QStringLiteral("c16"));
    EXPECT_EQ(model->channels().last().id, 16);
}

TEST_F(RaporYoneticiTest, DailyAndMonthlyIntervalsSurviveSaving)
{
    for (const QString &choice : {QStringLiteral("Günlük"), QStringLiteral("Aylık"), QStringLiteral("30")}) {
        model->newReport();
        model->raporAd = choice;
        model->interval = choice;
        model->saveReport();
        const int id = model->currentRaporId();
        // Moves the editor off the saved report, so that selecting it has to load the interval
        // again.
        model->newReport();
        model->selectReport(id);
        EXPECT_EQ(model->interval, choice);
    }
    // A day is 24 * 60 = 1440 minutes, and a month counts as 30 days: 30 * 1440 = 43200.
    EXPECT_EQ(TfrmRaporYonetici::intervalMinutes(QStringLiteral("Günlük")), 1440);
    EXPECT_EQ(TfrmRaporYonetici::intervalMinutes(QStringLiteral("Aylık")), 43200);
}

TEST_F(RaporYoneticiTest, PreviewTextsAndRefusals)
{
    EXPECT_FALSE(model->previewRequest());
    EXPECT_EQ(model->status(), QStringLiteral("Önce rapor seçin!"));
    EXPECT_FALSE(model->excelPath(QDateTime::currentDateTime()));
    EXPECT_EQ(model->status(), QStringLiteral("Önce \"Raporu Göster\" butonuna tıklayın."));

    model->raporAd = QStringLiteral("Boş");
    model->saveReport();
    auto request = model->previewRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(model->status(), QStringLiteral("Sorgu çalışıyor..."));
    // runPreview is static and gets only the connection and the request; its result enters the
    // model through previewFinished. The empty error text means the query did not fail, so the
    // message comes from the empty result.
    model->previewFinished(TfrmRaporYonetici::runPreview(db(), *request), QString());
    EXPECT_EQ(model->status(), QStringLiteral("Formül yoktur ya da hatalı."));

    addColumn(QStringLiteral("A"), QStringLiteral("[%1:c1]").arg(meter));
    request = model->previewRequest();
    model->previewFinished(TfrmRaporYonetici::runPreview(db(), *request), QString());
    // The meter has no profiles, so the single row is the "(Veri yok)" placeholder, and the status
    // counts it.
    EXPECT_EQ(model->status(), QStringLiteral("Rapor hazır. 1 satır gösteriliyor."));
    ASSERT_EQ(model->previewRows().size(), 1);
    EXPECT_EQ(model->previewRows().first(), (QStringList{QStringLiteral("(Veri yok)"), QString()}));

    model->previewFinished({}, QStringLiteral("no such column: m0.c40"));
    EXPECT_EQ(model->status(), QStringLiteral("Hata: no such column: m0.c40"));
    EXPECT_EQ(model->previewRows().size(), 1) << "the grid keeps what it showed";
}

TEST_F(RaporYoneticiTest, DefaultReportWorkbookOfTheFirstReport)
{
    QString path, info;
    EXPECT_FALSE(TfrmRaporYonetici::GenerateDefaultReportExcel(db(), QDate(2026, 3, 1), QDate(2026, 3, 1), QString(),
                                                                path, info));
    EXPECT_EQ(info, QStringLiteral("Rapor tanımı bulunamadı"));
    addProfile("MeterData", meter, QStringLiteral("2026-03-01 10:15:00"), {1.5, 2});
    const int rid = addReport(QStringLiteral("a/b:c"), {{QStringLiteral("A"), QStringLiteral("[%1:c1] * 2").arg(meter)}});
    const QString folder = pathIn(QStringLiteral("out"));
    // The blanks around the folder must not end up in the path. The value in the sheet is 1.5 * 2
    // = 3, compared below as previewCellText writes it.
    ASSERT_TRUE(TfrmRaporYonetici::GenerateDefaultReportExcel(db(), QDate(2026, 3, 1), QDate(2026, 3, 1),
                                                               QStringLiteral(" ") + folder + QStringLiteral(" "), path, info));
    EXPECT_TRUE(path.startsWith(folder + u'/'));
    EXPECT_TRUE(path.endsWith(QStringLiteral("_a_b_c.xlsx"))) << path.toStdString();
    EXPECT_EQ(info, QStringLiteral("reportId=%1 rows=1 path=%2").arg(rid).arg(path));
    // The time stamp is a date cell with a date format; the value is the
    // text the preview grid shows.
    const QString read = runPythonReader(QStringLiteral(
        "import sys, openpyxl\n"
        "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print('|'.join('%s:%s' % (c.data_type, c.value) for r in s.iter_rows() for c in r))\n"), {path});
    EXPECT_EQ(read.trimmed(), QStringLiteral("s:Tarih|s:A|d:2026-03-01 10:15:00|s:") + previewCellText(3.0, false))
        << read.toStdString();
}

// Slashes, colons and inner blanks become underscores and outer blanks are dropped. Dots survive
// within a longer name, but a name of just ".." turns into two underscores after the separating
// one. A missing name is replaced by "Rapor".
TEST(RaporExcelFileName, NamesStayInTheirFolder)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(raporExcelFileName(QStringLiteral("a/../b"), now), QStringLiteral("20260305_140709_a_.._b.xlsx"));
    EXPECT_EQ(raporExcelFileName(QStringLiteral("a/b:c"), now), QStringLiteral("20260305_140709_a_b_c.xlsx"));
    EXPECT_EQ(raporExcelFileName(QStringLiteral(" Aylık özet "), now), QStringLiteral("20260305_140709_Aylık_özet.xlsx"));
    EXPECT_EQ(raporExcelFileName(QStringLiteral(".."), now), QStringLiteral("20260305_140709___.xlsx"));
    EXPECT_EQ(raporExcelFileName(QString(), now), QStringLiteral("20260305_140709_Rapor.xlsx"));
}

} // namespace
