#pragma once

#include <QString>

// The outbox database "weboutbox.db" in the product folder: posts to the web
// service that wait for another attempt. The file is not encrypted; only its
// owner may read it (it is created so).

// The path of the outbox file; creates the product folder (with its parents)
// when it is missing. Throws DbError when the folder cannot be created.
QString outboxDatabasePath();

// Creates the table `WebOutbox` and its indexes `idx_weboutbox_pending` and
// `idx_weboutbox_dedupe` in the outbox file when they are missing, on a
// connection of its own that is closed again. Throws DbError on failure.
void EnsureOutboxSchema();
void EnsureOutboxSchema(const QString &outboxPath);
