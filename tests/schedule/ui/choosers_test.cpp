/*
 * Exercises the two chooser dialogs, one for a connection and one for meters, by way of their
 * tables, buttons and the blocking Execute calls. The main concern is that sorting, filtering and
 * selecting in the view still lead back to the right connection or meter. Helper functions send
 * mouse events straight to the widgets and read cells as the view shows them. For Execute, a zero
 * timer is armed beforehand; it fires inside the dialog's own event loop and plays the operator.
 */
#include "schedule/ui/baglanti_sec_dialog.h"
#include "schedule/ui/sayac_sec_dialog.h"

#include "../groups/groups_db_fixture.h"
#include "support/kept_grab.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The totals are 5, 1 and 3, so sorting by them gives another order than the list has. A dialog
// that returned the row number of the view instead of the list index would be caught.
std::vector<TBaglantiInfo> threeConnections()
{
    return {{QStringLiteral("COM3@9600"), QStringLiteral("RS485"), QStringLiteral("COM3 @9600 baud"), 2, 5,
             QStringLiteral("111 - Trafo, 112")},
            {QStringLiteral("TCP@10.0.0.5:4059"), QStringLiteral("TCP/IP"), QStringLiteral("10.0.0.5:4059"), 0, 1,
             QStringLiteral("900 - Depo")},
            {QStringLiteral("OPT@COM1"), QStringLiteral("Optik"), QStringLiteral("COM1 (her sayaç bağımsız)"), 1, 3,
             QStringLiteral("501, 502, 503")}};
}

// The message box is a child of the dialog and is still open when btnSecClick returns, so it can
// be found here. Returns null when no message is open.
QMessageBox *openMessage(QWidget *dialog)
{
    return dialog->findChild<QMessageBox *>();
}

// A left click at `pos` of `target`, as the operator's mouse sends it.
void click(QWidget *target, const QPoint &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF local(pos);
    const QPointF global(target->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &press);
    // The last button argument is the state after the event: on release no button is held any
    // more. sendEvent delivers at once, so the effect of the click is there when this function
    // returns.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QApplication::sendEvent(target, &release);
}

// A Ctrl+click on the middle of a row of the table.
void ctrlClickRow(QTableView *table, int row)
{
    // The click goes to the viewport because visualRect is given in its coordinates. The Ctrl
    // modifier adds the row to the selection instead of replacing it.
    click(table->viewport(), table->visualRect(table->model()->index(row, 1)).center(), Qt::ControlModifier);
}

// A click on a column header (the table sorts by it).
void clickHeader(QTableView *table, int column)
{
    QHeaderView *header = table->horizontalHeader();
    // The middle of the section keeps the click away from its edges, where the header would take
    // it as the start of a resize.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    click(header->viewport(), QPoint(x, header->height() / 2));
}

// Finds a button by its exact caption in the current language; null when there is none.
QPushButton *button(QWidget *dialog, const QString &caption)
{
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

// Reads through the view's own model, so the cells come in the sorted order and without filtered
// rows.
QStringList column(QTableView *table, int c)
{
    QStringList cells;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        cells << table->model()->index(r, c).data().toString();
    return cells;
}

TEST(BaglantiSecDialog, SortedOrFilteredRowsStillReturnTheirOwnKey)
{
    TfrmBaglantiSec dialog(nullptr, threeConnections());
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(dialog.table()->model());
    ASSERT_NE(proxy, nullptr);
    dialog.table()->sortByColumn(4, Qt::DescendingOrder); // "Toplam Sayaç": 5, 3, 1
    // View row 1 holds the total 3, which is the entry at index 2 of the list; an unmapped row
    // would give 1.
    dialog.table()->setCurrentIndex(proxy->index(1, 0));
    ASSERT_TRUE(dialog.btnSecClick());
    EXPECT_EQ(dialog.selectedIndex(), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TfrmBaglantiSec filtered(nullptr, threeConnections());
    // The filter ignores case and finds "Depo" in the meter text. The one row left is view row 0
    // but list index 1.
    filtered.findChild<QComboBox *>()->setEditText(QStringLiteral("depo"));
    auto *filteredProxy = qobject_cast<QSortFilterProxyModel *>(filtered.table()->model());
    ASSERT_EQ(filteredProxy->rowCount(), 1);
    filtered.table()->setCurrentIndex(filteredProxy->index(0, 0));
    ASSERT_TRUE(filtered.btnSecClick());
    EXPECT_EQ(filtered.selectedIndex(), 1);
}

TEST(BaglantiSecDialog, NothingToChooseShowsTheMessageAndStaysOpen)
{
    SetLangResDil(1);
    TfrmBaglantiSec dialog(nullptr, {});
    dialog.show();
    EXPECT_FALSE(dialog.btnSecClick());
    QMessageBox *box = openMessage(&dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Please select a connection."));
    EXPECT_TRUE(dialog.isVisible());
    box->close();
    // These tests have no fixture to reset the global language, so it is put back by hand.
    SetLangResDil(0);
}

TEST(BaglantiSecDialog, ExecuteReturnsTheKeyOrNothingWhenCancelled)
{
    // Filled in beforehand to show that a cancelled Execute empties the key rather than leaving
    // the old one.
    QString key = QStringLiteral("stale");
    // Must be armed before Execute, which doesn't return until the dialog closes. The lambda then
    // runs in the dialog's loop and finds it as the active modal widget.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmBaglantiSec *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->btnIptalClick();
    });
    EXPECT_FALSE(TfrmBaglantiSec::Execute(nullptr, threeConnections(), key));
    EXPECT_TRUE(key.isEmpty());

    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmBaglantiSec *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->close(); // the window frame
    });
    EXPECT_FALSE(TfrmBaglantiSec::Execute(nullptr, threeConnections(), key));

    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmBaglantiSec *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // No row was picked, so the choice falls on the focused one, the first in the list.
        dialog->btnSecClick(); // the first row has the focus
    });
    EXPECT_TRUE(TfrmBaglantiSec::Execute(nullptr, threeConnections(), key));
    EXPECT_EQ(key, QStringLiteral("COM3@9600"));
}

