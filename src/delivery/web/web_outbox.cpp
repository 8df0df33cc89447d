#include "delivery/web/web_outbox.h"

#include "db/database.h"
#include "delivery/web/http_call.h"
#include "delivery/web/outbox_pass.h"
#include "delivery/web/secret_box.h"
#include "platform/web_switch.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kMaxErrorLength = 1000;

std::mutex &outboxLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic_bool &workerSuspended()
{
    static std::atomic_bool suspended{false};
    return suspended;
}

std::atomic<qint64> &passIntervalMs()
{
    static std::atomic<qint64> interval{10000};
    return interval;
}

Database openOutbox()
{
    ConnectionParams params;
    params.path = OutboxDbPath();
    Database db = Database::open(params);
    db.exec("PRAGMA synchronous = NORMAL");
    return db;
}

class OutboxWorker
{
public:
    explicit OutboxWorker(QString dbPath)
        : m_dbPath(std::move(dbPath))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~OutboxWorker() { stopAndJoin(); }

    void stopAndJoin()
    {
        {
            std::lock_guard guard(m_waitMutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool hasEnded() const { return m_ended; }

private:
    void run()
    {
        try {
            if (IsWebEnabled())
                loop();
        } catch (...) {
            // The outbox file or the HTTP client could not be made; the rows
            // stay as they are and the next start of the worker tries again.
        }
        m_ended = true;
    }

    void loop()
    {
        ConnectionParams params;
        params.path = m_dbPath;
        Database db = Database::open(params);
        db.exec("PRAGMA synchronous = NORMAL");
        HttpCall http;
        qint64 firstUnsent = 0;
        while (!m_stop && IsWebEnabled()) {
            try {
                if (!m_stop && !workerSuspended())
                    runOutboxPass(db, http, m_stop, QDateTime::currentDateTime(), &firstUnsent, &outboxLock());
            } catch (...) {
                // A failed pass leaves the rows unchanged; the next pass retries.
            }
            std::unique_lock wait(m_waitMutex);
            m_wake.wait_for(wait, std::chrono::milliseconds(passIntervalMs().load()),
                            [this] { return m_stop.load(); });
        }
    }

    QString m_dbPath;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_ended{false};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// The one worker; guarded by its own mutex so that a stop never holds the
// outbox lock while it waits for the thread.
std::mutex &workerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<OutboxWorker> &workerSlot()
{
    static std::unique_ptr<OutboxWorker> worker;
    return worker;
}

// The outbox as the last full start left it: schema made, blocked notes
// cleared and a worker started, for this file. A post then only checks that
// the file and the worker are still there; anything that may write a blocked
// note starts a new generation, after which the full start runs again.
struct ReadyState
{
    std::mutex mutex;
    quint64 generation = 0;
    QString readyPath; // empty: not ready
};

ReadyState &readyState()
{
    static ReadyState state;
    return state;
}

quint64 currentGeneration()
{
    std::lock_guard guard(readyState().mutex);
    return readyState().generation;
}

void forgetReady()
{
    std::lock_guard guard(readyState().mutex);
    ++readyState().generation;
    readyState().readyPath.clear();
}

void markReady(quint64 generation, const QString &path)
{
    std::lock_guard guard(readyState().mutex);
    if (readyState().generation == generation)
        readyState().readyPath = path;
}

bool isReady(const QString &path)
{
    {
        std::lock_guard guard(readyState().mutex);
        if (readyState().readyPath != path)
            return false;
    }
    if (!QFileInfo::exists(path))
        return false;
    std::lock_guard guard(workerMutex());
    return workerSlot() && !workerSlot()->hasEnded();
}

QString blockedNote()
{
    return (QStringLiteral("blocked_web_disabled @ ") + outboxTimeText(QDateTime::currentDateTime()))
        .left(kMaxErrorLength);
}

} // namespace

QString OutboxDbPath()
{
    return outboxDatabasePath();
}

void setOutboxPassInterval(std::chrono::milliseconds interval)
{
    passIntervalMs() = interval.count();
}

void setOutboxWorkerSuspended(bool suspended)
{
    workerSuspended() = suspended;
}

bool isOutboxWorkerRunning()
{
    std::lock_guard guard(workerMutex());
    return workerSlot() && !workerSlot()->hasEnded();
}

void BlockPendingOutbox()
{
    if (IsWebEnabled() || !QFileInfo::exists(OutboxDbPath()))
        return;
    forgetReady();
    Database db = openOutbox();
    db.prepare("UPDATE WebOutbox SET LastError=:note WHERE Sent=0").bind(":note", blockedNote()).execute();
}

void UnblockPendingOutbox()
{
    if (!IsWebEnabled() || !QFileInfo::exists(OutboxDbPath()))
        return;
    Database db = openOutbox();
    db.exec("UPDATE WebOutbox SET LastError=NULL WHERE Sent=0 AND LastError LIKE 'blocked_web_disabled%'");
}

void StopOutboxWorker()
{
    forgetReady();
    std::unique_ptr<OutboxWorker> worker;
    {
        std::lock_guard guard(workerMutex());
        worker = std::move(workerSlot());
    }
    if (worker)
        worker->stopAndJoin();
}

void StartOutboxWorker()
{
    if (!IsWebEnabled()) {
        try {
            BlockPendingOutbox();
        } catch (const DbError &) {
            // The note is a courtesy; an unreadable outbox is met again later.
        }
        StopOutboxWorker();
        return;
    }
    const QString path = OutboxDbPath();
    if (isReady(path))
        return;
    const quint64 generation = currentGeneration();
    std::unique_ptr<OutboxWorker> ended;
    {
        std::lock_guard lock(outboxLock());
        EnsureOutboxSchema();
        UnblockPendingOutbox();
        std::lock_guard guard(workerMutex());
        if (workerSlot() && workerSlot()->hasEnded())
            ended = std::move(workerSlot());
        if (!workerSlot())
            workerSlot() = std::make_unique<OutboxWorker>(path);
    }
    markReady(generation, path);
    // An ended worker's thread has finished; joining it needs no lock.
    ended.reset();
}

qint64 EnqueueOutbox(const QString &ServerUrl, const QString &ApiKey, const QString &EndpointPath,
                     const QString &Payload, const QString &JobType, const QString &DedupeKey,
                     const QString &LastError)
{
    if (!IsWebEnabled()) {
        BlockPendingOutbox();
        StopOutboxWorker();
        return -1;
    }
    StartOutboxWorker();

    std::lock_guard lock(outboxLock());
    Database db = openOutbox();
    const QString now = outboxTimeText(QDateTime::currentDateTime());
    Statement insert = db.prepare(
        "INSERT INTO WebOutbox (ServerUrl, ApiKey, EndpointPath, Payload, JobType, DedupeKey, "
        "RetryCount, NextTryAt, LastError, Sent, CreatedAt) VALUES (:server, :key, :path, :payload, "
        ":job, :dedupe, 0, :next, :error, 0, :created)");
    insert.bind(":server", ServerUrl)
        .bind(":key", ApiKey.isEmpty() ? QString() : SecretBox::protect(ApiKey))
        .bind(":path", EndpointPath)
        .bind(":payload", SecretBox::protect(Payload))
        .bind(":job", JobType)
        .bind(":dedupe", DedupeKey)
        .bind(":next", now)
        .bind(":error", LastError.left(kMaxErrorLength))
        .bind(":created", now)
        .execute();
    Statement lastId = db.prepare("SELECT last_insert_rowid()");
    return lastId.step() ? lastId.int64(0) : -1;
}

qint64 OutboxPendingCount()
{
    if (!QFileInfo::exists(OutboxDbPath()))
        return 0;
    std::lock_guard lock(outboxLock());
    Database db = openOutbox();
    Statement count = db.prepare("SELECT COUNT(*) AS Cnt FROM WebOutbox WHERE Sent=0");
    return count.step() ? count.int64(0) : 0;
}

OutboxProgramLifetime::OutboxProgramLifetime()
{
    try {
        BlockPendingOutbox();
    } catch (const DbError &) {
        // An unreadable outbox is met again, and reported, at its first use.
    }
}

OutboxProgramLifetime::~OutboxProgramLifetime()
{
    StopOutboxWorker();
}
