#pragma once

#include "readings/parse_records.h"

#include <QList>
#include <QString>
#include <QStringList>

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
// and the index rows of the database are both made from it.
struct IndexRecord
{
    SPars parts;
    bool hasValue = false; // the line holds a "(": a line without one stores no row
};

using IndexRecords = QList<IndexRecord>;

IndexRecords splitIndexRecords(const QStringList &lines);
