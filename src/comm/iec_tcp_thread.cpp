/*
 * Runs one meter job on a parked thread and reports its result through callbacks. start() hands
 * over a body that runs Execute(): check the operands, connect, run the exchange, call Done.
 * Terminate() silences the callbacks and breaks the link's waits. BodyEnd, shared by worker and
 * body, settles under its mutex who deletes the worker: its owner, or the body itself after
 * release().
 */
#include "comm/iec_tcp_thread.h"

#include "comm/parked_threads.h"
#include "comm/result_words.h"

#include <condition_variable>
#include <exception>
#include <mutex>

// Held through a shared_ptr, so mutex and condition outlive a worker deleted while the other side
// still uses them.
struct TIECTCPThread::BodyEnd
{
    std::mutex mutex;
    std::condition_variable returned;
    bool started = false;
    bool finished = false;
    bool orphaned = false; // let go while running: the body deletes the worker
};

TIECTCPThread::TIECTCPThread(Params params, DoneFn onDone, LogFn onLog)
    : m_params(std::move(params))
    , m_onDone(std::move(onDone))
    , m_onLog(std::move(onLog))
    , m_end(std::make_shared<BodyEnd>())
{
}

// Terminating first keeps the wait short. When the body itself deletes the worker, finished is
// already true and join() returns at once.
TIECTCPThread::~TIECTCPThread()
{
    Terminate();
    join();
}

void TIECTCPThread::start()
{
    {
        const std::lock_guard lock(m_end->mutex);
        if (m_end->started)
            return;
        m_end->started = true;
    }
    try {
        // The body holds its own reference to BodyEnd: once finished is set, the owner may delete
        // the worker, so after that only end and the local orphaned are used, unless the body is
        // the one to delete.
        ParkedThreads::shared().run([this, end = m_end] {
            Execute();
            bool orphaned = false;
            {
                const std::lock_guard lock(end->mutex);
                end->finished = true;
                orphaned = end->orphaned;
                // Notified under the lock: a waiting owner may delete the
                // worker as soon as it has the lock back.
                end->returned.notify_all();
            }
            if (orphaned)
                delete this;
        });
    } catch (...) {
        // No body will run, so started is taken back; otherwise join() in the destructor would
        // wait forever.
        const std::lock_guard lock(m_end->mutex);
        m_end->started = false;
        throw;
    }
}

bool TIECTCPThread::isFinished() const
{
    const std::lock_guard lock(m_end->mutex);
    return !m_end->started || m_end->finished;
}

void TIECTCPThread::join()
{
    std::unique_lock lock(m_end->mutex);
    m_end->returned.wait(lock, [this] { return !m_end->started || m_end->finished; });
}

void TIECTCPThread::Terminate()
{
    // Set before the link is stopped, so an error caused by the stop already finds the flag and is
    // not reported.
    m_terminated.store(true);
    m_link.requestStop();
}

void TIECTCPThread::release(std::unique_ptr<TIECTCPThread> worker)
{
    if (!worker)
        return;
    worker->Terminate();
    {
        // This copy keeps the mutex alive until the lock is released, even if the body deletes the
        // worker right then. The lock leaves two cases: finished is already set here, or the body
        // will see orphaned.
        const std::shared_ptr<BodyEnd> end = worker->m_end;
        const std::lock_guard lock(end->mutex);
        if (end->started && !end->finished) {
            end->orphaned = true;
            worker.release(); // the running body deletes it
            return;
        }
    }
    worker.reset(); // its body has returned: nothing to wait for
}

qsizetype TIECTCPThread::sizeWarningLimit(const QString &grup)
{
    if (grup == u"OSF" || grup == u"PROFIL" || grup == u"LOG")
        return 3000000;
    return 1000000;
}

void TIECTCPThread::Log(const QString &msg)
{
    if (!m_terminated.load() && m_onLog)
        m_onLog(msg);
}

void TIECTCPThread::CallDone(const QByteArray &data, bool okumaOK, const QString &sonuc)
{
    if (!m_terminated.load() && m_onDone)
        m_onDone(data, okumaOK, sonuc);
}

// Every path that was not terminated ends in one CallDone().
void TIECTCPThread::Execute()
{
    const QString address = m_params.Ipno + u':' + QString::number(m_params.Ipport);
    const QString badField = Iec::invalidOperandField(m_params.job);
    if (!badField.isEmpty()) {
        // Nothing is sent: the operand would break the frame.
        Log(QStringLiteral("Operand hatasi (%1): yazdirilabilir ASCII olmali ve ( ) ! / ? icermemeli; is yapilmadi.")
                .arg(badField));
        CallDone({}, false, ResultWords::kGecersizOperand.trimmed());
        return;
    }
    try {
        m_link.connectTo(m_params.Ipno, m_params.Ipport, m_params.ConnectTimeoutMs);
    } catch (const IecLinkError &e) {
        if (m_terminated.load())
            return;
        Log(QStringLiteral("TCP baglanti hatasi (%1): %2").arg(address, e.message()));
        CallDone({}, false, ResultWords::kBaglantiHatasi + e.message());
        return;
    }
    // The connection can succeed just as the worker is terminated; then no exchange is begun.
    if (m_terminated.load())
        return;

    IecExchangeTiming timing;
    timing.readTimeoutMs = m_params.ReadTimeoutMs;
    timing.pauseScale = m_params.pauseScale;
    IecExchange exchange(m_link, m_params.job, timing, [this](const QString &m) { Log(m); });
    Log(QStringLiteral("TCP baglandi: ") + address);
    try {
        exchange.run();
    } catch (const std::exception &e) {
        // The text read before the failure is still handed over below, with this word added.
        if (!m_terminated.load()) {
            const QString message = QString::fromLocal8Bit(e.what());
            exchange.appendWord(ResultWords::kGenelHata + message);
            Log(QStringLiteral("Genel hata: ") + message);
        }
    }
    const QByteArray data = exchange.rawText();
    const qsizetype limit = sizeWarningLimit(m_params.job.Grup);
    // Only a warning: the data goes on uncut. In group "OSF", 4096000 bytes log as 4000KB against
    // 2929KB.
    if (data.size() > limit) {
        Log(QStringLiteral("[UYARI] FBuf sınırını aştı: %1KB (max: %2KB). Okuma tamamlandı.")
                .arg(data.size() / 1024)
                .arg(limit / 1024));
    }
    CallDone(data, exchange.okumaOK(), exchange.sonuc());
    m_link.disconnect();
}
