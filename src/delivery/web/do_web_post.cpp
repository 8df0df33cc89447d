#include "delivery/web/do_web_post.h"

#include "delivery/web/kivo_web_client.h"
#include "delivery/web/web_outbox.h"
#include "platform/web_switch.h"

#include <exception>

namespace {

void runLoggedStep(const WebPostLog &log, const QString &name, const std::function<void()> &proc)
{
    log(name, QStringLiteral("start"));
    try {
        proc();
    } catch (const std::exception &error) {
        log(name, QStringLiteral("hata: ") + QString::fromUtf8(error.what()));
        return;
    }
    log(name, QStringLiteral("ok"));
}

} // namespace

void DoWebPost(const WebPostSettings &Action, int ScenarioId, const QDateTime &Since, const WebPostStepContext &context)
{
    const WebPostLog &log = context.log;
    const auto skip = [&](const QString &reason) { log(QStringLiteral("WebPost.Skip"), reason); };
    if (!IsWebEnabled())
        return skip(QStringLiteral("reason=web_posting_switched_off"));
    if (!Action.WebPostEtkin)
        return skip(QStringLiteral("reason=action_webpost_disabled"));
    if (Action.WebServerUrl.trimmed().isEmpty())
        return skip(QStringLiteral("reason=web_server_url_empty"));
    if (Action.WebApiKey.trimmed().isEmpty())
        return skip(QStringLiteral("reason=web_api_key_empty"));
    if (!context.workerDatabase)
        return skip(QStringLiteral("reason=datamodule_not_assigned"));

    const QString sinceText = dbDateTimeText(Since);
    TWebSettings settings = TWebSettings::Default();
    settings.ServerUrl = Action.WebServerUrl;
    settings.ApiKey = Action.WebApiKey;
    settings.TimeoutMS = 10000;
    settings.RetryMax = 3;
    StartOutboxWorker();
    log(QStringLiteral("Web.Outbox"), QStringLiteral("db=") + OutboxDbPath());
    log(QStringLiteral("Web.Outbox"), QStringLiteral("start pending=%1").arg(OutboxPendingCount()));

    TKivoWebClient client(settings, context.workerDatabase->toText());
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
    if (context.runStep)
        context.runStep(QStringLiteral("SyncMeters"), syncMeters);
    else
        runLoggedStep(log, QStringLiteral("SyncMeters"), syncMeters);

    PostMeterRLRows(client, ScenarioId, sinceText, db, log);
    PostMeterDataRows(client, ScenarioId, sinceText, Action.WebPostRowData, db, log);
    PostOsfDataRows(client, ScenarioId, sinceText, Action.WebPostRowData, db, log);
    PostMeterDataExtRows(client, ScenarioId, sinceText, Action.WebPostRowData, db, log);
    PostMeterEventRows(client, ScenarioId, sinceText, db, log);
    PostMeterTableRows(client, ScenarioId, sinceText, db, log);

    log(QStringLiteral("Web.Outbox"), QStringLiteral("end pending=%1").arg(OutboxPendingCount()));
}
