#pragma once

#include "readings/views/view_rows.h"

#include <QAbstractTableModel>
#include <QSize>
#include <QList>
#include <QString>

// One column of a pane: the field it shows, its caption and width, and
// whether it is shown at all.
struct ViewColumn
{
    QString field;
    QString caption;
    int width = 100;
    bool visible = true;
};

// A read-only grid model over the rows of one pane's query.
class ViewRowsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewRowsModel)

public:
    explicit ViewRowsModel(QList<ViewColumn> columns, QObject *parent = nullptr);

    const QList<ViewColumn> &columns() const { return m_columns; }
    const ViewRows &rows() const { return m_rows; }
    void setRows(ViewRows rows);
    // New rows with new captions and visibility of the columns, in one reset.
    void setRows(ViewRows rows, QList<ViewColumn> columns);
    // The value of a column that needs the most room, as the rows noted it
    // (an invalid value when they did not).
    QVariant widestValue(int column) const;
    // The row whose field holds value (compared as text, case-insensitively), or -1.
    int findRow(const QString &field, const QString &value) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ViewColumn> m_columns;
    ViewRows m_rows;
};
