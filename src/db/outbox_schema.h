#pragma once

#include <QString>

// "weboutbox.db" in the product folder; the folder is made when missing.
QString OutboxDbPath();

// Creates, in the outbox file, the table `WebOutbox` and its indexes
// "idx_weboutbox_pending" and "idx_weboutbox_dedupe" when they are missing.
// The file is plain SQLite, not encrypted. Throws DbError on failure.
void EnsureOutboxSchema();
