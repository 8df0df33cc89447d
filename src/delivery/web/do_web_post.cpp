/*
 * Carries out the web post step of a scenario: it checks the switches and settings, prepares the
 * outbox and the client, and posts one table after another. RunWebPostStep() supplies the worker's
 * database, log, stop flag and delivery marks, and DoWebPost() does the work with them. Where
 * marks are given, each marked table gets a range to post and a callback that saves its end. Once
 * a stop is requested, the connection test and the meter list are left out, but the posters still
 * run so that their rows can be queued.
 */
#include "delivery/web/do_web_post.h"

#include "delivery/postactions/channel_labels.h"
#include "delivery/postactions/mail_server_config.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/outbox_queueing.h"
#include "delivery/web/web_outbox.h"
#include "platform/web_switch.h"

namespace {

// The outbox file and its waiting rows, at the start of the step. A damaged
// outbox is named here and the step goes on: the service still gets the posts.
void reportOutboxAtStart(const WebPostLog &log)
{
    const QString tag = QStringLiteral("Web.Outbox");
    try {
        StartOutboxWorker();
        log(tag, QStringLiteral("db=") + OutboxDbPath());
        log(tag, QStringLiteral("start pending=%1").arg(OutboxPendingCount()));
    } catch (const std::exception &error) {
        log(tag, QStringLiteral("hata: ") + QString::fromUtf8(error.what()));
    }
}

// The mark of one table, or none when the step posts by date.
class TableMark
{
public:
    TableMark(DeliveryMarks *marks, const QString &table)
    {
        if (!marks)
            return;
        m_mark.rows = marks->range(table);
        // The end of the range is copied now, so the callback saves exactly the point this range
        // reached, even when newer rows arrive during the post.
        m_mark.done = [marks, table, upTo = m_mark.rows.upTo] { marks->save(table, upTo); };
        m_given = true;
    }
    // Points into this object, so it must not be used after the TableMark is gone.
    const WebTableMark *get() const { return m_given ? &m_mark : nullptr; }

private:
    WebTableMark m_mark;
    bool m_given = false;
};

void postTables(TKivoWebClient &client, int scenarioId, const QString &sinceText, bool rowData, Database &db,
                const WebPostLog &log, DeliveryMarks *marks)
{
    // The TableMark is a temporary that lives until the poster called with it returns, which is as
    // long as its pointer is needed. Each range is read just before its own table is posted.
    const auto mark = [marks](const char *table) { return TableMark(marks, QString::fromLatin1(table)); };
    PostMeterRLRows(client, scenarioId, sinceText, db, log, mark("MeterRL").get());
    PostMeterDataRows(client, scenarioId, sinceText, rowData, db, log, mark("MeterData").get());
    PostOsfDataRows(client, scenarioId, sinceText, rowData, db, log, mark("OsfData").get());
    PostMeterDataExtRows(client, scenarioId, sinceText, rowData, db, log, mark("MeterDataExt").get());
    PostMeterEventRows(client, scenarioId, sinceText, db, log, mark("MeterEvent").get());
    // Takes no mark: these rows are chosen by sinceText even when the scenario has marks.
    PostMeterTableRows(client, scenarioId, sinceText, db, log);
}

} // namespace

bool DoWebPost(const TSenaryoAksiyon &Action, int ScenarioId, const QString &ScenarioName, const QDateTime &Since,
               const WebPostStepContext &context)
{
    Q_UNUSED(ScenarioName);
    const WebPostLog &log = context.log;
    // Gives every early exit the same shape: one log line with the reason, and false as the
    // result.
    const auto skip = [&](const QString &reason) {
        log(QStringLiteral("WebPost.Skip"), reason);
        return false;
    };
    if (!IsWebEnabled())
        return skip(QStringLiteral("reason=web_posting_switched_off"));
    // The checks below and the client use these effective settings, not the fields of Action
    // itself.
    const TSenaryoAksiyon effective = EffectiveActionSettings(Action);
    if (!effective.WebPostEtkin)
        return skip(QStringLiteral("reason=action_webpost_disabled"));
    if (effective.WebServerUrl.trimmed().isEmpty())
        return skip(QStringLiteral("reason=web_server_url_empty"));
    if (effective.WebApiKey.trimmed().isEmpty())
        return skip(QStringLiteral("reason=web_api_key_empty"));
    // Must come before the client and the database are made, as both dereference this optional.
    if (!context.workerDatabase)
        return skip(QStringLiteral("reason=datamodule_not_assigned"));

    const QString sinceText = DbDateTimeText(Since);
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = effective.WebServerUrl;
    settings.ApiKey = effective.WebApiKey;
    settings.TimeoutMS = 10000;
    settings.RetryMax = 3;
    reportOutboxAtStart(log);

    TKivoWebClient client(settings, *context.workerDatabase);
    client.setStopFlag(context.stop);
    Database db = Database::open(*context.workerDatabase);

    // A stopped run only queues its rows: nothing here needs the network.
    if (!client.stopRequested()) {
        // A failed test is only logged; the meter list and the rows are still tried afterwards.
        const TWebSyncResult health = client.TestConnection();
        if (health.Success)
            log(QStringLiteral("Web.Connect"), QStringLiteral("ok url=") + settings.ServerUrl);
        else
            log(QStringLiteral("Web.Connect"), QStringLiteral("hata url=%1 code=%2 msg=%3")
                                                   .arg(settings.ServerUrl)
                                                   .arg(health.HttpCode)
                                                   .arg(health.Message));

        const auto syncMeters = [&] {
            const TWebSyncResult result = client.SyncMeters(&db);
            log(QStringLiteral("SyncMeters"),
                result.Success ? QStringLiteral("ok") : QStringLiteral("hata: ") + result.Message);
        };
        // Called without a check for an empty function, so the context must carry a runStep
        // whenever the step can get this far without a stop.
        context.runStep(QStringLiteral("SyncMeters"), syncMeters);
    }

    {
        // The braces end this guard before the closing log lines, so the pending count below is
        // taken after its destructor has run. The destructor also runs when a poster throws.
        const StopQueueFlush queueTheRest(client, log);
        postTables(client, ScenarioId, sinceText, effective.WebPostRowData, db, log, context.marks);
    }

    // Asked again because the stop may have come while the tables were being posted.
    if (client.stopRequested())
        log(QStringLiteral("WebPost.Stop"), QStringLiteral("reason=program_closing"));
    log(QStringLiteral("Web.Outbox"), QStringLiteral("end pending=") + outboxPendingText());
    // Failed requests do not matter here as long as their rows reached the outbox; one row that
    // could not be queued makes the result false.
    return client.notQueuedCount() == 0;
}

void RunWebPostStep(const PostActionStepContext &context)
{
    // The program's end waits for the rows and their marks together: rows
    // queued at a stop with their mark left behind would be sent again.
    const WebWindowHold rowsAndMarks;
    const PostActionWork &work = context.Work;
    // Declared after rowsAndMarks and so destroyed before it: the hold still stands while the
    // marks go. The context below only borrows this object, which is enough because DoWebPost()
    // finishes before it goes out of scope.
    DeliveryMarks marks(context.Connection, work.ScenarioId, kWebPostDelivery, work.RunAt);
    WebPostStepContext web;
    web.workerDatabase = work.DatabaseParams;
    web.log = &LogWebPost;
    web.runStep = &PostActionRunner::RunPostActionStep;
    web.stop = &context.ShutdownRequested;
    web.marks = &marks;
    DoWebPost(context.Action(), work.ScenarioId, work.ScenarioName, work.RunAt, web);
}
