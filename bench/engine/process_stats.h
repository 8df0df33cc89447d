#pragma once

#include <QtGlobal>

// What the process holds, read from /proc/self.
struct ProcessStats
{
    int openDescriptors = 0;
    int threads = 0;
    qint64 peakResidentKb = 0;   // VmHWM
    qint64 residentKb = 0;       // VmRSS

    static ProcessStats now();
};

// What the scheduler counted for the calling thread, read from
// /proc/thread-self/schedstat: time on a CPU and time runnable but waiting
// for one, in nanoseconds.
struct ThreadSchedStats
{
    qint64 runNs = 0;
    qint64 waitNs = 0;

    static ThreadSchedStats now();
};
