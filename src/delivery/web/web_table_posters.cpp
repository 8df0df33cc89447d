#include "delivery/web/web_table_posters.h"

#include "db/database.h"
#include "delivery/postactions/channel_labels.h"
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/web_outbox.h"
#include "delivery/web/web_table_queries.h"

#include <QHash>
#include <QSet>

namespace {

WebTableScope newRowsScope(int scenarioId)
{
    return scenarioId > 0 ? WebTableScope::Scenario : WebTableScope::Recent;
}

Statement prepareQuery(Database &db, const WebTableQuery &query, const QString &sinceText, int scenarioId,
                       const WebTableMark *mark = nullptr)
{
    Statement statement = db.prepare(query.sql);
    if (query.usesRtime)
        statement.bind(":rtime", sinceText);
    if (query.usesSid)
        statement.bind(":sid", scenarioId);
    if (query.usesMark && mark)
        statement.bind(":after", mark->rows.after).bind(":upto", mark->rows.upTo);
    return statement;
}

WebTableScope scopeOf(int scenarioId, const WebTableMark *mark)
{
    return mark && scenarioId > 0 ? WebTableScope::ScenarioMarked : newRowsScope(scenarioId);
}

// Sent and failed rows of one poster.
struct Tally
{
    QString table;
    const WebPostLog &log;
    bool logFailures = true;
    int sent = 0;
    int failed = 0;
    int keptNowhere = 0;

    void count(const TWebSyncResult &result)
    {
        if (result.Success) {
            ++sent;
            return;
        }
        ++failed;
        if (result.NotQueued)
            ++keptNowhere;
        // The posts taken at the stop are counted when the client writes them.
        if (result.QueuedAtStop)
            return;
        // A row kept nowhere is said in every poster.
        if (logFailures || result.NotQueued)
            log(QStringLiteral("Outbox.Enqueue"), table + QLatin1Char(' ') + result.Message);
    }

    // The posts taken at the stop are written first, so the count line
    // counts them among the outbox's rows; then the mark moves when every
    // row was sent or queued.
    void finish(TKivoWebClient &client, int scenarioId, const WebTableMark *mark, bool withOutbox = true)
    {
        keptNowhere += client.flushStopQueue(log);
        say(scenarioId, withOutbox);
        if (mark && mark->done && keptNowhere == 0)
            mark->done();
    }

    void say(int scenarioId, bool withOutbox) const
    {
        if (sent == 0 && failed == 0 && scenarioId <= 0)
            return;
        QString text = QStringLiteral("sent=%1 failed=%2").arg(sent).arg(failed);
        if (withOutbox)
            text += QStringLiteral(" pendingOutbox=") + outboxPendingText();
        log(table, text);
    }
};

// A table of channel values: `MeterData` (readings), `OsfData` and
// `MeterDataExt` (load-profile records).
struct ChannelTable
{
    const char *name;
    const char *labelKind;
    int channels;
    bool reading; // one `MeterData` row per reading; else one profile period
    bool skipEmptyRows;
    WebTableQuery (*query)(WebTableScope);
};

// Posts the rows of one query; returns how many rows it read. Rows that are
// due (`resend` false) are all handed to the client, which queues them in the
// outbox once the stop is raised; a resend of rows that every run selects
// again ends at the stop instead.
int postChannelRows(const ChannelTable &table, Statement &rows, TKivoWebClient &client, int scenarioId,
                    bool wrapper, Database &db, Tally &tally, bool resend)
{
    QHash<int, QStringList> labelsOfMeter;
    const QString kind = QString::fromLatin1(table.labelKind);
    int read = 0;
    while (!(resend && client.stopRequested()) && rows.step()) {
        ++read;
        const int meterId = rows.integer(0);
        auto labels = labelsOfMeter.constFind(meterId);
        if (labels == labelsOfMeter.constEnd())
            labels = labelsOfMeter.insert(meterId, BuildChannelLabels(meterId, kind, table.channels, &db));
        const int used = table.skipEmptyRows ? UsedChannelCount(rows, *labels, table.channels) : table.channels;
        if (used == 0)
            continue;

        QList<double> values;
        QList<bool> nulls;
        for (int i = 0; i < used; ++i) {
            const bool isNull = rows.isNull(3 + i);
            values.append(isNull ? 0.0 : rows.real(3 + i));
            nulls.append(isNull);
        }
        const QStringList names = labels->mid(0, used);
        const QString serial = rows.text(1);
        const QDateTime date = storedDateTime(rows.text(2));
        if (table.reading)
            tally.count(client.SendReadingSync(serial, date, values, meterId, scenarioId, wrapper, names, nulls));
        else
            tally.count(client.SendLoadProfileSync(serial, date, {values}, meterId, scenarioId, wrapper, names,
                                                   QString::fromLatin1(table.labelKind), {nulls}));
    }
    return read;
}

void postChannelTable(const ChannelTable &table, TKivoWebClient &client, int scenarioId, const QString &sinceText,
                      bool wrapper, Database &db, const WebPostLog &log, const WebTableMark *mark)
{
    Tally tally{QString::fromLatin1(table.name), log};
    int read = 0;
    {
        Statement rows = prepareQuery(db, table.query(scopeOf(scenarioId, mark)), sinceText, scenarioId, mark);
        read = postChannelRows(table, rows, client, scenarioId, wrapper, db, tally, false);
    }
    // The latest rows of a scenario with nothing new were due in earlier
    // runs; the next run with nothing new sends them again, so at the stop
    // they are neither sent nor queued.
    if (read == 0 && scenarioId > 0 && !client.stopRequested()) {
        Statement latest = prepareQuery(db, table.query(WebTableScope::ScenarioLatest), sinceText, scenarioId);
        postChannelRows(table, latest, client, scenarioId, wrapper, db, tally, true);
    }
    tally.finish(client, scenarioId, mark);
}

const ChannelTable kMeterData{"MeterData", "P.01", 16, true, true, &meterDataQuery};
const ChannelTable kOsfData{"OsfData", "OSF", 2, false, false, &osfDataQuery};
const ChannelTable kMeterDataExt{"MeterDataExt", "P.02", 32, false, true, &meterDataExtQuery};

QSet<QString> postedReadoutTypes(Database &db, int scenarioId)
{
    QSet<QString> types;
    Statement rules = db.prepare(kPostedReadoutRules);
    rules.bind(":sid", scenarioId);
    while (rules.step()) {
        const QString type = readoutTypeOfRule(rules.integer(0));
        if (!type.isEmpty())
            types.insert(type);
    }
    return types;
}

} // namespace

