#include "db/outbox_schema.h"

#include "db/database.h"
#include "platform/shared_folders.h"

#include <QDir>

QString OutboxDbPath()
{
    const QString folder = productFolder();
    QDir().mkpath(folder);
    return folder + QStringLiteral("/weboutbox.db");
}

void EnsureOutboxSchema()
{
    ConnectionParams params;
    params.path = OutboxDbPath();
    Database db = Database::open(params);
    db.exec("CREATE TABLE IF NOT EXISTS WebOutbox ("
            "Id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "ServerUrl TEXT NOT NULL, "
            "ApiKey TEXT, "
            "EndpointPath TEXT NOT NULL, "
            "Payload TEXT NOT NULL, "
            "JobType TEXT, "
            "DedupeKey TEXT, "
            "RetryCount INTEGER NOT NULL DEFAULT 0, "
            "NextTryAt DATETIME NOT NULL, "
            "LastError TEXT, "
            "Sent INTEGER NOT NULL DEFAULT 0, "
            "SentAt DATETIME, "
            "CreatedAt DATETIME NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_weboutbox_pending ON WebOutbox(Sent, NextTryAt, Id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_weboutbox_dedupe ON WebOutbox(DedupeKey)");
}
