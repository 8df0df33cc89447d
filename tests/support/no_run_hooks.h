#pragma once

#include "readings/read_run_hooks.h"

// The run hooks of a reading outside any run: no automatic group and no
// scenario is active, and nothing follows the reading.
class NoRunHooks final : public ReadRunHooks
{
public:
    bool OtoGrupAktifMi() const override { return false; }
    bool SenaryoAktifMi() const override { return false; }
    void RunPendingSenaryoPostActions() override {}
    void RefreshOtoGrupList() override {}
};
