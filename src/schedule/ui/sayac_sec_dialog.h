#pragma once

#include <QDialog>
#include <QList>

class ChooserRowsModel;
class DmConnection;
class QSortFilterProxyModel;
class QTableView;

// The meter chooser: every meter of the database, one or several chosen;
// returns their ids. Reads the table `Meter`, writes nothing.
class TfrmSayacSec final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSayacSec)

public:
    // Modal; true with the chosen ids only when the operator confirmed and at
    // least one meter was chosen. A database failure is thrown to the caller.
    // Opened by a click only.
    static bool Execute(QWidget *parent, DmConnection &AConnection, QList<int> &ASelectedMeterIds);

    explicit TfrmSayacSec(QWidget *parent);

    // Fills the rows from the database. Throws DbError.
    void LoadMeters(DmConnection &connection);
    const QList<int> &selectedMeterIds() const { return m_selectedMeterIds; }
    QTableView *table() const { return m_table; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    // The select button and the double click: closes with OK when a row is
    // selected or focused, else the message (returns false).
    bool btnSecClick();
    void btnIptalClick();

private:
    QList<int> m_selectedMeterIds;
    ChooserRowsModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_table;
};
