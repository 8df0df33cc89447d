/*
 * Turns an export selection into SQL text plus the values bound to it, and leaves running the
 * statement to the caller, except for the grouping of meters. Each source of a content becomes a
 * sub-select with the same columns in the same order; UNION ALL joins them, and an outer select
 * adds the meter's columns, picks the channels and sorts. The binds are collected by looking into
 * the finished text, so the text must be complete first. The presence probes wrap the same
 * sub-selects, which keeps their filters equal to those of the export.
 */
#include "delivery/exports/export_query.h"

#include "db/database.h"
#include "delivery/exports/export_contents.h"

#include <QStringList>

namespace {

// Every source select yields c1 to c32, stored or NULL, because UNION ALL matches columns by
// position and needs the same number in each part. A source or content with more channels needs
// this raised.
constexpr int kAllChannels = 32;

// The hour a period belongs to: its time stamp rounded up to the full hour,
// so 00:15 to 01:00 make the hour ending 01:00.
const QString &hourEnd()
{
    // Adding 3599 before the integer division rounds up: 00:15 is 900 s, (900 + 3599) / 3600 = 1,
    // giving 01:00; 01:00 gives 7199 / 3600 = 1 and stays, while 01:00:01 gives 2, so 02:00. The
    // text works only where the table's alias is d.
    static const QString text =
        QStringLiteral("datetime(((strftime('%s', d.MeterDateTime) + 3599) / 3600) * 3600, 'unixepoch')");
    return text;
}

QString hourStart()
{
    // Taken from the hour's end, not by rounding down, so a period stamped exactly 01:00 counts to
    // the hour that starts at 00:00.
    return QStringLiteral("datetime(") + hourEnd() + QStringLiteral(", '-1 hour')");
}

// Gives empty text when first is above 32, as for a source that stores all the channels.
QString nullChannelsFrom(int first)
{
    QString out;
    for (int n = first; n <= kAllChannels; ++n)
        out += QStringLiteral(", NULL AS c%1").arg(n);
    return out;
}

// storedForm carries %1 for the channel number; arg() replaces every %1, so ", d.c%1 AS c%1" gets
// it in both places. With stored = 0 the form is not used and the list is 32 NULLs.
QString channelList(int stored, const QString &storedForm)
{
    QString out;
    for (int n = 1; n <= stored; ++n)
        out += storedForm.arg(n);
    return out + nullChannelsFrom(stored + 1);
}

const QString &nullObis()
{
    // Holds the places of the five columns that the index and screen selects fill; names and order
    // must match theirs or the union would mix up columns.
    static const QString text = QStringLiteral(
        ", NULL AS ObisCode, NULL AS HistoriID, NULL AS Val1, NULL AS Exponent, NULL AS Description");
    return text;
}

// The filters every source applies to its own rows, so each can use its
// table's index: the scenario's meters, the meter list and the date window
// over the source's time stamp (and read time).
// The bound names of a table's row-id range; the closing "_" keeps one
// table's name from being found in another's (MeterData, MeterDataExt).
QByteArray afterName(const QString &table)
{
    return QByteArrayLiteral(":after_") + table.toLatin1() + '_';
}

QByteArray upToName(const QString &table)
{
    return QByteArrayLiteral(":upto_") + table.toLatin1() + '_';
}

// Returns a clause that opens with WHERE and has its parentheses closed, so a caller may append
// further AND conditions. The source table must carry the alias d.
QString rowFilter(const ExportSelection &selection, const QString &stamp, const QString &readAt,
                  const QString &table = QString())
{
    QString where = QStringLiteral(" WHERE d.MeterId IN (SELECT ss.MeterId FROM SenaryoSayac ss "
                                   "WHERE ss.SenaryoId = :sid)");
    if (selection.meterIds) {
        // A missing list means the scenario's meters unnarrowed, an empty one means no meter; the
        // constant false condition keeps these two apart.
        if (selection.meterIds->isEmpty()) {
            where += QStringLiteral(" AND 1=0");
        } else {
            QStringList names;
            for (qsizetype i = 0; i < selection.meterIds->size(); ++i)
                names << QStringLiteral(":mid") + QString::number(i);
            where += QStringLiteral(" AND d.MeterId IN (") + names.join(u',') + u')';
        }
    }
    // The range takes the place of both the date window and the read-time test. Its lower end is
    // excluded and its upper end included: after 100 up to 103 takes rows 101, 102 and 103, so
    // adjoining ranges neither overlap nor leave a gap.
    if (selection.rows && selection.rows->contains(table))
        return where + QStringLiteral(" AND d.rowid > %1 AND d.rowid <= %2")
                           .arg(QString::fromLatin1(afterName(table)), QString::fromLatin1(upToName(table)));
    // An empty stamp leaves the time condition to the caller, as the hourly select needs.
    if (stamp.isEmpty())
        return where;
    where += QStringLiteral(" AND ((%1 >= :df AND %1 <= :dt)").arg(stamp);
    // The OR stays within the parenthesis opened above; outside it, rows of other scenarios'
    // meters would pass on their read time alone.
    if (selection.includeReadAt && !readAt.isEmpty())
        where += QStringLiteral(" OR (%1 >= :df AND %1 <= :dt)").arg(readAt);
    return where + u')';
}

QString profileSelect(const ExportSelection &selection, const char *table, const char *recordType,
                      int channels)
{
    return QStringLiteral("SELECT d.MeterId AS MeterId, d.MeterDateTime AS MeterDateTime, '%1' AS RecordType")
               .arg(QLatin1String(recordType))
           + nullObis() + channelList(channels, QStringLiteral(", d.c%1 AS c%1"))
           + QStringLiteral(", d.ReadAt AS ReadAt, NULL AS SlotDateTime FROM %1 d").arg(QLatin1String(table))
           + rowFilter(selection, QStringLiteral("d.MeterDateTime"), QStringLiteral("d.ReadAt"),
                       QString::fromLatin1(table));
}

// Gives one row per meter and hour, summed over the periods present. For a window from 00:00 to
// 23:00, the 00:15 row has hour start 00:00 and is taken, the 00:00 row belongs to 23:00 of the
// day before and is not, and the next day's 00:00 row belongs to 23:00 and is. No table name goes
// to the row filter, so the hours go by the date window and not by a row-id range of OsfData.
QString osfHourlySelect(const ExportSelection &selection)
{
    // The window is a test on the hour start alone. The first two conditions
    // only narrow the rows to those that can lie in a wanted hour, so the
    // table's index serves.
    return QStringLiteral("SELECT d.MeterId AS MeterId, ") + hourEnd()
           + QStringLiteral(" AS MeterDateTime, 'OSF' AS RecordType") + nullObis()
           + QStringLiteral(", ROUND(SUM(d.c1), 5) AS c1, ROUND(SUM(d.c2), 5) AS c2")
           + nullChannelsFrom(3)
           + QStringLiteral(", MAX(d.ReadAt) AS ReadAt, ") + hourStart()
           + QStringLiteral(" AS SlotDateTime FROM OsfData d") + rowFilter(selection, QString(), QString())
           + QStringLiteral(" AND d.MeterDateTime > datetime(:df, '-1 hour')"
                            " AND d.MeterDateTime <= datetime(:dt, '+1 hour')")
           + QStringLiteral(" AND ") + hourStart() + QStringLiteral(" >= :df AND ") + hourStart()
           + QStringLiteral(" <= :dt GROUP BY d.MeterId, ") + hourEnd();
}

QString indexSelect(const ExportSelection &selection)
{
    return QStringLiteral("SELECT d.MeterId AS MeterId, d.MeterDateTime AS MeterDateTime, 'TABLO' AS RecordType, "
                          "d.ObisCode AS ObisCode, d.HistoriID AS HistoriID, d.Val1 AS Val1, "
                          "d.Exponent AS Exponent, d.Description AS Description")
           + channelList(0, QString())
           + QStringLiteral(", d.ReadAt AS ReadAt, NULL AS SlotDateTime FROM MeterTable d")
           + rowFilter(selection, QStringLiteral("d.MeterDateTime"), QStringLiteral("d.ReadAt"),
                       QStringLiteral("MeterTable"));
}

QString screenSelect(const ExportSelection &selection)
{
    // The last read time serves as the time stamp, and the unit travels in the Exponent column, as
    // the shared column list has no unit. There is no separate read time, so includeReadAt changes
    // nothing here.
    return QStringLiteral("SELECT d.MeterId AS MeterId, d.LastReadDateTime AS MeterDateTime, "
                          "'DISPLAY' AS RecordType, d.ObisCode AS ObisCode, NULL AS HistoriID, "
                          "d.Val1 AS Val1, d.Unit AS Exponent, NULL AS Description")
           + channelList(0, QString())
           + QStringLiteral(", NULL AS ReadAt, NULL AS SlotDateTime FROM MeterDisplay d")
           + rowFilter(selection, QStringLiteral("d.LastReadDateTime"), QString(), QStringLiteral("MeterDisplay"));
}

QString sourceSelect(const ExportSelection &selection, ExportSource source)
{
    // Each source needs a case: the empty text returned at the end is no valid part of a UNION
    // ALL. The last argument of the profile cases is the number of c columns read from that table.
    switch (source) {
    case ExportSource::ProfileP01: return profileSelect(selection, "MeterData", "P.01", 16);
    case ExportSource::ProfileP02: return profileSelect(selection, "MeterDataExt", "P.02", 32);
    case ExportSource::OsfPeriods: return profileSelect(selection, "OsfData", "OSF", 2);
    case ExportSource::OsfHours: return osfHourlySelect(selection);
    case ExportSource::IndexTable: return indexSelect(selection);
    case ExportSource::ScreenRecords: return screenSelect(selection);
    }
    return QString();
}

ExportContentDef contentOf(const ExportSelection &selection)
{
    const std::optional<ExportContentDef> def = exportContent(selection.content);
    if (!def)
        throw ExportError(QStringLiteral("Unknown export content: ") + selection.content);
    return *def;
}

QString innerQuery(const ExportSelection &selection, const ExportContentDef &def)
{
    QStringList selects;
    for (ExportSource source : def.sources)
        selects << sourceSelect(selection, source);
    // UNION ALL keeps equal rows of different sources; a plain UNION would merge them.
    return selects.join(QStringLiteral(" UNION ALL "));
}

// A name used in several sub-selects is one SQLite parameter, so one bind serves them all. The
// meter names need no look at the text, since the row filter writes them for every source.
QList<std::pair<QByteArray, QVariant>> bindsOf(const ExportSelection &selection, const QString &sql)
{
    QList<std::pair<QByteArray, QVariant>> binds{{QByteArrayLiteral(":sid"), QVariant(selection.scenarioId)}};
    // A selection by row ids alone has no date window.
    if (sql.contains(QLatin1String(":df")))
        binds.append({QByteArrayLiteral(":df"), QVariant(DbDateTimeText(selection.from))});
    if (sql.contains(QLatin1String(":dt")))
        binds.append({QByteArrayLiteral(":dt"), QVariant(DbDateTimeText(selection.to))});
    if (selection.meterIds)
        for (qsizetype i = 0; i < selection.meterIds->size(); ++i)
            binds.append({QByteArrayLiteral(":mid") + QByteArray::number(i), QVariant(selection.meterIds->at(i))});
    // The marks may name tables that this content does not read; those have no parameter in the
    // text and are passed over.
    if (selection.rows)
        for (auto it = selection.rows->cbegin(); it != selection.rows->cend(); ++it)
            if (sql.contains(QString::fromLatin1(afterName(it.key())))) {
                binds.append({afterName(it.key()), QVariant(it->after)});
                binds.append({upToName(it.key()), QVariant(it->upTo)});
            }
    return binds;
}

} // namespace

