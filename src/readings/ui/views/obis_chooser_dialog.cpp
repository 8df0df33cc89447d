/*
 * Lets the user tick, order and flag OBIS codes in a two-column table. The table is only a picture
 * of m_list: a move, tick or button changes the list first, and fill() then rebuilds the rows from
 * it. choices() returns that list, a copy of the caller's, so cancelling changes nothing outside
 * the dialog.
 */
#include "readings/ui/views/obis_chooser_dialog.h"

#include "util/lang_res.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Column 0 carries the code's text and its show tick; column 1 has no text, just the store tick.
constexpr int kShowColumn = 0;
constexpr int kStoreColumn = 1;

} // namespace

ObisChooserDialog::ObisChooserDialog(const QList<ObisChoice> &items, QWidget *parent)
    : QDialog(parent), m_list(items), m_table(new QTableWidget(this))
{
    setWindowTitle(GetLangResText(355));
    resize(420, 420);
    auto *layout = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    m_table->setColumnCount(2);
    m_table->setHorizontalHeaderLabels({GetLangResText(328), GetLangResText(359)});
    m_table->horizontalHeader()->setSectionResizeMode(kShowColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(kStoreColumn, QHeaderView::Fixed);
    m_table->setColumnWidth(kStoreColumn, 60);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(17);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // This stops text editing only. The check boxes still toggle, since they depend on the item
    // flags set in fill().
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    body->addWidget(m_table, 1);
    auto *moves = new QVBoxLayout;
    auto *up = new QPushButton(QStringLiteral("\u25B2"), this);
    auto *down = new QPushButton(QStringLiteral("\u25BC"), this);
    up->setFixedWidth(44);
    down->setFixedWidth(44);
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch(1);
    body->addLayout(moves);
    layout->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(GetLangResText(356), this);
    auto *clear = new QPushButton(GetLangResText(191), this);
    auto *ok = new QPushButton(GetLangResText(8), this);
    auto *cancel = new QPushButton(GetLangResText(1), this);
    buttons->addWidget(all);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Moving changes the row numbers of the codes, so the list returns the rows to select
    // afterwards. The two buttons below move nothing and pass the present selection.
    connect(up, &QPushButton::clicked, this, [this] { fill(m_list.moveUp(selectedRows())); });
    connect(down, &QPushButton::clicked, this, [this] { fill(m_list.moveDown(selectedRows())); });
    connect(all, &QPushButton::clicked, this, [this] {
        m_list.checkAll();
        fill(selectedRows());
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_list.clear();
        fill(selectedRows());
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellChanged, this, &ObisChooserDialog::itemChanged);
    fill();
}

void ObisChooserDialog::fill(const QList<int> &rowsToSelect)
{
    // Setting an item emits cellChanged. Without the flag, itemChanged would take it for a user's
    // tick and start another fill in the middle of this one.
    m_filling = true;
    const QList<ObisChoice> &items = m_list.items();
    m_table->setRowCount(static_cast<int>(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        auto *show = new QTableWidgetItem(items[row].text());
        show->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        show->setCheckState(items[row].checked ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, kShowColumn, show);
        auto *store = new QTableWidgetItem;
        store->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        store->setCheckState(items[row].store ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(row, kStoreColumn, store);
    }
    m_table->clearSelection();
    for (int row : rowsToSelect)
        m_table->selectRow(row);
    m_filling = false;
}

// The view may report rows in another order than they stand in, so they are sorted: 4 and 2 come
// back as 2, 4.
QList<int> ObisChooserDialog::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ObisChooserDialog::itemChanged(int row, int column)
{
    if (m_filling)
        return;
    const bool checked = m_table->item(row, column)->checkState() == Qt::Checked;
    if (column == kShowColumn)
        m_list.setChecked(row, checked);
    else if (checked != m_list.items()[row].store)
        m_list.toggleStore(row);
    // Redrawing from the list shows the state the list holds after the change, and not just the
    // click.
    fill(selectedRows());
}