QString outboxPendingText()
{
    try {
        return QString::number(OutboxPendingCount());
    } catch (const DbError &) {
        return QStringLiteral("unreadable");
    }
}

QDateTime storedDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const QString &format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")}) {
        const QDateTime when = QDateTime::fromString(trimmed, format);
        if (when.isValid())
            return when;
    }
    return QDateTime::fromString(trimmed, Qt::ISODateWithMs);
}

void PostMeterRLRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, Database &Connection,
                     const WebPostLog &log, const WebTableMark *mark)
{
    Tally tally{QStringLiteral("MeterRL"), log, false};
    const QSet<QString> types = ScenarioId > 0 ? postedReadoutTypes(Connection, ScenarioId) : QSet<QString>();
    if (!types.isEmpty()) {
        Statement rows = prepareQuery(Connection, meterRLQuery(mark != nullptr), SinceText, ScenarioId, mark);
        while (rows.step()) {
            const QString type = rows.text(4);
            if (!types.contains(type))
                continue;
            tally.count(Client.SendReadoutSync(rows.text(2), storedDateTime(rows.text(3)), type, rows.text(5),
                                               rows.int64(0), rows.integer(1), ScenarioId));
        }
    }
    tally.finish(Client, ScenarioId, mark, false);
}

void PostMeterDataRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, bool UseRowDataWrapper,
                       Database &Connection, const WebPostLog &log, const WebTableMark *mark)
{
    postChannelTable(kMeterData, Client, ScenarioId, SinceText, UseRowDataWrapper, Connection, log, mark);
}

void PostOsfDataRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, bool UseRowDataWrapper,
                     Database &Connection, const WebPostLog &log, const WebTableMark *mark)
{
    postChannelTable(kOsfData, Client, ScenarioId, SinceText, UseRowDataWrapper, Connection, log, mark);
}

void PostMeterDataExtRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, bool UseRowDataWrapper,
                          Database &Connection, const WebPostLog &log, const WebTableMark *mark)
{
    postChannelTable(kMeterDataExt, Client, ScenarioId, SinceText, UseRowDataWrapper, Connection, log, mark);
}

void PostMeterEventRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, Database &Connection,
                        const WebPostLog &log, const WebTableMark *mark)
{
    Tally tally{QStringLiteral("MeterEvent"), log};
    {
        Statement rows =
            prepareQuery(Connection, meterEventQuery(scopeOf(ScenarioId, mark)), SinceText, ScenarioId, mark);
        while (rows.step())
            tally.count(Client.SendEventSync(rows.text(1), storedDateTime(rows.text(2)), rows.text(3), rows.text(4),
                                             rows.text(5), rows.integer(0), ScenarioId));
    }
    tally.finish(Client, ScenarioId, mark);
}

void PostMeterTableRows(TKivoWebClient &Client, int ScenarioId, const QString &SinceText, Database &Connection,
                        const WebPostLog &log)
{
    Tally tally{QStringLiteral("MeterTable"), log};
    {
        // A scenario sends every index value of its meters at every run, so
        // at the stop the rest waits for the next run rather than the outbox;
        // the recent ones are due once and are queued.
        const bool resend = ScenarioId > 0;
        Statement rows = prepareQuery(Connection, meterTableQuery(newRowsScope(ScenarioId)), SinceText, ScenarioId);
        while (!(resend && Client.stopRequested()) && rows.step())
            tally.count(Client.SendObisSnapshotSync(rows.text(1), storedDateTime(rows.text(2)), rows.text(3),
                                                    rows.text(4), rows.text(5), rows.text(6), rows.text(7),
                                                    rows.integer(0), ScenarioId, rows.text(8)));
    }
    tally.finish(Client, ScenarioId, nullptr);
}
