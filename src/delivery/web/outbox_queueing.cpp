/*
 * Keeps process-wide counts of posts being queued and of web windows not yet saved, so that the
 * program's end can wait for both to drain. The counting objects lower their share in the
 * destructor at the latest, and each decrease wakes the waiter. One mutex guards both counts and
 * the pause.
 */
#include "delivery/web/outbox_queueing.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

struct Gauge
{
    std::mutex mutex;
    std::condition_variable settled;
    qint64 posts = 0;
    qint64 windows = 0;
    std::chrono::milliseconds pauseAfterStopQueueing{0};
};

Gauge &gauge()
{
    static Gauge instance;
    return instance;
}

// The member pointer picks the count, so posts and windows share one locked update. Only a
// decrease can end the wait, so an increase wakes nobody.
void change(qint64 Gauge::*count, qint64 by)
{
    Gauge &g = gauge();
    {
        std::lock_guard lock(g.mutex);
        g.*count += by;
    }
    if (by < 0)
        g.settled.notify_all();
}

qint64 read(qint64 Gauge::*count)
{
    std::lock_guard lock(gauge().mutex);
    return gauge().*count;
}

} // namespace

OutboxQueueing::~OutboxQueueing()
{
    settle();
}

void OutboxQueueing::add()
{
    ++m_posts;
    change(&Gauge::posts, 1);
}

void OutboxQueueing::settle()
{
    // After an explicit settle the destructor finds 0 here and does nothing; the reset below keeps
    // the same posts from being taken off twice.
    if (m_posts == 0)
        return;
    change(&Gauge::posts, -m_posts);
    m_posts = 0;
}

WebWindowHold::WebWindowHold()
{
    change(&Gauge::windows, 1);
}

WebWindowHold::~WebWindowHold()
{
    change(&Gauge::windows, -1);
}

void setPauseAfterStopQueueing(std::chrono::milliseconds pause)
{
    std::lock_guard lock(gauge().mutex);
    gauge().pauseAfterStopQueueing = pause;
}

std::chrono::milliseconds pauseAfterStopQueueing()
{
    std::lock_guard lock(gauge().mutex);
    return gauge().pauseAfterStopQueueing;
}

qint64 outboxPostsBeingQueued()
{
    return read(&Gauge::posts);
}

qint64 webWindowsBeingSaved()
{
    return read(&Gauge::windows);
}

qint64 reportPostsLeftUnqueued(std::chrono::milliseconds limit)
{
    Gauge &g = gauge();
    qint64 posts = 0;
    qint64 windows = 0;
    {
        std::unique_lock lock(g.mutex);
        // The condition is tested under the mutex before the first sleep and after each wake-up,
        // so a count that drained earlier returns at once. The counts are copied under the same
        // lock and printed after its release.
        g.settled.wait_for(lock, limit, [&g] { return g.posts <= 0 && g.windows <= 0; });
        posts = g.posts;
        windows = g.windows;
    }
    if (posts > 0)
        std::fprintf(stderr, "Vemra-Lok: %lld web posts were neither sent nor queued in the outbox: the program "
                             "ended while they were being queued.\n",
                     static_cast<long long>(posts));
    if (windows > 0)
        std::fprintf(stderr, "Vemra-Lok: the web windows of %lld scenario runs were not saved: the program ended "
                             "while their rows were being queued, and the next start may send those rows again.\n",
                     static_cast<long long>(windows));
    return posts;
}
