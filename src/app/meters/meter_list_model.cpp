/*
 * Holds the meters as table rows and keeps the operator's changes apart from what the database
 * holds. At most one row is edited at a time, with m_before as its record before the edit; an
 * edited row without m_before is new. takeEditForStore turns the edit into a pending store, which
 * locks the row until storeSucceeded or storeFailed is called with its token. Rows move when the
 * list is read again, so pending stores refer to a row by its key in m_keys, which runs parallel
 * to m_rows. setRows merges fresh records with open and pending changes.
 */
#include "app/meters/meter_list_model.h"

#include "app/meters/meter_columns.h"
#include "app/meters/meter_rules.h"
#include "util/work_count.h"

#include <QHash>

#include <algorithm>

namespace {

// Gives the value in its own type, not as text, so that sorting compares numbers as numbers.
QVariant fieldValue(const MeterRow &row, MeterField field)
{
    switch (field) {
    case MeterField::SerialNumber: return row.SerialNumber;
    case MeterField::Pws: return row.Pws;
    case MeterField::Mult: return row.Mult;
    case MeterField::ComType: return row.ComType;
    case MeterField::TcpIpNo: return row.TcpIpNo;
    case MeterField::TcpPortNo: return row.TcpPortNo;
    case MeterField::Clist: return row.Clist;
    case MeterField::EndBaud: return row.EndBaud;
    case MeterField::MeterProducer: return row.MeterProducer;
    case MeterField::MeterModel: return row.MeterModel;
    case MeterField::MeterCode: return row.MeterCode;
    case MeterField::AboneNo: return row.AboneNo;
    case MeterField::FirmaAdi: return row.FirmaAdi;
    case MeterField::CepTel: return row.CepTel;
    case MeterField::KontakKisi: return row.KontakKisi;
    case MeterField::Eposta: return row.Eposta;
    case MeterField::Auto: return row.Auto;
    }
    return {};
}

// Null for the fields not held as text: the multiplier, the port, the baud rate and the
// automatic-reading switch. setField writes those itself.
QString *textField(MeterRow &row, MeterField field)
{
    switch (field) {
    case MeterField::SerialNumber: return &row.SerialNumber;
    case MeterField::Pws: return &row.Pws;
    case MeterField::ComType: return &row.ComType;
    case MeterField::TcpIpNo: return &row.TcpIpNo;
    case MeterField::Clist: return &row.Clist;
    case MeterField::MeterProducer: return &row.MeterProducer;
    case MeterField::MeterModel: return &row.MeterModel;
    case MeterField::MeterCode: return &row.MeterCode;
    case MeterField::AboneNo: return &row.AboneNo;
    case MeterField::FirmaAdi: return &row.FirmaAdi;
    case MeterField::CepTel: return &row.CepTel;
    case MeterField::KontakKisi: return &row.KontakKisi;
    case MeterField::Eposta: return &row.Eposta;
    default: return nullptr;
    }
}

// Writes the value into the row when it is within the column's limits.
bool setField(MeterRow &row, const MeterColumn &column, const QVariant &value)
{
    const QString text = value.toString();
    switch (column.editor) {
    case MeterEditor::Number: {
        bool ok = false;
        // A comma counts as the decimal point: "1,5" gives 1.5. With a thousands point as well,
        // "1.000,5" becomes "1.000.5" and is refused.
        const double number = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
        if (!ok) // the multiplier is required
            return false;
        row.Mult = number;
        return true;
    }
    case MeterEditor::Port: {
        bool ok = false;
        const int port = text.trimmed().toInt(&ok);
        // Both ends are allowed: 1 and 65534 pass, 0 and 65535 do not. Empty text fails the
        // conversion and is refused too.
        if (!ok || port < 1 || port > 65534)
            return false;
        row.TcpPortNo = port;
        return true;
    }
    case MeterEditor::BaudList: {
        if (!column.items.contains(text.trimmed()))
            return false;
        row.EndBaud = text.trimmed().toInt();
        return true;
    }
    case MeterEditor::FixedList:
        // Compared as given, without trimming; a match still goes through the length check below.
        if (!column.items.contains(text))
            return false;
        break;
    case MeterEditor::Check:
        row.Auto = value.toBool();
        return true;
    default:
        // Free text, the password and the open list have no fixed choice to check; only the length
        // limit applies.
        break;
    }
    if (column.maxLength > 0 && text.size() > column.maxLength)
        return false;
    QString *target = textField(row, column.field);
    if (!target)
        return false;
    *target = text;
    return true;
}

} // namespace

MeterListModel::MeterListModel(int dil, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dil(dil)
{
}

int MeterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int MeterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : meterColumnCount();
}

QVariant MeterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MeterColumn &column = meterColumn(index.column());
    const MeterRow &row = meter(index.row());
    // The tick is given as a check state alone, with no display text; the filter proxy relies on
    // this to filter the column by "1" and "0".
    if (column.editor == MeterEditor::Check)
        return role == Qt::CheckStateRole ? QVariant(row.Auto ? Qt::Checked : Qt::Unchecked) : QVariant();
    // The filters and the search read this role, so for the password they compare with the stars
    // and not with its text.
    if (role == Qt::DisplayRole) {
        if (column.editor == MeterEditor::Masked)
            return row.Pws.isEmpty() ? QString() : QStringLiteral("********"); // the length stays hidden too
        return fieldValue(row, column.field);
    }
    if (role == Qt::EditRole)
        return fieldValue(row, column.field);
    return {};
}

