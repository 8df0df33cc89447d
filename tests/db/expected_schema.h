#pragma once

#include <QStringList>

// The main database as a new file must hold it, every table, column with its
// type, constraint and default, key, foreign key, index and trigger, in the
// line form of schemaDetail(). Kept by hand in step with the schema
// statements; a change to the schema changes this list too.
namespace dbtest {

inline constexpr int kExpectedTableCount = 23;
inline constexpr int kExpectedColumnCount = 256;
inline constexpr int kExpectedForeignKeyCount = 16;
inline constexpr int kExpectedIndexCount = 28;
inline constexpr int kExpectedTriggerCount = 8;

QStringList expectedNewMainDatabaseDetail();
// The outbox file "weboutbox.db": its one table and two indexes.
QStringList expectedOutboxDatabaseDetail();

} // namespace dbtest
