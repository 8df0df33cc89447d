/*
 * Presents query rows as a table whose columns look up their values by field name, so the columns
 * may differ from the query's fields in order and number. Both setRows forms end in one reset, and
 * cells, widest values and searches all read the rows it stored.
 */
#include "readings/views/view_rows_model.h"

#include <utility>

ViewRowsModel::ViewRowsModel(QList<ViewColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void ViewRowsModel::setRows(ViewRows rows)
{
    reset(std::move(rows), nullptr);
}

void ViewRowsModel::setRows(ViewRows rows, QList<ViewColumn> columns)
{
    reset(std::move(rows), &columns);
}

void ViewRowsModel::reset(ViewRows rows, QList<ViewColumn> *columns)
{
    beginResetModel();
    // The parameter now holds the old rows, which therefore outlive endResetModel; without a
    // disposal they are freed when it goes out of scope.
    std::swap(m_rows, rows);
    if (columns)
        m_columns = std::move(*columns);
    endResetModel();
    if (m_disposal)
        m_disposal(std::move(rows));
}

QVariant ViewRowsModel::widestValue(int column) const
{
    return m_rows.widest.value(m_rows.fieldIndex(m_columns.value(column).field));
}

int ViewRowsModel::findRow(const QString &field, const QString &value) const
{
    // A null or an unknown field reads as empty text, so a search for an empty value stops at the
    // first such row.
    for (int row = 0; row < m_rows.rows.size(); ++row)
        if (m_rows.value(row, field).toString().compare(value, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

int ViewRowsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.rows.size());
}

int ViewRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ViewRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const QVariant value = m_rows.value(index.row(), m_columns.value(index.column()).field);
    return value.isNull() ? QVariant() : value;
}

QVariant ViewRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_columns[section].caption;
    if (role == Qt::SizeHintRole)
        return QSize(m_columns[section].width, 22);
    return {};
}
