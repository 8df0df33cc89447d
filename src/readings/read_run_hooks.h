#pragma once

// What the read-done handling asks of the automatic-reading and scenario
// side (its managers live in a higher layer, which plugs this in).
class ReadRunHooks
{
public:
    virtual ~ReadRunHooks() = default;
    // A reading group's schedule is running.
    virtual bool OtoGrupAktifMi() const = 0;
    // A scenario's schedule is running.
    virtual bool SenaryoAktifMi() const = 0;
    // The post-actions of scenarios that waited for the end of the reading.
    virtual void RunPendingSenaryoPostActions() = 0;
    // Refills the main window's list of reading groups.
    virtual void RefreshOtoGrupList() = 0;

protected:
    ReadRunHooks() = default;
    ReadRunHooks(const ReadRunHooks &) = default;
    ReadRunHooks &operator=(const ReadRunHooks &) = default;
};

// The poster of recent readings to the web service (delivery layer): returns
// at once, keeps its failures to itself.
class RecentReadingsPoster
{
public:
    virtual ~RecentReadingsPoster() = default;
    virtual void PostRecentReadingsAsync() = 0;

protected:
    RecentReadingsPoster() = default;
    RecentReadingsPoster(const RecentReadingsPoster &) = default;
    RecentReadingsPoster &operator=(const RecentReadingsPoster &) = default;
};

// Asks the system to give back the memory the process no longer uses, after
// a run; failures are ignored. The heap is walked on a thread of the
// application's pool, which the application joins as it ends: the caller
// (the window thread) does not wait for it.
void TrimWorkingSet();
