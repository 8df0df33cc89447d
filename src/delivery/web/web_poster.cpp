/*
 * Runs the table posters for recent rows on a background thread and folds overlapping requests
 * together. PostRecentReadingsAsync starts a thread or, while one is running, only raises
 * posterRunAgain; run repeats passes until that flag is down or closing is set. The flags live in
 * Shared, which the thread co-owns, so a thread left behind by the destructor still has valid
 * state.
 */
#include "delivery/web/web_poster.h"

#include "delivery/postactions/channel_labels.h"
#include "delivery/postactions/post_action_log.h"
#include "delivery/web/kivo_web_client.h"
#include "platform/web_switch.h"
#include "util/left_threads.h"

#include <condition_variable>
#include <exception>
#include <typeinfo>

namespace {

constexpr int kWindowSeconds = 300;

// The cast also matches types derived from DbError; other standard exceptions share one general
// word.
QString errorTypeName(const std::exception &error)
{
    if (dynamic_cast<const DbError *>(&error))
        return QStringLiteral("DbError");
    return QStringLiteral("Exception");
}

} // namespace

// What the poster thread uses: it outlives the poster when a pass is still
// running at the end, so the thread touches nothing freed.
struct WebPoster::Shared
{
    Shared(ConnectionParams database, WebPostLog logSink)
        : mainDatabase(std::move(database))
        , log(std::move(logSink))
    {
    }

    // This and the log are const, so the thread reads them without taking posterLock.
    const ConnectionParams mainDatabase;
    const WebPostLog log;
    // Replaced by setClock and read by a pass, both under posterLock.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    std::mutex posterLock; // PosterLock: guards the flags below and the owner's thread
    std::condition_variable posterEnded;
    bool posterRunning = false;
    bool posterRunAgain = false;
    bool leftBehind = false; // the owner let the running thread go
    // Atomic because it is read outside posterLock, also by the client through a pointer.
    std::atomic_bool closing{false};
};

WebPoster::WebPoster(ConnectionParams mainDatabase, WebPostLog log)
    : m_shared(std::make_shared<Shared>(std::move(mainDatabase), log ? std::move(log) : WebPostLog(&LogWebPost)))
{
}

void WebPoster::requestStop()
{
    m_shared->closing = true;
}

WebPoster::~WebPoster()
{
    requestStop();
    std::thread running;
    {
        // The wait releases the lock, which run needs to clear posterRunning.
        std::unique_lock lock(m_shared->posterLock);
        m_shared->posterEnded.wait_for(lock, m_stopLimit, [this] { return !m_shared->posterRunning; });
        running = std::move(m_thread);
        if (m_shared->posterRunning && running.joinable()) {
            // Still inside a request or a query: it ends by itself.
            m_shared->leftBehind = true;
            // Called under the lock, so run can see leftBehind only after this call, and
            // leftThreadEnded never comes first.
            leftThreadStarted();
            running.detach();
        }
    }
    // Joinable only when the pass has ended, as a detached thread no longer is; a std::thread
    // destroyed while joinable would terminate the program.
    if (running.joinable())
        running.join();
}

void WebPoster::setClock(std::function<QDateTime()> now)
{
    const std::lock_guard lock(m_shared->posterLock);
    m_shared->clock = std::move(now);
}

bool WebPoster::isRunning() const
{
    const std::lock_guard lock(m_shared->posterLock);
    return m_shared->posterRunning;
}

void WebPoster::PostRecentReadingsAsync()
{
    if (m_shared->closing || !IsWebEnabled())
        return;
    // Read for each request, but a request folded into a running thread drops them: the extra pass
    // uses the settings that thread started with.
    TWebSettings settings;
    if (!LoadWebSettingsFromMailIni(settings))
        return;

    std::thread finished;
    {
        const std::lock_guard lock(m_shared->posterLock);
        if (m_shared->posterRunning) {
            m_shared->posterRunAgain = true;
            return;
        }
        m_shared->posterRunning = true;
        m_shared->posterRunAgain = false;
        // An earlier thread has left its loop: joining it waits for no pass.
        finished = std::move(m_thread);
        // The lambda holds a copy of the shared pointer and not `this`, so the thread can outlive
        // the poster.
        m_thread = std::thread([shared = m_shared, settings] { run(shared, settings); });
    }
    if (finished.joinable())
        finished.join();
}

void WebPoster::run(const std::shared_ptr<Shared> &shared, const TWebSettings &settings)
{
    for (;;) {
        // An exception leaving a thread function would terminate the program; caught here, it ends
        // one pass and the loop goes on to the check below.
        try {
            PostRecentReadingsPass(*shared, settings);
        } catch (const std::exception &error) {
            shared->log(QStringLiteral("WebPoster"),
                        errorTypeName(error) + QStringLiteral(": ") + QString::fromUtf8(error.what()));
        } catch (...) {
            shared->log(QStringLiteral("WebPoster"), QStringLiteral("Exception: unknown error"));
        }
        // The check and the flag changes share one hold of the lock, so no request is lost between
        // them: it either finds posterRunning true and gets another pass, or false and starts a
        // new thread. Three requests during one pass give one more pass.
        const std::lock_guard lock(shared->posterLock);
        if (!shared->posterRunAgain || shared->closing) {
            shared->posterRunning = false;
            shared->posterRunAgain = false;
            if (shared->leftBehind)
                leftThreadEnded();
            shared->posterEnded.notify_all();
            return;
        }
        shared->posterRunAgain = false;
    }
}

Database WebPoster::OpenPosterConnection(const Shared &shared)
{
    // run catches and logs this like any other failure of a pass.
    if (shared.mainDatabase.path.isEmpty())
        throw DbError("the poster was given no main database", 0);
    ConnectionParams params = shared.mainDatabase;
    params.busyTimeout = std::chrono::milliseconds(10000);
    Database db = Database::open(params);
    for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA busy_timeout = 10000",
                               "PRAGMA synchronous = NORMAL", "PRAGMA temp_store = MEMORY"}) {
        try {
            db.exec(pragma);
        } catch (const DbError &) {
            // the connection works without it
        }
    }
    return db;
}

void WebPoster::PostRecentReadingsPass(Shared &shared, const TWebSettings &settings)
{
    TKivoWebClient client(settings, shared.mainDatabase);
    // The client is given the address of the flag; it stays valid because the thread co-owns
    // Shared.
    client.setStopFlag(&shared.closing);
    Database db = OpenPosterConnection(shared);
    QDateTime now;
    {
        // The clock is called with posterLock held, so it must not call isRunning or another
        // method that takes this non-recursive mutex.
        const std::lock_guard lock(shared.posterLock);
        now = shared.clock();
    }
    // A pass starting at 12:05:00 takes rows from 12:00:00 on.
    const QString since = DbDateTimeText(now.addSecs(-kWindowSeconds));

    // Declared after the client, so it is destroyed before it, also when a poster below throws.
    const StopQueueFlush queueTheRest(client, shared.log);
    // With scenario 0 there are no readout types to post, so this call sends no rows. A DbError
    // from one poster ends the pass before the tables after it.
    PostMeterRLRows(client, 0, since, db, shared.log);
    PostMeterDataRows(client, 0, since, false, db, shared.log);
    PostOsfDataRows(client, 0, since, false, db, shared.log);
    PostMeterDataExtRows(client, 0, since, false, db, shared.log);
    PostMeterTableRows(client, 0, since, db, shared.log);
    PostMeterEventRows(client, 0, since, db, shared.log);
}
