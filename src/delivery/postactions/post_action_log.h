#pragma once

#include "db/database.h"

#include <QDateTime>
#include <QString>

#include <functional>

// The log of all post-action code, the per-thread run id and the per-thread
// database connection of the post-actions. Safe on any thread.

// The post-action log sink (the main window's `PostActionLogToUi`): called
// with a tag (a step such as "Email" or a sub-step such as "Email.Send") and
// the text. It may be called on any thread and must not block.
using TPostActionLogEvent = std::function<void(const QString &tag, const QString &msg)>;

// Stores the sink. A sink clears the shut-down flag; none sets it: from then
// on no post-action work is queued and a running worker skips its later steps.
void SetPostActionLogSink(TPostActionLogEvent sink);

// The shut-down flag (`PostActionShutdown`): the sink has been removed.
bool PostActionShutdown();

// One line of the post-action log. Filtered by the process log level (error
// lines always pass; level 0 drops the rest; level 1 drops "start" and "ok"),
// prefixed with "[run=" + run id + "] " when this thread has a run id, and
// handed to the sink when one is registered. Never throws.
void LogWebPost(const QString &step, const QString &text);

// The run id of this thread: empty outside a run.
QString PostActionRunId();
// when as yyyyMMdd_HHmmss_zzz, "_", the scenario id.
QString makePostActionRunId(const QDateTime &when, int scenarioId);

// Sets this thread's run id for its lifetime and empties it at its end.
class PostActionRunIdScope
{
public:
    explicit PostActionRunIdScope(const QString &runId);
    ~PostActionRunIdScope();
    PostActionRunIdScope(const PostActionRunIdScope &) = delete;
    PostActionRunIdScope &operator=(const PostActionRunIdScope &) = delete;
};

// The database connection of the post-action code on this thread: the one a
// PostActionConnectionScope set. Without one it throws std::runtime_error
// "Post-action database is not available." on the window thread and
// "Post-action worker database connection is not initialized." elsewhere.
Database &PostActionConnection();
// A connection is set on this thread.
bool PostActionConnected();

// Makes `db` this thread's post-action connection for its lifetime.
class PostActionConnectionScope
{
public:
    explicit PostActionConnectionScope(Database &db);
    ~PostActionConnectionScope();
    PostActionConnectionScope(const PostActionConnectionScope &) = delete;
    PostActionConnectionScope &operator=(const PostActionConnectionScope &) = delete;

private:
    Database *m_previous;
};

// A new connection for a worker: the parameters with a busy time-out of
// 10000 ms, then "PRAGMA busy_timeout = 10000" and "PRAGMA temp_store = MEMORY".
// Throws DbError naming the file when it cannot be opened.
Database OpenWorkerConnection(const ConnectionParams &params);
