/*
 * Test double for AutoReadingRuns that starts no real reading. Commands append their name to one
 * ordered list, and the starting and stopping ones also set a public flag per side. The state
 * queries answer from those flags, so a test can set them directly or drive them through commands.
 * Rebuild requests go to a separate list.
 */
#pragma once

#include "app/auto_runs.h"

#include <QStringList>

#include <stdexcept>

// The group and scenario side as a test sees it: records what the window
// and the meter list ask, and keeps a running flag per side.
class FakeAutoRuns final : public AutoReadingRuns
{
public:
    void startAtFirstShow(bool startGroups, bool startScenarios) override
    {
        // The bools are formatted as numbers: (true, false) is recorded as
        // "startAtFirstShow(1,0)".
        calls << QStringLiteral("startAtFirstShow(%1,%2)").arg(startGroups).arg(startScenarios);
        groupsRunning = startGroups;
        scenariosRunning = startScenarios;
    }
    bool OtoGrupAktifMi() const override { return groupsRunning; }
    bool SenaryoAktifMi() const override { return scenariosRunning; }
    // Shares its flag with OtoGrupAktifMi, so the two can't disagree here.
    bool otoReadingOn() const override { return groupsRunning; }
    void RunPendingSenaryoPostActions() override { calls << QStringLiteral("RunPendingSenaryoPostActions"); }
    void RefreshOtoGrupList() override { calls << QStringLiteral("RefreshOtoGrupList"); }
    void RefreshSenaryoList() override { calls << QStringLiteral("RefreshSenaryoList"); }
    void rebuildGroupsAfterMeterChange(const QString &cronText) override
    {
        // Recorded before the possible throw, so a failed rebuild still shows its cron text.
        rebuilds << cronText;
        if (failRebuild)
            throw std::runtime_error("TOtoOkumaManager: CronScheduler bağlı değil!");
    }
    void acOtoOkumaBaslat() override
    {
        calls << QStringLiteral("acOtoOkumaBaslat");
        groupsRunning = true;
    }
    void acOtoOkumaDurdur() override
    {
        calls << QStringLiteral("acOtoOkumaDurdur");
        groupsRunning = false;
    }
    void acOtoYoneticiAc() override { calls << QStringLiteral("acOtoYoneticiAc"); }
    void acOtoYeniSenaryo() override { calls << QStringLiteral("acOtoYeniSenaryo"); }
    void acSenaryoBaslat() override
    {
        calls << QStringLiteral("acSenaryoBaslat");
        scenariosRunning = true;
    }
    void acSenaryoDurdur() override
    {
        calls << QStringLiteral("acSenaryoDurdur");
        scenariosRunning = false;
    }
    void senAcilisBaslatTicked() override
    {
        calls << QStringLiteral("senAcilisBaslatTicked");
        scenariosRunning = true;
    }
    // Ignores the time limit and reports success at once.
    bool stopForShutdown(std::chrono::milliseconds) override
    {
        calls << QStringLiteral("stopForShutdown");
        groupsRunning = scenariosRunning = false;
        return true;
    }

    QStringList calls;
    // Kept apart from calls, so the order between a rebuild and a command is not recorded.
    QStringList rebuilds;
    // Stays set until the test clears it; every rebuild throws meanwhile.
    bool failRebuild = false;
    bool groupsRunning = false;
    bool scenariosRunning = false;
};
