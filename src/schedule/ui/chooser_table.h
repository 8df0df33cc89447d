#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <vector>

class QComboBox;
class QTableView;
class QWidget;

// The rows of a chooser: texts by column and one number per row that names
// what the row stands for (its position or a database id). Read-only.
class ChooserRowsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChooserRowsModel)

public:
    explicit ChooserRowsModel(QStringList headers, QObject *parent = nullptr);

    struct Row
    {
        QStringList cells;
        int key = -1;
    };
    // The role a chooser's proxy sorts by: the cell's number in a numeric
    // column (so 2 comes before 10), else its text.
    static constexpr int SortRole = Qt::UserRole + 1;

    void setHeaders(QStringList headers);
    void setRows(std::vector<Row> rows);
    // Columns whose cells are whole numbers and sort as numbers.
    void setNumericColumns(QList<int> columns);
    int keyOfRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headers;
    std::vector<Row> m_rows;
    QList<int> m_numericColumns;
};

// The find box under a chooser's rows: filters on every column as the
// operator types and keeps the last ten searches in its drop-down.
QComboBox *createFindBox(QWidget *parent, QSortFilterProxyModel *proxy, const QString &hint);

// A read-only table of whole rows, columns fitted to the width, sortable
// (by ChooserRowsModel::SortRole).
QTableView *createChooserTable(QWidget *parent, QSortFilterProxyModel *proxy, bool multiSelect);

// The key of a proxy row, or -1.
int keyOfProxyRow(const QSortFilterProxyModel &proxy, const ChooserRowsModel &model, int proxyRow);

// A simple message box over `parent` that does not wait (window-modal,
// deleted when closed).
void showChooserMessage(QWidget *parent, const QString &text);
