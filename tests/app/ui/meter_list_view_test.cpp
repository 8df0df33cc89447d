/*
 * Drives the meter grid as an operator would, over a real station database, and checks both the
 * shown rows and the stored ones. Actions and clicks go to the view, the controller carries them
 * to a background worker, and the results come back to the model through posted events. A test
 * therefore has to settle after each step that touches the database before it looks at the
 * outcome. The cases cover saving, deleting, warnings, the hidden password, the filter row and the
 * width of a column.
 */
#include "app/meters/meter_columns.h"
#include "app/meters/meter_filter_row.h"
#include "app/meters/meter_list_controller.h"
#include "app/meters/meter_list_model.h"
#include "app/meters/meter_list_view.h"
#include "db/tf_dm.h"
#include "support/station_fixture.h"
#include "util/log_hub.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>

namespace {

// Holds one seeded meter, 12345678, in a German view (language 2), loaded and selected before each
// test begins.
class MeterListViewTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        m_dm = std::make_unique<TfDm>();
        {
            ConnectionHold hold(m_dm->conQDB1());
            hold.db().exec("INSERT INTO Meter (SerialNumber, Pws) VALUES ('12345678', 'gizli')");
        }
        m_model = std::make_unique<MeterListModel>(2);
        m_controller = std::make_unique<MeterListController>(*m_dm, *m_model, m_hub);
        m_view = std::make_unique<MeterListView>(*m_model, *m_controller, 2);
        m_controller->refresh();
        settle();
        // Deleting works on the current row, so the seeded meter is made current here.
        m_view->table()->setCurrentIndex(m_view->table()->model()->index(0, 0));
    }
    void TearDown() override
    {
        // Taken down against the order of building: the view refers to the model and the
        // controller, and the controller to the model and the data module.
        m_view.reset();
        m_controller.reset();
        m_model.reset();
        m_dm.reset();
        StationFixture::TearDown();
    }
    // Waits for the worker first and only then delivers the posted events; the other way round, a
    // result posted by the worker at its end would stay in the queue.
    void settle()
    {
        m_controller->waitForWorker();
        QCoreApplication::sendPostedEvents();
    }
    // Clicks a button of the open box and lets the work it starts finish. A failed assertion here
    // leaves only this helper, not the calling test.
    void answer(QMessageBox::StandardButton button)
    {
        ASSERT_NE(m_view->messageBox(), nullptr);
        m_view->messageBox()->button(button)->click();
        settle();
    }

    LogHub m_hub;
    std::unique_ptr<TfDm> m_dm;
    std::unique_ptr<MeterListModel> m_model;
    std::unique_ptr<MeterListController> m_controller;
    std::unique_ptr<MeterListView> m_view;

    void trigger(const char *action)
    {
        QAction *found = m_view->findChild<QAction *>(QLatin1String(action));
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }
    // Asks the database itself, not the model, so a meter stored twice is seen even when the grid
    // shows it once. The -1 for a query without a row can match no expected count.
    int storedWithSerial(const char *serial)
    {
        ConnectionHold hold(m_dm->conQDB1());
        Statement query = hold.db().prepare("SELECT COUNT(*) FROM Meter WHERE SerialNumber = :s");
        query.bind(":s", QString::fromLatin1(serial));
        return query.step() ? query.integer(0) : -1;
    }
};

// What the operator does right after "Kaydet", before the store has come back.
enum class AfterSave { MoveToAnotherRow, AddAnotherMeter };

// One way of leaving the saved row; the name becomes the test's suffix.
struct AfterSaveCase
{
    const char *name;
    AfterSave next;
};

class MeterListSaveOnceTest : public MeterListViewTest, public ::testing::WithParamInterface<AfterSaveCase>
{
};

} // namespace

