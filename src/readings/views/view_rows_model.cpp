#include "readings/views/view_rows_model.h"

ViewRowsModel::ViewRowsModel(QList<ViewColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void ViewRowsModel::setRows(ViewRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ViewRowsModel::setCaption(const QString &field, const QString &caption)
{
    for (int column = 0; column < m_columns.size(); ++column) {
        if (m_columns[column].field == field) {
            m_columns[column].caption = caption;
            Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
        }
    }
}

void ViewRowsModel::setVisible(const QString &field, bool visible)
{
    for (ViewColumn &column : m_columns)
        if (column.field == field)
            column.visible = visible;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, static_cast<int>(m_columns.size()) - 1);
}

int ViewRowsModel::findRow(const QString &field, const QString &value) const
{
    for (int row = 0; row < m_rows.rows.size(); ++row)
        if (m_rows.value(row, field).toString().compare(value, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

int ViewRowsModel::rowCount(const QModelIndex &parent) const
{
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
