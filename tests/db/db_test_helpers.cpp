#include "db_test_helpers.h"

#include "db/database_key.h"

#include <QFile>

namespace dbtest {

QString testKeyText()
{
    return QStringLiteral("x'0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0'");
}

ConnectionParams paramsWithKey(const QString &path, const QString &keyText)
{
    ConnectionParams params;
    params.path = path;
    applyKeyText(params, keyText);
    return params;
}

QStringList schemaDump(Database &db)
{
    // Ordered by type and name, so that the order in which the objects were created does not show.
    Statement query = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    QStringList rows;
    while (query.step())
        rows.append(query.text(0) + QLatin1Char(' ') + query.text(1) + QStringLiteral(" on ") + query.text(2)
                    + QStringLiteral(": ") + query.text(3));
    return rows;
}

namespace {

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(" | "));
}

void describeTable(Database &db, const QString &table, const QString &sql, QStringList &lines)
{
    const bool autoIncrement = sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    lines.append(QStringLiteral("table ") + table + (autoIncrement ? QStringLiteral(" | AUTOINCREMENT") : QString()));
    const std::string quoted = quoteIdentifier(table);
    Statement columns = db.prepare("PRAGMA table_info(" + quoted + ")");
    while (columns.step())
        lines.append(joined({QStringLiteral("column ") + table + QLatin1Char('.') + columns.text(1), columns.text(2),
                             columns.text(3), columns.isNull(4) ? QStringLiteral("<none>") : columns.text(4),
                             columns.text(5)}));
    Statement keys = db.prepare("PRAGMA foreign_key_list(" + quoted + ")");
    // After the columns and the table they refer to come the actions on update and on delete.
    while (keys.step())
        lines.append(joined({QStringLiteral("foreign key %1 (%2) -> %3 (%4)")
                                 .arg(table, keys.text(3), keys.text(2), keys.text(4)),
                             keys.text(5), keys.text(6)}));
    Statement indexes = db.prepare("PRAGMA index_list(" + quoted + ")");
    QStringList indexLines;
    while (indexes.step()) {
        QStringList indexColumns;
        Statement info = db.prepare("PRAGMA index_info(" + quoteIdentifier(indexes.text(1)) + ")");
        // Index columns stay in key order, since an index on (a, b) is not the same as one on (b,
        // a).
        while (info.step())
            indexColumns.append(info.text(2));
        indexLines.append(joined({QStringLiteral("index %1 on %2").arg(indexes.text(1), table), indexes.text(2),
                                  indexes.text(3), indexes.text(4), indexColumns.join(QLatin1Char(','))}));
    }
    // SQLite does not list indexes by name, so they are sorted to make the result independent of
    // their creation.
    indexLines.sort();
    lines += indexLines;
}

} // namespace

QStringList schemaDetail(Database &db)
{
    QStringList lines;
    // Leaves out SQLite's own tables, such as sqlite_sequence, which appears with the first
    // AUTOINCREMENT table.
    Statement tables = db.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                  "ORDER BY name");
    while (tables.step())
        describeTable(db, tables.text(0), tables.text(1), lines);
    Statement triggers = db.prepare("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    while (triggers.step())
        lines.append(QStringLiteral("trigger %1 on %2: %3").arg(triggers.text(0), triggers.text(1),
                                                                 triggers.text(2).simplified()));
    return lines;
}

// SQLite raises this counter with each change of the schema, so equal values before and after a
// step show that it changed none.
int schemaVersion(Database &db)
{
    Statement query = db.prepare("PRAGMA schema_version");
    return query.step() ? query.integer(0) : -1;
}

qint64 count(Database &db, const QString &sqlCountStatement)
{
    Statement query = db.prepare(sqlCountStatement.toStdString());
    // A COUNT query gives a row even for an empty table, so 0 is a real count and -1 means that
    // there was no row.
    return query.step() ? query.int64(0) : -1;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace dbtest
