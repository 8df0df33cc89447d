#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

// The meter list as the grid shows it: sorted by a column, narrowed by the
// filter row (one text per column: a row stays when the column's shown text
// holds it, without regard to case) and by the search panel (a row stays
// when any column holds the search text). Empty texts filter nothing.
class MeterFilterProxy final : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeterFilterProxy)

public:
    explicit MeterFilterProxy(QObject *parent = nullptr);

    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const;
    void clearColumnFilters();
    bool hasColumnFilters() const;
    void setSearchText(const QString &text);
    QString searchText() const { return m_search; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString shownText(int sourceRow, int column, const QModelIndex &sourceParent) const;

    QStringList m_columnFilters;
    QString m_search;
};
