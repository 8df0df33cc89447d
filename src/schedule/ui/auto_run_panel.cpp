/*
 * Shows rows of texts with a status dot in a filterable grid and passes the operator's actions to
 * callbacks supplied by the owner. Rows enter through setRows into PanelRowsModel and reach the
 * table through a filter proxy, while StatusDotDelegate paints column 0 from the model's user
 * role. The table's positions are proxy rows, so a row is identified by mapping it to the source
 * model and taking its id, with -1 for no row. Menu items and the double click look up the focused
 * id at the moment they fire, and an empty callback is skipped.
 */
#include "schedule/ui/auto_run_panel.h"

#include "schedule/ui/chooser_table.h"

#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The rows of the grid shown whatever the docks around it ask.
constexpr int kRowsAlwaysShown = 3;

// Draws the dot column: a square of about 10 pixels, green when lit, grey
// otherwise, on the cell's own background.
class StatusDotDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        // The base class paints background and selection first; the square must come after it or
        // it would be covered.
        QStyledItemDelegate::paint(painter, background, index);
        const QRect cell = option.rect;
        // The margins round down, so the square is 10 or 11 pixels: a cell 30 wide gives dx = 10
        // and a square of 10, a cell 35 wide gives dx = 12 and a square of 11.
        const int dx = (cell.width() - 10) / 2;
        const int dy = (cell.height() - 10) / 2;
        const QRect square = cell.adjusted(dx, dy, -dx, -dy);
        const bool on = index.data(Qt::UserRole).toInt() == 1;
        const QColor colour = on ? QColor(0, 128, 0) : QColor(128, 128, 128);
        // The view uses the same painter for the cells that follow, so pen and brush are put back.
        painter->save();
        painter->setPen(colour);
        painter->setBrush(colour);
        painter->drawRect(square);
        painter->restore();
    }
};

} // namespace

PanelRowsModel::PanelRowsModel(QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

void PanelRowsModel::setRows(std::vector<PanelRow> rows)
{
    // The reset makes the indexes held by proxy and table void, and the table loses its current
    // row with them. AutoRunPanel::setRows therefore notes the focused id before and restores it
    // after.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Expects a row of this model, not of the proxy. The row -1 of an unmapped index falls out of the
// range test and gives -1.
int PanelRowsModel::idOfRow(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].id : -1;
}

int PanelRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PanelRowsModel::columnCount(const QModelIndex &parent) const
{
    // The captions set the width, with the dot column's caption counted: four captions show the
    // dot and up to three texts.
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant PanelRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const PanelRow &row = m_rows[size_t(index.row())];
    if (index.column() == 0)
        return role == Qt::UserRole ? QVariant(row.dot ? 1 : 0) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    // The texts start one column after the dot, so column 1 shows cells[0]. A row with fewer texts
    // than captions leaves its last columns blank.
    const int cell = index.column() - 1;
    return cell < row.cells.size() ? QVariant(row.cells.at(cell)) : QVariant();
}

QVariant PanelRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

AutoRunPanel::AutoRunPanel(QStringList headers, const QString &findHint, const QString &buttonText,
                           Commands commands, QWidget *parent)
    : QWidget(parent), m_commands(std::move(commands)), m_model(new PanelRowsModel(std::move(headers), this)),
      m_proxy(new QSortFilterProxyModel(this)), m_menu(new QMenu(this))
{
    m_proxy->setSourceModel(m_model);
    m_table = createChooserTable(this, m_proxy, false);
    // createChooserTable switches sorting on with a role that PanelRowsModel gives no value for,
    // so it is switched off again and the rows keep the owner's order.
    m_table->setSortingEnabled(false);
    m_table->setItemDelegateForColumn(0, new StatusDotDelegate(m_table));
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QComboBox *find = createFindBox(this, m_proxy, findHint);
    m_button = new QPushButton(buttonText, this);

    const char *captions[3] = {"Başlat", "Durdur", "Şimdi çalıştır"};
    for (int i = 0; i < 3; ++i) {
        if (i == 2)
            m_menu->addSeparator();
        m_actions[size_t(i)] = m_menu->addAction(QString::fromUtf8(captions[i]));
    }
    // Shared by the three menu items. The id is read when the item is triggered, not when the menu
    // opened, so a refill in between acts on the row focused by then.
    const auto run = [this](const std::function<void(int)> &command) {
        const int id = focusedRowId();
        if (id >= 0 && command)
            command(id);
    };
    connect(m_actions[0], &QAction::triggered, this, [this, run] { run(m_commands.start); });
    connect(m_actions[1], &QAction::triggered, this, [this, run] { run(m_commands.stop); });
    connect(m_actions[2], &QAction::triggered, this, [this, run] { run(m_commands.runNow); });
    // The table reports the position in viewport coordinates, so the viewport and not the table
    // maps it to the screen.
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { preparedMenu()->popup(m_table->viewport()->mapToGlobal(at)); });
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_commands.openManager)
            m_commands.openManager();
    });
    connect(m_table, &QTableView::doubleClicked, this, [this] {
        const int id = focusedRowId();
        if (id > 0 && m_commands.rowActivated)
            m_commands.rowActivated(id);
    });

    // The grid never shrinks below its header and three whole rows (and a
    // scroll bar under them), so a dock beside it cannot take the room that
    // the panel's first rows need.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height()
                              + kRowsAlwaysShown * m_table->verticalHeader()->defaultSectionSize()
                              + m_table->horizontalScrollBar()->sizeHint().height() + 2 * m_table->frameWidth());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_table, 1);
    layout->addWidget(find);
    layout->addWidget(m_button);
}

// The focused id is read before the refill, because the model reset clears the current row. If the
// id is gone or filtered out, focusRowId finds nothing and no row gets the focus.
void AutoRunPanel::setRows(std::vector<PanelRow> rows)
{
    const int focused = focusedRowId();
    m_model->setRows(std::move(rows));
    if (focused > 0)
        focusRowId(focused);
}

int AutoRunPanel::focusedRowId() const
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid())
        return -1;
    return m_model->idOfRow(m_proxy->mapToSource(current).row());
}

void AutoRunPanel::focusRowId(int id)
{
    // Walks the proxy's rows, so a row hidden by the find box is not found and the focus stays as
    // it was. The focus goes to column 1, the first text, rather than to the dot.
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        if (m_model->idOfRow(m_proxy->mapToSource(m_proxy->index(row, 0)).row()) == id) {
            m_table->setCurrentIndex(m_proxy->index(row, 1));
            return;
        }
    }
}

// The state is asked anew at each opening, since a row's state may have changed since the last
// one. With no focused row or no menuState callback the three items are disabled.
QMenu *AutoRunPanel::preparedMenu()
{
    const int id = focusedRowId();
    const std::array<bool, 3> state =
        id > 0 && m_commands.menuState ? m_commands.menuState(id) : std::array<bool, 3>{false, false, false};
    for (int i = 0; i < 3; ++i)
        m_actions[size_t(i)]->setEnabled(state[size_t(i)]);
    return m_menu;
}
