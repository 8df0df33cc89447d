#pragma once

#include <QString>

// One run of the reading engine: a number of channels, each with its own
// simulated meter, reading table jobs through the channel pool.
struct EngineRunConfig
{
    bool tcp = false;          // TCP keys and the TCP-only channel; else serial keys on pseudo-terminals
    int channels = 1;
    int jobsPerChannel = 4;
    int firstComNumber = 100;  // serial ports of the run: COM100 ...
    bool readings = false;     // every readout parsed, saved as sheets and stored, as the station does
    int fillerLines = 0;       // extra register lines in each meter's table readout
};

struct EngineRunResult
{
    int jobs = 0;
    int failedJobs = 0;
    double wallSeconds = 0;
    double engineMsPerJob = 0;  // mean time a channel spent per job
    double floorMsPerJob = 0;   // the fixed pauses plus the bytes at the line's rate
    double pauseMsPerJob = 0;   // the fixed pauses alone (a pseudo-terminal moves bytes at once)
    double jobsPerHour = 0;
    double lagP50Ms = 0;
    double lagP99Ms = 0;
    double lagMaxMs = 0;
    // The window thread per lag probe interval: the p99 of the time it ran
    // and of the time it was runnable but waited for a CPU (a busy machine).
    double runP99Ms = 0;
    double waitP99Ms = 0;
    double storedWallSeconds = 0; // readings: from the start until every reading is stored
    double drainMs = 0;         // readings: waited after the last job for the writers
    int storedRows = 0;         // readings: index rows in the database at the end
    QString error;              // set when the run could not be made
};

EngineRunResult runEngine(const EngineRunConfig &config);
