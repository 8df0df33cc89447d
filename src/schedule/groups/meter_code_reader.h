#pragma once

#include "db/database.h"
#include "db/dm_connection.h"

#include <QString>

#include <optional>

// The meter code shown beside a job's serial number (`Meter.MeterCode`) for
// the meters of one firing, or of the firings of one tick: the data module's
// connection is held from the first read on and the statement prepared once,
// for as long as the reader lives (thousands of meters opened the database
// and prepared the statement once each).
class MeterCodeReader
{
public:
    // None: no data module, every code empty.
    explicit MeterCodeReader(DmConnection *connection) : m_connection(connection) {}

    // Empty when there is no such meter or its code is empty. Throws DbError.
    QString operator()(int sayacId);

private:
    DmConnection *m_connection;
    std::optional<ConnectionHold> m_hold;
    std::optional<Statement> m_query;
};
