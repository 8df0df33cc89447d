#pragma once

#include <QPointer>
#include <QWidget>

class MeterFilterProxy;
class MeterFilterRow;
class MeterListController;
class MeterListModel;
class QLineEdit;
class QMessageBox;
class QTableView;
class QToolBar;

// The grid of the "Sayaçlar" panel: the meter list with its editors, a
// search line, and the buttons to add, store, delete and re-read. Leaving an
// edited row stores it. A delete asks first (it removes every reading of the
// meter). A double click warns not to change the serial number.
class MeterListView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterListView)

public:
    MeterListView(MeterListModel &model, MeterListController &controller, int dil, QWidget *parent = nullptr);

    QTableView *table() const { return m_table; }
    QLineEdit *searchEdit() const { return m_search; }
    MeterFilterRow *filterRow() const { return m_filterRow; }
    MeterFilterProxy *proxy() const { return m_proxy; }
    // The open message box (warning, confirmation or error), if any.
    QMessageBox *messageBox() const;

    // The buttons' handlers.
    void addMeter();
    void storeMeter();
    // Asks, then deletes the meter of the current row.
    void deleteCurrentMeter();
    // Serial-number warning (double click on any cell).
    void cxGDBTV2CellDblClick();
    // The model row of the current line, -1 when none.
    int currentModelRow() const;

    // Columns as wide as their captions, values and editors need.
    void fitColumns();

private:
    void showBox(int icon, const QString &caption, const QString &text);

    MeterListModel &m_model;
    MeterListController &m_controller;
    int m_dil;
    QToolBar *m_bar = nullptr;
    QLineEdit *m_search = nullptr;
    QTableView *m_table = nullptr;
    MeterFilterProxy *m_proxy = nullptr;
    MeterFilterRow *m_filterRow = nullptr;
    // Cleared by the box's own end: a box that closes, or that the base
    // class deletes after this view's members are gone, calls back nothing.
    QPointer<QMessageBox> m_box;
};
