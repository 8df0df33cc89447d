#include "db/tf_dm.h"

#include "db/database_files.h"
#include "db/database_key.h"
#include "db/db_log.h"
#include "db/legacy_migration.h"
#include "db/main_schema.h"
#include "db/outbox_schema.h"
#include "platform/settings_store.h"
#include "platform/shared_folders.h"
#include "platform/station_folder_checks.h"
#include "platform/station_folders.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TfDm *fDm = nullptr;

namespace {

const char *const kStartPragmas[] = {
    "PRAGMA journal_mode = WAL",     "PRAGMA busy_timeout = 10000",    "PRAGMA synchronous = NORMAL",
    "PRAGMA cache_size = -16384",    "PRAGMA temp_store = MEMORY",     "PRAGMA mmap_size = 134217728",
};

ConnectionParams mainConnectionParams(const QString &path)
{
    ConnectionParams params;
    params.path = path;
    params.journalMode = QStringLiteral("WAL");
    params.synchronous = QStringLiteral("Normal");
    params.busyTimeout = std::chrono::milliseconds(5000);
    params.foreignKeys = true;
    return params;
}

// The main database holds the meters, their passwords and every reading: like
// the outbox and the settings, only the station's user may read it. Its
// write-ahead journal and shared-memory files take the file's permissions
// when SQLite creates them; ones left by an earlier version are closed here,
// and any of them that another user put there is refused.
void closeExistingDatabaseFiles(const QString &path)
{
    ensureOwnerOnlyDatabaseFiles(path, MissingDatabaseFile::LeaveMissing);
}

void createOwnerOnlyDatabaseFile(const QString &path)
{
    ensureOwnerOnlyDatabaseFiles(path, MissingDatabaseFile::Create);
}

} // namespace

TfDm::Files TfDm::files()
{
    Files files;
    files.productFolder = productFolder();
    files.mainDatabase = files.productFolder + QStringLiteral("/kivodb32.dbz");
    files.legacyDatabase = files.productFolder + QStringLiteral("/kivodb3.dbz");
    files.legacyBackup = files.productFolder + QStringLiteral("/kivodb3old.bak");
    return files;
}

TfDm::TfDm()
    : m_files(files())
{
    try {
        runStartSequence();
    } catch (...) {
        m_conQDB1.disconnect();
        throw;
    }
    if (!fDm)
        fDm = this;
}

TfDm::~TfDm()
{
    if (fDm == this)
        fDm = nullptr;
    if (!m_conQDB1.connected())
        return;
    Database &db = m_conQDB1.database();
    for (const char *statement : {"PRAGMA wal_checkpoint(TRUNCATE)", "VACUUM"}) {
        try {
            db.exec(statement);
        } catch (const DbError &error) {
            qCInfo(lcDb, "%s at close failed: %s", statement, error.what());
        }
    }
    m_conQDB1.disconnect();
}

void TfDm::runStartSequence()
{
    m_conQDB1.disconnect();
    if (const QString reason = makeStationFolder(m_files.productFolder, FolderAccess::OwnerOnly); !reason.isEmpty())
        throw DbError("Cannot create the folder " + m_files.productFolder.toStdString() + ": " + reason.toStdString(), 0);
    // The folder holds the database and Mail.ini: nobody else may swap its
    // files, even where an older version let others write in it.
    removeOthersWriteFromFolder(m_files.productFolder);

    try {
        EnsureOutboxSchema();
    } catch (const DbError &error) {
        qCWarning(lcDb, "The outbox database was not prepared: %s", error.what());
    }

    // The settings hold the database key: private like the database.
    makeSettingsFilePrivate();
    ConnectionParams params = mainConnectionParams(m_files.mainDatabase);
    resolveMainDatabaseKey(params);
    m_conQDB1.setParams(params);
    closeExistingDatabaseFiles(m_files.mainDatabase);
    // The database of an older version is read only when it is the station's.
    if (const FileRefusal refusal = foreignStationFileReason(m_files.legacyDatabase); !refusal.isEmpty())
        throw DbError("Cannot use " + m_files.legacyDatabase.toStdString() + ": " + refusal.text().toStdString(), 0);

    if (mainFileHasSchema()) {
        if (QFileInfo::exists(m_files.legacyDatabase))
            migrateLegacyFile(params);
        Database &db = m_conQDB1.connect();
        ApplyPragmas(db);
        Transaction transaction(db);
        main_schema::runExistingFileList(db);
        transaction.commit();
    } else {
        createOwnerOnlyDatabaseFile(m_files.mainDatabase);
        Database &db = m_conQDB1.connect();
        ApplyPragmas(db);
        if (afterStartPragmas())
            afterStartPragmas()();
        Transaction transaction(db);
        main_schema::runNewFileList(db);
        transaction.commit();
    }
    m_conQDB1.disconnect();

    {
        ConnectionHold hold(m_conQDB1);
        Transaction transaction(hold.db());
        main_schema::runTailList(hold.db());
        transaction.commit();
    }
    m_meterDisplayReady = true;
}

