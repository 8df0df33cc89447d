/*
 * Holds a header and rows of values in memory and serves them to a Qt view. setTable replaces both
 * together, and the view then reads them cell by cell. The header alone sets the number of
 * columns.
 */
#include "delivery/ui/reports/text_table_model.h"

#include <QLocale>

TextTableModel::TextTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// The reset makes attached views drop their old indexes and selection.
void TextTableModel::setTable(const QStringList &header, const QList<QVariantList> &rows)
{
    beginResetModel();
    m_header = header;
    m_rows = rows;
    endResetModel();
}

int TextTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_header.size());
}

QVariant TextTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // A row shorter than the header yields an invalid value, so the cell stays blank.
    const QVariant value = m_rows[index.row()].value(index.column());
    const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong
                        || value.typeId() == QMetaType::Int;
    if (role == Qt::DisplayRole) {
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows 0.3, with the locale's
        // decimal sign.
        if (value.typeId() == QMetaType::Double)
            return QLocale().toString(value.toDouble(), 'g', 15);
        return value;
    }
    if (role == Qt::UserRole)
        return value; // the sort key: numbers compare as numbers
    if (role == Qt::TextAlignmentRole && number)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_header.value(section);
    return section + 1;
}
