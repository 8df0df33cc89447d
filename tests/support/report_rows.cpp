/*
 * Writes a report definition through the caller's connection, one statement per row and without a
 * transaction of its own.
 */
#include "support/report_rows.h"

int insertReport(Database &db, const QString &name, const std::vector<std::pair<QString, QString>> &columns)
{
    db.prepare("INSERT INTO Rapor (Ad) VALUES (:name)").bind(":name", name).execute();
    // Taken before the columns are inserted, since each of those inserts changes the connection's
    // last row id.
    const int id = static_cast<int>(db.lastInsertRowId());
    int index = 0;
    for (const auto &[column, formula] : columns)
        db.prepare("INSERT INTO RaporKolon (RaporId, KolIdx, KolAd, Formul) VALUES (:rid, :idx, :name, :f)")
            .bind(":rid", id)
            .bind(":idx", index++)
            .bind(":name", column)
            .bind(":f", formula)
            .execute();
    return id;
}
