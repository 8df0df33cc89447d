#pragma once

#include <QDateTime>
#include <QFlags>
#include <QMetaType>
#include <QString>

// The kinds of rows a reading stores.
enum class ReadingKind {
    Index = 0x1,   // `MeterTable` (with the watched copy in `MeterDisplay`)
    Profile = 0x2, // `MeterData` or `MeterDataExt`
    Events = 0x4,  // `MeterEvent`
    Osf = 0x8,     // `OsfData`
};
Q_DECLARE_FLAGS(ReadingKinds, ReadingKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(ReadingKinds)

// "This reading is stored": raised on the window thread (by
// ReadingWriters::readingStored) once the writer chain has committed the rows
// of one reading, at the end of that write's completion, after its summary
// notification. Readers of the database (the views, the web poster, scenario
// steps) see every row of the reading when they start from here. A write
// that fails raises nothing.
struct ReadingStored
{
    // The hand-over the rows came from (ReadingWriters::ReadingScope), 0
    // when they were written outside one.
    quint64 readingId = 0;
    qint32 meterId = 0;
    ReadingKinds kinds;
    // The table the rows went to: "MeterTable", "MeterData",
    // "MeterDataExt", "MeterEvent" or "OsfData".
    QString table;
    // The command of a profile or event log ("P.01", "P.211"); empty else.
    QString komut;
    // The meter's own times of the rows stored: the reading time of an index
    // table, the first and last period of a profile or OSF readout, the
    // earliest and latest record of an event log. Invalid when the reading
    // held no time that read.
    QDateTime firstAt;
    QDateTime lastAt;
    // Rows the reading wrote (index lines, periods, event records).
    int rowCount = 0;
};

Q_DECLARE_METATYPE(ReadingStored)
