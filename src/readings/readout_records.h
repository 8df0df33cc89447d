#pragma once

#include "readings/parse_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

// A finished job's table readout ("TABLO", "TABLO3", "SERVIS"), cleaned once:
// whatever is made of it (sheets, database rows) starts from here.
struct TableReadout
{
    bool anyLine = false; // the raw text held at least one line
    QString brand;        // names the code-name file (readoutBrand)
    QStringList lines;    // the data lines of the readout block (cleanReadoutLines)
};

TableReadout cleanTableReadout(const QString &raw);

// One data line of an index table, split once into its parts; the index sheet
// and the index rows of the database are both made from it. The parts are
// views into the text the record holds (the readout or the line, shared and
// never changed), so a record and its copies carry what they point into.
struct IndexRecord
{
    SParsView parts;
    bool hasValue = false; // the line holds a "(": a line without one stores no row
    QString text;          // the characters the parts lie in
};

using IndexRecords = QList<IndexRecord>;

IndexRecords splitIndexRecords(const QStringList &lines);

// A finished job's index readout handed over raw: it is cleaned and split at
// its first use, on whichever thread comes first (the sheet's file thread or
// the writer thread, never the window thread), and the other user waits for
// that and gets the same records. Shared read-only between threads.
class IndexReadout
{
public:
    struct Parts
    {
        QString brand;
        IndexRecords records;
    };

    explicit IndexReadout(QString raw) : m_raw(std::move(raw)) {}
    IndexReadout(const IndexReadout &) = delete;
    IndexReadout &operator=(const IndexReadout &) = delete;

    // Any thread: the brand and the records of the readout.
    const Parts &parts() const;

private:
    const QString m_raw;
    mutable std::once_flag m_once;
    mutable Parts m_parts;
};