// Tries the value on a copy of the row first. A refused value therefore leaves the row untouched
// and starts no edit. An accepted one opens the edit and then replaces the whole row.
bool MeterListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    // The values of this row are on their way to the database; a change now would not be part of
    // that store.
    if (isStoring(index.row()))
        return false;
    const MeterColumn &column = meterColumn(index.column());
    const bool check = column.editor == MeterEditor::Check;
    if (role != (check ? Qt::CheckStateRole : Qt::EditRole))
        return false;
    MeterRow changed = meter(index.row());
    const QVariant given = check ? QVariant(value.toInt() == Qt::Checked) : value;
    if (!setField(changed, column, given))
        return false;
    // Other fields of the row may change along with the connection type, which is why dataChanged
    // below covers the whole row.
    if (column.field == MeterField::ComType)
        applyConnectionDefaults(changed, changed.ComType, m_dil);
    // Must come before the row is written: beginEdit copies the row from the model as the state to
    // go back to.
    beginEdit(index.row());
    m_rows[static_cast<std::size_t>(index.row())] = changed;
    Q_EMIT dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    // Emitted last, so a receiver finds the new connection type already in the row.
    if (column.field == MeterField::ComType && changed.ComType == QLatin1String("Optic"))
        Q_EMIT opticChosen(changed.ComType);
    return true;
}

Qt::ItemFlags MeterListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (isStoring(index.row()))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (meterColumn(index.column()).editor == MeterEditor::Check)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

QVariant MeterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < columnCount())
        return meterColumnCaption(meterColumn(section), m_dil);
    if (orientation == Qt::Vertical && section >= 0 && section < rowCount()) {
        const MeterRow &row = meter(section);
        // A star marks a row that has no database id yet.
        return row.Id == 0 ? QStringLiteral("*") : QString::number(row.Id);
    }
    return {};
}

// Replaces the list with fresh records without losing work in progress. New rows still being
// edited or stored are carried over first. Each fresh record is then matched by id with the row
// shown before, takes over its key and gets the operator's changed fields laid over it. An edit
// whose meter is missing from the fresh records ends here.
void MeterListModel::setRows(std::vector<MeterRow> rows)
{
    std::vector<MeterRow> merged;
    std::vector<int> keys;
    merged.reserve(rows.size() + 1);
    keys.reserve(rows.size() + 1);
    // Each shown row found by its id at once, not by a walk of the rows.
    QHash<qint64, int> shownRowOfId;
    shownRowOfId.reserve(qsizetype(m_rows.size()));
    for (std::size_t i = m_rows.size(); i-- > 0;) { // the first row of an id is the one found
        if (m_rows[i].Id != 0)
            shownRowOfId.insert(m_rows[i].Id, static_cast<int>(i));
    }
    std::optional<int> edited;
    std::optional<MeterRow> editedBefore;
    // New rows not stored yet (being edited or being stored) stay on top.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].Id != 0)
            continue;
        const bool isEdited = m_editedRow == static_cast<int>(i);
        // A new row whose store has just succeeded is neither edited nor pending, so it is dropped
        // here; its stored record arrives among the fresh rows.
        if (!isEdited && !pendingOfKey(m_keys[i]))
            continue;
        if (isEdited)
            edited = static_cast<int>(merged.size());
        merged.push_back(m_rows[i]);
        keys.push_back(m_keys[i]);
    }
    for (MeterRow &fresh : rows) {
        WorkCount::add(WorkCount::Kind::KeyComparisons);
        const int old = fresh.Id != 0 ? shownRowOfId.value(fresh.Id, -1) : -1;
        int key = 0;
        if (old >= 0) {
            // The key goes with the meter to its new place, so a running store still finds its
            // row.
            key = m_keys[static_cast<std::size_t>(old)];
            const MeterRow &shown = m_rows[static_cast<std::size_t>(old)];
            if (m_editedRow == old && m_before) {
                // The operator's changes over what the database holds now.
                const MeterRow stored = fresh;
                // Example: the edit began at multiplier 1 and the operator typed 2, while `Auto`
                // was switched on elsewhere. Only the multiplier differs from m_before, so the row
                // shows 2 with `Auto` on. The fresh record becomes the new m_before, and the next
                // store again writes just the multiplier.
                fresh = withMeterFields(fresh, shown, changedMeterFields(*m_before, shown));
                edited = static_cast<int>(merged.size());
                editedBefore = stored;
            } else if (const PendingStore *pending = pendingOfKey(key); pending && pending->before) {
                // The same for a row being stored: a list read before the store took effect would
                // otherwise show the old values again.
                fresh = withMeterFields(fresh, pending->row, changedMeterFields(*pending->before, pending->row));
            }
        } else {
            key = m_nextKey++;
        }
        merged.push_back(std::move(fresh));
        keys.push_back(key);
    }
    beginResetModel();
    m_rows = std::move(merged);
    m_keys = std::move(keys);
    m_editedRow = edited;
    // For a new row editedBefore is empty, and so m_before stays empty and keeps marking it as
    // new.
    m_before = edited ? editedBefore : std::nullopt;
    endResetModel();
}

