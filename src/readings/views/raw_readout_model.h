#pragma once

#include "readings/raw_readout_actions.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

class Database;

// `Q1`: the raw readouts (`MeterRL` rows) of one meter, newest first.
// Throws DbError when the query fails.
std::vector<RawReadoutRow> loadRawReadouts(Database &db, int meterId);

// The grid of the "Ham Veriler" panel: reading time, raw text and reading
// type of each raw readout. The raw text shows on one line (its line breaks
// and block characters as spaces); the tooltip holds it as read.
class RawReadoutModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RawReadoutModel)

public:
    enum Column { OkumaTarih, HamVeri, OkumaTipi, ColumnCount };

    explicit RawReadoutModel(QObject *parent = nullptr);

    void setRows(std::vector<RawReadoutRow> rows);
    // The row of the grid line `row`, none when out of range.
    std::optional<RawReadoutRow> rawRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<RawReadoutRow> m_rows;
};
