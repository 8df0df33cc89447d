#pragma once

#include "app/meters/meter_row.h"

#include <vector>

class Database;

// The statements of the meter list on a connection of the caller's thread.
// Every value is bound; failures are DbErrors naming the statement's job.
namespace MeterStore {

// Every meter, newest first (`Id` descending).
std::vector<MeterRow> loadMeters(Database &db);
// Inserts a new row (`Id` 0) or updates the row of its `Id`; returns the
// `Id`. An update of a row that no longer exists throws.
qint64 storeMeter(Database &db, const MeterRow &row);
// As storeMeter, but an update writes only the columns of `fields` (a new
// row is written whole).
qint64 storeMeterChanges(Database &db, const MeterRow &row, const MeterFieldSet &fields);
// Deletes the row of `id` (its readings go with it: triggers and cascades
// of the schema). Returns false when no row had that id.
bool deleteMeter(Database &db, qint64 id);

} // namespace MeterStore