bool TfDm::mainFileHasSchema()
{
    if (!QFileInfo::exists(m_files.mainDatabase))
        return false;
    // A first start that ended before its schema was committed (a crash, a
    // kill, a power cut) leaves a file without a single table. Such a file
    // holds nothing and is set up like a new one; opening it also proves
    // the key.
    bool hasSchema = false;
    {
        ConnectionHold hold(m_conQDB1);
        Statement objects = hold.db().prepare("SELECT count(*) FROM sqlite_master");
        hasSchema = objects.step() && objects.int64(0) > 0;
    }
    if (!hasSchema)
        qCWarning(lcDb, "The database %s holds no tables (an earlier first start did not finish); "
                        "it is set up as a new database",
                  qUtf8Printable(m_files.mainDatabase));
    return hasSchema;
}

std::function<void()> &TfDm::afterStartPragmas()
{
    static std::function<void()> hook;
    return hook;
}

void TfDm::migrateLegacyFile(const ConnectionParams &mainParams)
{
    ConnectionParams legacyParams = mainParams;
    legacyParams.path = m_files.legacyDatabase;
    const LegacyMigrationResult result = MigrateLegacyDb(legacyParams, m_files.mainDatabase);
    qCInfo(lcDb, "Migration from %s: %d rows copied", qUtf8Printable(m_files.legacyDatabase), result.rowsInserted);
    for (const MeterSyncValues &meter : result.insertedMeters)
        SyncMeterAsync(meter);

    // A copy that was rolled back is tried again at the next start: the
    // older file keeps its name until its rows are committed. (A file that
    // does not open with the key is set aside all the same: trying again
    // would not change that.)
    if (result.opened && !result.committed) {
        qCWarning(lcDb, "The older database %s keeps its name; its migration is tried again at the next start",
                  qUtf8Printable(m_files.legacyDatabase));
        return;
    }
    // The older file keeps its readings under the backup name. When that name
    // is taken the older file stays and is migrated again at the next start;
    // its rows are then in the main file already and nothing is copied twice.
    if (QFileInfo::exists(m_files.legacyDatabase) && !QFile::rename(m_files.legacyDatabase, m_files.legacyBackup))
        qCWarning(lcDb, "The older database %s was not renamed to %s", qUtf8Printable(m_files.legacyDatabase),
                  qUtf8Printable(m_files.legacyBackup));
}

void TfDm::ApplyPragmas(Database &db)
{
    for (const char *pragma : kStartPragmas) {
        try {
            db.exec(pragma);
        } catch (const DbError &error) {
            qCWarning(lcDb, "%s failed, the remaining pragmas are skipped: %s", pragma, error.what());
            return;
        }
    }
}

void TfDm::EnsureMeterDisplaySchema()
{
    if (m_meterDisplayReady)
        return;
    main_schema::CreateMeterDisplaySchema(m_conQDB1.connect());
    m_meterDisplayReady = true;
}

void TfDm::SyncMeterAsync(const MeterSyncValues &meter) const
{
    if (const std::shared_ptr<MeterWebSync> sync = installedMeterWebSync())
        sync->syncMeterAsync(m_conQDB1.params(), meter);
}

void TfDm::SyncMeterDeleteAsync(const MeterDeleteKey &key) const
{
    if (const std::shared_ptr<MeterWebSync> sync = installedMeterWebSync())
        sync->syncMeterDeleteAsync(m_conQDB1.params(), key);
}
