/*
 * Lists the station's files and looks through them for a refusal, either over the whole list or
 * over the database's names alone. The search stops at the first hit, so the order of a list
 * decides which file is reported.
 */
#include "app/station_files.h"

#include "db/database_files.h"
#include "db/outbox_schema.h"
#include "db/tf_dm.h"
#include "platform/file_lookup.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"
#include "platform/station_folder_checks.h"

namespace {

const QString kMailIniName = QStringLiteral("Mail.ini");

QStringList mainDatabaseFiles()
{
    const TfDm::Files files = TfDm::files();
    return databaseFiles(files.mainDatabase) << files.legacyDatabase;
}

FileRefusal firstForeign(const QStringList &files)
{
    for (const QString &file : files) {
        if (const FileRefusal refusal = foreignStationFileReason(file); !refusal.isEmpty())
            return refusal;
    }
    return {};
}

} // namespace

QStringList stationFiles()
{
    QStringList files = mainDatabaseFiles() + databaseFiles(outboxDatabasePathIn(productFolder()));
    // Found whatever its case, as its readers find it.
    for (const QString &folder : {productFolder(), executableFolder()}) {
        // A folder without the file adds no entry, so the list never holds an empty path from
        // here.
        if (const QString mailIni = findFileIgnoringCase(folder, kMailIniName); !mailIni.isEmpty())
            files << mailIni;
    }
    files << FileSettingsStore::defaultFilePath();
    return files;
}

FileRefusal foreignStationFile()
{
    return firstForeign(stationFiles());
}

FileRefusal databaseStartCondition()
{
    // Another user's file is reported even if the folder is unwritable too; the folder is tested
    // only once all the names have passed.
    if (const FileRefusal foreign = firstForeign(mainDatabaseFiles()); !foreign.isEmpty())
        return foreign;
    return unwritableFolderReason(productFolder());
}
