/*
 * Walks the four names SQLite may use for one database, main file first, and hands each to the
 * ownership check before SQLite opens any of them. The main file can be created on the way; a side
 * file that is absent is skipped.
 */
#include "db/database_files.h"

#include "db/database.h"
#include "db/db_log.h"
#include "platform/owner_only_file.h"

#include <QFileInfo>

#include <stdexcept>

QStringList databaseFiles(const QString &path)
{
    return {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

void ensureOwnerOnlyDatabaseFiles(const QString &path, MissingDatabaseFile missing)
{
    const QStringList files = databaseFiles(path);
    for (const QString &file : files) {
        const bool main = file == files.front();
        // A dangling link counts as there: it is judged, not passed by.
        if (!(main && missing == MissingDatabaseFile::Create) && !QFileInfo(file).isSymLink()
            && !QFileInfo::exists(file))
            continue;
        try {
            ensureOwnerOnlyFile(file, main && missing == MissingDatabaseFile::Create ? MissingFile::Create
                                                                                  : MissingFile::LeaveMissing);
        } catch (const RefusedFileError &error) {
            // A refusal ends the walk at whichever name it occurs. The code is 0 because no SQLite
            // call has failed.
            throw DbError(error.what(), 0);
        } catch (const std::runtime_error &error) {
            if (main && missing == MissingDatabaseFile::Create)
                throw DbError(error.what(), 0);
            qCWarning(lcDb, "%s", error.what());
        }
    }
}
