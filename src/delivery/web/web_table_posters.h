#pragma once

#include "delivery/postactions/delivery_marks.h"

#include <QDateTime>
#include <QString>

#include <functional>

class Database;
class TKivoWebClient;

// Where the table posters log: a step name ("MeterData", "Outbox.Enqueue",
// ...) and its text.
using WebPostLog = std::function<void(const QString &step, const QString &text)>;

// A scenario's web mark of one table: the rows of `rows` (row ids) are this
// run's, whatever their dates; `done` is called once every one of them was
// sent or queued (the posts taken at a stop written), not when one was kept
// nowhere.
struct WebTableMark
{
    RowIdRange rows;
    std::function<void()> done;
};

// The six table posters shared by a scenario's web-post step (scenario id
// above 0) and the recent-readings poster (scenario id 0). Each reads the
// rows of its table that are new since `SinceText` ("yyyy-mm-dd HH:nn:ss"),
// or, given a scenario's `mark`, the rows after it, in scope, and posts them one request per row with `Client`; failures are
// counted and may wait in the outbox. After the last row the counts are
// logged under the table's name when something was sent or failed, or always
// for a scenario. With a scenario and nothing new, the reading and profile
// posters send its meters' latest 500 rows instead. Once the client's stop
// request is raised, the rows still due are handed to the client all the
// same, which takes each for its stop queue without a request (local work
// only) and writes them into the outbox together once the table is read (so
// its count line counts them), so the next start sends them; what every run
// sends again (a scenario's
// latest 500 rows, a scenario's index values) is not read further then. A
// failing query throws DbError out of the poster.
void PostMeterRLRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, Database &Connection,
                     const WebPostLog &log, const WebTableMark *mark = nullptr);
void PostMeterDataRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, bool UseRowDataWrapper,
                       Database &Connection, const WebPostLog &log, const WebTableMark *mark = nullptr);
void PostOsfDataRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, bool UseRowDataWrapper,
                     Database &Connection, const WebPostLog &log, const WebTableMark *mark = nullptr);
void PostMeterDataExtRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, bool UseRowDataWrapper,
                          Database &Connection, const WebPostLog &log, const WebTableMark *mark = nullptr);
void PostMeterEventRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, Database &Connection,
                        const WebPostLog &log, const WebTableMark *mark = nullptr);
void PostMeterTableRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, Database &Connection,
                        const WebPostLog &log);

// The unsent rows of the outbox as a count line shows them; "unreadable" for
// a damaged outbox (named where it is met, by the posts it cannot take).
QString outboxPendingText();

// A stored date-time text as local time ("yyyy-mm-dd HH:nn:ss", with or
// without milliseconds, or ISO 8601); invalid when it reads as none.
QDateTime storedDateTime(const QString &text);
