#pragma once

#include <QString>

#include <vector>

// A hold of the station's window thread, as the heartbeat probe wrote it.
struct WindowHold
{
    double startMs = 0; // CLOCK_MONOTONIC
    double wallMs = 0;
    double cpuMs = 0;
    double waitMs = 0;
};

// When the meters' sessions ran, on the same clock; -1: no session.
struct SessionSpan
{
    double firstByte = -1;
    double lastByte = -1;
};

double monotonicMs();
// The holds in the probe's file; `beatStartedMs` gets the time its beat
// started (the station's event loop ran), -1 when it did not.
std::vector<WindowHold> readHolds(const QString &path, double *beatStartedMs);
// The longest hold by CPU time and by wall time, the five longest by CPU
// time, and the holds over 16 ms of CPU time, each placed against the
// station's start and the sessions (before, during, after them).
void printHolds(const std::vector<WindowHold> &holds, double stationStartMs, const SessionSpan &sessions);
// The longest hold by CPU time from 1 s before `dueMs` (when the groups
// were due) to 2 s after it: the tick that fired them.
void printTickHold(const std::vector<WindowHold> &holds, double dueMs, double stationStartMs,
                   const SessionSpan &sessions);
