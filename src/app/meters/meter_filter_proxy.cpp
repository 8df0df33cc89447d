/*
 * Decides which meters the grid shows. The column filters and the search text are kept here, and
 * changing either makes Qt ask filterAcceptsRow about the rows again. Both tests read a cell
 * through shownText, so they work on the displayed text and not on the stored value.
 */
#include "app/meters/meter_filter_proxy.h"

MeterFilterProxy::MeterFilterProxy(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Changed values in the source do not re-sort the rows or drop one that no longer matches, so
    // a row stays put while it is edited.
    setDynamicSortFilter(false);
}

void MeterFilterProxy::setColumnFilter(int column, const QString &text)
{
    if (column < 0)
        return;
    // The list grows on demand; columns skipped on the way get an empty text, which filters
    // nothing.
    while (m_columnFilters.size() <= column)
        m_columnFilters.append(QString());
    const QString wanted = text.trimmed();
    if (m_columnFilters.at(column) == wanted)
        return;
    m_columnFilters[column] = wanted;
    invalidateRowsFilter();
}

QString MeterFilterProxy::columnFilter(int column) const
{
    return column >= 0 && column < m_columnFilters.size() ? m_columnFilters.at(column) : QString();
}

void MeterFilterProxy::clearColumnFilters()
{
    if (!hasColumnFilters())
        return;
    m_columnFilters.clear();
    invalidateRowsFilter();
}

bool MeterFilterProxy::hasColumnFilters() const
{
    for (const QString &text : m_columnFilters) {
        if (!text.isEmpty())
            return true;
    }
    return false;
}

void MeterFilterProxy::setSearchText(const QString &text)
{
    // Unlike a column filter, the search text is not trimmed: "ab " needs the blank to match.
    if (m_search == text)
        return;
    m_search = text;
    invalidateRowsFilter();
}

QString MeterFilterProxy::shownText(int sourceRow, int column, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, column, sourceParent);
    const QVariant shown = index.data(Qt::DisplayRole);
    if (shown.isValid())
        return shown.toString();
    // A check column shows no text: it filters by its state ("1" ticked).
    const QVariant state = index.data(Qt::CheckStateRole);
    return state.isValid() ? (state.toInt() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0")) : QString();
}

bool MeterFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!sourceModel())
        return true;
    const int columns = sourceModel()->columnCount(sourceParent);
    // Column filters must all match, while one matching column is enough for the search below.
    // Filters beyond the model's last column are ignored.
    for (int column = 0; column < m_columnFilters.size() && column < columns; ++column) {
        const QString &wanted = m_columnFilters.at(column);
        if (!wanted.isEmpty() && !shownText(sourceRow, column, sourceParent).contains(wanted, Qt::CaseInsensitive))
            return false;
    }
    if (m_search.isEmpty())
        return true;
    for (int column = 0; column < columns; ++column) {
        if (shownText(sourceRow, column, sourceParent).contains(m_search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
