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
};

Gauge &gauge()
{
    static Gauge instance;
    return instance;
}

void change(qint64 posts)
{
    Gauge &g = gauge();
    {
        std::lock_guard lock(g.mutex);
        g.posts += posts;
    }
    if (posts < 0)
        g.settled.notify_all();
}

} // namespace

OutboxQueueing::~OutboxQueueing()
{
    settle();
}

void OutboxQueueing::add()
{
    ++m_posts;
    change(1);
}

void OutboxQueueing::settle()
{
    if (m_posts == 0)
        return;
    change(-m_posts);
    m_posts = 0;
}

qint64 outboxPostsBeingQueued()
{
    std::lock_guard lock(gauge().mutex);
    return gauge().posts;
}

qint64 reportPostsLeftUnqueued(std::chrono::milliseconds limit)
{
    Gauge &g = gauge();
    qint64 left = 0;
    {
        std::unique_lock lock(g.mutex);
        g.settled.wait_for(lock, limit, [&g] { return g.posts <= 0; });
        left = g.posts;
    }
    if (left > 0)
        std::fprintf(stderr, "Vemra-Lok: %lld web posts were neither sent nor queued in the outbox: the program "
                             "ended while they were being queued.\n",
                     static_cast<long long>(left));
    return left;
}
