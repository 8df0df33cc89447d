#include "db/database.h"

#include "platform/link_following.h"

// Must stand before the include: the header declares sqlite3_key_v2 only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <QFile>
#include <QVarLengthArray>

#include <initializer_list>
#include <string_view>

namespace {

// The connection's own message is the more exact one, but it tells of the latest call, so it must
// be fetched before another call on the connection. Without a handle, the general text for the
// code has to do.
std::string describe(sqlite3 *db, int rc)
{
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return message ? std::string(message) : std::string(sqlite3_errstr(rc));
}

int toInt(std::string_view sql)
{
    return static_cast<int>(sql.size());
}

} // namespace

// For names that have to be written into the SQL because they cannot be bound. Inner quotes are
// doubled so that they do not end the identifier: a"b becomes "a""b".
std::string quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return "\"" + quoted.toStdString() + "\"";
}

DbError::DbError(const std::string &message, int code)
    : std::runtime_error(message)
    , m_code(code)
{
}

bool DbError::isBusyOrLocked() const
{
    // An extended code keeps its primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF
    // is 5, SQLITE_BUSY.
    const int primary = m_code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool DbError::isDiskFailure() const
{
    // The low byte again, so 778 (SQLITE_IOERR_WRITE) counts as 10, SQLITE_IOERR.
    const int primary = m_code & 0xFF;
    return primary == SQLITE_FULL || primary == SQLITE_IOERR;
}

namespace {

// The values SQLite knows; anything else never reaches a PRAGMA.
QString checkedPragmaValue(const QString &value, std::initializer_list<const char *> allowed, const char *what)
{
    // Case and outer blanks do not matter: " wal " passes as "WAL". An empty value is returned as
    // it is, and open() then leaves that setting alone.
    const QString upper = value.trimmed().toUpper();
    if (upper.isEmpty())
        return upper;
    for (const char *word : allowed) {
        if (upper == QLatin1String(word))
            return upper;
    }
    throw DbError(std::string("The connection parameters name an unknown ") + what + " \""
                      + value.left(20).toStdString() + "\"",
                  SQLITE_MISUSE);
}

QString checkedJournalMode(const QString &value)
{
    return checkedPragmaValue(value, {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"}, "journal mode");
}

QString checkedSynchronous(const QString &value)
{
    return checkedPragmaValue(value, {"OFF", "NORMAL", "FULL", "EXTRA"}, "synchronous level");
}

// A header whose schema format number is out of range (a damaged first
// page) reads as a plain error with this text rather than as "not a database".
bool unsupportedFormat(sqlite3 *db)
{
    // The message belongs to the latest call on the connection, so this has to be asked right
    // after the failed read, before any other SQL runs.
    return std::string_view(sqlite3_errmsg(db)) == "unsupported file format";
}

DbError damagedDatabaseError(const QString &path, int code)
{
    return DbError("The database " + path.toStdString()
                       + " is damaged: it cannot be read as a database (the file is left as it is)",
                   code);
}

// SQLite opens the database and its journal files by name and follows every
// link on the way: like every file the station writes, they are opened only
// through links of the station's user or root.
void refuseLinksOfOtherUsers(const QString &path)
{
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                path + QStringLiteral("-journal")}) {
        if (const QString refusal = followLinksForWriting(file).refusal; !refusal.isEmpty())
            throw DbError("Cannot open the database " + path.toStdString() + ": " + refusal.toStdString(),
                          SQLITE_CANTOPEN);
    }
}

} // namespace

Database::Database(sqlite3 *db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{
}

Database Database::open(const ConnectionParams &params)
{
    const QByteArray nativePath = QFile::encodeName(params.path);
    const std::string fileName = params.path.toStdString();
    // Comes before SQLite gets the name, because opening follows links and may create the file.
    refuseLinksOfOtherUsers(params.path);
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(nativePath.constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Wrapped before the result is tested: SQLite usually gives a handle even when opening fails,
    // and the destructor then closes it as the error is thrown.
    Database db(raw, params.path);
    if (rc != SQLITE_OK)
        throw DbError("Cannot open the database " + fileName + ": " + describe(raw, rc), rc);

    if (!params.key.isEmpty()) {
        // SQLCipher takes the x'...' form as the key bytes in hex; other text is a passphrase from
        // which it derives the key.
        const QByteArray key = params.rawKey
                                   ? QByteArray("x'") + params.key.toLatin1() + QByteArray("'")
                                   : params.key.toUtf8();
        // The key has to be set before the first read of the file. Success here does not mean that
        // the key is right; that shows when a page is read.
        const int keyRc = sqlite3_key_v2(raw, "main", key.constData(), static_cast<int>(key.size()));
        if (keyRc != SQLITE_OK)
            throw DbError("Cannot apply the key of the database " + fileName + ": " + describe(raw, keyRc), keyRc);
    }
    // Set before the first read, so that a lock held by another connection is waited for instead
    // of failing at once.
    sqlite3_busy_timeout(raw, static_cast<int>(params.busyTimeout.count()));

    // The first read of the schema proves the key: a wrong or missing key
    // reads as "not a database".
    try {
        // A newly created file has no pages to decrypt, so this read succeeds with any key.
        db.exec("SELECT count(*) FROM sqlite_master");
    } catch (const DbError &error) {
        const int primary = error.code() & 0xFF;
        // Only a file opened with a key can fail for its key; one without
        // (the outbox) that does not read is damaged.
        if (primary == SQLITE_NOTADB && !params.key.isEmpty())
            throw DbError("The database " + fileName
                              + " cannot be read with the key in the settings (wrong or missing key, "
                                "or not a database of this station)",
                          error.code());
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || unsupportedFormat(raw))
            throw damagedDatabaseError(params.path, error.code());
        // Other errors, such as a lock, go on unchanged, so isBusyOrLocked() still works for the
        // caller.
        throw;
    }
    // SQLite does not store this setting in the file and its default depends on the build, so it
    // is set either way at each opening.
    db.exec(params.foreignKeys ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
    // WAL mode is remembered in the file, while the synchronous level holds for this connection
    // alone. An unknown word throws here, and the open connection is closed by db.
    const QString journalMode = checkedJournalMode(params.journalMode);
    if (!journalMode.isEmpty())
        db.exec("PRAGMA journal_mode = " + journalMode.toStdString());
    const QString synchronous = checkedSynchronous(params.synchronous);
    if (!synchronous.isEmpty())
        db.exec("PRAGMA synchronous = " + synchronous.toStdString());
    return db;
}

// The source is left with null, so the connection is closed once. Statements hold the raw
// connection pointer, not this object, and stay usable after the move.
Database::Database(Database &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_path(std::move(other.m_path))
{
}

Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        // The connection held so far must be closed before its pointer is overwritten, or it would
        // leak.
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Database::~Database()
{
    close();
}

void Database::close() noexcept
{
    if (m_db) {
        // With statements still unfinalized, close_v2 puts off freeing the connection until the
        // last of them is gone, so a Statement may be destroyed after its Database.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::exec(std::string_view sql)
{
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    const std::string text(sql);
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Copied first, because the text is SQLite's memory and has to be freed before the throw.
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DbError(m_path.toStdString() + ": " + message + " [" + text.substr(0, 120) + "]", rc);
    }
}

Statement Database::prepare(std::string_view sql)
{
    sqlite3_stmt *stmt = nullptr;
    // The length is passed, so no terminating zero is needed. Only the first statement of the text
    // is compiled; use exec() for several.
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), toInt(sql), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(m_path.toStdString() + ": " + describe(m_db, rc) + " [" + std::string(sql.substr(0, 120)) + "]", rc);
    return Statement(stmt, m_db);
}

// The row id of the latest successful insert on this connection, whichever statement made it; 0
// when there was none.
qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE; a SELECT in between does not change it,
// and rows changed by triggers are not counted.
int Database::changes() const
{
    return sqlite3_changes(m_db);
}

void Database::quickCheck()
{
    bool sound = false;
    try {
        // One row "ok", or the faults it found, one per row.
        Statement check = prepare("PRAGMA quick_check");
        // The order matters: the text is read while the first row is current, and the second step
        // then proves that no other row follows.
        sound = check.step() && check.text(0) == QLatin1String("ok") && !check.step();
    } catch (const DbError &error) {
        const int primary = error.code() & 0xFF;
        // A lock or an I/O error says nothing about the content of the file, so it is passed on
        // and not reported as damage.
        if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)
            throw;
        throw damagedDatabaseError(m_path, error.code());
    }
    if (!sound)
        throw damagedDatabaseError(m_path, SQLITE_CORRUPT);
}

bool Database::tableExists(const QString &table, const QString &schema)
{
    // The schema is an identifier and must be quoted into the text, while the table name is a
    // plain value here and can be bound. NOCASE follows SQLite's own rule for names: "Orders"
    // finds ORDERS. Views do not count.
    const std::string sql = "SELECT 1 FROM " + quoteIdentifier(schema)
                            + ".sqlite_master WHERE type = 'table' AND name = :name COLLATE NOCASE";
    Statement query = prepare(sql);
    query.bind(":name", table);
    return query.step();
}

QStringList Database::columnNames(const QString &table, const QString &schema)
{
    // SQLCipher's SQLite predates the table-valued pragma functions, so the
    // names go into the statement, quoted as identifiers.
    Statement query = prepare("PRAGMA " + quoteIdentifier(schema) + ".table_info(" + quoteIdentifier(table) + ")");
    QStringList names;
    // Column 1 of table_info is the name; column 0 is the position. An unknown table gives no rows
    // and so an empty list.
    while (query.step())
        names.append(query.text(1));
    return names;
}

Statement::Statement(sqlite3_stmt *stmt, sqlite3 *db)
    : m_stmt(stmt)
    , m_db(db)
{
}

Statement::Statement(Statement &&other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_db(other.m_db)
{
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        // Frees the statement held so far; finalizing null does nothing, so a moved-from target is
        // fine.
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = other.m_db;
    }
    return *this;
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

// Throws on every path, which step() relies on: it has no return after the call. The SQL is shown
// as it was prepared, with parameter names and not the bound values, cut to 120 bytes.
void Statement::fail(const char *what, int rc) const
{
    const char *sql = m_stmt ? sqlite3_sql(m_stmt) : nullptr;
    const char *file = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    throw DbError(std::string(file ? file : "") + ": " + what + ": " + describe(m_db, rc) + " ["
                      + std::string(sql ? std::string_view(sql).substr(0, 120) : std::string_view()) + "]",
                  rc);
}

// The name includes its prefix, as in ":name". SQLite answers 0 for a name it does not find, which
// is no valid position, so a misspelt name throws here.
int Statement::parameterIndex(std::string_view name) const
{
    const std::string key(name);
    const int index = sqlite3_bind_parameter_index(m_stmt, key.c_str());
    if (index == 0)
        throw DbError("No parameter " + key + " in [" + std::string(sqlite3_sql(m_stmt)) + "]", SQLITE_RANGE);
    return index;
}

Statement &Statement::bind(std::string_view name, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is gone when this method
    // returns.
    const int rc = sqlite3_bind_text(m_stmt, parameterIndex(name), utf8.constData(),
                                     static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bindAt(int index, QStringView value)
{
    // Readout texts are ASCII: those go over in place; any other text is
    // made UTF-8 first. The pointer is never null, so an empty text binds
    // an empty text, not NULL.
    QVarLengthArray<char, 256> ascii;
    const qsizetype size = value.size();
    // The extra byte is not part of the text, as the length passed below is `size`. Up to 255
    // characters fit the buffer without a heap allocation.
    ascii.resize(size + 1);
    bool plain = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = value[i].unicode();
        // Below 0x80 a UTF-16 unit and its UTF-8 byte are equal. "21°C" stops at the degree sign
        // (0xB0) and is converted whole, 4 characters to 5 bytes.
        if (c >= 0x80) {
            plain = false;
            break;
        }
        ascii[i] = static_cast<char>(c);
    }
    int rc = SQLITE_OK;
    if (plain) {
        rc = sqlite3_bind_text(m_stmt, index, ascii.constData(), static_cast<int>(size), SQLITE_TRANSIENT);
    } else {
        const QByteArray utf8 = value.toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bindAt(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bindAt(int index, double value)
{
    const int rc = sqlite3_bind_double(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bind(std::string_view name, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, parameterIndex(name), value);
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bind(std::string_view name, double value)
{
    const int rc = sqlite3_bind_double(m_stmt, parameterIndex(name), value);
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bind(std::string_view name, const QByteArray &blob)
{
    const int rc = sqlite3_bind_blob(m_stmt, parameterIndex(name), blob.constData(),
                                     static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bindNull(std::string_view name)
{
    const int rc = sqlite3_bind_null(m_stmt, parameterIndex(name));
    if (rc != SQLITE_OK)
        fail("bind", rc);
    return *this;
}

Statement &Statement::bindValue(std::string_view name, const QVariant &value)
{
    // Tested first, because converting a null value would store 0 or an empty text instead of
    // NULL.
    if (!value.isValid() || value.isNull())
        return bindNull(name);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Bool and the integer types share SQLite's one integer class, so true is stored as 1.
        return bind(name, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(name, value.toDouble());
    case QMetaType::QByteArray:
        return bind(name, value.toByteArray());
    default:
        // Types without a case of their own are stored as text, a QDate for example in its ISO
        // form.
        return bind(name, value.toString());
    }
}

// True means that a row can be read, false that the statement has finished. Column values belong
// to the current row and must be read before the next step.
bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Ends the failed run so that the statement can be used again. The reset keeps the error
    // message of the step, which fail() still reads.
    sqlite3_reset(m_stmt);
    fail("step", rc);
}

// Runs to the end and drops any rows. The statement is not reset, so call reset() before binding
// new values.
void Statement::execute()
{
    while (step()) {
    }
}

void Statement::reset()
{
    // The bound values stay until they are bound anew. The result is ignored because it repeats an
    // error that step() has already thrown.
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// Compares without regard to case and takes the leftmost match, so of two columns named "id" the
// first is found; -1 when there is none.
int Statement::columnIndex(const QString &name) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The way to tell NULL from a real 0 or an empty text, which the reading methods do not. Ask
// before reading the column, since a conversion can make its type undefined.
bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before its length: the first call may convert the value, and the length
    // must be that of the converted bytes. NULL gives a null pointer with length 0, and so a null
    // QString.
    const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(chars, sqlite3_column_bytes(m_stmt, column));
}

QByteArray Statement::blob(int column) const
{
    // SQLite gives a null pointer for an empty blob as well as for NULL, so use isNull() to tell
    // them apart.
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_stmt, column));
}

QVariant Statement::value(int column) const
{
    // The stored type is read before the reading method is called, as that may convert the value.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return QVariant(int64(column));
    case SQLITE_FLOAT: return QVariant(real(column));
    case SQLITE_BLOB: return QVariant(blob(column));
    case SQLITE_NULL: return QVariant();
    default: return QVariant(text(column));
    }
}

Statement::ValueType Statement::type(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: return ValueType::Integer;
    case SQLITE_FLOAT: return ValueType::Real;
    case SQLITE_BLOB: return ValueType::Blob;
    case SQLITE_NULL: return ValueType::Null;
    default: return ValueType::Text;
    }
}

// The view points into SQLite's memory and saves the copy that text() makes. It ends with the next
// step, a reset, the statement's end or a conversion of the same column; copy the bytes to keep
// them longer.
QByteArrayView Statement::utf8(int column) const
{
    const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(chars, sqlite3_column_bytes(m_stmt, column));
}

Transaction::Transaction(Database &db, Mode mode)
    : m_db(db)
{
    // BEGIN IMMEDIATE takes the write lock now, so a busy database shows here and not at the first
    // write. If this throws, the destructor does not run and no ROLLBACK is sent.
    m_db.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction()
{
    if (m_open) {
        // A destructor must not throw, least of all while another error is already unwinding the
        // stack.
        try {
            m_db.exec("ROLLBACK");
        } catch (const DbError &) {
            // The connection already ended the transaction (a failed COMMIT
            // or an error that rolled it back): nothing is left to undo.
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Reached only after a successful COMMIT. If that throws, for example as busy, the flag stays
    // set and the destructor still rolls back.
    m_open = false;
}
