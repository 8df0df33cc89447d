/*
 * Runs write tasks one at a time on a single thread. submit queues a task and wakes run, which
 * takes it out, calls its body with the shared connection and posts the completion to the context
 * object. The queue, the running description and the stop flags share one mutex, while a second
 * one guards replacing the connection against an interrupt from another thread. shutdown ends the
 * loop and joins the thread.
 */
#include "readings/writer_chain.h"

#include <QMetaObject>
#include <QStringList>

#include <sqlite3.h>

WriterConnection::WriterConnection(WriterSettings settings)
    : m_settings(std::move(settings))
{
}

Database &WriterConnection::database(const ConnectionParams &source)
{
    if (!m_db || !(m_source == source)) {
        {
            std::lock_guard lock(m_handleMutex);
            m_db.reset();
        }
        // Opening happens outside the lock, so interrupt() does not wait for it. If it throws,
        // m_db stays empty and the next call opens again.
        Database opened = OpenWriterConnection(source, m_settings, true);
        std::lock_guard lock(m_handleMutex);
        m_db.emplace(std::move(opened));
        m_source = source;
    }
    return *m_db;
}

void WriterConnection::interrupt()
{
    std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_interrupt(m_db->handle());
}

WriterChain::WriterChain(QObject *completionContext, WriterSettings settings, Log log)
    : m_context(completionContext)
    , m_log(std::move(log))
    , m_connection(std::move(settings))
{
    m_thread = std::thread([this] { run(); });
}

WriterChain::~WriterChain()
{
    shutdown();
}

bool WriterChain::submit(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_accepting) {
            m_queue.push_back(std::move(task));
            m_wake.notify_one();
            return true;
        }
    }
    m_log(QStringLiteral("HATA [DB yazma]: program kapanırken gelen yazma reddedildi: %1")
              .arg(task.description));
    return false;
}

bool WriterChain::waitUntilIdle(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_queue.empty() && m_running.isEmpty(); });
}

int WriterChain::shutdown(std::chrono::milliseconds limit)
{
    QStringList lost;
    {
        std::unique_lock lock(m_mutex);
        if (m_stop && !m_thread.joinable())
            return 0;
        m_accepting = false;
        m_idle.wait_for(lock, limit, [this] { return m_queue.empty() && m_running.isEmpty(); });
        for (const Task &task : m_queue)
            lost << QStringLiteral("HATA [DB yazma]: kapanışta yazılmadan bırakıldı: %1").arg(task.description);
        m_queue.clear();
        if (!m_running.isEmpty()) {
            lost << QStringLiteral("HATA [DB yazma]: kapanışta yarıda kesildi: %1").arg(m_running);
            // interrupt() takes the handle mutex while m_mutex is held, so code that holds the
            // handle mutex must not lock m_mutex.
            m_connection.interrupt();
        }
        m_stop = true;
        m_wake.notify_all();
    }
    // The lines are logged once m_mutex is free, so the callback does not run under it.
    for (const QString &line : lost)
        m_log(line);
    if (m_thread.joinable())
        m_thread.join();
    return static_cast<int>(lost.size());
}

void WriterChain::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            // An empty description would look idle to the waiters, so "?" stands in for it.
            m_running = task.description.isEmpty() ? QStringLiteral("?") : task.description;
        }
        Completion completion;
        try {
            completion = task.body(m_connection);
        } catch (const std::exception &error) {
            const QString line = QStringLiteral("HATA [DB yazma]: %1: %2")
                                     .arg(task.description, QString::fromUtf8(error.what()));
            // The log is copied into the completion, which may run after the chain is gone.
            completion = [log = m_log, line] { log(line); };
        }
        if (completion)
            post(std::move(completion));
        {
            std::lock_guard lock(m_mutex);
            // Cleared only after the completion is posted, so an idle chain has already queued its
            // completions.
            m_running.clear();
        }
        m_idle.notify_all();
    }
}

void WriterChain::post(Completion completion)
{
    QMetaObject::invokeMethod(m_context, std::move(completion), Qt::QueuedConnection);
}
