/*
 * Serves a finished block of watch screen texts to a table view, choosing colours and fonts by
 * position alone. setCells replaces the whole block inside a model reset, so attached views read
 * everything again.
 */
#include "readings/ui/views/watch_screen_model.h"

#include <QColor>
#include <QFont>

WatchScreenModel::WatchScreenModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_font.setPointSize(9);
    m_headerFont = m_font;
    m_headerFont.setBold(true);
    m_cells.cells = {QStringList{QString()}, QStringList{QString()}};
}

void WatchScreenModel::setCells(WatchScreenCells cells)
{
    beginResetModel();
    m_cells = std::move(cells);
    endResetModel();
}

int WatchScreenModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children, so Qt expects 0 for it.
    return parent.isValid() ? 0 : m_cells.rowCount;
}

int WatchScreenModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cells.columnCount;
}

QVariant WatchScreenModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool header = row == 0 || column == 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return m_cells.at(row, column);
    case Qt::BackgroundRole:
        // The header test comes before the row 1 test, so the cell at row 1, column 0 is dark grey
        // and not blue. Below that the rows alternate: row 2 light grey, row 3 white.
        if (header)
            return QColor(64, 64, 64);
        if (row == 1)
            return QColor(0, 64, 128);
        return row % 2 == 0 ? QColor(245, 245, 245) : QColor(Qt::white);
    case Qt::ForegroundRole:
        return header || row == 1 ? QColor(Qt::white) : QColor(Qt::black);
    case Qt::FontRole:
        return header ? m_headerFont : m_font;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}
