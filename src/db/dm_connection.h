#pragma once

#include "db/database.h"

#include <optional>

// The data module's connection to the main database (`conQDB1`). Window-thread
// code uses it and nothing else; it is closed between uses and opened on
// demand. Background jobs never touch it: their owners hand them a copy of
// its parameters, from which they open connections of their own.
class DmConnection
{
public:
    DmConnection() = default;
    DmConnection(const DmConnection &) = delete;
    DmConnection &operator=(const DmConnection &) = delete;

    void setParams(const ConnectionParams &params);
    // The source that background jobs get a copy of. It holds the database
    // key: never log it or show it.
    const ConnectionParams &params() const { return m_params; }

    bool connected() const { return m_db.has_value(); }
    // Opens the connection when it is closed. Throws DbError.
    Database &connect();
    void disconnect() noexcept;
    // The open connection. Throws DbError when it is closed.
    Database &database();

private:
    ConnectionParams m_params;
    std::optional<Database> m_db;
};

// Work that needs the connection: connects it when it is closed and
// disconnects it again at the end of the scope when it was closed before.
class ConnectionHold
{
public:
    explicit ConnectionHold(DmConnection &connection);
    ~ConnectionHold();
    ConnectionHold(const ConnectionHold &) = delete;
    ConnectionHold &operator=(const ConnectionHold &) = delete;

    Database &db() { return m_db; }

private:
    DmConnection &m_connection;
    bool m_wasConnected;
    Database &m_db;
};
