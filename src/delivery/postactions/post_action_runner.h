#pragma once

#include "delivery/postactions/post_action_steps.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// The background half of a scenario's post-actions: one thread per queued
// run, at most one per scenario (`RunningScenarioIds` under
// `RunningScenarioLock`), running one at a time under
// `PostActionWorkerLock`; the two locks are never held together. Each worker
// opens its own database connection, sets its run id and runs Export, Email,
// SMS and WebPost in that order, each in its own protection. The main window
// owns one runner; at the end of the program it tells the workers to stop and
// joins them, so none runs after the window and the data module are gone.
class PostActionRunner final
{
public:
    explicit PostActionRunner(PostActionSteps steps);
    // shutDown() without a limit: the workers are told to stop and joined.
    ~PostActionRunner();
    PostActionRunner(const PostActionRunner &) = delete;
    PostActionRunner &operator=(const PostActionRunner &) = delete;

    const PostActionSteps &steps() const { return m_steps; }

    // Copies the work and starts its worker; window thread. Nothing is queued
    // after the shut-down flag is set, nor for a scenario whose previous work
    // is queued or running ("scenario=%d previous_job_still_running").
    // Throws when the thread cannot be started (the scenario is then free).
    void QueuePostActionWork(const PostActionWork &work);

    // Logs "start" under stepName, runs proc, logs "ok"; an exception is
    // logged "hata: " + its message under stepName and goes no further.
    static void RunPostActionStep(const QString &stepName, const std::function<void()> &proc);

    // A worker of that scenario is queued or running.
    bool isScenarioRunning(int scenarioId) const;
    // Waits until no worker is queued or running, at most `limit`; true when idle.
    bool waitForIdle(std::chrono::milliseconds limit);

    // The end of the program: no new work, the running worker skips its later
    // steps, waiting ones do nothing but their clean-up (the log sink should
    // already be removed, which sets the same flag). Waits for the workers at
    // most `limit` and returns whether all of them ended; the destructor
    // waits for the rest.
    bool shutDown(std::chrono::milliseconds limit);

private:
    struct Worker
    {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void workerBody(const PostActionWork &work);
    void runSteps(const PostActionWork &work, Database &db, const QString &runId);
    bool stopping() const;
    void releaseScenario(int scenarioId);
    void joinFinishedWorkers();
    void joinAllWorkers();

    PostActionSteps m_steps;
    std::mutex m_workerLock;                 // PostActionWorkerLock
    mutable std::mutex m_runningLock;        // RunningScenarioLock
    std::condition_variable m_runningChanged;
    std::vector<int> m_runningIds;           // RunningScenarioIds
    std::list<Worker> m_workers;             // window thread only
    std::atomic<bool> m_stop{false};
};
