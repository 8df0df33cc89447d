#include "delivery/exports/export_file.h"

#include "db/database.h"
#include "delivery/exports/channel_metadata.h"
#include "delivery/exports/export_values.h"
#include "delivery/exports/export_writers.h"
#include "sheet/sheet_error.h"

#include <QSet>

#include <array>
#include <cmath>

namespace {

// JSON keys of the fixed columns; every other column keeps its name.
QByteArray jsonKeyOf(const QString &column)
{
    static const std::array<std::pair<const char *, const char *>, 8> keys = {{
        {"MeterId", "meter_id"},
        {"SerialNumber", "serial"},
        {"AboneNo", "abone_no"},
        {"FirmaAdi", "firma"},
        {"KontakKisi", "kontak"},
        {"Eposta", "eposta"},
        {"Mult", "carpan"},
        {"MeterDateTime", "meter_datetime"},
    }};
    for (const auto &[name, key] : keys)
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QByteArray(key);
    return column.toUtf8();
}

// One result column and where its two metadata columns follow.
struct ResultColumn
{
    int channel = 0;          // N of a channel column cN, else 0
    bool numberByName = false; // Mult or a channel: a number whenever its text is one
};

class RowExporter
{
public:
    // The columns come from `query`; rows from the statement given to use().
    RowExporter(Statement &query, const ExportChannelMetadata &metadata)
        : m_query(&query), m_metadata(metadata)
    {
        const int count = query.columnCount();
        for (int i = 0; i < count; ++i) {
            const QString name = query.columnName(i);
            if (name == QLatin1String("MeterId"))
                m_meterColumn = i;
            else if (name == QLatin1String("RecordType"))
                m_typeColumn = i;
            ResultColumn column;
            if (IsChannelColumn(name))
                column.channel = name.mid(1).toInt();
            column.numberByName = column.channel > 0 || name.compare(QLatin1String("Mult"), Qt::CaseInsensitive) == 0;
            m_columns.push_back(column);

            const QString heading = column.channel > 0 ? metadata.headings.value(name, name) : name;
            m_headings << heading.toUtf8();
            m_fields << fieldNamed(name);
            if (column.channel > 0) {
                m_headings << (name + QStringLiteral("_ObisCode")).toUtf8()
                           << (name + QStringLiteral("_Exponent")).toUtf8();
                m_fields << fieldNamed(name + QStringLiteral("_ObisCode"))
                         << fieldNamed(name + QStringLiteral("_Exponent"));
            }
        }
        m_scratch.resize(count);
    }

    const QList<QByteArray> &headings() const { return m_headings; }

    // The objects of "channel_metadata", in the order the rows first named
    // their meter and record type.
    const QByteArray &jsonList() const { return m_jsonList; }

    void use(Statement &query)
    {
        m_query = &query;
        m_haveCurrent = false;
    }

    // The fields of the current row.
    const QList<ExportField> &fields()
    {
        const ExportChannelMetadata::Channels *channels = currentChannels();
        qsizetype out = 0;
        for (int i = 0; i < static_cast<int>(m_columns.size()); ++i) {
            ExportField &field = m_fields[out++];
            fillValue(field, i);
            const int channel = m_columns[static_cast<size_t>(i)].channel;
            if (channel == 0)
                continue;
            const qsizetype at = channel - 1;
            const bool known = channels && at < channels->present.size() && channels->present[at];
            field.label = known ? QByteArrayView(labelOf(i, *channels, at)) : QByteArrayView();
            ExportField &obis = m_fields[out++];
            ExportField &unit = m_fields[out++];
            obis.text = known ? QByteArrayView(channels->obisUtf8[at]) : QByteArrayView();
            unit.text = known ? QByteArrayView(channels->unitUtf8[at]) : QByteArrayView();
            obis.isNull = obis.text.isEmpty();
            unit.isNull = unit.text.isEmpty();
        }
        return m_fields;
    }

private:
    static ExportField fieldNamed(const QString &name)
    {
        ExportField field;
        field.name = name.toUtf8();
        field.jsonKey = jsonKeyOf(name);
        return field;
    }

    void fillValue(ExportField &field, int column)
    {
        QByteArray &scratch = m_scratch[column];
        field.isNumber = false;
        field.formatted = false;
        field.isNull = false;
        switch (m_query->type(column)) {
        case Statement::ValueType::Null:
            field.isNull = true;
            field.text = QByteArrayView();
            return;
        case Statement::ValueType::Integer:
            scratch.setNum(m_query->int64(column));
            field.text = scratch;
            field.isNumber = true;
            field.formatted = true;
            return;
        case Statement::ValueType::Real: {
            const double value = m_query->real(column);
            // Written in place: the scratch keeps its capacity from row to row.
            scratch.resize(kGeneralNumberMax);
            scratch.truncate(formatGeneralNumber(scratch.data(), value));
            field.text = scratch;
            // An infinity has no number form in JSON or a sheet: it goes as text.
            field.isNumber = std::isfinite(value);
            field.formatted = true;
            return;
        }
        default:
            field.text = m_query->utf8(column);
            field.isNumber = m_columns[static_cast<size_t>(column)].numberByName && isJsonNumberText(field.text);
            return;
        }
    }

