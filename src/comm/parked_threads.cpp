#include "comm/parked_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Long enough to carry a channel's threads over the pauses between its jobs
// (at most 5 s) and the reopen pause of its key.
constexpr std::chrono::seconds kSharedIdleLimit{15};

} // namespace

struct ParkedThreads::State
{
    explicit State(std::chrono::milliseconds limit) : idleLimit(limit) {}

    const std::chrono::milliseconds idleLimit;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> bodies;
    std::size_t parked = 0;
    bool closing = false;
};

namespace {

void runBody(std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        // the body owns its failures; a thread must not end the process
    }
    body = nullptr; // what the body holds goes now, not at its thread's next use
}

} // namespace

// A thread's life: its first body, then whatever is handed in while it is
// parked, until it has waited the idle limit for nothing or the set closes.
void ParkedThreads::threadLoop(const std::shared_ptr<State> &state, std::function<void()> body)
{
    runBody(body);
    std::unique_lock lock(state->mutex);
    for (;;) {
        ++state->parked;
        const bool woken = state->wake.wait_for(lock, state->idleLimit,
                                                [&] { return !state->bodies.empty() || state->closing; });
        --state->parked;
        if (!woken || state->bodies.empty())
            return;
        body = std::move(state->bodies.front());
        state->bodies.pop_front();
        lock.unlock();
        runBody(body);
        lock.lock();
    }
}

ParkedThreads::ParkedThreads(std::chrono::milliseconds idleLimit)
    : m_state(std::make_shared<State>(idleLimit))
{
}

ParkedThreads::~ParkedThreads()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->closing = true;
    }
    m_state->wake.notify_all();
}

ParkedThreads &ParkedThreads::shared()
{
    // Never destroyed: threads may still be parked when the process ends.
    static ParkedThreads *const threads = new ParkedThreads(kSharedIdleLimit);
    return *threads;
}

void ParkedThreads::run(std::function<void()> body)
{
    {
        const std::lock_guard lock(m_state->mutex);
        // A parked thread not yet promised to an earlier body takes it.
        if (!m_state->closing && m_state->parked > m_state->bodies.size()) {
            m_state->bodies.push_back(std::move(body));
            m_state->wake.notify_one();
            return;
        }
    }
    std::thread([state = m_state, first = std::move(body)]() mutable { threadLoop(state, std::move(first)); })
        .detach();
}

std::size_t ParkedThreads::parkedCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return m_state->parked;
}
