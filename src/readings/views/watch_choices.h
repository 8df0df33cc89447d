#pragma once

#include <QList>
#include <QString>

class Database;

// One code of the OBIS chooser: shown on the watch screen (checked), and
// whether its readings are also kept in the screen log (the store flag).
struct ObisChoice
{
    QString code;
    QString description;
    bool checked = false;
    bool store = false;

    // "code  -  description", or the code alone.
    QString text() const;
};

// The chooser's list as it opens: the chosen codes in their order (checked,
// with their store flags), then every other group key of the index rows,
// unchecked, by key. Codes compare without regard to case.
QList<ObisChoice> loadObisChoices(Database &db);

// The list's operations, as its buttons and check boxes do them.
class ObisChoiceList
{
public:
    explicit ObisChoiceList(QList<ObisChoice> items = {}) : m_items(std::move(items)) {}

    const QList<ObisChoice> &items() const { return m_items; }
    // Unchecking drops the store flag.
    void setChecked(int row, bool checked);
    // Setting the flag also checks the item.
    void toggleStore(int row);
    void checkAll();
    // Unchecks every item and clears every flag.
    void clear();
    // Moves the selected rows one place; nothing moves when the selection
    // holds the first (up) or last (down) row. Returns the rows selected
    // afterwards.
    QList<int> moveUp(const QList<int> &selectedRows);
    QList<int> moveDown(const QList<int> &selectedRows);

private:
    QList<ObisChoice> m_items;
};

// Replaces the chosen codes by the checked items, top to bottom.
void saveObisChoices(Database &db, const QList<ObisChoice> &items);
// Removes one chosen code.
void removeObisChoice(Database &db, const QString &code);

// One meter of the meter chooser.
struct MeterChoice
{
    int meterId = 0;
    // "MeterCode (SerialNumber)"
    QString text;
    bool checked = false;
};

// Every meter by description, checked when it is chosen.
QList<MeterChoice> loadMeterChoices(Database &db);
// Replaces the chosen meters by the checked ones, top to bottom.
void saveMeterChoices(Database &db, const QList<MeterChoice> &items);
