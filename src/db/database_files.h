#pragma once

#include <QString>
#include <QStringList>

// A database file and the files SQLite keeps beside it: the write-ahead log
// ("-wal"), its shared memory ("-shm") and the rollback journal ("-journal").
QStringList databaseFiles(const QString &path);

// Whether a missing database file is made here.
enum class MissingDatabaseFile { Create, LeaveMissing };

// Makes the database file at `path` and those of its side files that exist
// the station's user's alone (see ensureOwnerOnlyFile), before SQLite opens
// any of them by its name. What another user put at any of these names (his
// file, his link, his folder on the way) is refused: DbError naming it and
// its owner, and nothing in it is read. Another failure is a DbError when the
// database file is to be created, else it is logged (SQLite's own opening
// then says what is wrong).
void ensureOwnerOnlyDatabaseFiles(const QString &path, MissingDatabaseFile missing);
