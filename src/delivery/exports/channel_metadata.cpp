/*
 * Collects the channel descriptions an export needs before its rows are written. For a meter and
 * record type it reads the channel rows first, then asks a presence query whether the selection
 * holds any reading, and stores the set only when it does. The stored sets also settle one heading
 * per channel column. The statements are prepared once, ahead of the loops, and bound anew for
 * each meter.
 */
#include "delivery/exports/channel_metadata.h"

#include "db/database.h"
#include "delivery/exports/export_values.h"

#include <vector>

int channelCountOf(const QString &recordType)
{
    if (recordType == QLatin1String("P.01"))
        return 16;
    if (recordType == QLatin1String("P.02"))
        return 32;
    if (recordType == QLatin1String("OSF"))
        return 2;
    // With 0 the caller's lists are empty and its range check passes over every channel row, so an
    // unknown type gets no set.
    return 0;
}

namespace {

// The comma goes before an object, never after it, so `list` stays a run of array elements that
// can be joined to another run with one comma.
void appendJsonObject(QByteArray &list, qint64 meterId, const QString &recordType, const QString &field,
                      const TProfileChannelMetadata &meta)
{
    if (!list.isEmpty())
        list += ',';
    list += "{\"meter_id\":" + QByteArray::number(meterId) + ",\"profile\":";
    appendJsonString(list, recordType.toUtf8());
    list += ",\"field\":";
    appendJsonString(list, field.toUtf8());
    list += ",\"obis_code\":";
    appendJsonString(list, NormalizeObisCode(meta.ObisCode).toUtf8());
    list += ",\"unit\":";
    appendJsonString(list, meta.UnitName.toUtf8());
    list += ",\"description\":";
    appendJsonString(list, meta.Description.toUtf8());
    list += '}';
}

} // namespace

ExportChannelMetadata CollectChannelMetadata(Database &db, const ExportSelection &selection,
                                             const QList<QList<int>> &meterGroups)
{
    ExportChannelMetadata result;
    Statement hasTable = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'MeterProfilKanal'");
    if (!hasTable.step())
        return result;

    ExportSelection oneMeter = selection;
    // The id 0 only holds the place of a single meter: the loop binds the real id to `:mid0`, so
    // one statement per probe serves all meters.
    oneMeter.meterIds = QList<int>{0};
    struct Probe
    {
        QString recordType;
        Statement query;
    };
    std::vector<Probe> probes;
    for (const ExportPresenceProbe &probe : BuildExportPresenceProbes(oneMeter))
        probes.push_back({probe.recordType, probe.sql.prepare(db)});

    Statement channels = db.prepare("SELECT KanalIdx, KanalObis, KanalUnit, KanalAd FROM MeterProfilKanal "
                                    "WHERE MeterId = :mid AND KanType = :profile ORDER BY KanalIdx");
    for (const QList<int> &group : meterGroups) {
        for (const int meterId : group) {
            for (Probe &probe : probes) {
                const QString &recordType = probe.recordType;
                const int count = channelCountOf(recordType);
                ExportChannelMetadata::Channels set;
                set.byIndex.resize(count);
                set.present.fill(false, count);
                set.obisUtf8.resize(count);
                set.unitUtf8.resize(count);
                QList<bool> headingSeen(count, false);
                QList<QString> firstLabel(count);

                channels.reset();
                channels.bind(":mid", meterId).bind(":profile", recordType);
                while (channels.step()) {
                    const qint64 index = channels.int64(0);
                    // KanalIdx counts from 1, and the bound keeps the list accesses in range: 17
                    // is passed over for "P.01" with its 16 channels but lands at position 16 for
                    // "P.02". A NULL reads as 0 and is passed over too.
                    if (index < 1 || index > count)
                        continue;
                    const TProfileChannelMetadata meta{channels.text(1), channels.text(2), channels.text(3)};
                    const QString field = QStringLiteral("c") + QString::number(index);
                    const auto i = static_cast<qsizetype>(index - 1);
                    set.byIndex[i] = meta;
                    set.present[i] = true;
                    set.obisUtf8[i] = NormalizeObisCode(meta.ObisCode).toUtf8();
                    set.unitUtf8[i] = meta.UnitName.toUtf8();
                    appendJsonObject(set.json, meterId, recordType, field, meta);
                    if (!headingSeen[i]) {
                        headingSeen[i] = true;
                        firstLabel[i] = ChannelLabel(meta.ObisCode, meta.UnitName, field);
                    }
                }
                // Channels of a meter without rows in the export name nothing;
                // a meter without channel rows needs no look-up at all.
                if (set.json.isEmpty())
                    continue;
                // A probe is left at its first row, so it may still be open from an earlier meter;
                // SQLite takes a new binding only after a reset.
                probe.query.reset();
                probe.query.bind(":mid0", meterId);
                if (!probe.query.step())
                    continue;
                for (qsizetype i = 0; i < count; ++i) {
                    if (!headingSeen[i])
                        continue;
                    const QString field = QStringLiteral("c") + QString::number(i + 1);
                    // `headings` is shared by all meters and record types. The first label stands
                    // until a different one comes, then the plain name replaces it for good:
                    // labels "A" and "B" for c3 give "c3", and a later "A" differs from "c3" and
                    // leaves it so.
                    const auto existing = result.headings.constFind(field);
                    if (existing == result.headings.constEnd())
                        result.headings.insert(field, firstLabel[i]);
                    else if (*existing != firstLabel[i])
                        result.headings.insert(field, field);
                }
                result.byMeter.insert(ExportChannelMetadata::key(meterId, recordType), set);
            }
        }
    }
    return result;
}
