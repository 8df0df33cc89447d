#pragma once

#include <QDateTime>

class Database;
struct PostActionWork;

// The web window of a scenario, kept apart from its `LastRunAt` in
// `Senaryo.WebPostedUntil`: the time up to which its web step has sent or
// queued the rows. It moves only when a web step has done so for all of them,
// so a run stopped or killed before or during its web step leaves its rows to
// the next run. Worker thread, on the worker's connection.

// Where the run's web step starts: the stored web window, fallen back and
// clamped as a run window is (postActionRunWindowStart) against the time the
// run was queued; the run's own window when no web window is stored or the
// work carries no queue time.
QDateTime webPostWindowStart(Database &db, const PostActionWork &work);

// The web step has sent or queued every due row: the window moves to the time
// the run was queued (nothing when the work carries none).
void saveWebPostWindow(Database &db, const PostActionWork &work);
