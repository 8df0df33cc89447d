#include "app/automatic_runs.h"

#include "db/dm_connection.h"
#include "delivery/postactions/post_action_executor.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/postactions/post_action_runner.h"
#include "delivery/postactions/scenario_settings_preview.h"
#include "delivery/scenarios/scenario_connection_keys.h"
#include "delivery/ui/scenarios/scenario_manager_window.h"
#include "delivery/web/web_outbox.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "schedule/ui/baglanti_sec_dialog.h"
#include "schedule/ui/oto_okuma_yonetici.h"
#include "schedule/ui/sayac_sec_dialog.h"
#include "util/log_hub.h"

AutomaticRuns::AutomaticRuns(Services services, DmConnection *connection, WallClock clock)
    : m_services(std::move(services))
    , m_connection(connection)
    , m_cron(std::make_unique<TmaxCron>(clock))
    , m_postActionRunner(std::make_unique<PostActionRunner>(installedPostActionSteps()))
{
    m_cron->setLogSink([this](const QString &line) { AddOtoLog(line); });
    SetPostActionLogSink([](const QString &tag, const QString &msg) { PostActionLogToUi(tag, msg); });
    m_postActions = std::make_unique<PostActionExecutor>(*m_postActionRunner,
                                                         connection ? connection->params() : ConnectionParams());
    m_scenarios = std::make_unique<SenaryoRunController>(static_cast<SenaryoRunHost &>(*this), *m_cron, connection,
                                                         connection ? m_postActions.get() : nullptr);
    m_groups = std::make_unique<GroupRunController>(static_cast<GroupRunHost &>(*this), *m_cron, connection,
                                                    std::move(clock));
    m_groups->setSenaryoManager(&m_scenarios->manager());
}

AutomaticRuns::~AutomaticRuns()
{
    // No post-action work from here on; the groups and scenarios leave the
    // scheduler before it goes, the workers are joined before the runner goes.
    // The group manager window goes with the groups, the connection and the
    // hooks it was opened for.
    SetPostActionLogSink(nullptr);
    m_scenarioWindow.reset();
    delete TfrmOtoOkumaYonetici::instance();
    m_groups.reset();
    m_scenarios.reset();
    m_postActions.reset();
    m_postActionRunner.reset();
    m_cron.reset();
}

void AutomaticRuns::startAtFirstShow(bool startGroups, bool startScenarios)
{
    m_groups->startUpGroups(startGroups);
    RefreshOtoGrupList();
    m_scenarios->startUpScenarios(startScenarios);
    UpdateSenaryoButtons();
}

bool AutomaticRuns::SenaryoAktifMi() const
{
    return m_scenarios->SenaryoAktifMi();
}

bool AutomaticRuns::otoReadingOn() const
{
    return OtoGrupAktifMi() || (m_otoStarted && SenaryoAktifMi());
}

void AutomaticRuns::RunPendingSenaryoPostActions()
{
    m_scenarios->RunPendingSenaryoPostActions();
}

void AutomaticRuns::senAcilisBaslatTicked()
{
    m_otoStarted = false; // the scenarios run on their own from here on
    m_scenarios->manager().LoadFromDB();
    m_scenarios->manager().StartAll();
    RefreshSenaryoList();
    UpdateSenaryoButtons();
}

bool AutomaticRuns::OtoGrupAktifMi() const
{
    return m_groups->OtoGrupAktifMi();
}

void AutomaticRuns::RefreshOtoGrupList()
{
    if (m_services.refreshGroupList)
        m_services.refreshGroupList();
}

void AutomaticRuns::RefreshSenaryoList()
{
    if (m_services.refreshScenarioList)
        m_services.refreshScenarioList();
}

void AutomaticRuns::rebuildGroupsAfterMeterChange(const QString &cronText)
{
    m_groups->rebuildAfterMeterChange(cronText);
}

void AutomaticRuns::acOtoOkumaBaslat()
{
    m_groups->acOtoOkumaBaslatExecute(m_services.cronText ? m_services.cronText() : QString());
}

void AutomaticRuns::acOtoOkumaDurdur()
{
    m_groups->acOtoOkumaDurdurExecute();
}

void AutomaticRuns::acOtoYoneticiAc()
{
    m_groups->acOtoYoneticiAcExecute();
}

void AutomaticRuns::acOtoYeniSenaryo()
{
    m_groups->acOtoYeniSenaryoExecute();
}

void AutomaticRuns::acSenaryoBaslat()
{
    m_otoStarted = false; // the scenarios run on their own from here on
    m_groups->acSenaryoBaslatExecute();
}

void AutomaticRuns::StartSenaryo(int senaryoId)
{
    m_otoStarted = false; // the scenarios run on their own from here on
    m_scenarios->manager().StartSenaryo(senaryoId);
}

void AutomaticRuns::StopSenaryo(int senaryoId)
{
    m_otoStarted = false;
    m_scenarios->manager().StopSenaryo(senaryoId);
}

void AutomaticRuns::acSenaryoDurdur()
{
    m_otoStarted = false;
    m_groups->acSenaryoDurdurExecute();
}

