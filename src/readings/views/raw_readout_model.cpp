/*
 * Loads the raw readouts of one meter and presents them as a read-only table of three columns. The
 * rows from loadRawReadouts are handed to setRows, which replaces the whole content; data then
 * shortens the text on each request, while rawRow returns the row in full. The order of the rows
 * is that of the query, as the model does not sort.
 */
#include "readings/views/raw_readout_model.h"

#include "db/database.h"
#include "util/lang_res.h"

namespace {

// Enough of a readout to tell it apart in the grid; the tooltip holds more.
constexpr qsizetype kShownLength = 300;
constexpr qsizetype kTipLength = 4000;

QString oneLine(const QString &raw, qsizetype limit)
{
    // Cutting first keeps the work small for a long readout; the result can be shorter than the
    // limit. Control characters such as U+0002 are not white space to simplified(), so they become
    // blanks before it trims and merges.
    QString text = raw.left(limit);
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    }
    return text.simplified();
}

} // namespace

std::vector<RawReadoutRow> loadRawReadouts(Database &db, int meterId)
{
    // The row id settles the order of readouts with the same time, the later id first.
    Statement query = db.prepare("SELECT MeterId, MeterDateTime, Description, RType FROM MeterRL "
                                 "WHERE MeterId = :id ORDER BY MeterDateTime DESC, MeterRLId DESC");
    query.bind(":id", meterId);
    std::vector<RawReadoutRow> rows;
    while (query.step()) {
        RawReadoutRow row;
        row.meterId = query.integer(0);
        // Only the first 19 characters fit the format, so a longer tail is cut off. A text that
        // does not parse gives an invalid time, which the grid shows as an empty cell.
        row.meterDateTime = QDateTime::fromString(query.text(1).left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        row.description = query.text(2);
        row.rType = query.text(3);
        rows.push_back(std::move(row));
    }
    return rows;
}

RawReadoutModel::RawReadoutModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void RawReadoutModel::setRows(std::vector<RawReadoutRow> rows)
{
    // The new rows must go in between the two reset calls, so that attached views drop their old
    // indexes and read the counts again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

std::optional<RawReadoutRow> RawReadoutModel::rawRow(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return std::nullopt;
    // A copy, so the caller can keep it after the next setRows.
    return m_rows[static_cast<std::size_t>(row)];
}

int RawReadoutModel::rowCount(const QModelIndex &parent) const
{
    // A table row has no children, hence 0 under a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RawReadoutModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RawReadoutModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RawReadoutRow &row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case OkumaTarih:
            return row.meterDateTime.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        case HamVeri:
            return oneLine(row.description, kShownLength);
        case OkumaTipi:
            return row.rType;
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == HamVeri)
        return row.description.left(kTipLength);
    return {};
}

QVariant RawReadoutModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The captions are consecutive texts, 157 to 159, in the order of Column; reordering the enum
    // without them would mislabel the columns.
    return GetLangResText(static_cast<quint16>(157 + section));
}
