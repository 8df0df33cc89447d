#pragma once

#include "db/database.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs a window's report work (statements, Excel
// files) on a connection of its own, opened from the parameters handed in.
// Jobs run one after the other; each job's completion is called back on the
// runner's thread with the error text of what the job threw (empty when it
// succeeded). Destroying the runner stops a running statement, drops the
// jobs that wait and joins the thread; callbacks of a destroyed runner never
// run.
class ReportQueryRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportQueryRunner)

public:
    using Work = std::function<void(Database &db)>;
    using Done = std::function<void(const QString &error)>;

    explicit ReportQueryRunner(ConnectionParams params, QObject *parent = nullptr);
    ~ReportQueryRunner() override;

    void run(Work work, Done done);
    // Jobs queued or running.
    int pending() const;

private:
    struct Job
    {
        Work work;
        Done done;
    };
    void loop();
    void finish(const Done &done, const QString &error);

    ConnectionParams m_params;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::atomic<bool> m_abort = false;
    int m_pending = 0;
    bool m_stop = false;
    std::thread m_thread;
};
