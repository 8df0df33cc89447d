#include "delivery/postactions/post_action_runner.h"

#include "delivery/postactions/post_action_log.h"
#include "platform/process_memory.h"
#include "util/left_threads.h"

#include <algorithm>
#include <exception>

namespace {

QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

const QString kWorkerTag = QStringLiteral("PostAction.Worker");

// The life of one worker thread, as its owner and the thread see it.
enum WorkerState : int {
    Running = 0,
    Finished = 1,
    LeftBehind = 2, // the owner let it go while it ran
};

} // namespace

// What the workers share with the runner: it lives as long as the last of
// them, so a worker left running at the end touches nothing freed.
struct PostActionRunner::Shared
{
    explicit Shared(PostActionSteps s)
        : steps(std::move(s))
    {
    }

    bool stopping() const { return stop.load() || PostActionShutdown(); }

    void releaseScenario(int scenarioId)
    {
        {
            std::lock_guard lock(runningLock);
            const auto it = std::find(runningIds.begin(), runningIds.end(), scenarioId);
            if (it != runningIds.end())
                runningIds.erase(it);
        }
        runningChanged.notify_all();
    }

    const PostActionSteps steps;
    std::mutex workerLock;                 // PostActionWorkerLock
    std::mutex runningLock;                // RunningScenarioLock
    std::condition_variable runningChanged;
    std::vector<int> runningIds;           // RunningScenarioIds
    std::atomic<bool> stop{false};
};

PostActionRunner::PostActionRunner(PostActionSteps steps)
    : m_shared(std::make_shared<Shared>(std::move(steps)))
{
}

PostActionRunner::~PostActionRunner()
{
    // Every worker that freed its scenario is past its steps: joining it
    // waits for nothing.
    const bool idle = shutDown(m_stopLimit);
    for (Worker &worker : m_workers) {
        if (!worker.thread.joinable())
            continue;
        int running = Running;
        if (!idle && worker.state->compare_exchange_strong(running, LeftBehind)) {
            // Still inside a step: it ends by itself and uncounts itself.
            leftThreadStarted();
            worker.thread.detach();
        } else {
            worker.thread.join();
        }
    }
    m_workers.clear();
}

const PostActionSteps &PostActionRunner::steps() const
{
    return m_shared->steps;
}

void PostActionRunner::QueuePostActionWork(const PostActionWork &work)
{
    joinFinishedWorkers();
    if (m_shared->stopping())
        return;
    bool alreadyQueued = false;
    {
        std::lock_guard lock(m_shared->runningLock);
        alreadyQueued = std::find(m_shared->runningIds.begin(), m_shared->runningIds.end(), work.ScenarioId)
                        != m_shared->runningIds.end();
        if (!alreadyQueued)
            m_shared->runningIds.push_back(work.ScenarioId);
    }
    if (alreadyQueued) {
        LogWebPost(QStringLiteral("PostAction.Skip"),
                   QStringLiteral("scenario=%1 previous_job_still_running").arg(work.ScenarioId));
        return;
    }
    try {
        auto state = std::make_shared<std::atomic<int>>(Running);
        std::thread thread([shared = m_shared, work, state] {
            workerBody(shared, work);
            if (state->exchange(Finished) == LeftBehind)
                leftThreadEnded();
        });
        m_workers.push_back({std::move(thread), std::move(state)});
    } catch (...) {
        m_shared->releaseScenario(work.ScenarioId);
        throw;
    }
    LogWebPost(kWorkerTag, QStringLiteral("scenario=%1 scheduled_async").arg(work.ScenarioId));
}

void PostActionRunner::workerBody(const std::shared_ptr<Shared> &shared, const PostActionWork &work)
{
    try {
        std::lock_guard workerLock(shared->workerLock);
        const QString runId = makePostActionRunId(work.RunAt, work.ScenarioId);
        PostActionRunIdScope runIdScope(runId);
        if (!shared->stopping()) {
            try {
                Database db = OpenWorkerConnection(work.DatabaseParams);
                PostActionConnectionScope connectionScope(db);
                LogWebPost(kWorkerTag, QStringLiteral("start"));
                runSteps(*shared, work, db, runId);
                LogWebPost(kWorkerTag, QStringLiteral("finished"));
            } catch (const std::exception &error) {
                LogWebPost(kWorkerTag, QStringLiteral("hata: ") + exceptionText(error));
            } catch (...) {
                LogWebPost(kWorkerTag, QStringLiteral("hata: bilinmeyen hata"));
            }
        }
    } catch (...) {
        // nothing leaves the thread body
    }
    shared->releaseScenario(work.ScenarioId);
    // The exports, mails and posts of a run free much; it goes back now
    // rather than stay with the arenas while the station waits for the next run.
    releaseFreeMemory();
}

void PostActionRunner::runSteps(Shared &shared, const PostActionWork &work, Database &db, const QString &runId)
{
    const TSenaryoAksiyon &a = work.Action;
    const PostActionSteps &steps = shared.steps;
    const PostActionStepContext context{work, runId, db, shared.stop};
    const auto run = [&context](const QString &name, const PostActionWorkerStep &step) {
        RunPostActionStep(name, [&] { step(context); });
    };
    if ((a.ExportEtkin || a.BulkEtkin) && steps.Export)
        run(QStringLiteral("Export"), steps.Export);
    if (!shared.stopping()) {
        if (!a.EmailEtkin && !a.BulkMailEtkin)
            LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=scenario_email_and_bulk_mail_are_disabled"));
        else if (steps.Email)
            run(QStringLiteral("Email"), steps.Email);
    }
    if (!shared.stopping() && a.SmsEtkin && steps.Sms)
        run(QStringLiteral("SMS"), steps.Sms);
    if (a.WebPostEtkin && steps.WebPost) {
        // A stop skips the steps above, not the run's web rows: the web step
        // then makes no request and puts them in the outbox.
        if (shared.stopping())
            shared.stop.store(true);
        run(QStringLiteral("WebPost"), steps.WebPost);
    }
}

void PostActionRunner::RunPostActionStep(const QString &stepName, const std::function<void()> &proc)
{
    LogWebPost(stepName, QStringLiteral("start"));
    try {
        proc();
    } catch (const PostActionStepStopped &) {
        return; // the step said what it left
    } catch (const std::exception &error) {
        LogWebPost(stepName, QStringLiteral("hata: ") + exceptionText(error));
        return;
    } catch (...) {
        LogWebPost(stepName, QStringLiteral("hata: bilinmeyen hata"));
        return;
    }
    LogWebPost(stepName, QStringLiteral("ok"));
}

bool PostActionRunner::isScenarioRunning(int scenarioId) const
{
    std::lock_guard lock(m_shared->runningLock);
    return std::find(m_shared->runningIds.begin(), m_shared->runningIds.end(), scenarioId)
           != m_shared->runningIds.end();
}

bool PostActionRunner::waitForIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_shared->runningLock);
    const bool idle =
        m_shared->runningChanged.wait_for(lock, limit, [this] { return m_shared->runningIds.empty(); });
    lock.unlock();
    if (idle)
        joinFinishedWorkers();
    return idle;
}

void PostActionRunner::requestStop()
{
    m_shared->stop.store(true);
}

bool PostActionRunner::shutDown(std::chrono::milliseconds limit)
{
    requestStop();
    return waitForIdle(limit);
}

void PostActionRunner::joinFinishedWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->state->load() == Finished) {
            if (it->thread.joinable())
                it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}
