#pragma once

#include "db/database.h"

// Scenario and meter `n` in the database of `params`: one TCP meter that
// refuses the connection (the session ends at once, and the post-actions
// follow), in the scenario "s<n>" that runs at once when the station starts,
// keeping its raw readouts for the web post. Its actions are the caller's.
void addRefusedMeterScenario(const ConnectionParams &params, int n);
