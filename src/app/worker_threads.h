#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that an owner holds for its blocking work (a web
// request, a database write): tasks run one after another in the order
// they were given, and the destructor lets the queued ones finish and joins
// the thread. A task catches its own errors and hands its results back with
// a queued call to a context object.
class WorkerThreads
{
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    void run(std::function<void()> task);
    // Blocks until every task given so far has run (leaving the program; tests).
    void joinAll();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
