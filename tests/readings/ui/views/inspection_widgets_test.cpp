/*
 * Shows the inspection page, the watch screen and the OBIS chooser over a small station database,
 * once in each of three languages. The page and the watch screen load in the background, so a test
 * starts a fill, spins the event loop until the presenter or refresher is no longer busy, and only
 * then reads models and column widths. The fixture sets the language before any widget exists and
 * puts it back afterwards, as it is shared by the whole process. Several tests also keep a picture
 * of the widget, named after the language.
 */
#include "readings/ui/views/inspection_page.h"
#include "readings/ui/views/obis_chooser_dialog.h"
#include "readings/ui/views/watch_screen_model.h"
#include "readings/ui/views/watch_screen_widget.h"
#include "readings/views/watch_screen_refresher.h"

#include "db/tf_dm.h"
#include "util/lang_res.h"

#include "db/main_schema.h"
#include "support/event_wait.h"
#include "support/kept_grab.h"
#include "support/station_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// A station database with two meters and a month of readings, and the
// inspection page and watch screen over it.
class InspectionWidgets : public StationFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // Set before the test builds its widgets, so that their captions come up in this language.
        SetLangResDil(GetParam());
        m_dm = std::make_unique<TfDm>();
        ConnectionHold hold(m_dm->conQDB1());
        Database &db = hold.db();
        // The descriptions decide the order the tests expect: "Göztepe Kuzey" sorts before "Şişli
        // Trafo İç", so meter 2 comes first although its id is higher.
        db.exec("INSERT INTO Meter (Id, MeterCode, SerialNumber, AboneNo, FirmaAdi, Mult) VALUES "
                "(1, 'Şişli Trafo İç', '61001234', 'A-1', 'Çağlayan Ölçüm', 2), "
                "(2, 'Göztepe Kuzey', '61005678', 'A-2', 'Ümraniye Enerji', 1)");
        // Three rows belong to meter 1 and one to meter 2, so a row count of 3 in the index pane
        // also shows that the rows are filtered by meter.
        db.exec("INSERT INTO MeterTable (MeterId, ObisCode, ObisGrup, HistoriID, MeterDateTime, Val1, Exponent, "
                "Description) VALUES "
                "(1, '1.8.0', '', '1.8.0', '2024-03-05 10:00:00', '012345.678', 'kWh', 'Aktif Enerji İthal'), "
                "(1, '32.7.0', '', '32.7.0', '2024-03-05 10:00:00', '229.8', 'V', 'Gerilim L1'), "
                "(1, 'C.86.0', '', 'C.86.0', '2024-03-05 10:00:00', '00000100', '', ''), "
                "(2, '1.8.0', '', '1.8.0', '2024-03-05 11:00:00', '000777.1', 'kWh', 'Aktif Enerji İthal')");
        // 200 quarter hours from 1 March 00:15; the last, 199 * 15 minutes later, is 3 March
        // 02:00. The value runs through 0.25 to 6.25 and starts again every seven rows.
        Statement osf = db.prepare("INSERT INTO OsfData (MeterId, MeterDateTime, c1, c2) VALUES (1, :t, :a, 0.1)");
        QDateTime at(QDate(2024, 3, 1), QTime(0, 15));
        for (int i = 0; i < 200; ++i, at = at.addSecs(900)) {
            osf.bind(":t", at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))).bind(":a", 0.25 + i % 7);
            osf.execute();
            // The statement is prepared once and must be reset before it can be bound and run
            // again.
            osf.reset();
        }
        db.exec("INSERT INTO MeterEvent (MeterId, EventType, EventDateTime, EventCode, Description) VALUES "
                "(1, 'P.210', '2024-03-02 08:00:00', 'Kapak açıldı', 'Üst kapak')");
    }
    void TearDown() override
    {
        // The database module is let go before the station fixture under it is taken down.
        m_dm.reset();
        SetLangResDil(0);
        StationFixture::TearDown();
    }

    // The name of the language under test for the picture files: 0 gives "tr", 1 "en" and 2 "de".
    // value() returns an empty string for an index outside the list.
    static QString language() { return QStringList{QStringLiteral("tr"), QStringLiteral("en"), QStringLiteral("de")}.value(GetParam()); }

    std::unique_ptr<TfDm> m_dm;
};

} // namespace

