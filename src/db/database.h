#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <chrono>
#include <stdexcept>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the database layer. The text names the file or statement and
// the reason; it never holds a key or a bound value.
class DbError : public std::runtime_error
{
public:
    DbError(const std::string &message, int code);
    int code() const { return m_code; }
    // SQLITE_BUSY or SQLITE_LOCKED: another connection holds the file.
    bool isBusyOrLocked() const;
    // SQLITE_FULL or SQLITE_IOERR: the disk is full or fails to write.
    bool isDiskFailure() const;

private:
    int m_code;
};

// The typed source of a database: what a connection needs, the file and its
// key. The owner of a worker hands it a copy, from which the worker opens a
// connection of its own. The key is a secret: never logged or shown.
struct ConnectionParams
{
    QString path;
    // Empty: the file is not encrypted. `rawKey` set: 64 hexadecimal digits
    // used as the cipher key itself; else a passphrase the key is derived from.
    QString key;
    bool rawKey = false;
    std::chrono::milliseconds busyTimeout{5000};
    // Applied at every open when set: a journal mode ("WAL", "DELETE", ...)
    // and a synchronous level ("NORMAL", "FULL", ...). Empty: SQLite's own.
    QString journalMode;
    QString synchronous;
    bool foreignKeys = true;

    // A source names a file; a default-made one names none and opens nothing.
    bool isSet() const { return !path.isEmpty(); }
    bool operator==(const ConnectionParams &other) const = default;
};

class Statement;

// A name quoted for use as an SQL identifier ("a""b"), for the few statements
// that cannot bind a name (PRAGMA, ATTACH schemas, dynamic column lists).
std::string quoteIdentifier(const QString &name);

// One SQLCipher connection. Foreign keys (unless the parameters switch them
// off), the busy time-out, the journal mode and the synchronous level of the
// parameters are set on every connection. A connection belongs to the thread that opened it.
class Database
{
public:
    // Opens or creates the file and applies the key. A wrong or missing key
    // gives a DbError naming the file; the file is left as it was.
    static Database open(const ConnectionParams &params);

    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;
    ~Database();

    // Runs one or more statements that bind nothing.
    void exec(std::string_view sql);
    Statement prepare(std::string_view sql);

    qint64 lastInsertRowId() const;
    int changes() const;
    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // SQLite's quick check of the whole file (PRAGMA quick_check). A fault
    // it finds, or a page it cannot read, throws the DbError that names the
    // file as damaged; nothing is written.
    void quickCheck();

    bool tableExists(const QString &table, const QString &schema = QStringLiteral("main"));
    // The columns of a table in their order, from PRAGMA table_info.
    QStringList columnNames(const QString &table, const QString &schema = QStringLiteral("main"));

private:
    Database(sqlite3 *db, QString path);
    void close() noexcept;

    sqlite3 *m_db = nullptr;
    QString m_path;
};

// A prepared statement with named parameters (":name").
class Statement
{
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    Statement &bind(std::string_view name, const QString &value);
    Statement &bind(std::string_view name, const char *utf8) = delete; // say what the text is
    Statement &bind(std::string_view name, qint64 value);
    Statement &bind(std::string_view name, int value) { return bind(name, static_cast<qint64>(value)); }
    Statement &bind(std::string_view name, double value);
    Statement &bind(std::string_view name, bool value) { return bind(name, static_cast<qint64>(value ? 1 : 0)); }
    Statement &bind(std::string_view name, const QByteArray &blob);
    Statement &bindNull(std::string_view name);
    // Null for an invalid or null variant; integers, reals, text and blobs by type.
    Statement &bindValue(std::string_view name, const QVariant &value);

    // Binding by position, for statements run many times: the position of a
    // name is looked up once (parameterIndex; a missing name throws), and a
    // text is bound from a view without a string of its own.
    int parameterIndex(std::string_view name) const;
    Statement &bindAt(int index, QStringView value);
    Statement &bindAt(int index, qint64 value);
    Statement &bindAt(int index, double value);

    // Advances to the next row: true while a row is there.
    bool step();
    // Runs the statement to its end.
    void execute();
    // Makes the statement ready to run again; bindings stay.
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // The position of the result column of that name (any case), or -1.
    int columnIndex(const QString &name) const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    int integer(int column) const { return static_cast<int>(int64(column)); }
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The value with its stored type (null, integer, real, text or blob).
    QVariant value(int column) const;

    // The storage class of a column's value in the current row.
    enum class ValueType { Integer, Real, Text, Blob, Null };
    ValueType type(int column) const;
    // The text of a column as SQLite holds it (UTF-8), valid until the next
    // step or column read: for writers that stream millions of values.
    QByteArrayView utf8(int column) const;

private:
    friend class Database;
    Statement(sqlite3_stmt *stmt, sqlite3 *db);
    [[noreturn]] void fail(const char *what, int rc) const;

    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction
{
public:
    enum class Mode { Deferred, Immediate };

    explicit Transaction(Database &db, Mode mode = Mode::Immediate);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_open = true;
};