TEST(BaglantiSecDialog, TheNumberAndCountColumnsSortAsNumbers)
{
    std::vector<TBaglantiInfo> rows;
    // Chosen so that sorting as text would show: "100" would come before "11" and "2". Eleven rows
    // also bring 10 and 11 into the number column.
    const int totals[] = {7, 12, 3, 100, 25, 1, 9, 2, 30, 11, 4};
    for (int i = 0; i < 11; ++i)
        rows.push_back({QStringLiteral("COM%1@9600").arg(i + 1), QStringLiteral("RS485"),
                        QStringLiteral("COM%1 @9600 baud").arg(i + 1), totals[i] / 2, totals[i], QString()});
    TfrmBaglantiSec dialog(nullptr, rows);
    dialog.show();
    QTableView *table = dialog.table();

    // The first click sorts upwards, and a second one on the same column turns the order round.
    clickHeader(table, 0); // "#"
    EXPECT_EQ(column(table, 0), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                             QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                             QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                             QStringLiteral("10"), QStringLiteral("11")}));
    clickHeader(table, 0);
    EXPECT_EQ(column(table, 0).first(), QStringLiteral("11"));
    EXPECT_EQ(column(table, 0).last(), QStringLiteral("1"));

    // A click on another column sorts by it (in the direction the header
    // shows); either way the counts are in numeric order.
    const auto inHeaderOrder = [table](QStringList ascending) {
        if (table->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(ascending.begin(), ascending.end());
        return ascending;
    };
    clickHeader(table, 4); // "Toplam Sayaç"
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 4);
    EXPECT_EQ(column(table, 4), inHeaderOrder({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                               QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("9"),
                                               QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("25"),
                                               QStringLiteral("30"), QStringLiteral("100")}));
    clickHeader(table, 3); // "Aktif Sayaç"
    // The active counts are the totals halved without remainder: 7 gives 3, 25 gives 12, and both
    // 2 and 3 give 1, hence the double 1.
    EXPECT_EQ(column(table, 3), inHeaderOrder({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
                                               QStringLiteral("2"), QStringLiteral("3"),
                                               QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                               QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("50")}));
    // The next checks need the largest count on top, so the column is clicked once more if it is
    // sorted upwards.
    if (table->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder)
        clickHeader(table, 3);
    ASSERT_EQ(column(table, 3).first(), QStringLiteral("50"));
    keepGrab(dialog, QStringLiteral("connection_chooser_sorted.png"));

    // The row sorted first by its count still stands for its own connection.
    table->setCurrentIndex(table->model()->index(0, 0));
    ASSERT_TRUE(dialog.btnSecClick());
    // The 50 active meters come from the total 100, which stands at index 3 of `totals`.
    EXPECT_EQ(dialog.selectedIndex(), 3);
}

class SayacSecDialogTest : public GroupsDbFixture
{
};

