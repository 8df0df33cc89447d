#include "db/outbox_schema.h"

#include "db/database.h"
#include "db/database_files.h"
#include "db/schema_statements.h"
#include "platform/shared_folders.h"
#include "platform/station_folders.h"


#include <mutex>
#include <stdexcept>

QString outboxDatabasePathIn(const QString &productFolderPath)
{
    return productFolderPath + QStringLiteral("/weboutbox.db");
}

QString outboxDatabasePath()
{
    // Worked out once: the folder is made the first time and the path kept
    // for the rest of the run. It is kept together with the product folder
    // it came from, so that a run whose shared documents folder is pointed
    // elsewhere (each test fixture has a folder of its own) works it out anew
    // there rather than writing into the earlier folder.
    static std::mutex mutex;
    static QString keptFolder;
    static QString keptPath;
    const QString folder = productFolder();
    std::lock_guard guard(mutex);
    if (keptPath.isEmpty() || folder != keptFolder) {
        if (const QString reason = makeStationFolder(folder, FolderAccess::OwnerOnly); !reason.isEmpty())
            throw DbError("Cannot create the folder " + folder.toStdString() + " of the outbox database: "
                              + reason.toStdString(),
                          0);
        keptFolder = folder;
        keptPath = outboxDatabasePathIn(folder);
    }
    return keptPath;
}

void EnsureOutboxSchema()
{
    EnsureOutboxSchema(outboxDatabasePath());
}

void EnsureOutboxSchema(const QString &outboxPath)
{
    // The outbox holds the payloads and keys of the posts it keeps: only the
    // station's user may read it (its journal files take its permissions).
    ensureOwnerOnlyDatabaseFiles(outboxPath, MissingDatabaseFile::Create);
    ConnectionParams params;
    params.path = outboxPath;
    params.synchronous = QStringLiteral("NORMAL");
    // Write-ahead: a commit (the outbox worker makes one per pass, a queued
    // post one per row) waits for no flush to disk, yet survives a crash of
    // the program; the mode stays with the file for every later connection.
    params.journalMode = QStringLiteral("WAL");
    Database db = Database::open(params);
    // A file whose inner pages are damaged still opens; checked here (the
    // outbox is small), it is named as damaged before anything is written.
    db.quickCheck();
    for (const std::string_view *statement : schema::kOutboxStatements)
        db.exec(*statement);
}
