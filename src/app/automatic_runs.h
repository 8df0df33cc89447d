#pragma once

#include "app/auto_runs.h"
#include "db/database.h"
#include "delivery/ui/scenarios/scenario_manager_window.h"
#include "schedule/cron/wall_time.h"
#include "schedule/groups/group_run_host.h"
#include "schedule/scenarios/senaryo_run_host.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DmConnection;
class GroupRunController;
class PostActionExecutor;
class PostActionRunner;
class SenaryoRunController;
class TmaxCron;

// The automatic reading of the main window: the one scheduler, the group
// run controller and the scenario run controller over it, the post-action
// runner of the scenarios and the registration of the post-action log sink.
// It answers what the window asks (AutoReadingRuns) and asks the window what
// the runs need (GroupRunHost, SenaryoRunHost) through the services it is
// given. Window thread only.
class AutomaticRuns final : public AutoReadingRuns, private GroupRunHost, private SenaryoRunHost
{
public:
    struct Services
    {
        std::function<bool()> useKanalFrame;
        // A port of the manual reading's classic engine is open (a manual
        // reading or command is under way).
        std::function<bool()> classicPortOpen;
        std::function<void(const QString &key, std::vector<PSayacNokta> items)> dispatch;
        std::function<void(const QString &message)> log;           // stamped, classified
        std::function<void(const QStringList &lines)> appendLines; // as they are
        std::function<void()> refreshGroupList;
        std::function<void()> refreshScenarioList;
        std::function<void()> updateButtons;
        // A message box that does not hold the caller.
        std::function<void(GroupRunHost::MessageKind kind, const QString &text, const QString &caption)> message;
        // The text of the ribbon's "Cron Zamanı" edit.
        std::function<QString()> cronText;
        // The channel pool's state (sessions running, bundles waiting).
        std::function<int()> activeKanalCount;
        std::function<int()> waitingBundleCount;
        // `PostRecentReadingsAsync` of the station's recent-readings poster,
        // which the group manager window asks for after it changed the
        // meters of automatic reading.
        std::function<void()> postRecentReadings;
        // Leaving the program: tells the recent-readings poster to stop
        // (returns at once).
        std::function<void()> stopRecentReadingsPoster;
        // The meter list reads `Meter` again: the group and scenario
        // managers have changed it (automatic reading, reading list).
        std::function<void()> meterListChanged;
    };

    // `connection`: the data module's connection (none: no database work);
    // the post-action workers open their own from its parameters. `clock`:
    // the scheduler's and the groups' clock (empty: the local wall clock).
    // Registers the post-action log sink; the destructor removes it.
    AutomaticRuns(Services services, DmConnection *connection, WallClock clock = {});
    ~AutomaticRuns() override;
    AutomaticRuns(const AutomaticRuns &) = delete;
    AutomaticRuns &operator=(const AutomaticRuns &) = delete;

    TmaxCron &scheduler() const { return *m_cron; }
    GroupRunController &groups() const { return *m_groups; }
    SenaryoRunController &scenarios() const { return *m_scenarios; }

    // `TfrmSenaryoYonetici.ShowFor`: opens or brings up the one scenario
    // manager window, on the scenario focusId when it is above 0. The window
    // is made at the first call and kept (closing hides it).
    void showScenarioManager(int focusId);
    // The scenario manager window, none before the first showScenarioManager.
    ScenarioManagerWindow *scenarioManagerWindow() const { return m_scenarioWindow.get(); }

    // The scenario panel's "Başlat" and "Durdur" of one scenario. As the
    // scenario tab's own buttons, they take the scenarios over from what
    // "OTO OKUMA BAŞLAT" started.
    void StartSenaryo(int senaryoId);
    void StopSenaryo(int senaryoId);

    // AutoReadingRuns
    void startAtFirstShow(bool startGroups, bool startScenarios) override;
    bool OtoGrupAktifMi() const override;
    bool SenaryoAktifMi() const override;
    bool otoReadingOn() const override;
    void RunPendingSenaryoPostActions() override;
    void RefreshOtoGrupList() override;
    void RefreshSenaryoList() override;
    void rebuildGroupsAfterMeterChange(const QString &cronText) override;
    void acOtoOkumaBaslat() override;
    void acOtoOkumaDurdur() override;
    void acOtoYoneticiAc() override;
    void acOtoYeniSenaryo() override;
    void acSenaryoBaslat() override;
    void acSenaryoDurdur() override;
    void senAcilisBaslatTicked() override;
    bool stopForShutdown(std::chrono::milliseconds limit) override;

private:
    // GroupRunHost and SenaryoRunHost
    bool useKanalFrame() const override;
    int activeKanalCount() const override;
    int waitingToStartCount() const override { return 0; } // the pool starts a channel when it takes its jobs
    int waitingBundleCount() const override;
    bool classicPortOpen() const override;
    void DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items) override;
    void AddOtoLog(const QString &message) override;
    void appendOtoStatusLines(const QStringList &lines) override;
    void UpdateSenaryoButtons() override;
    void setOtoButtonsRunning(bool running) override;
    void showMessage(MessageKind kind, const QString &text, const QString &caption) override;
    void showGroupManagerWindow() override;
    void showScenarioManagerWindow() override;
    void refreshGroupManagerWindow() override;
    ScenarioManagerWindow::Services scenarioWindowServices();

    Services m_services;
    DmConnection *m_connection;
    std::unique_ptr<TmaxCron> m_cron;
    std::unique_ptr<PostActionRunner> m_postActionRunner;
    std::unique_ptr<PostActionExecutor> m_postActions;
    std::unique_ptr<SenaryoRunController> m_scenarios;
    std::unique_ptr<GroupRunController> m_groups;
    // "OTO OKUMA BAŞLAT" started the groups and the scenarios, and neither
    // "OTO OKUMA DURDUR" nor a start or stop of scenarios elsewhere (the
    // scenario tab, the panel's menu, the scenario window's start or stop of
    // all) has taken them over since.
    bool m_otoStarted = false;
    // Goes before the scenario manager it edits.
    std::unique_ptr<ScenarioManagerWindow> m_scenarioWindow;
};
