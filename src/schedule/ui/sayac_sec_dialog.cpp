/*
 * Lets the user pick one or more meters from a modal table and hands their ids to the caller.
 * Execute builds the dialog, loads the rows from the Meter table and runs it. The table shows the
 * rows through a proxy model, so the button handler translates view rows back to meter ids before
 * it accepts. The ids pass through m_selectedMeterIds, which Execute reads once the dialog has
 * closed.
 */
#include "schedule/ui/sayac_sec_dialog.h"
#include "platform/ui/screen_fit.h"

#include "db/dm_connection.h"
#include "schedule/ui/chooser_table.h"
#include "util/lang_res.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <set>

// The caller's list is emptied first, so it holds ids only when the result is true; cancelling
// leaves it empty rather than unchanged.
bool TfrmSayacSec::Execute(QWidget *parent, DmConnection &AConnection, QList<int> &ASelectedMeterIds)
{
    ASelectedMeterIds.clear();
    TfrmSayacSec dialog(parent);
    dialog.LoadMeters(AConnection);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedMeterIds().isEmpty())
        return false;
    ASelectedMeterIds = dialog.selectedMeterIds();
    return true;
}

TfrmSayacSec::TfrmSayacSec(QWidget *parent)
    : QDialog(parent),
      m_model(new ChooserRowsModel({QStringLiteral("No"), GetLangResText(28), GetLangResText(30),
                                    GetLangResText(32), GetLangResText(109), QStringLiteral("Id")},
                                   this)),
      m_proxy(new QSortFilterProxyModel(this))
{
    setWindowTitle(GetLangResText(103));
    fitToScreen(this, QSize(880, 480));

    auto *heading = new QLabel(GetLangResText(22) + QStringLiteral(" — Ctrl+tık ile çoklu seçim yapabilirsiniz"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    m_model->setNumericColumns({0, 5}); // "No" and the id
    m_proxy->setSourceModel(m_model);
    m_table = createChooserTable(this, m_proxy, true);
    // Column 5 is the id, the last of the six headers above. Hiding it does not affect the result,
    // since the ids are taken from the row keys.
    m_table->hideColumn(5);
    QComboBox *find = createFindBox(this, m_proxy, QStringLiteral("Aranacak veri girin"));

    auto *sec = new QPushButton(GetLangResText(105), this);
    sec->setFont(bold);
    sec->setDefault(true);
    auto *iptal = new QPushButton(GetLangResText(106), this);
    connect(sec, &QPushButton::clicked, this, [this] { btnSecClick(); });
    connect(iptal, &QPushButton::clicked, this, &TfrmSayacSec::btnIptalClick);
    connect(m_table, &QTableView::doubleClicked, this, [this] { btnSecClick(); });

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(sec);
    bottom->addWidget(iptal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_table, 1);
    layout->addWidget(find);
    layout->addLayout(bottom);
}

void TfrmSayacSec::LoadMeters(DmConnection &connection)
{
    if (!connection.connected())
        connection.connect();
    Statement query = connection.database().prepare(
        "SELECT Id, SerialNumber, MeterCode, ComType,        TcpIpNo, TcpPortNo, Clist FROM Meter ORDER BY "
        "SerialNumber");
    std::vector<ChooserRowsModel::Row> rows;
    while (query.step()) {
        const QString comType = query.text(3);
        // A TCPIP meter, in any letter case, shows its address and port joined by a colon; every
        // other type shows its Clist value.
        const QString detail = comType.compare(QStringLiteral("TCPIP"), Qt::CaseInsensitive) == 0
                                   ? query.text(4) + u':' + query.text(5)
                                   : query.text(6);
        const int id = query.integer(0);
        // The running number is the row count before this row is added plus one, so the first
        // meter gets 1. It belongs to the row and moves with it when the view is sorted.
        rows.push_back({{QString::number(rows.size() + 1), query.text(1), query.text(2), comType, detail,
                         QString::number(id)},
                        id});
    }
    m_model->setRows(std::move(rows));
    // The first row gets the focus only: in a table that selects several
    // rows, making it current would also select it, and a Ctrl+click on
    // three other rows would then return four meters.
    if (m_proxy->rowCount() > 0)
        m_table->selectionModel()->setCurrentIndex(m_proxy->index(0, 0), QItemSelectionModel::NoUpdate);
}

bool TfrmSayacSec::btnSecClick()
{
    QList<int> ids;
    std::set<int> rowsSeen;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows()) {
        if (rowsSeen.insert(index.row()).second)
            ids << keyOfProxyRow(*m_proxy, *m_model, index.row());
    }
    // With nothing selected, the current row counts. LoadMeters makes the first row current
    // without selecting it, so confirming right after opening returns that one meter.
    if (ids.isEmpty() && m_table->currentIndex().isValid())
        ids << keyOfProxyRow(*m_proxy, *m_model, m_table->currentIndex().row());
    if (ids.isEmpty()) {
        showChooserMessage(this, QStringLiteral("Lütfen bir sayaç seçin."));
        return false;
    }
    // Stored before accept, because Execute reads the list as soon as exec returns. When nothing
    // was chosen the method has already returned, and the dialog stays open.
    m_selectedMeterIds = ids;
    accept();
    return true;
}

void TfrmSayacSec::btnIptalClick()
{
    m_selectedMeterIds.clear();
    reject();
}
