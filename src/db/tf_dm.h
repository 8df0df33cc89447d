#pragma once

#include "db/dm_connection.h"
#include "db/meter_web_sync.h"

#include <QString>

#include <functional>

// The data module: owns the connection `conQDB1` to the main database
// "kivodb32.dbz" in the product folder. Created first at program start, on
// the window thread: it prepares the product folder and the outbox file,
// migrates an older "kivodb3.dbz", creates or upgrades the schema, and leaves
// `conQDB1` closed. Destroyed last, after the main window.
class TfDm final
{
public:
    // The files the data module works with, in the product folder.
    struct Files
    {
        QString productFolder;
        QString mainDatabase;    // "kivodb32.dbz"
        QString legacyDatabase;  // "kivodb3.dbz"
        QString legacyBackup;    // "kivodb3old.bak"
    };
    static Files files();

    // Runs the start sequence. Throws DbError when the main database cannot
    // be opened, created or brought up to date (the message names the file
    // and the reason, never the key); `conQDB1` is then closed.
    TfDm();
    // When `conQDB1` is still connected: checkpoints and compacts the file,
    // then disconnects.
    ~TfDm();
    TfDm(const TfDm &) = delete;
    TfDm &operator=(const TfDm &) = delete;

    DmConnection &conQDB1() { return m_conQDB1; }
    const Files &paths() const { return m_files; }

    // Makes sure `MeterDisplay` and `EkranObis.Kaydet` exist; connects
    // `conQDB1` when it is closed and leaves it connected.
    void EnsureMeterDisplaySchema();
    bool MeterDisplayReady() const { return m_meterDisplayReady; }

    // Hand a stored or deleted meter to the installed web synchronisation
    // (installMeterWebSync), which decides whether web posting is on and
    // works in the background. Return at once; nothing without one installed.
    void SyncMeterAsync(const MeterSyncValues &meter) const;
    void SyncMeterDeleteAsync(const MeterDeleteKey &key) const;

    // Test seam: when set, called by the start sequence of a new database
    // right after its pragmas, before the schema is written. A test makes it
    // end the process to stand for a crash at that point.
    static std::function<void()> &afterStartPragmas();

private:
    void runStartSequence();
    // True when the main file exists and holds at least one schema object.
    bool mainFileHasSchema();
    void migrateLegacyFile(const ConnectionParams &mainParams);
    void ApplyPragmas(Database &db);

    Files m_files;
    DmConnection m_conQDB1;
    bool m_meterDisplayReady = false;
};

// The data module of the running program; null before it is created and
// after it is destroyed. Window thread only.
extern TfDm *fDm;
