/*
 * Reads rows for several panes of the inspection page, one prepared statement per query, and
 * builds and decodes the items of the screen-log filter. Range ends first go through storedRange,
 * because the statements compare them as text with the stored times. An item built by
 * screenLogFilterItems is turned back into its code by screenLogFilterCode, and that code narrows
 * queryScreenLog. Nothing is kept between calls.
 */
#include "readings/views/inspection_queries.h"

#include "db/database.h"
#include "readings/stored_time.h"

StoredRange storedRange(const QDateTime &from, const QDateTime &to)
{
    return {storedTimeText(from), storedTimeText(to)};
}

std::pair<QDateTime, QDateTime> monthRangeOf(const QDate &day)
{
    const QDate first(day.year(), day.month(), 1);
    // addMonths carries over the year: 2024-12-17 gives 2024-12-01 00:00 and 2025-01-01 00:00. The
    // second value is the first moment after the month, so it suits a query that excludes its end.
    return {QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))};
}

QString codeTitleSeparator()
{
    // Shared by the code that joins an item and the code that splits it; a change here reaches
    // both at once.
    return QStringLiteral("  \u2014  ");
}

ViewRows queryMeterList(Database &db)
{
    Statement statement = db.prepare("SELECT Id, MeterCode, SerialNumber, AboneNo, FirmaAdi, KontakKisi, CepTel, "
                                     "Eposta FROM Meter ORDER BY MeterCode");
    // The field names are listed in the order of the SELECT, so a column added or moved there must
    // be added or moved here too.
    return readViewRows(statement, {QStringLiteral("Id"), QStringLiteral("MeterCode"), QStringLiteral("SerialNumber"),
                                    QStringLiteral("AboneNo"), QStringLiteral("FirmaAdi"), QStringLiteral("KontakKisi"),
                                    QStringLiteral("CepTel"), QStringLiteral("Eposta")});
}

ViewRows queryIndexValues(Database &db, int meterId)
{
    // Val1 and Exponent are cast so that the pane receives them as text, not as numbers.
    Statement statement = db.prepare("SELECT MeterId, ObisCode, ObisGrup, MeterDateTime, HistoriID, "
                                     "CAST(Val1 AS TEXT), CAST(Exponent AS TEXT), Description FROM MeterTable "
                                     "WHERE MeterId = :m ORDER BY ObisGrup, HistoriID");
    statement.bind(":m", meterId);
    return readViewRows(statement, {QStringLiteral("MeterId"), QStringLiteral("ObisCode"), QStringLiteral("ObisGrup"),
                                    QStringLiteral("MeterDateTime"), QStringLiteral("HistoriID"),
                                    QStringLiteral("Val1"), QStringLiteral("Exponent"),
                                    QStringLiteral("Description")});
}

ViewRows queryScreenLog(Database &db, int meterId, const StoredRange &range, const QString &obisCode)
{
    // The end is excluded here, unlike in the event and notification queries. The OR lets every
    // code through when :code is the empty text.
    Statement statement = db.prepare("SELECT Id, MeterId, LastReadDateTime, ObisCode, Val1, Unit FROM MeterDisplay "
                                     "WHERE MeterId = :m AND LastReadDateTime >= :from AND LastReadDateTime < :to "
                                     "AND (:code = '' OR ObisCode = :code) "
                                     "ORDER BY LastReadDateTime DESC, ObisCode");
    statement.bind(":m", meterId).bind(":from", range.from).bind(":to", range.to).bind(":code", obisCode);
    return readViewRows(statement, {QStringLiteral("Id"), QStringLiteral("MeterId"), QStringLiteral("LastReadDateTime"),
                                    QStringLiteral("ObisCode"), QStringLiteral("Val1"), QStringLiteral("Unit")});
}

QStringList screenLogFilterItems(Database &db, int meterId)
{
    // The inner SELECT takes the meter's distinct codes; the LEFT JOIN keeps those absent from
    // EkranObis, and the CASE sorts them last. A MeterTable row without ObisGrup is matched by its
    // ObisCode instead. CROSS JOIN makes SQLite visit Meter first, then the rows of each meter.
    Statement statement = db.prepare(
        "SELECT d.ObisCode, "
        "  (SELECT MIN(t.Description) FROM Meter m CROSS JOIN MeterTable t WHERE t.MeterId = m.Id "
        "     AND COALESCE(NULLIF(t.ObisGrup, ''), t.ObisCode) = d.ObisCode) "
        "FROM (SELECT DISTINCT ObisCode FROM MeterDisplay WHERE MeterId = :m) d "
        "LEFT JOIN EkranObis e ON e.ObisCode = d.ObisCode "
        "ORDER BY CASE WHEN e.ObisCode IS NULL THEN 1 ELSE 0 END, e.SortOrder, d.ObisCode");
    statement.bind(":m", meterId);
    QStringList items;
    while (statement.step()) {
        const QString code = statement.text(0);
        const QString description = statement.text(1);
        items << (description.isEmpty() ? code : code + codeTitleSeparator() + description);
    }
    return items;
}

QString screenLogFilterCode(const QString &itemText, int itemIndex)
{
    // Index 0 is "all" and a negative index is no selection; both mean no code filter.
    if (itemText.isEmpty() || itemIndex <= 0)
        return {};
    // The first separator ends the code, so a description may contain another one: "1.8.0  —
    // Total" gives "1.8.0", and a bare code is returned whole.
    const qsizetype separator = itemText.indexOf(codeTitleSeparator());
    return separator < 0 ? itemText : itemText.left(separator);
}

ViewRows queryEvents(Database &db, int meterId, const StoredRange &range)
{
    Statement statement = db.prepare("SELECT Id, MeterId, EventType, EventDateTime, EventCode, Description "
                                     "FROM MeterEvent WHERE MeterId = :m AND EventDateTime >= :from "
                                     "AND EventDateTime <= :to ORDER BY EventDateTime DESC");
    statement.bind(":m", meterId).bind(":from", range.from).bind(":to", range.to);
    return readViewRows(statement, {QStringLiteral("Id"), QStringLiteral("MeterId"), QStringLiteral("EventType"),
                                    QStringLiteral("EventDateTime"), QStringLiteral("EventCode"),
                                    QStringLiteral("Description")});
}

ViewRows queryNotifications(Database &db, int meterId, const StoredRange &range)
{
    // In SQL, joining with NULL gives NULL, so each part has its own COALESCE; a row with only the
    // message "x" reads "INFO |  | x". The limit applies after the sort and so drops the oldest
    // rows, with Id settling which of several equal times stay.
    Statement statement = db.prepare(
        "SELECT Id, SystemAt, NotificationType, Severity, substr(Source, 1, 40), "
        "COALESCE(Severity, 'INFO') || ' | ' || COALESCE(NotificationType, '') || ' | ' || COALESCE(Message, '') "
        "FROM ReadNotification WHERE MeterId = :m AND SystemAt >= :from AND SystemAt <= :to "
        "ORDER BY SystemAt DESC, Id DESC LIMIT 500");
    statement.bind(":m", meterId).bind(":from", range.from).bind(":to", range.to);
    return readViewRows(statement, {QStringLiteral("Id"), QStringLiteral("SystemAt"),
                                    QStringLiteral("NotificationType"), QStringLiteral("Severity"),
                                    QStringLiteral("Source"), QStringLiteral("Message")});
}
