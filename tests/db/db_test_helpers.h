#pragma once

#include "db/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// Helpers of the data-module tests: files opened with the station's key and
// read back independently of the code under test.
namespace dbtest {

// A raw key in the settings form, and the same key as connection parameters.
QString testKeyText();
ConnectionParams paramsWithKey(const QString &path, const QString &keyText = testKeyText());

// Every schema object as "type name on table: sql", sorted.
QStringList schemaDump(Database &db);
int schemaVersion(Database &db);
// Every table, column, key, foreign key, index and trigger as SQLite reports
// them, one line each, in a fixed order:
//   "table Name" or "table Name | AUTOINCREMENT"
//   "column Table.Name | type | not null 0/1 | default or <none> | key position"
//   "foreign key Table (From) -> Parent (To) | on update | on delete"
//   "index Name on Table | unique 0/1 | origin c/u/pk | partial 0/1 | columns"
//   "trigger Name on Table: sql"
QStringList schemaDetail(Database &db);
qint64 count(Database &db, const QString &sqlCountStatement);
QByteArray fileBytes(const QString &path);

} // namespace dbtest

// Readable values in failure messages.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    *out << (value.isNull() ? std::string("NULL") : value.typeName() + std::string(" ") + value.toString().toStdString());
}
