#pragma once

#include <QString>

#include <chrono>

// What the main window asks of the automatic reading groups and the
// scenarios (the scheduler, the group manager, the scenario manager, the
// post-action runs): the controller of that side implements it and the
// window forwards its ribbon actions, check boxes, first show, meter-list
// changes and shut-down to it. Without one the window's group and scenario
// controls are disabled and nothing of theirs is running. Window thread only.
class AutoReadingRuns
{
public:
    virtual ~AutoReadingRuns() = default;

    // The first show: rebuilds the groups from the database (reading list
    // "000000000000", schedule "0 0 * * * *"), loads and syncs their jobs and
    // starts them when `startGroups`; loads the scenarios and starts them
    // when `startScenarios`; refreshes both lists.
    virtual void startAtFirstShow(bool startGroups, bool startScenarios) = 0;

    virtual bool OtoGrupAktifMi() const = 0;
    virtual bool SenaryoAktifMi() const = 0;
    // What "OTO OKUMA BAŞLAT" started still runs: a group is scheduled, or a
    // scenario that start started is (a "HEMEN" group fires once and is not
    // scheduled after, the scenarios started with it are), until "OTO OKUMA
    // DURDUR" or the scenario tab's own start or stop. Its stop button is
    // usable, and its start button not, exactly then.
    virtual bool otoReadingOn() const = 0;
    virtual void RunPendingSenaryoPostActions() = 0;
    virtual void RefreshOtoGrupList() = 0;
    virtual void RefreshSenaryoList() = 0;

    // After a meter was stored: when groups exist, rebuilds them (reading
    // list "110000000000", the given schedule), loads and syncs their jobs,
    // restarts them when one was running and refreshes the lists. Throws on
    // failure; the caller logs it.
    virtual void rebuildGroupsAfterMeterChange(const QString &cronText) = 0;

    // The six ribbon actions.
    virtual void acOtoOkumaBaslat() = 0;
    virtual void acOtoOkumaDurdur() = 0;
    virtual void acOtoYoneticiAc() = 0;
    virtual void acOtoYeniSenaryo() = 0;
    virtual void acSenaryoBaslat() = 0;
    virtual void acSenaryoDurdur() = 0;

    // "Açılışta Senaryoyu Başlat" was ticked: when no scenario runs, reload
    // and start the scenarios.
    virtual void senAcilisBaslatTicked() = 0;

    // Leaving the program: the scheduler stops and both managers stop all
    // (no new run starts), the post-action workers, the recent-readings
    // poster and the outbox worker are told to stop together (no post starts
    // after that; what they had not sent goes to the outbox), then waits up
    // to `limit` for the post-action workers to end. Returns false when some
    // were still running.
    virtual bool stopForShutdown(std::chrono::milliseconds limit) = 0;
};
