#include "delivery/web/web_outbox.h"

#include "db/database.h"
#include "delivery/web/http_call.h"
#include "delivery/web/outbox_pass.h"
#include "delivery/web/outbox_queueing.h"
#include "delivery/web/secret_box.h"
#include "platform/web_switch.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int kMaxErrorLength = 1000;

// How long the program's end waits for posts still being queued: local work,
// seconds even for tens of thousands of rows.
constexpr std::chrono::milliseconds kQueueingPatience{std::chrono::minutes(2)};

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

// Set when the program leaves: no worker starts again.
std::atomic_bool &workerClosed()
{
    static std::atomic_bool closed{false};
    return closed;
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

    void requestStop()
    {
        {
            std::lock_guard guard(m_waitMutex);
            m_stop = true;
        }
        m_wake.notify_all();
    }

    void stopAndJoin()
    {
        requestStop();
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
    // Once the program leaves, a ready outbox has no worker.
    std::lock_guard guard(workerMutex());
    return workerClosed() || (workerSlot() && !workerSlot()->hasEnded());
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

void RequestOutboxWorkerStop()
{
    workerClosed() = true;
    forgetReady();
    std::lock_guard guard(workerMutex());
    if (workerSlot())
        workerSlot()->requestStop();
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
        if (!workerSlot() && !workerClosed())
            workerSlot() = std::make_unique<OutboxWorker>(path);
    }
    markReady(generation, path);
    // An ended worker's thread has finished; joining it needs no lock.
    ended.reset();
}

QList<qint64> EnqueueOutboxBatch(const QList<OutboxPost> &posts)
{
    if (!IsWebEnabled()) {
        BlockPendingOutbox();
        StopOutboxWorker();
        return {};
    }
    StartOutboxWorker();

    std::lock_guard lock(outboxLock());
    Database db = openOutbox();
    const QString now = outboxTimeText(QDateTime::currentDateTime());
    Transaction transaction(db);
    Statement waiting = db.prepare("SELECT Id FROM WebOutbox WHERE DedupeKey=:dedupe AND Sent=0 "
                                   "AND EndpointPath=:path AND ServerUrl=:server ORDER BY Id LIMIT 1");
    Statement insert = db.prepare(
        "INSERT INTO WebOutbox (ServerUrl, ApiKey, EndpointPath, Payload, JobType, DedupeKey, "
        "RetryCount, NextTryAt, LastError, Sent, CreatedAt) VALUES (:server, :key, :path, :payload, "
        ":job, :dedupe, 0, :next, :error, 0, :created)");
    // The posts of one batch share their key: protected once.
    std::optional<QString> keyOfLastPost;
    QString protectedKey;
    QList<qint64> ids;
    ids.reserve(posts.size());
    for (const OutboxPost &post : posts) {
        if (!post.DedupeKey.isEmpty()) {
            waiting.bind(":dedupe", post.DedupeKey).bind(":path", post.EndpointPath).bind(":server", post.ServerUrl);
            const bool found = waiting.step();
            const qint64 id = found ? waiting.int64(0) : 0;
            waiting.reset();
            if (found) {
                ids.append(id);
                continue;
            }
        }
        if (keyOfLastPost != post.ApiKey) {
            keyOfLastPost = post.ApiKey;
            protectedKey = post.ApiKey.isEmpty() ? QString() : SecretBox::protect(post.ApiKey);
        }
        insert.bind(":server", post.ServerUrl)
            .bind(":key", protectedKey)
            .bind(":path", post.EndpointPath)
            .bind(":payload", SecretBox::protect(post.Payload))
            .bind(":job", post.JobType)
            .bind(":dedupe", post.DedupeKey)
            .bind(":next", now)
            .bind(":error", post.LastError.left(kMaxErrorLength))
            .bind(":created", now);
        insert.execute();
        insert.reset();
        ids.append(db.lastInsertRowId());
    }
    transaction.commit();
    return ids;
}

qint64 EnqueueOutbox(const QString &ServerUrl, const QString &ApiKey, const QString &EndpointPath,
                     const QString &Payload, const QString &JobType, const QString &DedupeKey,
                     const QString &LastError)
{
    const QList<qint64> ids =
        EnqueueOutboxBatch({OutboxPost{ServerUrl, ApiKey, EndpointPath, Payload, JobType, DedupeKey, LastError}});
    return ids.isEmpty() ? -1 : ids.front();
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
    reportPostsLeftUnqueued(kQueueingPatience);
    workerClosed() = false;
}