int MeterListModel::rowOfId(qint64 id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        WorkCount::add(WorkCount::Kind::KeyComparisons);
        if (m_rows[i].Id == id)
            return static_cast<int>(i);
    }
    return -1;
}

int MeterListModel::insertNewRow()
{
    // An edit still open is given up, not stored; a caller who wants to keep it has to hand it to
    // the store first.
    revertRow();
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.insert(m_rows.begin(), MeterRow());
    m_keys.insert(m_keys.begin(), m_nextKey++);
    endInsertRows();
    m_editedRow = 0;
    // Without a record to go back to, revertRow removes the row instead of restoring it.
    m_before.reset();
    return 0;
}

void MeterListModel::beginEdit(int row)
{
    // A second change in the same row must keep the first copy. A new copy would already hold the
    // first change, which would then not count as changed when stored.
    if (m_editedRow == row)
        return;
    revertRow();
    m_editedRow = row;
    m_before = meter(row);
}

void MeterListModel::revertRow()
{
    if (!m_editedRow)
        return;
    const int row = *m_editedRow;
    // Cleared before any signal goes out, so receivers do not find the row still being edited.
    m_editedRow.reset();
    if (m_before) {
        m_rows[static_cast<std::size_t>(row)] = *m_before;
        m_before.reset();
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    } else {
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        m_keys.erase(m_keys.begin() + row);
        endRemoveRows();
    }
}

// Gives a row its database id in place, without reading the list again, and ends its edit. The
// header signal makes the view replace the star with the id.
void MeterListModel::markStored(int row, qint64 id)
{
    if (row < 0 || row >= rowCount())
        return;
    m_rows[static_cast<std::size_t>(row)].Id = id;
    if (m_editedRow == row) {
        m_editedRow.reset();
        m_before.reset();
    }
    Q_EMIT headerDataChanged(Qt::Vertical, row, row);
}

// Hands the edit over and leaves the row on show with its changes. Since no row is edited
// afterwards, a second call returns nothing until another edit begins.
std::optional<MeterEdit> MeterListModel::takeEditForStore()
{
    if (!m_editedRow)
        return std::nullopt;
    const int row = *m_editedRow;
    MeterEdit edit{m_nextToken++, meter(row), m_before};
    // The row's key is kept, not its number: a new row on top or a fresh list may move it before
    // the store ends.
    m_pending.push_back({edit.token, m_keys[static_cast<std::size_t>(row)], m_before, edit.row});
    m_editedRow.reset();
    m_before.reset();
    // The values are the same, but the row is now locked and views have to ask for its flags
    // again.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    return edit;
}

void MeterListModel::storeSucceeded(int token, std::vector<MeterRow> rows)
{
    // The pending store has to go before the merge; otherwise setRows would keep a new row on top
    // beside its own stored record.
    std::erase_if(m_pending, [token](const PendingStore &pending) { return pending.token == token; });
    setRows(std::move(rows));
}

// Unlocks the row of a failed store. If no other row is being edited, its edit is opened again
// with the typed values. Otherwise the open edit takes precedence: a changed meter goes back to
// its earlier record and a new one is removed. An unknown token does nothing.
void MeterListModel::storeFailed(int token)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [token](const PendingStore &pending) { return pending.token == token; });
    if (it == m_pending.end())
        return;
    const PendingStore pending = *it;
    m_pending.erase(it);
    const int row = rowOfKey(pending.key);
    // The list may have been read again without this meter; then there is no row to give back.
    if (row < 0)
        return;
    if (!m_editedRow) {
        // Edited again, with its edits, for the operator to correct.
        m_editedRow = row;
        // Empty for a new row, which is thereby edited as new again.
        m_before = pending.before;
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    if (pending.before) {
        m_rows[static_cast<std::size_t>(row)] = *pending.before;
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    // Removing a row above the edited one moves that one up: with row 3 edited and row 1 removed,
    // the edit is now at row 2.
    if (m_editedRow > row)
        m_editedRow = *m_editedRow - 1;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    m_keys.erase(m_keys.begin() + row);
    endRemoveRows();
}

bool MeterListModel::isStoring(int row) const
{
    return row >= 0 && row < rowCount() && pendingOfKey(m_keys[static_cast<std::size_t>(row)]) != nullptr;
}

int MeterListModel::rowOfKey(int key) const
{
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    return it == m_keys.end() ? -1 : static_cast<int>(it - m_keys.begin());
}

// The pointer leads into m_pending and holds only until a store is added or removed; storeFailed
// copies its entry before erasing for the same reason.
const MeterListModel::PendingStore *MeterListModel::pendingOfKey(int key) const
{
    for (const PendingStore &pending : m_pending) {
        if (pending.key == key)
            return &pending;
    }
    return nullptr;
}