TEST_P(InspectionWidgets, PageShowsTheMeterAndItsPanes)
{
    InspectionPage page(m_dm->conQDB1());
    page.resize(1300, 600);
    page.presenter().setReady(true);
    // The range takes in all the rows SetUp stored; with dates outside March 2024 the panes would
    // have nothing to show.
    page.presenter().applyDates(QDate(2024, 3, 1), QDate(2024, 3, 31));
    page.presenter().refresh();
    page.show();
    // The fill that picks the first meter has to be over before meterId() is read and another
    // meter is asked for.
    ASSERT_TRUE(spinUntil([&page] { return !page.presenter().isBusy(); }));
    EXPECT_EQ(page.presenter().meterId(), 2); // "Göztepe" comes first by description
    page.presenter().showMeter(1);
    ASSERT_TRUE(spinUntil([&page] { return !page.presenter().isBusy(); }));
    EXPECT_EQ(page.presenter().model(InspectionPresenter::Pane::Index)->rowCount(), 3);
    // No wait is needed after changing the pane: showMeter() has filled the hidden panes too.
    page.setActivePane(InspectionPresenter::Pane::Osf);
    EXPECT_GT(page.presenter().model(InspectionPresenter::Pane::Osf)->rowCount(), 0);
    keepGrab(page, QStringLiteral("inspection_osf_%1.png").arg(language()));
    page.setActivePane(InspectionPresenter::Pane::Index);
    keepGrab(page, QStringLiteral("inspection_index_%1.png").arg(language()));
}

// A fill resets each pane once, captions included, and sizes its grid from
// the widest value the rows noted: every text of every shown column fits
// (up to the cap of 400 pixels), without a header change per caption.
TEST_P(InspectionWidgets, AFillResetsEachPaneOnceAndEveryTextFitsItsColumn)
{
    {
        // The hold has a block of its own, so it is given up before the page starts to read.
        // Channel 1 has a name and a unit for the caption checked below, channel 2 an empty name,
        // and 1234567.125 gives its column a wide value.
        ConnectionHold hold(m_dm->conQDB1());
        hold.db().exec("INSERT INTO MeterProfilKanal (MeterId, KanType, KanalIdx, KanalObis, KanalUnit, KanalAd) VALUES "
                       "(1, 'P.01', 1, '1.5.0', 'kW', 'Aktif Güç İthal'), (1, 'P.01', 2, '5.5.0', 'kvar', '');"
                       "INSERT INTO MeterData (MeterId, MeterDateTime, c1, c2) VALUES "
                       "(1, '2024-03-01 10:15:00', 1234567.125, 2), (1, '2024-03-01 10:30:00', 1.5, 3)");
    }
    InspectionPage page(m_dm->conQDB1());
    page.resize(1300, 600);
    page.presenter().setReady(true);
    page.presenter().applyDates(QDate(2024, 3, 1), QDate(2024, 3, 31));
    page.show();
    // The first fill must be finished before the counters are connected, or its resets would be
    // added to those of showMeter(1).
    ASSERT_TRUE(spinUntil([&page] { return !page.presenter().isBusy(); }));

    using Pane = InspectionPresenter::Pane;
    const QList<Pane> panes{Pane::Index, Pane::ScreenLog, Pane::Osf, Pane::Profile, Pane::RawProfile, Pane::Events};
    QMap<Pane, int> resets;
    int headerChanges = 0;
    for (const Pane pane : panes) {
        const ViewRowsModel *model = page.presenter().model(pane);
        // `pane` is captured by value because it ends with each pass of the loop, while the slot
        // runs later.
        QObject::connect(model, &QAbstractItemModel::modelReset, [&resets, pane] { ++resets[pane]; });
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, [&headerChanges] { ++headerChanges; });
    }
    page.presenter().showMeter(1);
    ASSERT_TRUE(spinUntil([&page] { return !page.presenter().isBusy(); }));
    for (const Pane pane : panes)
        EXPECT_EQ(resets.value(pane), 1) << "pane " << static_cast<int>(pane);
    EXPECT_EQ(headerChanges, 0);

    int checked = 0;
    for (QTableView *grid : page.findChildren<QTableView *>()) {
        const auto *model = qobject_cast<const ViewRowsModel *>(grid->model());
        if (!model)
            continue; // the meter list, behind its search filter
        // The room the style leaves beside a text: the focus frame margin plus one pixel, on both
        // sides. With a frame margin of 2 that is 2 * (2 + 1) = 6 pixels.
        const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        const auto *delegate = qobject_cast<const QStyledItemDelegate *>(grid->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        for (int column = 0; column < model->columnCount(); ++column) {
            // A hidden column reports a width of 0 and would fail the check for no reason.
            if (grid->isColumnHidden(column))
                continue;
            for (int row = 0; row < model->rowCount(); ++row) {
                // The text is taken as the delegate paints it, since a number formatted for the
                // grid's locale can be wider than its plain form.
                const QString text = delegate->displayText(model->index(row, column).data(), grid->locale());
                // A text that needs 450 pixels is content with 400, the cap; one that needs 120
                // must get at least 120.
                EXPECT_GE(grid->columnWidth(column), qMin(400, grid->fontMetrics().horizontalAdvance(text) + margins))
                    << "field " << model->columns()[column].field.toStdString() << ": " << text.toStdString();
                ++checked;
            }
        }
    }
    // Guards against a pass in which empty or hidden grids left nothing to compare.
    EXPECT_GT(checked, 100);
    const ViewRowsModel *raw = page.presenter().model(Pane::RawProfile);
    // The caption is put together from the channel's row in MeterProfilKanal: code, name, then the
    // unit in brackets.
    EXPECT_EQ(raw->headerData(1, Qt::Horizontal).toString(), QStringLiteral("1.5.0 Aktif Güç İthal [kW]"));
    page.setActivePane(Pane::Profile);
    keepGrab(page, QStringLiteral("inspection_profile_%1.png").arg(language()));
}

