#pragma once

#include "readings/views/watch_screen.h"

#include <QAbstractTableModel>
#include <QFont>

// The watch screen's cells as a grid model: rows 0 and 1 are the header
// rows, column 0 the code titles; colours and fonts as the screen draws them.
class WatchScreenModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WatchScreenModel)

public:
    explicit WatchScreenModel(QObject *parent = nullptr);

    const WatchScreenCells &cells() const { return m_cells; }
    // The font of the value cells.
    const QFont &cellFont() const { return m_font; }
    // Row 0 and column 0 are drawn in it.
    const QFont &headerFont() const { return m_headerFont; }
    void setCells(WatchScreenCells cells);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    WatchScreenCells m_cells;
    // Made once: a cell's font is asked for at every paint.
    QFont m_font;
    QFont m_headerFont;
};
