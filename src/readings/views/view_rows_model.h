#pragma once

#include "readings/views/view_rows.h"

#include <QAbstractTableModel>
#include <QSize>
#include <QList>
#include <QString>

#include <functional>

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
    // Takes the rows a reset replaced, to free them elsewhere.
    using Disposal = std::function<void(ViewRows &&old)>;

    explicit ViewRowsModel(QList<ViewColumn> columns, QObject *parent = nullptr);

    // Where replaced rows go; none: they are freed in place.
    void setDisposal(Disposal disposal) { m_disposal = std::move(disposal); }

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
    // Replaces the rows (and the columns, when given) in one reset; the old
    // rows go to the disposal once the views have let them go.
    void reset(ViewRows rows, QList<ViewColumn> *columns);

    QList<ViewColumn> m_columns;
    ViewRows m_rows;
    Disposal m_disposal;
};
