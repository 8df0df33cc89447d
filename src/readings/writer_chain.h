#pragma once

#include "readings/writer_connection.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The writer thread's one long-lived connection. It is opened at the first
// task and opened again when a task names another database source, so
// the key derivation of an encrypted file is paid once, not per write.
class WriterConnection
{
public:
    explicit WriterConnection(WriterSettings settings);

    // The connection to this source (WAL journal, synchronous NORMAL and
    // the writers' busy time-out). Throws DbError when it cannot open.
    Database &database(const ConnectionParams &source);
    const WriterSettings &settings() const { return m_settings; }
    // From any thread: makes the statement now running on the connection fail.
    void interrupt();

private:
    WriterSettings m_settings;
    ConnectionParams m_source;
    std::optional<Database> m_db;
    std::mutex m_handleMutex; // guards m_db's handle against interrupt()
};

// The background writer chain: every write task runs on one writer thread,
// strictly after the task submitted before it, and its completion is queued
// to the window thread through the context object. The owner of the chain
// shuts it down before the context object goes.
class WriterChain
{
public:
    using Completion = std::function<void()>;
    using Log = std::function<void(const QString &)>;

    struct Task
    {
        // What the task writes, named in the log when it cannot run
        // ("MeterTable, meter 12").
        QString description;
        // Runs on the writer thread; returns the completion for the window
        // thread (or an empty one). Should catch its own errors: one that
        // escapes is logged through a completion.
        std::function<Completion(WriterConnection &)> body;
    };

    // `log` is called on the window thread only (submit, shut-down and
    // queued completions).
    WriterChain(QObject *completionContext, WriterSettings settings, Log log);
    ~WriterChain();
    WriterChain(const WriterChain &) = delete;
    WriterChain &operator=(const WriterChain &) = delete;

    // Queues a task behind every task submitted before it. After shut-down
    // has begun the task is refused, logged and false returned.
    bool submit(Task task);

    // Blocks until every queued task has run or the limit has passed; true
    // when the chain is idle. For shut-down, tests and measurements only,
    // never on a window thread that still serves the user.
    bool waitUntilIdle(std::chrono::milliseconds limit);

    // Stops taking tasks, lets the queued ones finish within `limit`, then
    // interrupts the running task and drops the rest, each one logged.
    // Returns the number of tasks dropped or interrupted. Idempotent.
    int shutdown(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    void run();
    void post(Completion completion);

    QObject *m_context;
    Log m_log;
    WriterConnection m_connection;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_queue;
    QString m_running; // description of the task now running, empty when none
    bool m_accepting = true;
    bool m_stop = false;
    std::thread m_thread;
};
