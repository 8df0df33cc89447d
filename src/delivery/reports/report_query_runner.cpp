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
    m_thread = std::thread([this] { loop(); });
}

ReportQueryRunner::~ReportQueryRunner()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        if (m_running)
            sqlite3_interrupt(m_running->handle());
    }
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
            if (!db)
                db.emplace(Database::open(m_params));
            {
                std::lock_guard lock(m_mutex);
                m_running = &*db;
            }
            job.work(*db);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        {
            std::lock_guard lock(m_mutex);
            m_running = nullptr;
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