TEST_P(InspectionWidgets, WatchScreenFillsAndShowsItsHeaders)
{
    // The callback calls `done` at once with an empty string, so nothing the screen hands to it
    // stays open.
    WatchScreenWidget screen(m_dm->conQDB1(), [](const QString &, auto, auto done) { done(QString()); });
    screen.resize(1280, 800);
    screen.refresh();
    screen.show();
    ASSERT_TRUE(spinUntil([&screen] { return !screen.refresher().isBusy(); }));
    const WatchScreenCells &cells = screen.model().cells();
    EXPECT_EQ(cells.columnCount, 5);
    // Compared through the same text number, so the check holds in each of the three languages.
    EXPECT_EQ(cells.at(0, 0), GetLangResText(352));
    EXPECT_EQ(cells.at(0, 1), QStringLiteral("Göztepe Kuzey"));
    // The first column joins code and description with a long dash and two blanks on either side.
    EXPECT_EQ(cells.at(2, 0), QStringLiteral("1.8.0  \u2014  Aktif Enerji İthal"));
    keepGrab(screen, QStringLiteral("watch_screen_%1.png").arg(language()));
}

TEST_P(InspectionWidgets, WatchScreenShowsEveryTextWhole)
{
    WatchScreenWidget screen(m_dm->conQDB1(), [](const QString &, auto, auto done) { done(QString()); });
    screen.resize(1280, 800);
    screen.refresh();
    screen.show();
    ASSERT_TRUE(spinUntil([&screen] { return !screen.refresher().isBusy(); }));
    auto *grid = screen.findChild<QTableView *>();
    ASSERT_NE(grid, nullptr);
    const QAbstractItemModel &model = *grid->model();
    // Without this the loops below would pass on a grid that never filled.
    ASSERT_GT(model.rowCount(), 2);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            const QModelIndex index = model.index(row, column);
            const QVariant font = index.data(Qt::FontRole);
            // A cell may bring its own font, and a bold or larger one needs more room, so the text
            // is measured in that font and in the grid's only when the cell has none.
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : grid->font());
            const QString text = index.data().toString();
            // The text and the cell's margins on both sides.
            EXPECT_GE(grid->columnWidth(column), metrics.horizontalAdvance(text) + 6)
                << "row " << row << " column " << column << ": " << text.toStdString();
        }
    }
}

