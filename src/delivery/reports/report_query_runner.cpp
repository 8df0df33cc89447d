/*
 * Moves each job from the caller's thread to one worker thread and its outcome back again. run
 * queues a job and wakes loop, which executes it on the worker's database connection and hands the
 * error text to finish; that posts the completion to the thread the runner object lives in. The
 * mutex guards the queue, the stop flag and the pending count, while the abort flag is atomic
 * because a running statement polls it without the lock.
 */
#include "delivery/reports/report_query_runner.h"

#include <QMetaObject>
#include <QPointer>

#include <sqlite3.h>

#include <exception>
#include <optional>

ReportQueryRunner::ReportQueryRunner(ConnectionParams params, QObject *parent)
    : QObject(parent)
    , m_params(std::move(params))
{
    // Started in the body, when the mutex, queue and flags that loop uses already exist.
    m_thread = std::thread([this] { loop(); });
}

ReportQueryRunner::~ReportQueryRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    // The stop flag only ends the wait for jobs; this one ends a statement already running,
    // without which join could wait for its full length.
    m_abort = true;
    m_wake.notify_all();
    m_thread.join();
}

void ReportQueryRunner::run(Work work, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{std::move(work), std::move(done)});
        ++m_pending;
    }
    m_wake.notify_all();
}

int ReportQueryRunner::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void ReportQueryRunner::loop()
{
    std::optional<Database> db;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        QString error;
        try {
            // Opened on first use inside the try, so a failed open becomes that job's error and
            // the next job tries again.
            if (!db) {
                db.emplace(Database::open(m_params));
                // A running statement stops at the next check once the
                // runner is being destroyed (an interrupt could be lost when
                // it comes between two statements).
                sqlite3_progress_handler(
                    db->handle(), 1000,
                    [](void *runner) -> int { return static_cast<ReportQueryRunner *>(runner)->m_abort ? 1 : 0; },
                    this);
            }
            job.work(*db);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        finish(job.done, error);
    }
}

void ReportQueryRunner::finish(const Done &done, const QString &error)
{
    QMetaObject::invokeMethod(
        this,
        [this, done, error] {
            {
                std::lock_guard lock(m_mutex);
                // Lowered before the completion runs, so a handler that asks pending() no longer
                // counts its own job.
                --m_pending;
            }
            try {
                if (done)
                    done(error);
            } catch (...) {
                // A completion handler reports its own failures; nothing may
                // leave the event loop.
            }
        },
        Qt::QueuedConnection);
}
