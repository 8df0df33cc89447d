#include "db/outbox_schema.h"

#include "db/database.h"
#include "db/schema_statements.h"
#include "platform/shared_folders.h"

#include <QDir>

QString outboxDatabasePath()
{
    const QString folder = productFolder();
    if (!QDir().mkpath(folder))
        throw DbError("Cannot create the folder " + folder.toStdString() + " of the outbox database", 0);
    return folder + QStringLiteral("/weboutbox.db");
}

void EnsureOutboxSchema()
{
    EnsureOutboxSchema(outboxDatabasePath());
}

void EnsureOutboxSchema(const QString &outboxPath)
{
    ConnectionParams params;
    params.path = outboxPath;
    params.synchronous = QStringLiteral("NORMAL");
    Database db = Database::open(params);
    for (const std::string_view *statement : schema::kOutboxStatements)
        db.exec(*statement);
}
