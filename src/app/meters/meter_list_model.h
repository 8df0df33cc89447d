#pragma once

#include "app/meters/meter_row.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

// The meter list: the rows of `Meter`, newest first, one grid column per
// entry of meterColumns(). Edits go into the row at once; the row then
// waits to be stored (`editedRow`), and `revertRow` gives back what was
// stored. Input beyond a field's limits is refused. The password shows as
// asterisks. Choosing a connection kind fills the connection fields with
// their defaults and, for "Optic", asks for the speed warning.
class MeterListModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterListModel)

public:
    explicit MeterListModel(int dil, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces every row (after a query); an edited row is dropped.
    void setRows(std::vector<MeterRow> rows);
    const MeterRow &meter(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }
    int rowOfId(qint64 id) const;

    // A new, empty meter at the top (multiplier 1, producer "EMH"); its row.
    int insertNewRow();
    // The row with edits not yet stored, if any.
    std::optional<int> editedRow() const { return m_editedRow; }
    // Drops the edits of the edited row (a new row disappears).
    void revertRow();
    // The edited row was stored under `id`.
    void markStored(int row, qint64 id);

    // Where the COM port names offered for `Clist` come from; asked each
    // time the list opens, so an adapter plugged in or out shows at once.
    void setComPortSource(std::function<QStringList()> source) { m_comPorts = std::move(source); }
    QStringList comPortNames() const { return m_comPorts ? m_comPorts() : QStringList(); }

Q_SIGNALS:
    // "Optic" was chosen in this row: show the speed warning.
    void opticChosen(const QString &comType);

private:
    void beginEdit(int row);

    int m_dil;
    std::vector<MeterRow> m_rows;
    std::optional<int> m_editedRow;
    std::optional<MeterRow> m_before; // the edited row as stored (none for a new row)
    std::function<QStringList()> m_comPorts;
};
