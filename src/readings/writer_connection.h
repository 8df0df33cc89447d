#pragma once

#include "db/database.h"

#include <QString>

#include <chrono>
#include <exception>
#include <functional>

// How the background writers talk to the main database file. The defaults
// are the station's own; tests shorten the waits.
struct WriterSettings
{
    // Busy time-out of every writer connection.
    std::chrono::milliseconds busyTimeout{10000};
    // `RunInWriteTransaction` sleeps attempt x this unit after a locked/busy
    // failure (300 ms, then 600 ms).
    std::chrono::milliseconds retryUnit{300};
    // Called for each pause between attempts; empty: the thread sleeps.
    std::function<void(std::chrono::milliseconds)> pause;

    void sleepFor(std::chrono::milliseconds duration) const;
};

// A new connection to the database of `source` (a copy of the window
// thread's connection parameters), with the writers' busy time-out. With
// `walJournal` the connection also switches the file to WAL with synchronous
// NORMAL, as the index-table writer wants. Throws DbError on any failure.
Database OpenWriterConnection(const ConnectionParams &source, const WriterSettings &settings = {},
                              bool walJournal = false);

// True when an error message tells of a locked or busy database.
bool IsLockedOrBusy(const QString &message);

// The same test on an error: its SQLite code or its message.
bool isLockedOrBusyError(const std::exception &error);

// Runs `work` in a transaction on a fresh connection. A locked/busy failure is
// tried again up to three attempts in all, with pauses of 300 and 600 ms; any
// other failure, or the third, is thrown to the caller after a rollback.
void RunInWriteTransaction(const ConnectionParams &source, const std::function<void(Database &)> &work,
                           const WriterSettings &settings = {});
// The same on a connection the caller holds.
void RunInWriteTransaction(Database &db, const std::function<void(Database &)> &work,
                           const WriterSettings &settings = {});
