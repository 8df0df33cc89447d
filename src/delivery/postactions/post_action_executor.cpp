/*
 * Decides what follows a scenario's run and hands it to the runner. ExecutePostActions copies the
 * scenario's data, merges in the global settings and takes one of two ways. Data-only mode queues
 * just the bulk output; normal mode settles the window start, runs the Command step on the calling
 * thread, keeps the delivery seeds and queues the rest. The seeds must be kept before queueing,
 * because the worker may start at once.
 */
#include "delivery/postactions/post_action_executor.h"

#include "delivery/postactions/delivery_marks.h"
#include "delivery/postactions/mail_server_config.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"
#include "schedule/scenarios/senaryo_manager.h"

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool anyBulkFormat(const TSenaryoAksiyon &a)
{
    return a.BulkCsvEtkin || a.BulkExcelEtkin || a.BulkJsonEtkin || a.BulkTxtEtkin || a.BulkXmlEtkin;
}

bool anyBulkContent(const TSenaryoAksiyon &a)
{
    return a.BulkIcerikRapor || a.BulkIcerikProfil || a.BulkIcerikEndeks || a.BulkIcerikP01 || a.BulkIcerikP02
           || a.BulkIcerikEkran || a.BulkIcerikOSF || a.BulkIcerikRaporDosyasi;
}

// Covers the actions the worker carries out. The two command switches are left out because the
// Command step runs before anything is queued.
bool anyWorkerAction(const TSenaryoAksiyon &a)
{
    return a.EmailEtkin || a.BulkMailEtkin || a.SmsEtkin || a.ExportEtkin || a.BulkEtkin || a.WebPostEtkin;
}

// Takes the stored settings, not the merged ones, so the log shows what the scenario asked for
// beside the global switches that may overrule it.
void logEmailPolicy(const TSenaryoAksiyon &stored, const TMailServerConfig &config, bool found)
{
    if (!stored.EmailEtkin && !stored.BulkMailEtkin)
        return;
    LogWebPost(QStringLiteral("Email.Policy"),
               QStringLiteral("scenarioEmail=%1 scenarioBulkMail=%2 globalEmail=%3 globalBulkReport=%4 "
                              "configFound=%5 configPath=%6")
                   .arg(boolText(stored.EmailEtkin), boolText(stored.BulkMailEtkin), boolText(config.EmailEtkin),
                        boolText(config.BulkRaporEtkin), boolText(found), MailIniPath()));
    // Without the file the merge switches nothing off, so the false defaults in config are no
    // reason for a skip line.
    if (!found)
        return;
    if (!config.EmailEtkin)
        LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=Mail.ini Smtp.EmailEtkin is false"));
    if (stored.BulkMailEtkin && !config.BulkRaporEtkin)
        LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=Mail.ini Web.BulkRaporEtkin is false"));
}

} // namespace

QDateTime postActionRunWindowStart(const QDateTime &lastRunAt, const QDateTime &now)
{
    // A stored 1899-12-30 is a valid QDateTime, yet it counts as no earlier run.
    if (!lastRunAt.isValid() || lastRunAt <= QDateTime(QDate(1899, 12, 31), QTime(0, 0))) {
        LogWebPost(QStringLiteral("WebPost.Window"), QStringLiteral("runat_missing => fallback_last_5m"));
        return now.addSecs(-300);
    }
    // The division drops the remainder: 86459 s gives 1440 and keeps lastRunAt, 86460 s gives 1441
    // and is clamped. Because of std::abs, a last run lying in the future meets the same limit;
    // one ten minutes ahead is returned unchanged.
    const qint64 minutes = std::abs(lastRunAt.secsTo(now)) / 60;
    if (minutes > 1440) {
        LogWebPost(QStringLiteral("WebPost.Window"), QStringLiteral("runat_too_old => clamp_last_24h"));
        return now.addSecs(-24 * 3600);
    }
    return lastRunAt;
}

PostActionExecutor::PostActionExecutor(PostActionRunner &runner, ConnectionParams databaseParams,
                                       std::function<QDateTime()> now)
    : m_runner(runner)
    , m_databaseParams(std::move(databaseParams))
    , m_now(std::move(now))
{
}

