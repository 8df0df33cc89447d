#pragma once

#include "delivery/postactions/delivery_marks.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Database;

// The meters a table covers: every meter of the scenario (nullopt), or only
// these (an empty list gives no rows).
using MeterIdFilter = std::optional<QList<int>>;

// "&", "<", ">" and the double quote as HTML entities.
QString HtmlEscape(const QString &text);

// "Okunan Endeks / OBIS Değerleri": the latest index value of each meter,
// OBIS key and history id read since `since` (or among the `rows` of
// `MeterTable`, a delivery's row-id range), for the scenario's meters. Empty
// when no row qualifies.
QString BuildObisHtmlTable(Database &db, int scenarioId, const QDateTime &since, const MeterIdFilter &meterIds,
                           const std::optional<RowIdRange> &rows = std::nullopt);

// "Günlük Son Ekran Değerleri": the last watch-screen value of each meter,
// code and day since `since` (or among the `rows` of `MeterDisplay`). Empty
// when no row qualifies.
QString BuildDisplayHtmlTable(Database &db, int scenarioId, const QDateTime &since, const MeterIdFilter &meterIds,
                              const std::optional<RowIdRange> &rows = std::nullopt);

// What the body of one message says.
struct EmailBodyContent
{
    QString scenarioName;
    int scenarioId = 0;
    QDateTime now;
    QDateTime runAt;
    // "<b>Alıcı:</b> …" for a single message, "<b>Toplam Alıcı:</b> …" for a bulk one.
    QString recipientLine;
    // Set when the report tables go into the body (`EmailRaporEk`).
    bool withTables = false;
    // The display table, then the OBIS table (either may be empty).
    QString displayTable;
    QString obisTable;
};

// "<b>Alıcı:</b> " and the address, escaped.
QString SingleRecipientLine(const QString &address);
// "<b>Toplam Alıcı:</b> " and the number of addresses.
QString BulkRecipientLine(int addressCount);

// The whole HTML document of a message.
QString BuildEmailBody(const EmailBodyContent &content);
