/*
 * Loads and saves the chosen codes (EkranObis) and meters (EkranSayac), and edits the list of
 * codes in memory. Edits made through ObisChoiceList reach the database only when its items are
 * passed to saveObisChoices. Both saves empty their table and insert the checked items again,
 * numbered from 0, so the order of the list becomes SortOrder.
 */
#include "readings/views/watch_choices.h"

#include "db/database.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kChoiceSeparator = QStringLiteral("  -  ");

} // namespace

QString ObisChoice::text() const
{
    return description.isEmpty() ? code : code + kChoiceSeparator + description;
}

QList<ObisChoice> loadObisChoices(Database &db)
{
    QList<std::pair<QString, QString>> keys;
    // A row without an ObisGrup stands under its own ObisCode. MIN leaves one description per key:
    // rows of one group described as B and A give a single entry with A.
    Statement descriptions = db.prepare(
        "SELECT CASE WHEN COALESCE(ObisGrup, '') = '' THEN ObisCode ELSE ObisGrup END AS GroupKey, MIN(Description) "
        "FROM MeterTable GROUP BY GroupKey ORDER BY GroupKey");
    while (descriptions.step())
        keys.append({descriptions.text(0), descriptions.text(1)});
    const auto descriptionOf = [&keys](const QString &code) {
        for (const auto &[key, description] : keys)
            if (key == code)
                return description;
        return QString();
    };

    QList<ObisChoice> items;
    QSet<QString> listed;
    Statement chosen = db.prepare("SELECT ObisCode, Kaydet FROM EkranObis ORDER BY SortOrder");
    while (chosen.step()) {
        const QString code = chosen.text(0);
        items.append({code, descriptionOf(code), true, chosen.integer(1) != 0});
        // Without the folding, a chosen code that the index rows spell in another letter case
        // would be offered a second time, unchecked.
        listed.insert(code.toCaseFolded());
    }
    for (const auto &[key, description] : keys)
        if (!listed.contains(key.toCaseFolded()))
            items.append({key, description, false, false});
    return items;
}

void ObisChoiceList::setChecked(int row, bool checked)
{
    if (row < 0 || row >= m_items.size())
        return;
    m_items[row].checked = checked;
    if (!checked)
        m_items[row].store = false;
}

void ObisChoiceList::toggleStore(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    // Clearing the flag leaves the item checked; together with setChecked this keeps every stored
    // item a checked one.
    m_items[row].store = !m_items[row].store;
    if (m_items[row].store)
        m_items[row].checked = true;
}

void ObisChoiceList::checkAll()
{
    for (ObisChoice &item : m_items)
        item.checked = true;
}

void ObisChoiceList::clear()
{
    for (ObisChoice &item : m_items) {
        item.checked = false;
        item.store = false;
    }
}

QList<int> ObisChoiceList::moveUp(const QList<int> &selectedRows)
{
    QList<int> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    // Only the smallest row is tested, so the caller must pass rows that lie within the list, each
    // once.
    if (rows.isEmpty() || rows.first() <= 0)
        return rows;
    // Going from the top down keeps the selected rows in order: rows 1 and 2 of A B C D give B C A
    // D and come back as 0 and 1.
    for (int &row : rows) {
        m_items.swapItemsAt(row, row - 1);
        --row;
    }
    return rows;
}

QList<int> ObisChoiceList::moveDown(const QList<int> &selectedRows)
{
    QList<int> rows = selectedRows;
    // Moving down has to start at the bottom: rows 1 and 2 of A B C D give A D B C, and the result
    // is in descending order, 3 and 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    if (rows.isEmpty() || rows.first() >= m_items.size() - 1)
        return rows;
    for (int &row : rows) {
        m_items.swapItemsAt(row, row + 1);
        ++row;
    }
    return rows;
}

void saveObisChoices(Database &db, const QList<ObisChoice> &items)
{
    db.exec("DELETE FROM EkranObis");
    Statement insert = db.prepare("INSERT INTO EkranObis (ObisCode, SortOrder, Kaydet) VALUES (:code, :sort, :store)");
    int sortOrder = 0;
    for (const ObisChoice &item : items) {
        if (!item.checked)
            continue;
        // The number grows only for saved items, so an unchecked one leaves no gap.
        insert.bind(":code", item.code.trimmed()).bind(":sort", sortOrder++).bind(":store", item.store ? 1 : 0);
        insert.execute();
        insert.reset();
    }
}

void removeObisChoice(Database &db, const QString &code)
{
    // The code is matched as given, without the trimming done on saving. The other rows keep their
    // SortOrder; the gap does no harm, since loading only sorts by it.
    db.prepare("DELETE FROM EkranObis WHERE ObisCode = :code").bind(":code", code).execute();
}

QList<MeterChoice> loadMeterChoices(Database &db)
{
    QList<MeterChoice> items;
    // EXISTS lists a meter once however many EkranSayac rows name it. The order is by MeterCode,
    // not by the saved SortOrder.
    Statement meters = db.prepare("SELECT m.Id, m.MeterCode, m.SerialNumber, "
                                  "EXISTS (SELECT 1 FROM EkranSayac e WHERE e.MeterId = m.Id) "
                                  "FROM Meter m ORDER BY m.MeterCode");
    while (meters.step())
        items.append({meters.integer(0), QStringLiteral("%1 (%2)").arg(meters.text(1), meters.text(2)),
                      meters.integer(3) != 0});
    return items;
}

void saveMeterChoices(Database &db, const QList<MeterChoice> &items)
{
    db.exec("DELETE FROM EkranSayac");
    Statement insert = db.prepare("INSERT INTO EkranSayac (MeterId, SortOrder) VALUES (:m, :sort)");
    int sortOrder = 0;
    for (const MeterChoice &item : items) {
        if (!item.checked)
            continue;
        insert.bind(":m", item.meterId).bind(":sort", sortOrder++);
        insert.execute();
        // The one prepared statement is reset so that the next meter can be bound and inserted.
        insert.reset();
    }
}
