#pragma once

#include <QString>

// One manual run of the classic engine: table jobs queued for one simulated
// meter and read one after another on the open port.
struct ClassicRunResult
{
    int jobs = 0;
    int stored = 0;
    double msPerJob = 0;       // wall time of the run per job
    double pauseMsPerJob = 0;  // the engine's fixed pauses per job at the tick scale
    QString error;
};

ClassicRunResult runClassic(bool tcp, int jobs);
