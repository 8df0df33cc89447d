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
