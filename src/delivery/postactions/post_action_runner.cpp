#include "delivery/postactions/post_action_runner.h"

#include "delivery/postactions/post_action_log.h"

#include <algorithm>
#include <exception>

namespace {

QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

const QString kWorkerTag = QStringLiteral("PostAction.Worker");

} // namespace

PostActionRunner::PostActionRunner(PostActionSteps steps)
    : m_steps(std::move(steps))
{
}

PostActionRunner::~PostActionRunner()
{
    m_stop.store(true);
    joinAllWorkers();
}

bool PostActionRunner::stopping() const
{
    return m_stop.load() || PostActionShutdown();
}

void PostActionRunner::QueuePostActionWork(const PostActionWork &work)
{
    joinFinishedWorkers();
    if (stopping())
        return;
    bool alreadyQueued = false;
    {
        std::lock_guard lock(m_runningLock);
        alreadyQueued = std::find(m_runningIds.begin(), m_runningIds.end(), work.ScenarioId) != m_runningIds.end();
        if (!alreadyQueued)
            m_runningIds.push_back(work.ScenarioId);
    }
    if (alreadyQueued) {
        LogWebPost(QStringLiteral("PostAction.Skip"),
                   QStringLiteral("scenario=%1 previous_job_still_running").arg(work.ScenarioId));
        return;
    }
    try {
        Worker &worker = m_workers.emplace_back();
        worker.thread = std::thread([this, work, &worker] {
            workerBody(work);
            worker.done.store(true);
        });
    } catch (...) {
        m_workers.remove_if([](const Worker &w) { return !w.thread.joinable(); });
        releaseScenario(work.ScenarioId);
        throw;
    }
    LogWebPost(kWorkerTag, QStringLiteral("scenario=%1 scheduled_async").arg(work.ScenarioId));
}

void PostActionRunner::workerBody(const PostActionWork &work)
{
    try {
        std::lock_guard workerLock(m_workerLock);
        const QString runId = makePostActionRunId(work.RunAt, work.ScenarioId);
        PostActionRunIdScope runIdScope(runId);
        if (!stopping()) {
            try {
                Database db = OpenWorkerConnection(work.DatabaseParams);
                PostActionConnectionScope connectionScope(db);
                LogWebPost(kWorkerTag, QStringLiteral("start"));
                runSteps(work, db, runId);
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
    releaseScenario(work.ScenarioId);
}

void PostActionRunner::runSteps(const PostActionWork &work, Database &db, const QString &runId)
{
    const TSenaryoAksiyon &a = work.Action;
    const PostActionStepContext context{work, runId, db, m_stop};
    const auto run = [&context](const QString &name, const PostActionWorkerStep &step) {
        RunPostActionStep(name, [&] { step(context); });
    };
    if ((a.ExportEtkin || a.BulkEtkin) && m_steps.Export)
        run(QStringLiteral("Export"), m_steps.Export);
    if (!stopping()) {
        if (!a.EmailEtkin && !a.BulkMailEtkin)
            LogWebPost(QStringLiteral("Email.Skip"), QStringLiteral("reason=scenario_email_and_bulk_mail_are_disabled"));
        else if (m_steps.Email)
            run(QStringLiteral("Email"), m_steps.Email);
    }
    if (!stopping() && a.SmsEtkin && m_steps.Sms)
        run(QStringLiteral("SMS"), m_steps.Sms);
    if (!stopping() && a.WebPostEtkin && m_steps.WebPost)
        run(QStringLiteral("WebPost"), m_steps.WebPost);
}

void PostActionRunner::RunPostActionStep(const QString &stepName, const std::function<void()> &proc)
{
    LogWebPost(stepName, QStringLiteral("start"));
    try {
        proc();
    } catch (const std::exception &error) {
        LogWebPost(stepName, QStringLiteral("hata: ") + exceptionText(error));
        return;
    } catch (...) {
        LogWebPost(stepName, QStringLiteral("hata: bilinmeyen hata"));
        return;
    }
    LogWebPost(stepName, QStringLiteral("ok"));
}

void PostActionRunner::releaseScenario(int scenarioId)
{
    {
        std::lock_guard lock(m_runningLock);
        const auto it = std::find(m_runningIds.begin(), m_runningIds.end(), scenarioId);
        if (it != m_runningIds.end())
            m_runningIds.erase(it);
    }
    m_runningChanged.notify_all();
}

bool PostActionRunner::isScenarioRunning(int scenarioId) const
{
    std::lock_guard lock(m_runningLock);
    return std::find(m_runningIds.begin(), m_runningIds.end(), scenarioId) != m_runningIds.end();
}

bool PostActionRunner::waitForIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_runningLock);
    const bool idle = m_runningChanged.wait_for(lock, limit, [this] { return m_runningIds.empty(); });
    lock.unlock();
    if (idle)
        joinFinishedWorkers();
    return idle;
}

bool PostActionRunner::shutDown(std::chrono::milliseconds limit)
{
    m_stop.store(true);
    return waitForIdle(limit);
}

void PostActionRunner::joinFinishedWorkers()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done.load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void PostActionRunner::joinAllWorkers()
{
    for (Worker &worker : m_workers) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
    m_workers.clear();
}
