#include "app/automatic_runs.h"

#include "schedule/cron/max_cron.h"
#include "schedule/groups/group_run_controller.h"

AutomaticRuns::AutomaticRuns(Services services, DmConnection *connection)
    : m_services(std::move(services))
    , m_cron(std::make_unique<TmaxCron>())
{
    m_cron->setLogSink([this](const QString &line) { AddOtoLog(line); });
    m_groups = std::make_unique<GroupRunController>(static_cast<GroupRunHost &>(*this), *m_cron, connection);
}

AutomaticRuns::~AutomaticRuns()
{
    // The groups leave the scheduler before it goes.
    m_groups.reset();
    m_cron.reset();
}

void AutomaticRuns::startAtFirstShow(bool startGroups, bool)
{
    m_groups->startUpGroups(startGroups);
    RefreshOtoGrupList();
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
    m_groups->acSenaryoBaslatExecute();
}

void AutomaticRuns::acSenaryoDurdur()
{
    m_groups->acSenaryoDurdurExecute();
}

bool AutomaticRuns::stopForShutdown(std::chrono::milliseconds)
{
    m_groups->manager().StopAll();
    return true; // no post-action runs without scenarios
}

bool AutomaticRuns::useKanalFrame() const
{
    return !m_services.useKanalFrame || m_services.useKanalFrame();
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

void AutomaticRuns::setOtoButtonsRunning(bool)
{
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
    AddOtoLog(QString::fromUtf8("Otomatik okuma yöneticisi penceresi bu sürümde yok."));
}

void AutomaticRuns::showScenarioManagerWindow()
{
    AddOtoLog(QString::fromUtf8("Senaryo yöneticisi penceresi bu sürümde yok."));
}
