/*
 * Supplies the building blocks of the chooser windows: a read-only table model, a table view, a
 * find box and a message box. The model's texts pass through a sort and filter proxy, which sorts
 * by the model's own SortRole and filters by the displayed text. The proxy changes the order and
 * number of rows, so callers get from a visible row to what it stands for through keyOfProxyRow.
 */
#include "schedule/ui/chooser_table.h"

#include "platform/ui/header_fit.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>

ChooserRowsModel::ChooserRowsModel(QStringList headers, QObject *parent)
    : QAbstractTableModel(parent), m_headers(std::move(headers))
{
}

void ChooserRowsModel::setHeaders(QStringList headers)
{
    beginResetModel();
    m_headers = std::move(headers);
    endResetModel();
}

void ChooserRowsModel::setRows(std::vector<Row> rows)
{
    // The reset clears the current row and selection of an attached table; a caller that wants to
    // keep them has to set them again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ChooserRowsModel::setNumericColumns(QList<int> columns)
{
    // No text changes here, but the sort values do, so the reset makes an attached proxy read them
    // again.
    beginResetModel();
    m_numericColumns = std::move(columns);
    endResetModel();
}

int ChooserRowsModel::keyOfRow(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].key : -1;
}

int ChooserRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ChooserRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant ChooserRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != SortRole))
        return {};
    const QStringList &cells = m_rows[size_t(index.row())].cells;
    if (index.column() >= cells.size())
        return {};
    const QString &cell = cells.at(index.column());
    // In a numeric column "2" and "10" sort as 2 and 10, while as texts "10" would come first. A
    // cell that does not parse as a whole number falls through and sorts as its text.
    if (role == SortRole && m_numericColumns.contains(index.column())) {
        bool ok = false;
        const qlonglong number = cell.toLongLong(&ok);
        if (ok)
            return number;
    }
    return cell;
}

QVariant ChooserRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QComboBox *createFindBox(QWidget *parent, QSortFilterProxyModel *proxy, const QString &hint)
{
    auto *box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::InsertAtTop);
    box->setMaxCount(10);
    box->lineEdit()->setPlaceholderText(hint);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 makes the proxy search all columns, so typing 1 also finds a row by its displayed
    // number.
    proxy->setFilterKeyColumn(-1);
    // The text is matched literally, so a dot or an asterisk has no special meaning, and an empty
    // box shows all rows again. Picking an earlier search changes the edit text and filters the
    // same way.
    QObject::connect(box, &QComboBox::editTextChanged, proxy,
                     [proxy](const QString &text) { proxy->setFilterFixedString(text); });
    return box;
}

QTableView *createChooserTable(QWidget *parent, QSortFilterProxyModel *proxy, bool multiSelect)
{
    auto *table = new QTableView(parent);
    elideHeaderCaptions(table->horizontalHeader());
    proxy->setSortRole(ChooserRowsModel::SortRole);
    table->setModel(proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(true);
    // Switching sorting on sorts at once by the header's current column. Column -1 undoes this, so
    // the rows start in the model's order until a header is clicked.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Captions drawn bold for the selected row would not fit their columns.
    table->horizontalHeader()->setHighlightSections(false);
    return table;
}

int keyOfProxyRow(const QSortFilterProxyModel &proxy, const ChooserRowsModel &model, int proxyRow)
{
    // With a filter that leaves source rows 4 and 7, proxy row 1 maps to source row 7 and its key
    // is returned. A proxy row out of range gives an invalid index, hence -1.
    const QModelIndex source = proxy.mapToSource(proxy.index(proxyRow, 0));
    return source.isValid() ? model.keyOfRow(source.row()) : -1;
}

void showChooserMessage(QWidget *parent, const QString &text)
{
    // Made on the heap because open() returns at once and the box outlives this function.
    auto *box = new QMessageBox(QMessageBox::Information, parent ? parent->windowTitle() : QString(), text,
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
