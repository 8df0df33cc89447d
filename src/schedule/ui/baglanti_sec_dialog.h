#pragma once

#include "schedule/panels/baglanti_info.h"

#include <QDialog>

#include <vector>

class ChooserRowsModel;
class QSortFilterProxyModel;
class QTableView;

// The connection chooser: one row per connection the caller built; returns
// the chosen row's key. A row stands for its "#" value, so sorting and
// filtering never change which connection it is.
class TfrmBaglantiSec final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmBaglantiSec)

public:
    // Modal; true with the chosen key only when the operator confirmed a
    // valid row. Opened by a click only.
    static bool Execute(QWidget *parent, const std::vector<TBaglantiInfo> &ABaglantilar, QString &ASelectedBagKey);

    TfrmBaglantiSec(QWidget *parent, std::vector<TBaglantiInfo> rows);

    int selectedIndex() const { return m_selectedIndex; }
    QTableView *table() const { return m_table; }
    // The select button: closes with OK for a valid focused row, else the
    // message (returns false).
    bool btnSecClick();
    void btnIptalClick();

private:
    std::vector<TBaglantiInfo> m_rows;
    int m_selectedIndex = -1;
    ChooserRowsModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_table;
};
