#pragma once

#include <QString>

// The outbox database "weboutbox.db" in the product folder: posts to the web
// service that wait for another attempt. The file is not encrypted; only its
// owner may read it (it is created so).

// The path of the outbox file, worked out once and kept: the first call
// creates the product folder (with its parents) when it is missing, later
// calls return the kept path and touch no folder (until the shared documents
// folder is pointed elsewhere, as tests do, when it is worked out anew). Throws DbError when the
// folder cannot be created (nothing is kept then, the next call tries again).
QString outboxDatabasePath();
// The outbox file's path in that product folder; nothing is made.
QString outboxDatabasePathIn(const QString &productFolderPath);

// Creates the table `WebOutbox` and its indexes `idx_weboutbox_pending` and
// `idx_weboutbox_dedupe` in the outbox file when they are missing, on a
// connection of its own that is closed again, after SQLite's quick check of
// the file. Throws DbError on failure; a file that is not a database or that
// fails the check is named as damaged and left as it is.
void EnsureOutboxSchema();
void EnsureOutboxSchema(const QString &outboxPath);
