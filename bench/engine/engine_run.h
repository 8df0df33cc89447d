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
    QString error;              // set when the run could not be made
};

EngineRunResult runEngine(const EngineRunConfig &config);
