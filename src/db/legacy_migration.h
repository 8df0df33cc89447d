#pragma once

#include "db/database.h"
#include "db/meter_web_sync.h"

#include <QList>
#include <QString>

// What the copy from an older database file did.
struct LegacyMigrationResult
{
    bool opened = false;   // the older file opened with the key and the main file attached
    bool committed = false; // the copy was committed to the main file
    int rowsInserted = 0;  // rows that reached the main file, all tables
    // The meters whose rows were inserted (a meter whose id the main file
    // already held is not among them), for the web synchronisation.
    QList<MeterSyncValues> insertedMeters;
};

// Copies the configuration tables of the older file into the main file:
// meters, groups, scenarios with their meters, rules and post-actions, reports,
// profile set-ups, watch-screen choices and profile channels. Ids are kept; a
// row whose key already exists in the main file is skipped (the main file
// wins), and so is a child whose parent is missing. Readings stay in the older
// file, which is not changed. A table or column missing in the older file
// skips that table. Failures are logged and never thrown.
LegacyMigrationResult MigrateLegacyDb(const ConnectionParams &legacyParams, const QString &mainPath);
