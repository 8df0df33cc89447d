#pragma once

#include "app/meters/meter_row.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

// One edit handed over for storing: the row as the operator left it, the
// row as it was read before the edit (none for a new row) and the token by
// which the store's end finds it again.
struct MeterEdit
{
    int token = 0;
    MeterRow row;
    std::optional<MeterRow> before;
};

// The meter list: the rows of `Meter`, newest first, one grid column per
// entry of meterColumns(). Edits go into the row at once; the row then
// waits to be stored (`editedRow`), and `revertRow` gives back what was
// stored. A row handed over for storing (`takeEditForStore`) is no longer
// the edited row and cannot be edited until its store has ended, so one edit
// is stored once. Rows read again from the database keep the changes of the
// row being edited and of the rows being stored. Input beyond a field's
// limits is refused. The password shows as asterisks. Choosing a connection
// kind fills the connection fields with their defaults and, for "Optic",
// asks for the speed warning.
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

    // Replaces every row by the rows read from the database. The edited row
    // keeps the fields the operator changed (over the values just read; a
    // meter deleted meanwhile drops its edit), and so do the rows being
    // stored; new rows not stored yet stay on top.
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

    // Ends the edit and hands the edited row over for storing; none when no
    // row waits. The row keeps its values and is read-only until the store
    // ends.
    std::optional<MeterEdit> takeEditForStore();
    // The store of `token` succeeded: its row gives way to `rows` as read
    // back after it (setRows).
    void storeSucceeded(int token, std::vector<MeterRow> rows);
    // The store of `token` was refused: its row is edited again with its
    // edits, or, while another row is being edited, goes back to what was
    // stored (a new row disappears).
    void storeFailed(int token);
    // The row of this model row is being stored.
    bool isStoring(int row) const;

    // Where the COM port names offered for `Clist` come from; asked each
    // time the list opens, so an adapter plugged in or out shows at once.
    void setComPortSource(std::function<QStringList()> source) { m_comPorts = std::move(source); }
    QStringList comPortNames() const { return m_comPorts ? m_comPorts() : QStringList(); }

Q_SIGNALS:
    // "Optic" was chosen in this row: show the speed warning.
    void opticChosen(const QString &comType);

private:
    struct PendingStore
    {
        int token = 0;
        int key = 0; // the row's key in m_keys
        std::optional<MeterRow> before;
        MeterRow row;
    };

    void beginEdit(int row);
    int rowOfKey(int key) const;
    const PendingStore *pendingOfKey(int key) const;

    int m_dil;
    std::vector<MeterRow> m_rows;
    std::vector<int> m_keys; // one per row: finds a row again after rows moved
    int m_nextKey = 1;
    int m_nextToken = 1;
    std::vector<PendingStore> m_pending;
    std::optional<int> m_editedRow;
    std::optional<MeterRow> m_before; // the edited row as stored (none for a new row)
    std::function<QStringList()> m_comPorts;
};