QDateTime PostActionExecutor::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTime();
}

void PostActionExecutor::ExecutePostActions(TSenaryoManager &manager, int senaryoId)
{
    const TSenaryo *senaryo = manager.SenaryoById(senaryoId);
    if (!senaryo)
        return;
    // Copies: the Command step may reach the manager, which may change the scenario.
    const QString name = senaryo->Ad();
    const QDateTime lastRunAt = senaryo->LastRunAt();
    const int meterCount = senaryo->SayacSay();
    const TSenaryoAksiyon stored = senaryo->Aksiyon();

    TMailServerConfig config;
    const bool found = LoadMailServerConfig(config);
    logEmailPolicy(stored, config, found);
    TSenaryoAksiyon a = mergeActionSettings(stored, config, found);

    PostActionWork work;
    work.ScenarioId = senaryoId;
    work.ScenarioName = name;
    work.DatabaseParams = m_databaseParams;
    work.MeterCount = meterCount;

    if (a.DbDataOnlyMode) {
        a.EmailEtkin = a.ExportEtkin = a.SmsEtkin = a.WebPostEtkin = a.CmdTarihEtkin = a.CmdSaatEtkin = false;
        // Needs bulk itself, one way out (bulk mail or a file format) and one kind of content.
        // Bulk with CSV but no content is skipped; bulk mail with a content kind is queued even
        // without a format.
        if (!a.BulkEtkin || (!a.BulkMailEtkin && !anyBulkFormat(a)) || !anyBulkContent(a)) {
            LogWebPost(QStringLiteral("HistoryOnly.Skip"), QStringLiteral("reason=bulk_output_or_content_not_selected"));
            return;
        }
        work.Action = a;
        // The present time, not a window start. No seeds are kept on this path, as the three
        // deliveries that have marks were switched off above.
        work.RunAt = now();
        m_runner.QueuePostActionWork(work);
        return;
    }

    // The found test is essential: WebEtkin defaults to true, so without it a missing file would
    // force the web post on for every scenario that reaches this point.
    if (found && config.WebEtkin && !a.WebPostEtkin) {
        // Kept on purpose: "Mail.ini" saying WebEtkin posts every scenario's readings.
        a.WebPostEtkin = true;
        if (a.WebServerUrl.trimmed().isEmpty())
            a.WebServerUrl = config.WebServerUrl;
        if (a.WebApiKey.trimmed().isEmpty())
            a.WebApiKey = config.WebApiKey;
        LogWebPost(QStringLiteral("WebPost.Policy"), QStringLiteral("global_web_enabled => force_enable_webpost"));
    }
    if (!anyWorkerAction(a) && !a.CmdTarihEtkin && !a.CmdSaatEtkin) {
        LogWebPost(QStringLiteral("PostAction.Skip"), QStringLiteral("reason=no_enabled_actions"));
        return;
    }
    const QDateTime at = now();
    work.RunAt = postActionRunWindowStart(lastRunAt, at);
    work.QueuedAt = at;
    work.Action = a;

    const QString runId = makePostActionRunId(at, senaryoId);
    // Lives to the end of the function, so the lines logged while queueing carry the run id too.
    PostActionRunIdScope runIdScope(runId);
    const PostActionSteps &steps = m_runner.steps();
    if ((a.CmdTarihEtkin || a.CmdSaatEtkin) && steps.Command) {
        const PostActionCommandContext context{manager, a, senaryoId, name, at, runId};
        // RunPostActionStep logs and swallows what the step throws, so a failing command does not
        // keep the other actions from being queued.
        PostActionRunner::RunPostActionStep(QStringLiteral("Command"), [&] { steps.Command(context); });
    }
    if (anyWorkerAction(a)) {
        // Each delivery's mark holds this run's start before the run can be
        // lost to a stop or a crash.
        QStringList deliveries;
        if (a.WebPostEtkin)
            deliveries << kWebPostDelivery;
        if (a.ExportEtkin)
            deliveries << kExportDelivery;
        if (a.EmailEtkin)
            deliveries << kEmailDelivery;
        manager.KeepDeliveryMarkSeeds(senaryoId, deliveries, work.RunAt);
        m_runner.QueuePostActionWork(work);
    }
}
