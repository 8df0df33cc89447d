#pragma once

#include "delivery/postactions/post_action_steps.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The background half of a scenario's post-actions: one thread per queued
// run, at most one per scenario (`RunningScenarioIds` under
// `RunningScenarioLock`), running one at a time under
// `PostActionWorkerLock`; the two locks are never held together. Each worker
// opens its own database connection, sets its run id and runs Export, Email,
// SMS and WebPost in that order, each in its own protection. The main window
// owns one runner. At the end of the program the workers are told to stop
// (the steps check it between rows, messages and attempts) and waited for a
// bounded time; a worker still inside a blocking call after that is left to
// end by itself: it holds only state it shares with no freed object.
class PostActionRunner final
{
public:
    // How long the destructor waits for the workers once told to stop.
    static constexpr std::chrono::milliseconds kDefaultStopLimit{5000};

    explicit PostActionRunner(PostActionSteps steps);
    // Tells the workers to stop and waits for them at most stopLimit(); the
    // ones still running then are left to end by themselves.
    ~PostActionRunner();
    PostActionRunner(const PostActionRunner &) = delete;
    PostActionRunner &operator=(const PostActionRunner &) = delete;

    const PostActionSteps &steps() const;
    void setStopLimit(std::chrono::milliseconds limit) { m_stopLimit = limit; }
    std::chrono::milliseconds stopLimit() const { return m_stopLimit; }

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

    // The end of the program: no new work, the running worker's step gives up
    // between rows and attempts and its later e-mail and SMS steps are
    // skipped; its web step still runs, without a request, and puts the
    // run's due rows in the outbox. Waiting workers do nothing but their
    // clean-up (their runs' web windows stay where they were). Removing the
    // log sink stops the runs the same way. Returns at once.
    void requestStop();
    // requestStop, then waits for the workers at most `limit` and returns
    // whether all of them ended.
    bool shutDown(std::chrono::milliseconds limit);

private:
    struct Shared;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<int>> state; // WorkerState
    };

    static void workerBody(const std::shared_ptr<Shared> &shared, const PostActionWork &work);
    static void runSteps(Shared &shared, const PostActionWork &work, Database &db, const QString &runId);
    void joinFinishedWorkers();

    std::shared_ptr<Shared> m_shared;
    std::list<Worker> m_workers; // window thread only
    std::chrono::milliseconds m_stopLimit = kDefaultStopLimit;
};
