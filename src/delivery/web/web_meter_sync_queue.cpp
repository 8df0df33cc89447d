/*
 * Turns meter saves and deletions into web posts made one at a time by a single thread. A caller's
 * change is stored in m_jobs with its database parameters and the web settings; run() takes jobs
 * from the front and posts them with m_mutex released, so callers do not wait for the network. The
 * mutex guards m_jobs, m_busy and m_stop, while m_cancel is atomic because it is raised while a
 * post may be running without the lock.
 */
#include "delivery/web/web_meter_sync_queue.h"

#include "delivery/web/kivo_web_client.h"
#include "delivery/web/meter_json.h"
#include "delivery/web/web_outbox.h"
#include "platform/web_switch.h"

WebMeterSyncQueue::WebMeterSyncQueue()
{
    m_thread = std::thread([this] { run(); });
}

WebMeterSyncQueue::~WebMeterSyncQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Set before m_cancel, so a worker whose post was cut short meets the stop and does not
        // begin the next job. Holding the lock keeps the change from falling between the check and
        // the sleep in run(), where the wake-up would be lost.
        m_stop = true;
    }
    m_cancel = true;
    m_wake.notify_all();
    m_thread.join();
}

void WebMeterSyncQueue::syncMeterAsync(const ConnectionParams &mainDatabase, const MeterSyncValues &meter)
{
    enqueue(meter, mainDatabase);
}

void WebMeterSyncQueue::syncMeterDeleteAsync(const ConnectionParams &mainDatabase, const MeterDeleteKey &key)
{
    enqueue(key, mainDatabase);
}

void WebMeterSyncQueue::enqueue(std::variant<MeterSyncValues, MeterDeleteKey> change,
                                const ConnectionParams &mainDatabase)
{
    // The settings are read now, on the caller's thread, and travel with the job: a later edit of
    // "Mail.ini" does not alter jobs already queued.
    TWebSettings settings;
    if (!IsWebEnabled() || !LoadWebSettingsFromMailIni(settings))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(Job{std::move(change), mainDatabase, settings});
    }
    m_wake.notify_one();
}

void WebMeterSyncQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // A running job has already left m_jobs, so an empty queue alone does not mean idle.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void WebMeterSyncQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        // Tested before the jobs, so a stop wins even when both conditions woke the thread. The
        // swap takes the remaining jobs in order and lets the outbox be written without the lock.
        if (m_stop) {
            std::deque<Job> left;
            left.swap(m_jobs);
            lock.unlock();
            for (const Job &job : left)
                queueInOutbox(job);
            lock.lock();
            break;
        }
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        runJob(job);
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

void WebMeterSyncQueue::runJob(const Job &job)
{
    try {
        TKivoWebClient client(job.settings, job.mainDatabase);
        client.setStopFlag(&m_cancel);
        if (const auto *meter = std::get_if<MeterSyncValues>(&job.change)) {
            client.SendMeterSync(meter->SerialNumber, meter->MeterCode, meter->MeterType,
                                 meter->MeterProducer, meter->MeterModel, meter->AboneNo,
                                 meter->FirmaAdi, meter->KontakKisi, meter->CepTel, meter->Eposta,
                                 meter->ComType, meter->PhyAdress, meter->TcpIpNo, meter->Pws,
                                 meter->Clist, meter->Dlist, meter->CronExpr, meter->TcpPortNo,
                                 meter->EndBaud, meter->Auto);
        } else {
            const auto &key = std::get<MeterDeleteKey>(job.change);
            client.SendMeterDelete(key.SerialNumber, key.MeterCode, key.MeterType, key.MeterProducer);
        }
    } catch (...) {
        // The data module's callers expect nothing back; a failed post that
        // can succeed later waits in the outbox.
    }
}

void WebMeterSyncQueue::queueInOutbox(const Job &job)
{
    // Each job has its own try, so one that cannot be stored does not keep the next ones from the
    // outbox.
    try {
        if (const auto *meter = std::get_if<MeterSyncValues>(&job.change)) {
            EnqueueOutbox(job.settings.ServerUrl, job.settings.ApiKey, QStringLiteral("/api/delphi/sync-meter"),
                          toJsonText(meterSyncObject(*meter)), QStringLiteral("web_sync"), QString(),
                          QStringLiteral("not sent: the program ended first"));
        } else {
            EnqueueOutbox(job.settings.ServerUrl, job.settings.ApiKey, QStringLiteral("/api/delphi/delete-meter"),
                          toJsonText(meterDeleteObject(std::get<MeterDeleteKey>(job.change))),
                          QStringLiteral("web_sync"), QString(), QStringLiteral("not sent: the program ended first"));
        }
    } catch (...) {
        // Web posting switched off or an unwritable outbox: the change stays unsent,
        // as it would have without the queue.
    }
}
