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
qint64 count(Database &db, const QString &sqlCountStatement);
QByteArray fileBytes(const QString &path);

} // namespace dbtest

// Readable values in failure messages.
inline void PrintTo(const QVariant &value, std::ostream *out)
{
    *out << (value.isNull() ? std::string("NULL") : value.typeName() + std::string(" ") + value.toString().toStdString());
}
