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
    Statement query = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
    QStringList rows;
    while (query.step())
        rows.append(query.text(0) + QLatin1Char(' ') + query.text(1) + QStringLiteral(" on ") + query.text(2)
                    + QStringLiteral(": ") + query.text(3));
    return rows;
}

int schemaVersion(Database &db)
{
    Statement query = db.prepare("PRAGMA schema_version");
    return query.step() ? query.integer(0) : -1;
}

qint64 count(Database &db, const QString &sqlCountStatement)
{
    Statement query = db.prepare(sqlCountStatement.toStdString());
    return query.step() ? query.int64(0) : -1;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace dbtest