Statement ExportSql::prepare(Database &db) const
{
    Statement statement = db.prepare(sql.toStdString());
    for (const auto &[name, value] : binds)
        statement.bindValue(std::string_view(name.constData(), static_cast<size_t>(name.size())), value);
    return statement;
}

QString DbDateTimeText(const QDateTime &value)
{
    // Zero-padded fields from year to second make text order equal time order, on which the window
    // comparisons rely. Milliseconds are dropped, and the value's time zone is not converted.
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

ExportSql BuildExportQuery(const ExportSelection &selection)
{
    const ExportContentDef def = contentOf(selection);
    // The first source decides for the whole statement, so the content must have at least one.
    const bool hourly = def.sources.front() == ExportSource::OsfHours;
    QString sql = QStringLiteral("SELECT d.MeterId AS MeterId, m.SerialNumber AS SerialNumber, m.AboneNo AS AboneNo, "
                                 "m.FirmaAdi AS FirmaAdi, m.KontakKisi AS KontakKisi, m.Eposta AS Eposta, "
                                 "m.Mult AS Mult, d.MeterDateTime AS MeterDateTime, d.RecordType AS RecordType");
    // The unmultiplied sums stand beside the multiplied channels: c1 = 2.5 with Mult 40 gives
    // RawImport 2.5 and c1 100. A NULL Mult counts as 1.
    if (hourly)
        sql += QStringLiteral(", d.SlotDateTime AS SlotDateTime, d.c1 AS RawImport, d.c2 AS RawExport, "
                              "COALESCE(m.Mult, 1) AS Multiplier");
    if (def.obisColumns)
        sql += QStringLiteral(", d.ObisCode AS ObisCode, d.HistoriID AS HistoriID, d.Val1 AS Val1, "
                              "d.Exponent AS Exponent, d.Description AS Description");
    for (int n = 1; n <= def.channels; ++n)
        sql += hourly ? QStringLiteral(", d.c%1 * COALESCE(m.Mult, 1) AS c%1").arg(n)
                      : QStringLiteral(", d.c%1 AS c%1").arg(n);
    // The inner join drops rows whose meter has no Meter row. Meters that share a serial number
    // come interleaved by time, and ExportMeterGroups puts such meters in one group.
    sql += QStringLiteral(" FROM (") + innerQuery(selection, def)
           + QStringLiteral(") d INNER JOIN Meter m ON m.Id = d.MeterId "
                            "ORDER BY m.SerialNumber, d.MeterDateTime, d.RecordType");
    return ExportSql{sql, bindsOf(selection, sql)};
}

QList<ExportPresenceProbe> BuildExportPresenceProbes(const ExportSelection &selection)
{
    const ExportContentDef def = contentOf(selection);
    QList<ExportPresenceProbe> probes;
    for (ExportSource source : def.sources) {
        QString recordType;
        switch (source) {
        case ExportSource::ProfileP01: recordType = QStringLiteral("P.01"); break;
        case ExportSource::ProfileP02: recordType = QStringLiteral("P.02"); break;
        case ExportSource::OsfPeriods:
        case ExportSource::OsfHours: recordType = QStringLiteral("OSF"); break;
        case ExportSource::IndexTable:
        // These sources have no channels; continue moves on to the next source, not merely out of
        // the switch.
        case ExportSource::ScreenRecords: continue;
        }
        const QString probe = QStringLiteral("SELECT 1 FROM (") + sourceSelect(selection, source)
                              + QStringLiteral(") LIMIT 1");
        // The binds come from this probe's own text, as the other sources' parameters do not occur
        // in it.
        probes.append({recordType, ExportSql{probe, bindsOf(selection, probe)}});
    }
    return probes;
}

Statement PrepareExportQuery(Database &db, const ExportSelection &selection)
{
    return BuildExportQuery(selection).prepare(db);
}

QList<QList<int>> ExportMeterGroups(Database &db, const ExportSelection &selection)
{
    Statement query = db.prepare("SELECT m.Id, m.SerialNumber FROM Meter m WHERE m.Id IN "
                                 "(SELECT ss.MeterId FROM SenaryoSayac ss WHERE ss.SenaryoId = :sid) "
                                 "ORDER BY m.SerialNumber, m.Id");
    query.bind(":sid", selection.scenarioId);
    QList<QList<int>> groups;
    QVariant lastSerial;
    while (query.step()) {
        const int id = query.integer(0);
        if (selection.meterIds && !selection.meterIds->contains(id))
            continue;
        const QVariant serial = query.value(1);
        // Equal serial numbers are adjacent thanks to the sort, so comparing with the last one
        // kept is enough: ids 3 and 7 under A and 5 under B give [3, 7] and [5]. The separate null
        // test keeps a NULL serial apart from a non-null one, however QVariant compares them.
        if (groups.isEmpty() || serial != lastSerial || serial.isNull() != lastSerial.isNull())
            groups.append(QList<int>());
        groups.last() << id;
        lastSerial = serial;
    }
    return groups;
}
