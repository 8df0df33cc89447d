/*
 * Keeps one optional Database, opened on demand and dropped on disconnect, which ConnectionHold
 * borrows for a scope.
 */
#include "db/dm_connection.h"

void DmConnection::setParams(const ConnectionParams &params)
{
    m_params = params;
}

Database &DmConnection::connect()
{
    if (!m_db)
        m_db.emplace(Database::open(m_params));
    return *m_db;
}

void DmConnection::disconnect() noexcept
{
    m_db.reset();
}

Database &DmConnection::database()
{
    if (!m_db)
        throw DbError("The connection to the database " + m_params.path.toStdString() + " is closed", 0);
    return *m_db;
}

// The member order matters: m_wasConnected is read before connect() runs, else it would always be
// true and the destructor would never disconnect.
ConnectionHold::ConnectionHold(DmConnection &connection)
    : m_connection(connection)
    , m_wasConnected(connection.connected())
    , m_db(connection.connect())
{
}

ConnectionHold::~ConnectionHold()
{
    if (!m_wasConnected)
        m_connection.disconnect();
}
