#pragma once

#include "db/database.h"
#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

class TSenaryoManager;

// The steps of a scenario's post-actions and what each receives. The order of
// a run is fixed: the Command step at once on the window thread, then on one
// worker thread Export, Email, SMS and WebPost, each in its own protection
// (a step that throws is logged "hata: " + message under its name and the
// next step runs). A step that is not installed is simply left out.
//
// A step logs through `LogWebPost` (post_action_log.h): on the worker its
// lines carry "[run=" + run id + "] " by themselves. Database work of a
// worker step goes through `context.Connection` (the same connection that
// `PostActionConnection()` gives on the worker thread), never through the
// window thread's connection.

// Thrown by a worker step that the program's stop cut short, once it has
// logged what it left: the step is neither "ok" nor an error, and what it
// left stays due for the next run.
class PostActionStepStopped final : public std::exception
{
public:
    const char *what() const noexcept override { return "stopped by the program's end"; }
};

// One queued run of the worker steps, copied when it is queued.
struct PostActionWork
{
    TSenaryoAksiyon Action;        // the effective settings (EffectiveActionSettings and the run's rules)
    int ScenarioId = 0;
    QString ScenarioName;
    ConnectionParams DatabaseParams; // the main database; the worker opens its own connection from it
    QDateTime RunAt;               // start of the run's data window; its end is now
    QDateTime QueuedAt;            // when the run was queued: where its web window ends (none: not kept)
    int MeterCount = 0;
};

// What a worker step gets (Export, Email, SMS, WebPost). Valid during the call.
struct PostActionStepContext
{
    const PostActionWork &Work;
    const QString &RunId;          // RunAt as yyyyMMdd_HHmmss_zzz + "_" + scenario id
    Database &Connection;          // this worker's own connection
    const std::atomic<bool> &ShutdownRequested; // the program is ending: give up long waits

    const TSenaryoAksiyon &Action() const { return Work.Action; }
    bool stopRequested() const { return ShutdownRequested.load(); }
};

// What the Command step gets, on the window thread. It asks the scenario
// manager to send the date and time commands (`OnSenaryoCommandDispatch`).
struct PostActionCommandContext
{
    TSenaryoManager &Manager;
    const TSenaryoAksiyon &Action;
    int SenaryoId = 0;
    QString ScenarioName;
    QDateTime RunAt;               // now: the date and time the meters are set to
    QString RunId;
};

using PostActionWorkerStep = std::function<void(const PostActionStepContext &context)>;
using PostActionCommandStep = std::function<void(const PostActionCommandContext &context)>;

// The installed steps. Empty members are steps not installed.
struct PostActionSteps
{
    PostActionCommandStep Command; // "Command": window thread, when CmdTarihEtkin or CmdSaatEtkin
    PostActionWorkerStep Export;   // "Export": when ExportEtkin or BulkEtkin
    PostActionWorkerStep Email;    // "Email": when EmailEtkin or BulkMailEtkin
    PostActionWorkerStep Sms;      // "SMS": when SmsEtkin
    PostActionWorkerStep WebPost;  // "WebPost": when WebPostEtkin
};

// The steps this program has. Each step's unit adds its line here
// (e.g. `steps.Export = RunExportStep;`); the main window hands the result
// to its PostActionRunner.
PostActionSteps installedPostActionSteps();
