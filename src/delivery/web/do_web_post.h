#pragma once

#include "db/database.h"
#include "delivery/web/web_table_posters.h"
#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

struct PostActionStepContext;

// What the post-action worker gives the step besides the scenario.
struct WebPostStepContext
{
    // The parameters of the worker's database connection; none when it has
    // no connection.
    std::optional<ConnectionParams> workerDatabase;
    WebPostLog log;
    // Runs a named sub-step: logs "start", runs it, logs "ok", or "hata: "
    // and the message of an error, and goes on.
    std::function<void(const QString &name, const std::function<void()> &proc)> runStep;
    // The program's stop request (none: never): no further request is made;
    // the post cut short and every row still due wait in the outbox.
    const std::atomic_bool *stop = nullptr;
    // The scenario's web marks (none: the rows new since `Since`): each
    // table's rows after its mark are posted, and its mark moves once they
    // are all sent or queued.
    DeliveryMarks *marks = nullptr;
};

// The WebPost step: checks the switches and the effective settings of
// `Action` (logging why it skips), reports the outbox, tests the connection,
// pushes the meter list and posts the rows of the six tables new since
// `Since` (or after the scenario's marks). A damaged outbox does not stop the posts: it is named at the start
// and each row that then cannot be queued is named once. With the stop
// raised (before or during the step) it makes no request: the rows still due
// are queued in the outbox together. `ScenarioName` is not used. Returns true
// when every due row was sent or queued; false after a skip. A failing query
// or a database that cannot be opened throws out of the step after the
// posters before it have run (the rows they took at the stop are queued).
bool DoWebPost(const TSenaryoAksiyon &Action, int ScenarioId, const QString &ScenarioName, const QDateTime &Since,
               const WebPostStepContext &context);

// The step as the post-action worker runs it: the rows after the scenario's
// web marks (delivery_marks.h), the post-action log and the runner's sub-step
// protection; each table's mark moves once its rows were sent or queued.
void RunWebPostStep(const PostActionStepContext &context);
