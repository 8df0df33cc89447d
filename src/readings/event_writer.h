#pragma once

#include "readings/writer_connection.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Copies of what the event-log writer needs, taken on the window thread.
struct EventJob
{
    qint32 meterId = 0;
    QString komut;      // "P.200", "P.210" or "P.211"
    QStringList lines;  // one record per line beginning "P"
    int lang = 0;       // language of the decoded event texts
    QDateTime now;      // the time of a record whose own time does not read; invalid: the clock
};

struct EventResult
{
    // The meter's wall-clock times (Qt::UTC values used as plain date and
    // time), so a time this computer's summer time skips stays valid.
    QDateTime lastEvtDT;   // time of the last record written; invalid when none
    QDateTime earliestDT;  // the earliest and latest record times written
    QDateTime latestDT;
    int recordCount = 0;   // records written
    QString writeError;
    bool committed = false;
    int badTimeCount = 0;  // records whose time did not read, stored at the time of writing
    QString firstBadTime;
    // Why nothing was stored: a record line of the log (any line that is not
    // blank) could not be stored, and a log stored in part is no reading.
    QString refused;
};

// The event text of a record's code field for the log's command.
QString eventCodeText(const QString &komut, const QString &codeField, int lang);

// Stores one event log in one transaction, tried up to three times with
// pauses of 250 and 500 ms when the database is locked or busy. A record is
// known by meter, log, time and event text: the same record again replaces
// its description. A record whose time does not read is stored at `now`.
// Every record line is stored or none is: a line that is no record ("P...")
// or a record that cannot be stored leaves the log unstored, and `refused`
// says why.
EventResult writeEvents(Database &db, const EventJob &job, const WriterSettings &settings);
