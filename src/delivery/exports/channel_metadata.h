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
// and record type the channels' metadata (c1 at position 0), the column
// headings of the channels on which all exported meters agree, and the
// "channel_metadata" list of the JSON file.
struct ExportChannelMetadata
{
    struct Channels
    {
        QList<TProfileChannelMetadata> byIndex; // position i: channel c(i+1)
        QList<bool> present;
        // The written forms: NormalizeObisCode of the code, and the unit.
        QList<QByteArray> obisUtf8;
        QList<QByteArray> unitUtf8;
    };

    QHash<QString, Channels> byMeter; // key: meter id + "|" + record type
    QHash<QString, QString> headings; // channel column name -> heading
    QByteArray jsonList;              // the objects of "channel_metadata", comma-separated

    static QString key(qint64 meterId, const QString &recordType)
    {
        return QString::number(meterId) + u'|' + recordType;
    }
};

// The channel count of a record type: 16 for "P.01", 32 for "P.02", 2 for
// "OSF"; 0 for any other.
int channelCountOf(const QString &recordType);

// Looks up the channel rows of every (meter, record type) of the selection's
// rows in the order of their first rows. Without a MeterProfilKanal table:
// nothing.
ExportChannelMetadata CollectChannelMetadata(Database &db, const ExportSelection &selection);
