/*
 * Passes each question or command on to the runs object that the source returns at that moment.
 * The pointer is fetched anew on each call and not kept, so the window may replace or drop its
 * runs in between. Without runs the questions answer false and the commands skip them.
 */
#pragma once

#include "app/auto_runs.h"
#include "readings/read_run_hooks.h"

#include <functional>

// The read-done handling's questions about groups and scenarios, answered
// by the window's current AutoReadingRuns (none: nothing runs, nothing waits).
class WindowRunHooks final : public ReadRunHooks
{
public:
    using Source = std::function<AutoReadingRuns *()>;

    WindowRunHooks(Source source, std::function<void()> refreshGroupList)
        : m_source(std::move(source))
        , m_refreshGroupList(std::move(refreshGroupList))
    {
    }

    bool OtoGrupAktifMi() const override
    {
        AutoReadingRuns *runs = m_source();
        return runs && runs->OtoGrupAktifMi();
    }
    bool SenaryoAktifMi() const override
    {
        AutoReadingRuns *runs = m_source();
        return runs && runs->SenaryoAktifMi();
    }
    void RunPendingSenaryoPostActions() override
    {
        if (AutoReadingRuns *runs = m_source())
            runs->RunPendingSenaryoPostActions();
    }
    void RefreshOtoGrupList() override
    {
        if (AutoReadingRuns *runs = m_source())
            runs->RefreshOtoGrupList();
        // Called with or without runs, and after their own refresh when there are some.
        m_refreshGroupList();
    }

private:
    // Must hold a callable, as calling an empty std::function throws.
    Source m_source;
    std::function<void()> m_refreshGroupList;
};