// The operator leaves the row while its store is still running. The new row has no Id yet at that
// point, so leaving it could store it again; the count of 1 in the database rules that out.
TEST_P(MeterListSaveOnceTest, ANewMeterSavedThenLeftIsStoredOnce)
{
    trigger("acMeterNew");
    ASSERT_EQ(m_model->editedRow(), std::optional<int>(0));
    // The serial number typed into the open editor and confirmed with Enter.
    auto *editor = m_view->table()->viewport()->findChild<QLineEdit *>();
    // Item views create their open editor as a child of the viewport, so it is looked for there.
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("87654321"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QCoreApplication::sendPostedEvents(); // the delegate commits on a queued call
    ASSERT_EQ(m_model->meter(0).SerialNumber, QStringLiteral("87654321"));

    trigger("acMeterPost"); // "Kaydet"; the store runs in the background
    if (GetParam().next == AfterSave::MoveToAnotherRow) {
        // The row is found by its shown serial number, because the view's order need not be the
        // model's.
        QAbstractItemModel *shown = m_view->table()->model();
        for (int r = 0; r < shown->rowCount(); ++r) {
            if (shown->index(r, 0).data().toString() == QStringLiteral("12345678"))
                m_view->table()->setCurrentIndex(shown->index(r, 0));
        }
        ASSERT_EQ(m_view->table()->currentIndex().data().toString(), QStringLiteral("12345678"));
    } else {
        trigger("acMeterNew"); // "Yeni Sayaç Ekleyin"
    }
    settle();
    // The events delivered by the first round can start more background work, which the second
    // round completes.
    settle();
    EXPECT_EQ(storedWithSerial("87654321"), 1);
    if (GetParam().next == AfterSave::AddAnotherMeter) {
        // The blank meter the operator began stays, waiting to be filled.
        ASSERT_TRUE(m_model->editedRow().has_value());
        EXPECT_EQ(m_model->meter(*m_model->editedRow()).Id, 0);
        // Three rows: the seeded meter, the saved one and the blank one still being edited.
        EXPECT_EQ(m_model->rowCount(), 3);
    } else {
        EXPECT_FALSE(m_model->editedRow().has_value());
        EXPECT_EQ(m_model->rowCount(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Next, MeterListSaveOnceTest,
                         ::testing::Values(AfterSaveCase{"MoveToAnotherRow", AfterSave::MoveToAnotherRow},
                                           AfterSaveCase{"AddAnotherMeter", AfterSave::AddAnotherMeter}),
                         [](const auto &param) { return std::string(param.param.name); });

// The box does not block the caller: deleteCurrentMeter() returns with it open, and the answer
// decides. "No" keeps the one row, "Yes" takes it to zero.
TEST_F(MeterListViewTest, ADeleteIsDoneOnlyWhenTheOperatorSaysYes)
{
    ASSERT_EQ(m_model->rowCount(), 1);
    m_view->deleteCurrentMeter();
    ASSERT_NE(m_view->messageBox(), nullptr);
    EXPECT_TRUE(m_view->messageBox()->text().contains(QStringLiteral("12345678")));
    answer(QMessageBox::No);
    EXPECT_EQ(m_model->rowCount(), 1);
    m_view->deleteCurrentMeter();
    answer(QMessageBox::Yes);
    EXPECT_EQ(m_model->rowCount(), 0);
}

TEST_F(MeterListViewTest, ADoubleClickWarnsInGermanAndThePasswordIsHidden)
{
    // The stored password has five characters and the cell shows eight stars, so the mask does not
    // give its length away.
    EXPECT_EQ(m_view->table()->model()->index(0, 1).data().toString(), QStringLiteral("********"));
    m_view->cxGDBTV2CellDblClick();
    ASSERT_NE(m_view->messageBox(), nullptr);
    EXPECT_EQ(m_view->messageBox()->windowTitle(), QStringLiteral("Warnung"));
    EXPECT_TRUE(m_view->messageBox()->text().startsWith(QString::fromUtf8("Bitte ändern Sie")));
}

TEST_F(MeterListViewTest, AClosedBoxIsForgottenAndAnOpenOneEndsWithTheView)
{
    m_view->cxGDBTV2CellDblClick();
    answer(QMessageBox::Ok);
    // Outside an event loop a plain sendPostedEvents() leaves deferred deletions queued, so they
    // are asked for by type; until then the closed box still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_view->messageBox(), nullptr);

    m_view->cxGDBTV2CellDblClick();
    // The QPointer turns null when the box is destroyed, which can be checked even after the view
    // is gone.
    const QPointer<QMessageBox> open = m_view->messageBox();
    ASSERT_FALSE(open.isNull());
    m_view.reset(); // the window closes while the warning is showing
    EXPECT_TRUE(open.isNull());
}

TEST_F(MeterListViewTest, TheFilterRowNarrowsTheGridUnderItsPrompt)
{
    {
        ConnectionHold hold(m_dm->conQDB1());
        hold.db().exec("INSERT INTO Meter (SerialNumber, ComType) VALUES ('60012345', 'TCPIP')");
    }
    m_controller->refresh();
    settle();
    // A second view over the same model and controller, in language 0, so the prompts of two
    // languages can be compared side by side. Being local, it ends before TearDown releases what
    // it refers to.
    MeterListView turkish(*m_model, *m_controller, 0);
    turkish.resize(900, 300);
    turkish.show();
    QCoreApplication::processEvents();
    MeterFilterRow *row = turkish.filterRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->prompt(), QString::fromUtf8("Filitre tanımını giriniz"));
    EXPECT_TRUE(row->promptLabel()->isVisible());
    EXPECT_EQ(m_view->filterRow()->prompt(), QStringLiteral("Filter eingeben"));

    // Typing under the output column leaves the TCP meter only.
    int comType = -1;
    for (int c = 0; c < meterColumnCount(); ++c)
        comType = meterColumn(c).field == MeterField::ComType ? c : comType;
    QLineEdit *edit = row->edit(comType);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    const QRect header(turkish.table()->horizontalHeader()->sectionViewportPosition(comType), 0,
                       turkish.table()->columnWidth(comType), 1);
    // The section position counts from the viewport's left edge, while the edit's x also includes
    // the viewport's offset in the table; that offset is taken off before comparing.
    EXPECT_EQ(edit->x() - turkish.table()->viewport()->mapTo(turkish.table(), QPoint(0, 0)).x(), header.x())
        << "the edit lies under its column";
    // Lower-case "tcp" must match "TCPIP", so the filter ignores case and accepts part of the
    // text. The seeded meter was inserted without an output type and drops out.
    edit->setText(QStringLiteral("tcp"));
    EXPECT_FALSE(row->promptLabel()->isVisible());
    ASSERT_EQ(turkish.table()->model()->rowCount(), 1);
    EXPECT_EQ(turkish.table()->model()->index(0, 0).data().toString(), QStringLiteral("60012345"));
    edit->clear();
    EXPECT_EQ(turkish.table()->model()->rowCount(), 2);
}

TEST_F(MeterListViewTest, TheOutputColumnShowsItsDropDownWhole)
{
    int comType = -1;
    for (int c = 0; c < meterColumnCount(); ++c)
        comType = meterColumn(c).field == MeterField::ComType ? c : comType;
    // A combo box with the column's own choices, made a child of the table to take its font, gives
    // the width the column has to reach.
    QComboBox probe(m_view->table());
    probe.addItems(meterColumn(comType).items);
    EXPECT_GE(m_view->table()->columnWidth(comType), probe.sizeHint().width())
        << "the longest choice, \"TCPIP\", is not cut";
}
