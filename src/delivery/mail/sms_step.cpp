/*
 * Texts a scenario's telephone numbers and dispatches its date and time commands. The SMS path
 * merges the settings, collects a map from number to meters, then builds and posts one form per
 * number through a single HTTP client. The command path only picks the codes and calls the
 * manager's handler. Both return at once while the web switch is off.
 */
#include "delivery/mail/sms_step.h"

#include "delivery/mail/sms_gateway.h"
#include "delivery/postactions/mail_server_config.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_steps.h"
#include "delivery/postactions/post_action_templates.h"
#include "delivery/web/http_call.h"
#include "platform/web_switch.h"
#include "schedule/scenarios/senaryo_manager.h"

#include <exception>

void RunSmsStep(const SmsStepRun &run)
{
    if (!IsWebEnabled())
        return;
    const TSenaryoAksiyon a = EffectiveActionSettings(run.action);
    if (!a.SmsEtkin || a.SmsApiUrl.trimmed().isEmpty())
        return;

    RecipientMap numbers;
    LoadScenarioContacts(run.scenarioId, ContactColumn::CepTel, false, numbers);
    // The fallback list names no meters, so each number gets all meters of the scenario and the
    // count in the text is the same for each. A number listed twice is kept once.
    if (numbers.isEmpty()) {
        QStringList listed;
        SplitContacts(a.SmsTelefon, false, listed);
        PostActionIdList ids;
        LoadScenarioMeterIds(run.scenarioId, ids);
        for (const QString &number : listed)
            if (!numbers.contains(number))
                numbers.insert(number, ids);
    }
    if (numbers.isEmpty())
        return;

    HttpCall http;
    for (auto it = numbers.cbegin(); it != numbers.cend() && !(run.stop && run.stop->load()); ++it) {
        // Without a fixed time the clock is read anew for each number, so the texts of a long run
        // can differ in their minute.
        const QDateTime now = run.now.isValid() ? run.now : QDateTime::currentDateTime();
        const int meterCount = static_cast<int>(it.value().size());
        const QString text =
            a.SmsMesajSablon.trimmed().isEmpty()
                ? QStringLiteral("Vemra-Lok: \"%1\" senaryosu tamamlandı. Tarih: %2 | Sayaç: %3")
                      .arg(run.scenarioName, now.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                      .arg(meterCount)
                : ExpandTextTemplate(a.SmsMesajSablon, run.scenarioName, run.scenarioId, now, it.key(), meterCount,
                                     nullptr, QString(), QDateTime(), QDateTime());
        TMailServerConfig config;
        const bool found = LoadMailServerConfig(config);
        const SmsGatewayForm form{a.SmsApiKey, config.SmsPassword, DigitsOnly(it.key()), text,
                                  SmsMessageHeader(found, config.SmsOriginator, config.SmsChannelCode)};
        try {
            PostSmsForm(http, a.SmsApiUrl, form, run.stop);
        } catch (const std::exception &error) {
            // A post abandoned by the stop arrives here too: it is logged like other failures, and
            // the loop condition then ends the run.
            LogWebPost(QStringLiteral("SMS.Post"), QStringLiteral("hata: ") + QString::fromUtf8(error.what()));
        }
    }
}

void RunSenaryoCommandStep(const PostActionCommandContext &context)
{
    if (!IsWebEnabled())
        return;
    // The action is used as the context holds it, without the merge that RunSmsStep makes.
    const TSenaryoAksiyon &a = context.Action;
    if (!a.CmdTarihEtkin && !a.CmdSaatEtkin)
        return;
    const QString tarihObis = a.CmdTarihObis.trimmed().isEmpty() ? QStringLiteral("0.9.2") : a.CmdTarihObis.trimmed();
    const QString saatObis = a.CmdSaatObis.trimmed().isEmpty() ? QStringLiteral("0.9.1") : a.CmdSaatObis.trimmed();
    // Both codes are passed even when only one command is on; the two flags tell them apart. With
    // no handler set, nothing happens.
    if (context.Manager.OnSenaryoCommandDispatch)
        context.Manager.OnSenaryoCommandDispatch(context.SenaryoId, a.CmdTarihEtkin, a.CmdSaatEtkin, tarihObis,
                                                 saatObis, context.RunAt);
}
