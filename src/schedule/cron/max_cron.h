#pragma once

#include "schedule/cron/cron_plan.h"
#include "schedule/cron/wall_time.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TmaxCron;
class TmaxCronEvent;

// The callback of an event, called with the event that fired.
using TmaxCronNotifyEvent = std::function<void(TmaxCronEvent *sender)>;

// One named event of the scheduler: a plan and a callback. Created disabled;
// Run enables it and computes its first due moment, every firing computes
// the next. Owned by its scheduler. Window thread only.
class TmaxCronEvent final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TmaxCronEvent)

public:
    ~TmaxCronEvent() override;

    const QString &Name() const { return m_name; }

    const QString &EventPlan() const { return m_eventPlan; }
    // A different text is parsed (throws CronPlanError when malformed) and
    // the next run computed again; the same text changes nothing.
    void setEventPlan(const QString &plan);
    const TCronSchedulePlan &plan() const { return m_plan; }

    void setOnScheduleEvent(TmaxCronNotifyEvent callback) { m_onScheduleEvent = std::move(callback); }

    bool Enabled() const { return m_enabled; }

    // Enabled, counters reset, next run computed. Returns the event.
    TmaxCronEvent *Run();
    // Disabled; the event stays listed and keeps its next run.
    void Stop();

    const WallTime &NextSchedule() const { return m_nextSchedule; }
    quint64 NumOfExecutionsPerformed() const { return m_numOfExecutions; }
    // Invalid: no firing since Run.
    const WallTime &LastExecution() const { return m_lastExecution; }

    // The plan has no future run: the event is stopped and leaves its
    // scheduler at the end of the current tick (or at the next one).
    bool isFinished() const { return m_finished; }

    // Searches the next run from the last firing (or from now), one second
    // on. No next run: the event stops and is marked finished when it was
    // running. Returns whether a next run exists.
    bool Reschedule();

private:
    friend class TmaxCron;
    TmaxCronEvent(TmaxCron &owner, const QString &name);
    void CheckAndFire(qint64 nowMs);
    void logPlanWarnings();

    TmaxCron &m_owner;
    TCronSchedulePlan m_plan;
    QString m_eventPlan;
    QString m_name;
    TmaxCronNotifyEvent m_onScheduleEvent;
    bool m_enabled = false;
    bool m_finished = false;
    bool m_removed = false;
    bool m_warningsLogged = false;
    WallTime m_nextSchedule;
    qint64 m_nextMs = 0;
    quint64 m_numOfExecutions = 0;
    WallTime m_lastExecution;
};

// The station's one scheduler: named events polled by a one-second timer on
// the window thread. The clock is injectable; tests call PollEvents
// themselves.
//
// Departures from the scheduler it replaces, kept on purpose:
// - A callback that throws is caught here: the error goes to the
//   automatic-reading log once and the event is rescheduled, instead of
//   re-firing at every tick.
// - An event whose plan has no future run leaves the list, so nothing shows
//   it as running for ever.
// - A callback may delete any event, its own included: events removed during
//   a tick are freed when the tick ends and are not polled any more.
// - Add with a malformed plan removes the event again before it throws.
class TmaxCron final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TmaxCron)

public:
    static constexpr int kTickIntervalMs = 1000;

    // An empty clock reads the system's local wall clock.
    explicit TmaxCron(WallClock clock = {}, QObject *parent = nullptr);
    ~TmaxCron() override;

    // Where error and warning lines go; the default is the automatic-reading log.
    void setLogSink(std::function<void(const QString &)> sink);
    void log(const QString &line) const;
    // The clock; within a tick, the tick's one reading of it, which its
    // events fire and are rescheduled by.
    WallTime now() const { return m_inTick ? m_tickNow : m_clock(); }

    // A new disabled event, appended.
    TmaxCronEvent *Add(const QString &name);
    // The same with its plan and callback, still disabled (the caller runs
    // it). Throws CronPlanError for a malformed plan (the event is gone then).
    TmaxCronEvent *Add(const QString &name, const QString &eventPlan, TmaxCronNotifyEvent onScheduleEvent);
    bool Delete(int index);
    bool Delete(TmaxCronEvent *event);
    int IndexOf(const TmaxCronEvent *event) const;
    int Count() const { return int(m_items.size()); }
    void Clear();

    // The timer's tick: every enabled event that is due fires, in list order.
    void PollEvents();
    // Runs `work` once, when the tick that is running has fired every due
    // event, so that the events of one tick can share work done once for
    // all of them. False, and nothing kept, outside a tick.
    bool runAtTickEnd(std::function<void()> work);
    QTimer &timer() { return m_timer; }

private:
    friend class TmaxCronEvent;
    void noteFinished() { m_haveFinished = true; }
    void removeFinished();
    void runTickEndWork();
    void logTickBroken(const std::exception &error) const;
    std::unique_ptr<TmaxCronEvent> take(int index);

    WallClock m_clock;
    std::function<void(const QString &)> m_log;
    QTimer m_timer;
    std::vector<std::unique_ptr<TmaxCronEvent>> m_items;
    // Events removed while a tick runs; freed when it ends.
    std::vector<std::unique_ptr<TmaxCronEvent>> m_removedInTick;
    std::vector<TmaxCronEvent *> m_tickEvents;
    std::vector<std::function<void()>> m_atTickEnd;
    bool m_inTick = false;
    WallTime m_tickNow;
    bool m_haveFinished = false;
};
