#pragma once

#include "db/outbox_schema.h"

#include <QList>
#include <QString>

#include <chrono>

// The web outbox: posts that could not be delivered wait in "weboutbox.db"
// and one worker thread re-posts the due ones, a pass every ten seconds. It
// works only while web posting is on (`IsWebEnabled`); while it is off the
// unsent rows carry the note "blocked_web_disabled @ <time>". The API key and
// the body of a row are stored protected, never in the clear. Every function
// is safe on any thread; the outbox lock serialises them and each pass.

// "weboutbox.db" in the product folder (made when missing).
QString OutboxDbPath();

// Makes sure the worker runs while web posting is on (starting a new one when
// an earlier one has ended); with posting off writes the blocked note and
// stops the worker. Once a start has made the schema, cleared the blocked
// notes and started the worker, later calls only check that the file and the
// worker are still there, until a blocked note or a stop intervenes.
void StartOutboxWorker();

// Stops the worker and waits for it; prompt even while it waits between passes.
// The program calls it once at its end.
void StopOutboxWorker();

// The program is leaving: tells the worker to stop (a re-post under way is
// abandoned, no further one starts) without waiting for it, and no worker
// starts again; posts are still queued. The program's outbox lifetime joins
// the worker at its end.
void RequestOutboxWorkerStop();

// One post for the outbox.
struct OutboxPost
{
    QString ServerUrl;
    QString ApiKey; // a secret: stored protected
    QString EndpointPath;
    QString Payload;
    QString JobType;
    QString DedupeKey;
    QString LastError;
};

// Queues the posts with one opening of the file and in one transaction: all
// of them or none. A post with a dedupe key that already waits unsent for the
// same server and path is queued once: the waiting row's id stands for it.
// Returns the ids in the order of the posts; empty when web posting is off
// (nothing is written then). Throws DbError when the outbox file cannot be
// written.
QList<qint64> EnqueueOutboxBatch(const QList<OutboxPost> &posts);

// Queues one post (as a batch of one); the row's id, or -1 when web posting
// is off. Throws DbError when the outbox file cannot be written.
qint64 EnqueueOutbox(const QString &ServerUrl, const QString &ApiKey, const QString &EndpointPath,
                     const QString &Payload, const QString &JobType, const QString &DedupeKey,
                     const QString &LastError);

// The unsent rows; 0 when the file does not exist (it is not made). Throws
// DbError when the file cannot be read.
qint64 OutboxPendingCount();

// With web posting off: the blocked note into every unsent row. The program
// calls it once at its start.
void BlockPendingOutbox();
// With web posting on: clears the blocked note of the unsent rows that carry it.
void UnblockPendingOutbox();

// The outbox's part in the program's start and end; the program holds one for
// its whole run. At the start, with web posting off, the unsent rows get the
// blocked note; at the end the worker is stopped, the posts still being
// queued and the web windows of the steps that queue them are waited for
// (outbox_queueing.h), and any left are named with their count on stderr.
class OutboxProgramLifetime
{
public:
    OutboxProgramLifetime();
    ~OutboxProgramLifetime();
    OutboxProgramLifetime(const OutboxProgramLifetime &) = delete;
    OutboxProgramLifetime &operator=(const OutboxProgramLifetime &) = delete;
};

// The pause between passes, ten seconds unless a test shortens it.
void setOutboxPassInterval(std::chrono::milliseconds interval);
// While suspended the worker runs no passes (tests that count a client's own
// attempts without the worker re-posting beside them).
void setOutboxWorkerSuspended(bool suspended);
// True while a worker thread is registered and has not ended.
bool isOutboxWorkerRunning();
