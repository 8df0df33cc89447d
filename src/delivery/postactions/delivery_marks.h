#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class Database;

// How far a delivery of a scenario (its web post, its single export, its
// e-mail) got: per table, the highest row id it delivered. Row ids grow with
// every row written and no clock step, stop or kill moves them, so the next
// run delivers the rows after the mark whatever their time stamps say. A
// scenario's delivery without a mark yet starts from the time kept for it
// before its first run was queued (TSenaryoManager::KeepDeliveryMarkSeeds),
// which the first step that reads a table turns into that table's mark.
//
// Worker thread, on the worker's connection.

// The deliveries, as stored in `DeliveryMark.Delivery`.
inline const QString kWebPostDelivery = QStringLiteral("WebPost");
inline const QString kExportDelivery = QStringLiteral("Export");
inline const QString kEmailDelivery = QStringLiteral("Email");

// The tables a delivery selects "since the previous run" from.
QList<QString> markedTablesOf(const QString &delivery);

// The rows of one table that a run delivers: row ids after `after`, up to
// `upTo` (the table's last row when the step started).
struct RowIdRange
{
    qint64 after = 0;
    qint64 upTo = 0;
};

// The marks of one run of a delivery: read when the step starts, each saved
// when its rows are delivered.
class DeliveryMarks final
{
public:
    // `fallbackStart`: where a table starts when neither its mark nor the
    // delivery's kept start is stored (a run queued without one).
    DeliveryMarks(Database &db, int scenarioId, const QString &delivery, const QDateTime &fallbackStart);

    // The rows of `table` this run delivers; all of the table's rows when it
    // is not one of the delivery's tables.
    RowIdRange range(const QString &table) const;
    const QHash<QString, RowIdRange> &ranges() const { return m_ranges; }

    // The rows of `table` up to `reached` were sent, queued or written.
    void save(const QString &table, qint64 reached);
    // Every table's rows of this run were delivered.
    void saveAll();

private:
    Database &m_db;
    int m_scenarioId;
    QString m_delivery;
    QHash<QString, RowIdRange> m_ranges;
};