bool AutomaticRuns::stopForShutdown(std::chrono::milliseconds limit)
{
    // No run starts from here on. Every poster is told to stop at once, and
    // only then waited for: the post-action workers, the recent-readings
    // poster and the outbox worker start no request after this. A post under
    // way is cut short, and what was not sent goes into the outbox instead of
    // being tried again. The limit is for the network waits; the posts
    // already being queued are queued whatever it says (the program's outbox
    // lifetime waits for them). The log sink stays until then, so the lines
    // of what was queued (or could not be) still show.
    m_groups->manager().StopAll();
    m_scenarios->shutDown();
    m_postActionRunner->requestStop();
    if (m_services.stopRecentReadingsPoster)
        m_services.stopRecentReadingsPoster();
    RequestOutboxWorkerStop();
    const bool finished = m_postActionRunner->shutDown(limit);
    SetPostActionLogSink(nullptr);
    // The wait is spent: the runner's end does not wait a second time for a
    // worker still inside a call that cannot be cut short.
    m_postActionRunner->setStopLimit(std::chrono::milliseconds::zero());
    return finished;
}

bool AutomaticRuns::useKanalFrame() const
{
    return !m_services.useKanalFrame || m_services.useKanalFrame();
}

bool AutomaticRuns::classicPortOpen() const
{
    return m_services.classicPortOpen && m_services.classicPortOpen();
}

int AutomaticRuns::activeKanalCount() const
{
    return m_services.activeKanalCount ? m_services.activeKanalCount() : 0;
}

int AutomaticRuns::waitingBundleCount() const
{
    return m_services.waitingBundleCount ? m_services.waitingBundleCount() : 0;
}

void AutomaticRuns::DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items)
{
    if (m_services.dispatch)
        m_services.dispatch(kanalKey, std::move(items)); // else the jobs go with the list
}

void AutomaticRuns::AddOtoLog(const QString &message)
{
    if (m_services.log)
        m_services.log(message);
}

void AutomaticRuns::appendOtoStatusLines(const QStringList &lines)
{
    if (m_services.appendLines)
        m_services.appendLines(lines);
}

void AutomaticRuns::UpdateSenaryoButtons()
{
    if (m_services.updateButtons)
        m_services.updateButtons();
}

void AutomaticRuns::setOtoButtonsRunning(bool running)
{
    m_otoStarted = running;
    if (m_services.updateButtons)
        m_services.updateButtons();
}

void AutomaticRuns::showMessage(MessageKind kind, const QString &text, const QString &caption)
{
    if (m_services.message)
        m_services.message(kind, text, caption);
}

void AutomaticRuns::showGroupManagerWindow()
{
    TfrmOtoOkumaYonetici::Hooks hooks;
    hooks.refreshMainWindow = [this] {
        RefreshOtoGrupList();
        UpdateSenaryoButtons();
        if (m_services.meterListChanged)
            m_services.meterListChanged();
    };
    hooks.postRecentReadings = m_services.postRecentReadings;
    TfrmOtoOkumaYonetici::ShowFor(&m_groups->manager(), m_cron.get(), m_connection, std::move(hooks));
}

void AutomaticRuns::refreshGroupManagerWindow()
{
    TfrmOtoOkumaYonetici *window = TfrmOtoOkumaYonetici::instance();
    if (window && window->isVisible())
        window->RefreshAfterExternalChange();
}

void AutomaticRuns::showScenarioManagerWindow()
{
    showScenarioManager(0);
}

void AutomaticRuns::showScenarioManager(int focusId)
{
    if (!m_scenarioWindow)
        m_scenarioWindow = std::make_unique<ScenarioManagerWindow>(m_scenarios->manager(), scenarioWindowServices());
    m_scenarioWindow->showFor(focusId);
}

ScenarioManagerWindow::Services AutomaticRuns::scenarioWindowServices()
{
    ScenarioManagerWindow::Services services;
    services.presenterHooks.scenariosTakenOver = [this] { m_otoStarted = false; };
    services.refreshMainWindow = [this] {
        RefreshSenaryoList();
        UpdateSenaryoButtons();
        if (m_services.meterListChanged)
            m_services.meterListChanged();
    };
    if (!m_connection)
        return services; // the meter buttons stay disabled, no report is offered
    DmConnection *connection = m_connection;
    services.chooseMeters = [this, connection] {
        QList<int> ids;
        TfrmSayacSec::Execute(m_scenarioWindow.get(), *connection, ids);
        return ids;
    };
    services.connectionGroups = [connection] {
        ConnectionHold hold(*connection);
        return loadScenarioConnectionGroups(hold.db());
    };
    services.chooseConnection = [this](const QList<ScenarioConnectionChoice> &choices) {
        std::vector<TBaglantiInfo> rows;
        rows.reserve(std::size_t(choices.size()));
        for (const ScenarioConnectionChoice &choice : choices)
            rows.push_back({choice.key, choice.type, choice.detail, choice.activeCount, choice.totalCount,
                            choice.meters});
        QString key;
        TfrmBaglantiSec::Execute(m_scenarioWindow.get(), rows, key);
        return key;
    };
    services.reports = [connection] {
        ConnectionHold hold(*connection);
        return loadScenarioReportItems(hold.db());
    };
    return services;
}
