/*
 * Runs tasks one after another, in the order given, on a single thread started by the first run().
 * The mutex guards the queue and both flags.
 */
#include "app/worker_threads.h"

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WorkerThreads::run(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    if (!m_thread.joinable())
        m_thread = std::thread([this] { loop(); });
    m_wake.notify_one();
}

void WorkerThreads::joinAll()
{
    std::unique_lock lock(m_mutex);
    // The queue alone is not enough: a running task has already left it. Called from inside a
    // task, this would wait for itself forever.
    m_idle.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

void WorkerThreads::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
        // A stop with tasks still queued does not end the loop, so the destructor waits until they
        // have run.
        if (m_tasks.empty()) // stopping, nothing left
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        // Tasks run without the lock, so they can call run() themselves.
        lock.unlock();
        try {
            task();
        } catch (...) {
            // Tasks report their own failures; nothing may leave the thread.
        }
        lock.lock();
        m_busy = false;
        if (m_tasks.empty())
            m_idle.notify_all();
    }
}