    const ExportChannelMetadata::Channels *currentChannels()
    {
        if (m_meterColumn < 0 || m_typeColumn < 0 || m_metadata.byMeter.isEmpty())
            return nullptr;
        const qint64 meterId = m_query->int64(m_meterColumn);
        const QByteArrayView type = m_query->utf8(m_typeColumn);
        if (!m_haveCurrent || meterId != m_currentMeter || type != m_currentType) {
            m_haveCurrent = true;
            m_currentMeter = meterId;
            m_currentType = type.toByteArray();
            const QString key = ExportChannelMetadata::key(meterId, QString::fromUtf8(m_currentType));
            const auto found = m_metadata.byMeter.constFind(key);
            m_current = found == m_metadata.byMeter.constEnd() ? nullptr : &*found;
            m_labelCache.clear();
            if (m_current && !m_current->json.isEmpty() && !m_listed.contains(key)) {
                m_listed.insert(key);
                if (!m_jsonList.isEmpty())
                    m_jsonList += ',';
                m_jsonList += m_current->json;
            }
        }
        return m_current;
    }

    const QByteArray &labelOf(int column, const ExportChannelMetadata::Channels &channels, qsizetype at)
    {
        auto cached = m_labelCache.find(column);
        if (cached == m_labelCache.end()) {
            const TProfileChannelMetadata &meta = channels.byIndex[at];
            cached = m_labelCache.insert(
                column, ChannelLabel(meta.ObisCode, meta.UnitName, QStringLiteral("c") + QString::number(at + 1)).toUtf8());
        }
        return *cached;
    }

    Statement *m_query;
    const ExportChannelMetadata &m_metadata;
    std::vector<ResultColumn> m_columns;
    QList<QByteArray> m_headings;
    QList<ExportField> m_fields;
    QList<QByteArray> m_scratch;
    int m_meterColumn = -1;
    int m_typeColumn = -1;
    bool m_haveCurrent = false;
    qint64 m_currentMeter = 0;
    QByteArray m_currentType;
    const ExportChannelMetadata::Channels *m_current = nullptr;
    QHash<int, QByteArray> m_labelCache;
    QSet<QString> m_listed;
    QByteArray m_jsonList;
};

QByteArray jsonTail(const ExportFileRequest &request, const QByteArray &channelMetadata)
{
    const QDateTime generated = request.generatedAt.isValid() ? request.generatedAt : QDateTime::currentDateTime();
    QByteArray tail = ",\"channel_metadata\":[" + channelMetadata + "],\"scenario_id\":"
                      + QByteArray::number(request.selection.scenarioId) + ",\"scenario_name\":";
    appendJsonString(tail, request.scenarioName.toUtf8());
    tail += ",\"content\":";
    appendJsonString(tail, request.selection.content.toUtf8());
    tail += ",\"date_from\":";
    appendJsonString(tail, DbDateTimeText(request.selection.from).toUtf8());
    tail += ",\"date_to\":";
    appendJsonString(tail, DbDateTimeText(request.selection.to).toUtf8());
    tail += ",\"generated_at\":";
    appendJsonString(tail, DbDateTimeText(generated).toUtf8());
    return tail;
}

} // namespace

int ExportContentToFile(Database &db, const ExportFileRequest &request)
{
    // The rows pass once, in order: a page read is not read again, so a small
    // page cache serves as well as the connection's own and keeps the export
    // from growing the worker by it. The connection's setting comes back.
    class SmallPageCache
    {
    public:
        explicit SmallPageCache(Database &connection)
            : m_db(connection)
        {
            Statement current = m_db.prepare("PRAGMA cache_size");
            m_previous = current.step() ? current.int64(0) : 0;
            m_db.exec("PRAGMA cache_size = -256");
        }
        ~SmallPageCache()
        {
            try {
                m_db.exec("PRAGMA cache_size = " + std::to_string(m_previous));
            } catch (...) {
            }
        }
        SmallPageCache(const SmallPageCache &) = delete;
        SmallPageCache &operator=(const SmallPageCache &) = delete;

    private:
        Database &m_db;
        qint64 m_previous = 0;
    } smallCache(db);

    ExportSelection selection = request.selection;
    if (selection.content.compare(QLatin1String("OSF"), Qt::CaseInsensitive) == 0)
        selection.content = QStringLiteral("OSFHourly");

    // The rows go out one serial number at a time: each statement sorts only
    // the rows of the meters sharing one serial, so memory does not grow with
    // the export, and the order is that of the whole export. Each row is
    // read once: the headings need only which meters have rows, which the
    // metadata asks of the tables' indexes.
    const QList<QList<int>> groups = ExportMeterGroups(db, selection);
    Statement columns = PrepareExportQuery(db, selection);
    const ExportChannelMetadata metadata = CollectChannelMetadata(db, selection, groups);
    RowExporter rows(columns, metadata);
    try {
        std::unique_ptr<ExportFileWriter> writer =
            makeExportFileWriter(request.format, request.path, request.selection.content, request.sheetRowLimit);
        writer->writeHeadings(rows.headings());
        int count = 0;
        for (const QList<int> &group : groups) {
            ExportSelection part = selection;
            part.meterIds = group;
            Statement query = PrepareExportQuery(db, part);
            rows.use(query);
            while (query.step())
                writer->writeRow(count++, rows.fields());
        }
        writer->finish(jsonTail(request, rows.jsonList()));
        return count;
    } catch (const SheetError &error) {
        throw ExportError(error.message());
    }
}
