#pragma once

#include "db/meter_web_sync.h"
#include "delivery/web/web_settings.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

// Hands stored and deleted meters to the web service on one background
// thread, in the order they were made, so a change and a later delete of
// the same meter arrive in that order. A call with web posting off, or
// without usable web settings in "Mail.ini", queues nothing. Results are
// dropped: a failed post is the outbox's business. The destructor lets the
// call in flight end, puts the calls still waiting into the outbox as they
// would have been posted (so the program's end neither waits for a slow
// service nor loses a change), then joins the thread.
class WebMeterSyncQueue final : public MeterWebSync
{
public:
    WebMeterSyncQueue();
    ~WebMeterSyncQueue() override;
    WebMeterSyncQueue(const WebMeterSyncQueue &) = delete;
    WebMeterSyncQueue &operator=(const WebMeterSyncQueue &) = delete;

    void syncMeterAsync(const ConnectionParams &mainDatabase, const MeterSyncValues &meter) override;
    void syncMeterDeleteAsync(const ConnectionParams &mainDatabase, const MeterDeleteKey &key) override;

    // Blocks until every queued job has run (for tests and shut-down).
    void waitUntilIdle();

private:
    struct Job
    {
        std::variant<MeterSyncValues, MeterDeleteKey> change;
        ConnectionParams mainDatabase;
        TWebSettings settings;
    };
    void enqueue(std::variant<MeterSyncValues, MeterDeleteKey> change, const ConnectionParams &mainDatabase);
    void run();
    void runJob(const Job &job);
    static void queueInOutbox(const Job &job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    // Raised by the destructor: the post under way gives up and waits in the outbox.
    std::atomic_bool m_cancel{false};
    std::thread m_thread;
};
