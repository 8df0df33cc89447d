#pragma once

#include "db/database.h"
#include "delivery/web/web_table_posters.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The web settings of a scenario's post-actions, as merged with the policy
// of "Mail.ini".
struct WebPostSettings
{
    bool WebPostEtkin = false;
    QString WebServerUrl;
    QString WebApiKey; // a secret: never logged
    bool WebPostRowData = false;
};

// What the post-action worker gives the step.
struct WebPostStepContext
{
    // The parameters of the worker's database connection; none when it has
    // no connection.
    std::optional<ConnectionParams> workerDatabase;
    WebPostLog log;
    // Runs a named sub-step: logs "start", runs it, logs "ok", or "hata: "
    // and the message of an error, and goes on. Empty: done that way here.
    std::function<void(const QString &name, const std::function<void()> &proc)> runStep;
};

// The WebPost step: checks the switches and settings (logging why it skips),
// reports the outbox, tests the connection, pushes the meter list and posts
// the rows of the six tables new since `Since`. Skips return normally; a
// failing query or a database that cannot be opened throws out of the step
// after the posters before it have run.
void DoWebPost(const WebPostSettings &Action, int ScenarioId, const QDateTime &Since, const WebPostStepContext &context);
