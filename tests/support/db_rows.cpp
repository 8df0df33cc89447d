/*
 * Steps a query to its end and makes one string of each row, so a test can compare a whole result
 * with a string list; no rows give an empty list.
 */
#include "support/db_rows.h"

QStringList queryRows(Database &db, std::string_view sql)
{
    Statement query = db.prepare(sql);
    QStringList result;
    while (query.step()) {
        QStringList columns;
        for (int i = 0; i < query.columnCount(); ++i)
            columns << (query.isNull(i) ? QStringLiteral("<null>") : query.text(i));
        result << columns.join(u'|');
    }
    return result;
}
