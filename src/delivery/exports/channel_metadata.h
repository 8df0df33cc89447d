#pragma once

#include "delivery/exports/export_query.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class Database;

// The OBIS code, unit and description of one profile channel of one meter.
struct TProfileChannelMetadata
{
    QString ObisCode;
    QString UnitName;
    QString Description;
};

// What the channel rows of the exported meters give one export: per meter
// and record type the channels' metadata (c1 at position 0) with their
// objects of the JSON file's "channel_metadata" list, and the column
// headings of the channels on which all exported meters agree.
struct ExportChannelMetadata
{
    struct Channels
    {
        QList<TProfileChannelMetadata> byIndex; // position i: channel c(i+1)
        QList<bool> present;
        // The written forms: NormalizeObisCode of the code, and the unit.
        QList<QByteArray> obisUtf8;
        QList<QByteArray> unitUtf8;
        // The "channel_metadata" objects of these channels, comma-separated;
        // the list takes them in the order the export's rows first name them.
        QByteArray json;
    };

    QHash<QString, Channels> byMeter; // key: meter id + "|" + record type
    QHash<QString, QString> headings; // channel column name -> heading

    static QString key(qint64 meterId, const QString &recordType)
    {
        return QString::number(meterId) + u'|' + recordType;
    }
};

// The channel count of a record type: 16 for "P.01", 32 for "P.02", 2 for
// "OSF"; 0 for any other.
int channelCountOf(const QString &recordType);

// Looks up the channel rows of every (meter, record type) that has rows in
// the selection, the meters taken by the groups of ExportMeterGroups. Which
// ones have rows is asked of each table's index (BuildExportPresenceProbes),
// so the rows themselves are read once, by the export. Without a
// MeterProfilKanal table: nothing.
ExportChannelMetadata CollectChannelMetadata(Database &db, const ExportSelection &selection,
                                             const QList<QList<int>> &meterGroups);
