/*
 * Holds what post-action code shares without passing it along: a run id and a database connection
 * for each thread, and one log sink and shut-down flag for the process. Scope objects set the
 * first two, and LogWebPost and PostActionConnection read them on the same thread, so a new thread
 * starts with neither.
 */
#include "delivery/postactions/post_action_log.h"

#include "util/log_lines.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

std::mutex g_sinkMutex;
std::shared_ptr<const TPostActionLogEvent> g_sink;
std::atomic<int> g_shutdown{0};

thread_local QString t_runId;
thread_local Database *t_connection = nullptr;

// Returns a shared copy so the sink is called without holding the lock. It may log again without
// deadlock, and a sink replaced meanwhile stays alive until its call returns.
std::shared_ptr<const TPostActionLogEvent> currentSink()
{
    std::lock_guard lock(g_sinkMutex);
    return g_sink;
}

bool isStartOrOk(const QString &text)
{
    // Matches the whole trimmed text: " OK " counts, "start 5" does not.
    const QString trimmed = text.trimmed();
    return trimmed.compare(u"start", Qt::CaseInsensitive) == 0
           || trimmed.compare(u"ok", Qt::CaseInsensitive) == 0;
}

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

void SetPostActionLogSink(TPostActionLogEvent sink)
{
    const bool assigned = static_cast<bool>(sink);
    {
        std::lock_guard lock(g_sinkMutex);
        g_sink = assigned ? std::make_shared<const TPostActionLogEvent>(std::move(sink)) : nullptr;
    }
    g_shutdown.exchange(assigned ? 0 : 1);
}

bool PostActionShutdown()
{
    return g_shutdown.load() == 1;
}

void LogWebPost(const QString &step, const QString &text)
{
    try {
        const bool error = IsErrorLogLine(step + u' ' + text);
        const int level = LogLevel.load();
        if (!error) {
            if (level <= 0)
                return;
            if (level == 1 && isStartOrOk(text))
                return;
        }
        const QString prefix = t_runId.trimmed().isEmpty() ? QString() : QStringLiteral("[run=") + t_runId + QStringLiteral("] ");
        // At level 1 an ordinary line reaches the sink but not the debug output.
        if (error || level >= 2) {
            const QString line = text.trimmed().isEmpty()
                                     ? QStringLiteral("[PostAction][%1]").arg(step)
                                     : QStringLiteral("[PostAction][%1] %2").arg(step, text);
            qDebug().noquote() << maskLogSecrets(prefix + line);
        }
        if (const auto sink = currentSink())
            (*sink)(step, prefix + text);
    } catch (...) {
        // the log never raises
    }
}

QString PostActionRunId()
{
    return t_runId;
}

QString makePostActionRunId(const QDateTime &when, int scenarioId)
{
    return when.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + u'_' + QString::number(scenarioId);
}

PostActionRunIdScope::PostActionRunIdScope(const QString &runId)
{
    t_runId = runId;
}

PostActionRunIdScope::~PostActionRunIdScope()
{
    // Empties the id rather than restoring an earlier one, so after a nested scope ends the outer
    // run logs without its id.
    t_runId.clear();
}

Database &PostActionConnection()
{
    if (t_connection)
        return *t_connection;
    if (onWindowThread())
        throw std::runtime_error("Post-action database is not available.");
    throw std::runtime_error("Post-action worker database connection is not initialized.");
}

bool PostActionConnected()
{
    return t_connection != nullptr;
}

PostActionConnectionScope::PostActionConnectionScope(Database &db)
    : m_previous(t_connection)
{
    t_connection = &db;
}

PostActionConnectionScope::~PostActionConnectionScope()
{
    // Putting the previous connection back lets scopes nest, provided they end in reverse order on
    // the thread that made them.
    t_connection = m_previous;
}

Database OpenWorkerConnection(const ConnectionParams &params)
{
    ConnectionParams workerParams = params;
    workerParams.busyTimeout = std::chrono::milliseconds(10000);
    Database db = Database::open(workerParams);
    // SQLite keeps both settings per connection, so each new worker connection has to issue them
    // itself.
    db.exec("PRAGMA busy_timeout = 10000");
    db.exec("PRAGMA temp_store = MEMORY");
    return db;
}
