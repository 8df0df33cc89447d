#pragma once

#include "readings/readout_records.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

// Copies of what the index-table writer needs, taken on the window thread.
struct IndexTableJob
{
    qint32 meterId = 0;
    QString parseBrand;    // manufacturer letters naming the code-name file
    IndexRecords records;  // the lines of the readout's data block, split
    int lang = 0;          // interface language of the names
    QChar decimalSeparator = u'.'; // the user's number format for stored values
};

struct IndexTableResult
{
    int readDiffMin = 0;   // minutes between now and the reading time
    QDateTime readDT;      // the reading time
    int rowCount = 0;      // lines handed in
    QString displayError;  // the watched copy failed (the rows stay)
    QString writeError;    // the transaction failed
    bool writeSucceeded = false;
};

// The reading time of a readout: the date of its last current "0.9.2" line
// with the time of its last current "0.9.1" line (short or long code, never a
// history line such as 0.9.2*03), midnight without a time; invalid when the
// readout holds no date that reads.
QDateTime readoutReadingTime(const IndexRecords &records);
QDateTime readoutReadingTime(const QStringList &lines);

// Stores the index rows of one readout in `MeterTable` in one transaction
// (one row per record holding a value),
// then copies the watched current values into `MeterDisplay`. A row already
// holding a newer reading of the same code and history index is left as it
// is. Errors end up in the result; nothing is thrown.
IndexTableResult writeIndexTable(Database &db, const IndexTableJob &job,
                                 const QDateTime &now = QDateTime::currentDateTime());
