#pragma once

#include <QString>

#include <string_view>

class Database;

// The statement lists that bring the main database up to date at every start.
// Each runs on the data module's connection; an unguarded failure throws
// DbError, a guarded one is logged and passed over.
namespace main_schema {

// A file that existed before this start: creates what it may lack and adds
// later columns. `Meter`, `MeterData`, `MeterLog`, `MeterRL` and `OsfData`
// are taken to exist.
void runExistingFileList(Database &db);
// A file created by this start.
void runNewFileList(Database &db);
// Runs after either list.
void runTailList(Database &db);

// True when the table has the column (names compare without case).
bool ColumnExists(Database &db, const QString &table, const QString &column);
// Adds the column when the table lacks it. Table, column and type are
// fixed texts of the program, never outside input.
void addColumnIfMissing(Database &db, std::string_view table, std::string_view column, std::string_view typeText);

void AddMeterColumn(Database &db, std::string_view column, std::string_view typeText);
void EnsureMeterTableReadAt(Database &db);
void EnsureReadAtColumns(Database &db);
// `MeterDisplay`, its delete trigger and `EkranObis.Kaydet`.
void CreateMeterDisplaySchema(Database &db);
// Guarded as a whole: the first failure ends it, logged.
void EnsureRecoveryQueueSchema(Database &db);
// Guarded as a whole: the first failure ends it, logged.
void EnsureSenaryoAksiyonSchema(Database &db);
// The delete triggers of `MeterData` and `MeterLog`, for the tables present.
void ensureLoadProfileDeleteTriggers(Database &db);

} // namespace main_schema