// "+ OBIS" on a file whose chosen codes have no store flag yet: the display
// schema is made sure of before the chooser reads them, so it opens.
TEST_P(InspectionWidgets, ObisChooserOpensAfterTheDisplaySchemaIsMadeSure)
{
    {
        // Puts the table back to a form without the store flag, with one code already chosen.
        ConnectionHold hold(m_dm->conQDB1());
        hold.db().exec("DROP TABLE EkranObis; CREATE TABLE EkranObis (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "ObisCode VARCHAR(60) NOT NULL UNIQUE, SortOrder INTEGER NOT NULL DEFAULT 0);"
                       "INSERT INTO EkranObis (ObisCode, SortOrder) VALUES ('32.7.0', 0)");
    }
    WatchScreenWidget screen(m_dm->conQDB1(), [](const QString &, auto, auto done) { done(QString()); });
    int ensured = 0;
    screen.setEnsureDisplaySchema([this, &screen, &ensured] {
        // Runs inside the click. Finding no dialog yet proves the order: the schema is completed
        // first and the chooser is built, and reads the table, after it.
        EXPECT_EQ(screen.findChild<ObisChooserDialog *>(), nullptr) << "before the chooser is built";
        ++ensured;
        ConnectionHold hold(m_dm->conQDB1());
        main_schema::CreateMeterDisplaySchema(hold.db());
    });
    screen.show();
    QPushButton *add = nullptr;
    // The button is found by its caption in the current language.
    for (QPushButton *button : screen.findChildren<QPushButton *>())
        if (button->text() == GetLangResText(343))
            add = button;
    ASSERT_NE(add, nullptr);
    // click() returns only after its slots have run, so the counter and the dialog can be checked
    // at once. It also shows that the chooser does not block the caller while it is open.
    add->click();
    EXPECT_EQ(ensured, 1);
    auto *dialog = screen.findChild<ObisChooserDialog *>();
    ASSERT_NE(dialog, nullptr);
    const QList<ObisChoice> choices = dialog->choices();
    ASSERT_FALSE(choices.isEmpty());
    // The code chosen under the old table is still there, listed first and ticked.
    EXPECT_EQ(choices[0].code, QStringLiteral("32.7.0"));
    EXPECT_TRUE(choices[0].checked);
    // Closes the chooser without accepting it.
    dialog->reject();
}

TEST_P(InspectionWidgets, ObisChooserKeepsTheStoreFlagWithTheCheckBox)
{
    // Each entry is code, description, checked and store. The first starts with both flags off, so
    // a change in either comes from the clicks below.
    ObisChooserDialog dialog({{QStringLiteral("1.8.0"), QStringLiteral("Aktif Enerji İthal"), false, false},
                              {QStringLiteral("32.7.0"), QString(), true, false}});
    auto *table = dialog.findChild<QTableWidget *>();
    ASSERT_NE(table, nullptr);
    // Column 1 holds the store flag and column 0 the choice itself. A code can be stored only
    // while it is chosen: ticking store ticks the choice as well, and clearing the choice clears
    // store.
    table->item(0, 1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.choices()[0].checked);
    EXPECT_TRUE(dialog.choices()[0].store);
    table->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.choices()[0].store);
    dialog.show();
    keepGrab(dialog, QStringLiteral("obis_chooser_%1.png").arg(language()));
}

// The numbers go to SetLangResDil() and language(), so another language needs an entry in that
// list too.
INSTANTIATE_TEST_SUITE_P(Languages, InspectionWidgets, ::testing::Values(0, 1, 2));
