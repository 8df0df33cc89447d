#include "delivery/postactions/delivery_marks.h"

#include "db/database.h"
#include "delivery/exports/export_query.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// A table a delivery marks, with its statements: its last row id, and the
// first row id at or after a kept start time by the same date columns the
// time window used.
struct MarkedTable
{
    const char *name;
    const char *lastRowId;
    const char *firstSince;
};

const std::array<MarkedTable, 7> kTables = {{
    {"MeterRL", "SELECT COALESCE(MAX(rowid), 0) FROM MeterRL",
     "SELECT MIN(rowid) FROM MeterRL WHERE MeterDateTime >= :seed"},
    {"MeterData", "SELECT COALESCE(MAX(rowid), 0) FROM MeterData",
     "SELECT MIN(rowid) FROM MeterData WHERE MeterReadingTime >= :seed OR MeterDateTime >= :seed OR ReadAt >= :seed"},
    {"OsfData", "SELECT COALESCE(MAX(rowid), 0) FROM OsfData",
     "SELECT MIN(rowid) FROM OsfData WHERE MeterDateTime >= :seed OR ReadAt >= :seed"},
    {"MeterDataExt", "SELECT COALESCE(MAX(rowid), 0) FROM MeterDataExt",
     "SELECT MIN(rowid) FROM MeterDataExt WHERE MeterDateTime >= :seed OR ReadAt >= :seed"},
    {"MeterEvent", "SELECT COALESCE(MAX(rowid), 0) FROM MeterEvent",
     "SELECT MIN(rowid) FROM MeterEvent WHERE EventDateTime >= :seed"},
    {"MeterTable", "SELECT COALESCE(MAX(rowid), 0) FROM MeterTable",
     "SELECT MIN(rowid) FROM MeterTable WHERE MeterDateTime >= :seed OR ReadAt >= :seed"},
    {"MeterDisplay", "SELECT COALESCE(MAX(rowid), 0) FROM MeterDisplay",
     "SELECT MIN(rowid) FROM MeterDisplay WHERE LastReadDateTime >= :seed"},
}};

const MarkedTable *tableNamed(const QString &name)
{
    for (const MarkedTable &table : kTables)
        if (name == QLatin1String(table.name))
            return &table;
    return nullptr;
}

// The one number a statement reads (-1: none). The statement is done with
// before the caller writes: a read left open would keep the connection's
// snapshot, and its write would then fail at once as "locked".
qint64 singleNumber(Statement query)
{
    return query.step() && !query.isNull(0) ? query.int64(0) : -1;
}

} // namespace

QList<QString> markedTablesOf(const QString &delivery)
{
    // The web's index values (MeterTable) go at every run whatever their
    // dates, so the web marks no such table.
    if (delivery == kWebPostDelivery)
        return {QStringLiteral("MeterRL"), QStringLiteral("MeterData"), QStringLiteral("OsfData"),
                QStringLiteral("MeterDataExt"), QStringLiteral("MeterEvent")};
    if (delivery == kExportDelivery)
        return {QStringLiteral("MeterData"), QStringLiteral("MeterDataExt"), QStringLiteral("OsfData"),
                QStringLiteral("MeterTable")};
    if (delivery == kEmailDelivery)
        return {QStringLiteral("MeterData"), QStringLiteral("MeterTable"), QStringLiteral("MeterDisplay")};
    return {};
}

DeliveryMarks::DeliveryMarks(Database &db, int scenarioId, const QString &delivery, const QDateTime &fallbackStart)
    : m_db(db)
    , m_scenarioId(scenarioId)
    , m_delivery(delivery)
{
    QString seed = DbDateTimeText(fallbackStart);
    {
        Statement kept = db.prepare("SELECT SeedAt FROM DeliveryMark WHERE SenaryoId = :id AND Delivery = :delivery "
                                    "AND TableName = '' AND SeedAt IS NOT NULL");
        kept.bind(":id", scenarioId).bind(":delivery", delivery);
        if (kept.step())
            seed = kept.text(0);
    }

    for (const QString &name : markedTablesOf(delivery)) {
        const MarkedTable *table = tableNamed(name);
        const qint64 upTo = std::max<qint64>(singleNumber(db.prepare(table->lastRowId)), 0);

        Statement stored = db.prepare("SELECT RowId FROM DeliveryMark WHERE SenaryoId = :id AND Delivery = :delivery "
                                      "AND TableName = :table");
        stored.bind(":id", scenarioId).bind(":delivery", delivery).bind(":table", name);
        qint64 after = singleNumber(std::move(stored));
        if (after < 0) {
            // No mark yet: the rows from the kept start on are this run's;
            // the mark is stored at once, so a stop or a kill keeps it.
            Statement first = db.prepare(table->firstSince);
            first.bind(":seed", seed);
            const qint64 firstRow = singleNumber(std::move(first));
            after = firstRow > 0 ? firstRow - 1 : upTo;
            m_ranges.insert(name, {after, upTo});
            save(name, after);
        }
        // Rows deleted since (a meter removed) leave no gap the mark could
        // skip new rows through.
        m_ranges.insert(name, {std::min(after, upTo), upTo});
    }
}

RowIdRange DeliveryMarks::range(const QString &table) const
{
    return m_ranges.value(table, RowIdRange{0, std::numeric_limits<qint64>::max()});
}

void DeliveryMarks::save(const QString &table, qint64 reached)
{
    m_db.prepare("INSERT OR REPLACE INTO DeliveryMark (SenaryoId, Delivery, TableName, RowId) "
                 "VALUES (:id, :delivery, :table, :row)")
        .bind(":id", m_scenarioId)
        .bind(":delivery", m_delivery)
        .bind(":table", table)
        .bind(":row", reached)
        .execute();
    auto range = m_ranges.find(table);
    if (range != m_ranges.end())
        range->after = reached;
}

void DeliveryMarks::saveAll()
{
    const QHash<QString, RowIdRange> ranges = m_ranges;
    for (auto it = ranges.cbegin(); it != ranges.cend(); ++it)
        save(it.key(), it->upTo);
}
