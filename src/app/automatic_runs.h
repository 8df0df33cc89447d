#pragma once

#include "app/auto_runs.h"
#include "schedule/groups/group_run_host.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DmConnection;
class GroupRunController;
class TmaxCron;

// The automatic reading of the main window: the one scheduler and the group
// run controller over it, answering what the window asks (AutoReadingRuns)
// and asking the window what the group runs need (GroupRunHost) through the
// services it is given. Scenarios join once their run controller exists;
// until then nothing of theirs runs. Window thread only.
class AutomaticRuns final : public AutoReadingRuns, private GroupRunHost
{
public:
    struct Services
    {
        std::function<bool()> useKanalFrame;
        std::function<void(const QString &key, std::vector<PSayacNokta> items)> dispatch;
        std::function<void(const QString &message)> log;           // stamped, classified
        std::function<void(const QStringList &lines)> appendLines; // as they are
        std::function<void()> refreshGroupList;
        std::function<void()> updateButtons;
        // A message box that does not hold the caller.
        std::function<void(GroupRunHost::MessageKind kind, const QString &text, const QString &caption)> message;
        // The text of the ribbon's "Cron Zamanı" edit.
        std::function<QString()> cronText;
    };

    // `connection`: the data module's connection (none: no database work).
    AutomaticRuns(Services services, DmConnection *connection);
    ~AutomaticRuns() override;
    AutomaticRuns(const AutomaticRuns &) = delete;
    AutomaticRuns &operator=(const AutomaticRuns &) = delete;

    TmaxCron &scheduler() const { return *m_cron; }
    GroupRunController &groups() const { return *m_groups; }

    // AutoReadingRuns
    void startAtFirstShow(bool startGroups, bool startScenarios) override;
    bool OtoGrupAktifMi() const override;
    bool SenaryoAktifMi() const override { return false; }
    void RunPendingSenaryoPostActions() override {}
    void RefreshOtoGrupList() override;
    void RefreshSenaryoList() override {}
    void rebuildGroupsAfterMeterChange(const QString &cronText) override;
    void acOtoOkumaBaslat() override;
    void acOtoOkumaDurdur() override;
    void acOtoYoneticiAc() override;
    void acOtoYeniSenaryo() override;
    void acSenaryoBaslat() override;
    void acSenaryoDurdur() override;
    void senAcilisBaslatTicked() override {}
    bool stopForShutdown(std::chrono::milliseconds limit) override;

private:
    // GroupRunHost
    bool useKanalFrame() const override;
    bool classicPortOpen() const override { return false; } // the classic engine has no ports open
    void DispatchKanalIs(const QString &kanalKey, std::vector<PSayacNokta> items) override;
    void AddOtoLog(const QString &message) override;
    void appendOtoStatusLines(const QStringList &lines) override;
    void UpdateSenaryoButtons() override;
    void setOtoButtonsRunning(bool running) override;
    void showMessage(MessageKind kind, const QString &text, const QString &caption) override;
    void showGroupManagerWindow() override;
    void showScenarioManagerWindow() override;
    void refreshGroupManagerWindow() override {}

    Services m_services;
    std::unique_ptr<TmaxCron> m_cron;
    std::unique_ptr<GroupRunController> m_groups;
};
