#pragma once

#include "schedule/panels/panel_rows.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <functional>

class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The rows of a main-window panel: column 0 is the status dot (1 or 0),
// then the row's texts.
class PanelRowsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelRowsModel)

public:
    PanelRowsModel(QStringList headers, QObject *parent);
    void setRows(std::vector<PanelRow> rows);
    int idOfRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    std::vector<PanelRow> m_rows;
};

// A docked panel of the main window: the grid with its status dots and find
// box, the popup menu "Başlat", "Durdur", "Şimdi çalıştır" on the focused row,
// and the button that opens the manager window. What the commands do comes
// from its owner.
class AutoRunPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoRunPanel)

public:
    struct Commands
    {
        // Enabled state of the three menu items for a row id (-1: none).
        std::function<std::array<bool, 3>(int id)> menuState;
        std::function<void(int id)> start;
        std::function<void(int id)> stop;
        std::function<void(int id)> runNow;
        std::function<void()> openManager;
        // A double click on a row (none: left to the grid).
        std::function<void(int id)> rowActivated;
    };

    AutoRunPanel(QStringList headers, const QString &findHint, const QString &buttonText, Commands commands,
                 QWidget *parent = nullptr);

    // Refills the grid; the focused row stays on its id.
    void setRows(std::vector<PanelRow> rows);
    // The "#" of the focused row, -1 when none.
    int focusedRowId() const;
    void focusRowId(int id);
    QTableView *table() const { return m_table; }
    QPushButton *managerButton() const { return m_button; }
    // The popup menu as it would open now (its items enabled for the focused row).
    QMenu *preparedMenu();

private:
    Commands m_commands;
    PanelRowsModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTableView *m_table;
    QPushButton *m_button;
    QMenu *m_menu;
    std::array<QAction *, 3> m_actions{};
};
