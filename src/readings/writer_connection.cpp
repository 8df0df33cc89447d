/*
 * Opens the writers' connections and runs work in a transaction that is repeated when the database
 * is locked or busy. The overload with a source opens a connection for one call and passes it to
 * the overload that holds the loop. There a failure is judged by its SQLite code or its message,
 * and a longer pause follows each failed attempt.
 */
#include "readings/writer_connection.h"

#include <thread>

void WriterSettings::sleepFor(std::chrono::milliseconds duration) const
{
    if (pause)
        pause(duration);
    else
        std::this_thread::sleep_for(duration);
}

Database OpenWriterConnection(const ConnectionParams &source, const WriterSettings &settings,
                              bool walJournal)
{
    ConnectionParams params = source;
    params.busyTimeout = settings.busyTimeout;
    Database db = Database::open(params);
    const std::string timeout = "PRAGMA busy_timeout = " + std::to_string(settings.busyTimeout.count());
    if (walJournal) {
        // WAL is recorded in the database file, while busy_timeout and synchronous belong to the
        // connection and must be set on each new one.
        db.exec("PRAGMA journal_mode = WAL");
        db.exec(timeout);
        db.exec("PRAGMA synchronous = NORMAL");
    } else {
        db.exec(timeout);
    }
    return db;
}

bool IsLockedOrBusy(const QString &message)
{
    const QString upper = message.toUpper();
    return upper.contains(QLatin1String("LOCKED")) || upper.contains(QLatin1String("BUSY"));
}

bool isLockedOrBusyError(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const DbError *>(&error); dbError && dbError->isBusyOrLocked())
        return true;
    return IsLockedOrBusy(QString::fromUtf8(error.what()));
}

void RunInWriteTransaction(const ConnectionParams &source, const std::function<void(Database &)> &work,
                           const WriterSettings &settings)
{
    Database db = OpenWriterConnection(source, settings);
    RunInWriteTransaction(db, work, settings);
}

void RunInWriteTransaction(Database &db, const std::function<void(Database &)> &work,
                           const WriterSettings &settings)
{
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(db);
            // work runs again from its start on each attempt, so whatever it changes outside the
            // database must bear repeating.
            work(db);
            transaction.commit();
            return;
        } catch (const std::exception &error) {
            // The transaction has rolled back on its way out of scope.
            if (attempt == attempts || !isLockedOrBusyError(error))
                throw;
        }
        settings.sleepFor(attempt * settings.retryUnit);
    }
}
