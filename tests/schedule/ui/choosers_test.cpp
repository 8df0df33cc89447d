#include "schedule/ui/baglanti_sec_dialog.h"
#include "schedule/ui/sayac_sec_dialog.h"

#include "../groups/groups_db_fixture.h"
#include "util/lang_res.h"

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::vector<TBaglantiInfo> threeConnections()
{
    return {{QStringLiteral("COM3@9600"), QStringLiteral("RS485"), QStringLiteral("COM3 @9600 baud"), 2, 5,
             QStringLiteral("111 - Trafo, 112")},
            {QStringLiteral("TCP@10.0.0.5:4059"), QStringLiteral("TCP/IP"), QStringLiteral("10.0.0.5:4059"), 0, 1,
             QStringLiteral("900 - Depo")},
            {QStringLiteral("OPT@COM1"), QStringLiteral("Optik"), QStringLiteral("COM1 (her sayaç bağımsız)"), 1, 3,
             QStringLiteral("501, 502, 503")}};
}

QMessageBox *openMessage(QWidget *dialog)
{
    return dialog->findChild<QMessageBox *>();
}

TEST(BaglantiSecDialog, SortedOrFilteredRowsStillReturnTheirOwnKey)
{
    TfrmBaglantiSec dialog(nullptr, threeConnections());
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(dialog.table()->model());
    ASSERT_NE(proxy, nullptr);
    dialog.table()->sortByColumn(4, Qt::DescendingOrder); // "Toplam Sayaç": 5, 3, 1
    dialog.table()->setCurrentIndex(proxy->index(1, 0));
    ASSERT_TRUE(dialog.btnSecClick());
    EXPECT_EQ(dialog.selectedIndex(), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TfrmBaglantiSec filtered(nullptr, threeConnections());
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
    SetLangResDil(0);
}

TEST(BaglantiSecDialog, ExecuteReturnsTheKeyOrNothingWhenCancelled)
{
    QString key = QStringLiteral("stale");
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
        dialog->btnSecClick(); // the first row has the focus
    });
    EXPECT_TRUE(TfrmBaglantiSec::Execute(nullptr, threeConnections(), key));
    EXPECT_EQ(key, QStringLiteral("COM3@9600"));
}

class SayacSecDialogTest : public GroupsDbFixture
{
};

TEST_F(SayacSecDialogTest, ListsEveryMeterWithItsConnectionDetail)
{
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
    empty.LoadMeters(conQDB1());
    empty.show();
    EXPECT_FALSE(empty.btnSecClick());
    QMessageBox *box = openMessage(&empty);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Lütfen bir sayaç seçin."));
    box->close();

    addMeter({.serial = QStringLiteral("A1")});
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
