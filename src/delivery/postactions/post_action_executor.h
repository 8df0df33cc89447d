#pragma once

#include "db/database.h"
#include "schedule/scenarios/senaryo_post_actions.h"

#include <QDateTime>

#include <functional>

class PostActionRunner;

// `ExecutePostActions`: the window-thread entry of a scenario's post-actions.
// It merges the scenario's settings with "Mail.ini", logs the policy, settles
// the data window and the run id, runs the Command step at once and queues
// the other steps on the runner. Window thread only.
class PostActionExecutor final : public SenaryoPostActions
{
public:
    // databaseParams: the main connection's parameters, which the workers
    // open their own connections from. now: empty for the system clock.
    PostActionExecutor(PostActionRunner &runner, ConnectionParams databaseParams,
                       std::function<QDateTime()> now = {});

    void ExecutePostActions(TSenaryoManager &manager, int senaryoId) override;

private:
    QDateTime now() const;

    PostActionRunner &m_runner;
    ConnectionParams m_databaseParams;
    std::function<QDateTime()> m_now;
};

// The start of a run's data window: the last run, or now - 300 s when there
// is none, or now - 24 h when it lies more than 1440 whole minutes away from
// now (either way); each fallback logged under "WebPost.Window".
QDateTime postActionRunWindowStart(const QDateTime &lastRunAt, const QDateTime &now);
