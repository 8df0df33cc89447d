#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

class Database;
class HttpCall;

// How the outbox writes its times: local time as "yyyy-MM-dd HH:mm:ss".
QString outboxTimeText(const QDateTime &time);

// Reads a stored `NextTryAt` back: the outbox's own form, ISO 8601, the
// invariant "MM/dd/yyyy HH:mm:ss" (or its date alone), the date and
// date-time forms of the user's locale, and day.month.year with an
// optional time (a two-digit year below 70 is 20xx, else 19xx). Empty when
// the text reads as none of these.
std::optional<QDateTime> parseOutboxTime(const QString &text);

// Seconds to wait after the n-th failed re-post: 5 * 2^n, from 5 to 1800.
int outboxRetryDelaySeconds(int failedReposts);

// Rows handled per pass at most.
inline constexpr int kOutboxRowsPerPass = 50;

struct OutboxPassResult
{
    int sent = 0;
    int failed = 0;
};

// One pass over the outbox: the unsent rows in ascending `Id` order, at
// most 50 of those due (`NextTryAt` not later than `now`, or unreadable),
// each posted once; stops early when `stop` is set, which also abandons the
// post in flight and leaves that row as it was. A success marks the row
// sent; a failure counts it, sets `NextTryAt` to the delay after its own post
// ended (not after `now`) and keeps the error (at most 1000 characters).
// Each outcome is written as soon as its post has ended: a pass cut short by
// a kill sends again at most the row in flight. `lock`, when given (the
// outbox lock), is held while the pass reads the due rows and while it
// writes each outcome, and not while it posts. `firstUnsent`, when given, is
// the lowest id that may still be unsent (0 at first): the pass starts there
// and moves it on, so that a worker's passes do not walk the rows it has long
// delivered again.
OutboxPassResult runOutboxPass(Database &outbox, HttpCall &http, const std::atomic_bool &stop,
                               const QDateTime &now, qint64 *firstUnsent = nullptr, std::mutex *lock = nullptr);

// Posts one stored row; empty on success (a 2xx status), else the error
// text: "http=<code> <status text>" for an error answer, "http=<code>" for
// any other status, or the failure's own text when no answer came. Raising
// `cancel` abandons the post.
QString postOutboxRow(HttpCall &http, const QString &serverUrl, const QString &storedApiKey,
                      const QString &endpointPath, const QString &storedPayload,
                      const std::atomic_bool *cancel = nullptr);
