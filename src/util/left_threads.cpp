/*
 * Keeps the count in one atomic, so that different threads can change and read it.
 */
#include "util/left_threads.h"

#include <atomic>

namespace {

std::atomic<int> g_leftThreads{0};

} // namespace

void leftThreadStarted()
{
    g_leftThreads.fetch_add(1);
}

void leftThreadEnded()
{
    g_leftThreads.fetch_sub(1);
}

int leftThreadsRunning()
{
    return g_leftThreads.load();
}