TEST_F(SayacSecDialogTest, OpensWithNothingSelectedAndThreeCtrlClicksReturnThreeMeters)
{
    QList<int> all;
    for (const char *serial : {"A1", "A2", "A3", "A4", "A5"})
        all << addMeter({.serial = QString::fromLatin1(serial)});
    QList<int> ids;
    // Set inside the lambda and checked after Execute, as proof that the checks at opening were
    // reached.
    bool checkedOpening = false;
    QTimer::singleShot(0, [&checkedOpening] {
        auto *dialog = qobject_cast<TfrmSayacSec *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTableView *table = dialog->table();
        EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty()) << "nothing is selected at opening";
        EXPECT_EQ(table->currentIndex().row(), 0) << "the first row has the focus";
        checkedOpening = true;
        // Row 0 has the focus but isn't clicked. It must not slip into the result along with the
        // three selected rows.
        ctrlClickRow(table, 1);
        ctrlClickRow(table, 2);
        ctrlClickRow(table, 4);
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);
        keepGrab(*dialog, QStringLiteral("meter_chooser_three_picked.png"));
        // The click accepts the dialog, which ends its event loop and lets Execute return.
        button(dialog, GetLangResText(105))->click();
    });
    ASSERT_TRUE(TfrmSayacSec::Execute(nullptr, conQDB1(), ids));
    EXPECT_TRUE(checkedOpening);
    // Sorted first, so the test doesn't prescribe the order in which the dialog returns the ids.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{all[1], all[2], all[4]}));
}

TEST_F(SayacSecDialogTest, WithNoRowSelectedTheFocusedRowAloneIsChosen)
{
    const int first = addMeter({.serial = QStringLiteral("A1")});
    addMeter({.serial = QStringLiteral("A2")});
    QList<int> ids;
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmSayacSec *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        button(dialog, GetLangResText(105))->click();
    });
    ASSERT_TRUE(TfrmSayacSec::Execute(nullptr, conQDB1(), ids));
    EXPECT_EQ(ids, QList<int>{first});
}

TEST_F(SayacSecDialogTest, ListsEveryMeterWithItsConnectionDetail)
{
    // The three meters cover the forms of the detail column: address and port for TCP/IP, even
    // with the type in lower case, the port name for Optic, and an empty cell for RS485 without a
    // port.
    addMeter({.comType = QStringLiteral("tcpip"), .clist = QString(), .ip = QStringLiteral("10.0.0.9"), .port = 4059,
              .serial = QStringLiteral("A1")});
    addMeter({.comType = QStringLiteral("RS485"), .clist = QString(), .serial = QStringLiteral("B2")});
    addMeter({.comType = QStringLiteral("OPTIC"), .clist = QStringLiteral("COM4"), .serial = QStringLiteral("C3")});
    TfrmSayacSec dialog(nullptr);
    dialog.LoadMeters(conQDB1());
    QAbstractItemModel *model = dialog.table()->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("10.0.0.9:4059"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QString());
    EXPECT_EQ(model->index(2, 4).data().toString(), QStringLiteral("COM4"));
    EXPECT_TRUE(dialog.table()->isColumnHidden(5));
}

TEST_F(SayacSecDialogTest, FilteredMultiSelectReturnsOnlyVisibleRows)
{
    const int a1 = addMeter({.serial = QStringLiteral("A1"), .code = QStringLiteral("Trafo")});
    addMeter({.serial = QStringLiteral("A2"), .code = QStringLiteral("Depo")});
    const int a3 = addMeter({.serial = QStringLiteral("A3"), .code = QStringLiteral("Trafo 2")});
    TfrmSayacSec dialog(nullptr);
    dialog.LoadMeters(conQDB1());
    // Selected before the filter is typed, so A2 is part of the selection when the filter hides
    // it. The result must hold A1 and A3 alone.
    dialog.table()->selectAll();
    dialog.findChild<QComboBox *>()->setEditText(QStringLiteral("trafo"));
    ASSERT_EQ(dialog.proxy()->rowCount(), 2);
    ASSERT_TRUE(dialog.btnSecClick());
    QList<int> ids = dialog.selectedMeterIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{a1, a3}));
}

TEST_F(SayacSecDialogTest, EmptyTableRefusesAndCancelReturnsNothing)
{
    TfrmSayacSec empty(nullptr);
    // Loaded while the database still has no meters. With neither a selected nor a focused row,
    // btnSecClick refuses and opens the message.
    empty.LoadMeters(conQDB1());
    empty.show();
    EXPECT_FALSE(empty.btnSecClick());
    QMessageBox *box = openMessage(&empty);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Lütfen bir sayaç seçin."));
    box->close();

    addMeter({.serial = QStringLiteral("A1")});
    // The 7 is an old value that cancelling has to clear. The lambda selects the row before it
    // cancels, so an empty result can't come from an empty selection.
    QList<int> ids{7};
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<TfrmSayacSec *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->table()->selectAll();
        dialog->btnIptalClick();
    });
    EXPECT_FALSE(TfrmSayacSec::Execute(nullptr, conQDB1(), ids));
    EXPECT_TRUE(ids.isEmpty());
}

} // namespace
