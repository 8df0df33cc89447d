#include "delivery/web/do_web_post.h"

#include "delivery/postactions/channel_labels.h"
#include "delivery/postactions/mail_server_config.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/web/kivo_web_client.h"
#include "delivery/web/web_outbox.h"
#include "platform/web_switch.h"

void DoWebPost(const TSenaryoAksiyon &Action, int ScenarioId, const QString &ScenarioName, const QDateTime &Since,
               const WebPostStepContext &context)
{
    Q_UNUSED(ScenarioName);
    const WebPostLog &log = context.log;
    const auto skip = [&](const QString &reason) { log(QStringLiteral("WebPost.Skip"), reason); };
    if (!IsWebEnabled())
        return skip(QStringLiteral("reason=web_posting_switched_off"));
    const TSenaryoAksiyon effective = EffectiveActionSettings(Action);
    if (!effective.WebPostEtkin)
        return skip(QStringLiteral("reason=action_webpost_disabled"));
    if (effective.WebServerUrl.trimmed().isEmpty())
        return skip(QStringLiteral("reason=web_server_url_empty"));
    if (effective.WebApiKey.trimmed().isEmpty())
        return skip(QStringLiteral("reason=web_api_key_empty"));
    if (!context.workerDatabase)
        return skip(QStringLiteral("reason=datamodule_not_assigned"));

    const QString sinceText = DbDateTimeText(Since);
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = effective.WebServerUrl;
    settings.ApiKey = effective.WebApiKey;
    settings.TimeoutMS = 10000;
    settings.RetryMax = 3;
    StartOutboxWorker();
    log(QStringLiteral("Web.Outbox"), QStringLiteral("db=") + OutboxDbPath());
    log(QStringLiteral("Web.Outbox"), QStringLiteral("start pending=%1").arg(OutboxPendingCount()));

    TKivoWebClient client(settings, *context.workerDatabase);
    client.setStopFlag(context.stop);
    Database db = Database::open(*context.workerDatabase);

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
    context.runStep(QStringLiteral("SyncMeters"), syncMeters);

    PostMeterRLRows(client, ScenarioId, sinceText, db, log);
    PostMeterDataRows(client, ScenarioId, sinceText, effective.WebPostRowData, db, log);
    PostOsfDataRows(client, ScenarioId, sinceText, effective.WebPostRowData, db, log);
    PostMeterDataExtRows(client, ScenarioId, sinceText, effective.WebPostRowData, db, log);
    PostMeterEventRows(client, ScenarioId, sinceText, db, log);
    PostMeterTableRows(client, ScenarioId, sinceText, db, log);

    if (client.stopRequested())
        log(QStringLiteral("WebPost.Stop"), QStringLiteral("reason=program_closing"));
    log(QStringLiteral("Web.Outbox"), QStringLiteral("end pending=%1").arg(OutboxPendingCount()));
}

void RunWebPostStep(const PostActionStepContext &context)
{
    WebPostStepContext web;
    web.workerDatabase = context.Work.DatabaseParams;
    web.log = &LogWebPost;
    web.runStep = &PostActionRunner::RunPostActionStep;
    web.stop = &context.ShutdownRequested;
    DoWebPost(context.Action(), context.Work.ScenarioId, context.Work.ScenarioName, context.Work.RunAt, web);
}
