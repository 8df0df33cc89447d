#pragma once

#include <QDateTime>

class Database;
struct PostActionWork;

// The web window of a scenario, kept apart from its `LastRunAt` in
// `Senaryo.WebPostedUntil`: the time up to which its web step has sent or
// queued the rows. It moves only when a web step has done so for all of them,
// so a run stopped or killed before or during its web step leaves its rows to
// the next run. The run's start is kept there before its work is queued
// (TSenaryoManager::KeepWebWindowStart). Worker thread, on the worker's
// connection.

// How far back a stored web window reaches at most: two months, so that a
// monthly scenario whose run was killed (or a station off for weeks) still
// sends that run's rows, while a window left behind for much longer does not
// flood the service at once.
inline constexpr int kWebWindowLimitDays = 62;

// The start of a web step from the stored window: the window itself however
// old it is up to kWebWindowLimitDays before `queuedAt`; an older one starts
// at that limit, with an error line under "WebPost.Window" naming the rows
// that are skipped. A window later than `queuedAt` (a clock set back) is
// treated as a run window is (postActionRunWindowStart).
QDateTime webWindowStartFrom(const QDateTime &stored, const QDateTime &queuedAt);

// Where the run's web step starts: the stored web window (webWindowStartFrom)
// against the time the run was queued; the run's own window when no web
// window is stored or the work carries no queue time.
QDateTime webPostWindowStart(Database &db, const PostActionWork &work);

// The web step has sent or queued every due row: the window moves to the time
// the run was queued (nothing when the work carries none).
void saveWebPostWindow(Database &db, const PostActionWork &work);
