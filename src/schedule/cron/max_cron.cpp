/*
 * Polls named events once per timer tick and fires those whose due moment has come. A tick reads
 * the clock once, takes a snapshot of the listed events, lets the enabled ones fire, runs the work
 * queued for its end and then frees the events removed meanwhile. An event's due moment comes from
 * the calendar search of its plan, started from its last firing or, before the first one, from
 * now. An event without a further run only marks itself finished; the scheduler takes it off the
 * list, because the event's own code may still be running.
 */
#include "schedule/cron/max_cron.h"

#include "util/log_hub.h"

#include <exception>

namespace {

// Wall times carry the UTC spec, so these numbers compare with each other but are not real epoch
// times.
qint64 msOf(const WallTime &t)
{
    return t.toMSecsSinceEpoch();
}

QString describe(const TmaxCronEvent &event)
{
    return QStringLiteral("%1 [%2]").arg(event.Name(), event.EventPlan());
}

} // namespace

// ---------------------------------------------------------------- event

TmaxCronEvent::TmaxCronEvent(TmaxCron &owner, const QString &name)
    : m_owner(owner)
    , m_name(name)
{
}

TmaxCronEvent::~TmaxCronEvent() = default;

void TmaxCronEvent::setEventPlan(const QString &plan)
{
    if (plan == m_eventPlan)
        return;
    m_eventPlan = plan;
    // Another plan may lose other fields, so its warnings are due at the next Run.
    m_warningsLogged = false;
    m_plan.Parse(plan);
    Reschedule();
}

TmaxCronEvent *TmaxCronEvent::Run()
{
    m_enabled = true;
    m_finished = false;
    m_numOfExecutions = 0;
    // Cleared before Reschedule, which would otherwise search from the old firing instead of from
    // now.
    m_lastExecution = WallTime();
    logPlanWarnings();
    // m_enabled must be true by now: Reschedule marks only a running event as finished.
    Reschedule();
    return this;
}

void TmaxCronEvent::Stop()
{
    m_enabled = false;
}

bool TmaxCronEvent::Reschedule()
{
    // After a firing at 10:00:00 the search starts from 10:00:01, so the moment just served is not
    // found again.
    const WallTime base = (m_lastExecution.isValid() ? m_lastExecution : m_owner.now()).addSecs(1);
    WallTime next;
    const bool found = m_plan.FindNextScheduleDate(base, next);
    m_nextSchedule = next;
    m_nextMs = msOf(next);
    if (found)
        return true;
    // Read before Stop clears it. An event that was not running just stays listed, while a running
    // one is marked for removal and logged once.
    const bool wasRunning = m_enabled;
    Stop();
    if (wasRunning && !m_finished) {
        m_finished = true;
        m_owner.noteFinished();
        m_owner.log(QStringLiteral("Cron: %1 icin sonraki calisma zamani yok; zamanlamadan cikarildi.")
                        .arg(describe(*this)));
    }
    return false;
}

void TmaxCronEvent::CheckAndFire(qint64 nowMs)
{
    if (nowMs < m_nextMs)
        return;
    // Counted before the callback, so a run that throws also uses up the execution limit.
    ++m_numOfExecutions;
    // The tick's time, not the due moment: when a run due at 10:00 fires at 10:02:30, an
    // every-minute plan goes on at 10:03 and the minutes between are not made up.
    m_lastExecution = m_owner.now();
    if (m_onScheduleEvent) {
        try {
            m_onScheduleEvent(this);
        } catch (const std::exception &error) {
            m_owner.log(QStringLiteral("HATA [Cron]: %1 calisirken hata: %2")
                            .arg(describe(*this), QString::fromUtf8(error.what())));
        } catch (...) {
            m_owner.log(QStringLiteral("HATA [Cron]: %1 calisirken bilinmeyen hata.").arg(describe(*this)));
        }
    }
    // The callback may have deleted this event, which is alive only because the scheduler keeps it
    // until the tick ends.
    if (m_removed)
        return;
    // With a limit of 3 the third firing stops the event. It stays listed and unfinished, and Run
    // starts it again from 0.
    if (m_plan.ExecutionLimit() != 0 && m_numOfExecutions >= m_plan.ExecutionLimit())
        Stop();
    if (m_enabled)
        Reschedule();
}

void TmaxCronEvent::logPlanWarnings()
{
    if (m_warningsLogged)
        return;
    m_warningsLogged = true;
    const QStringList fields = m_plan.fieldsThatLostEveryValue();
    for (const QString &field : fields) {
        m_owner.log(QStringLiteral("UYARI [Cron]: %1: %2 alaninda gecerli deger yok; alan her degeri kabul eder.")
                        .arg(describe(*this), field));
    }
}

// ---------------------------------------------------------------- scheduler

TmaxCron::TmaxCron(WallClock clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : systemWallClock())
    , m_log([](const QString &line) { AddOtoLog(line); })
{
    m_timer.setInterval(kTickIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &TmaxCron::PollEvents);
    m_timer.start();
}

TmaxCron::~TmaxCron()
{
    m_timer.stop();
    Clear();
}

void TmaxCron::setLogSink(std::function<void(const QString &)> sink)
{
    m_log = std::move(sink);
}

void TmaxCron::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

TmaxCronEvent *TmaxCron::Add(const QString &name)
{
    // The constructor is private and open to this class as a friend, which std::make_unique is
    // not. The pointer returned stays valid while the list grows, since only the owners move.
    m_items.push_back(std::unique_ptr<TmaxCronEvent>(new TmaxCronEvent(*this, name)));
    return m_items.back().get();
}

TmaxCronEvent *TmaxCron::Add(const QString &name, const QString &eventPlan, TmaxCronNotifyEvent onScheduleEvent)
{
    TmaxCronEvent *event = Add(name);
    try {
        event->setEventPlan(eventPlan);
    } catch (...) {
        Delete(event);
        throw;
    }
    event->setOnScheduleEvent(std::move(onScheduleEvent));
    return event;
}

// Expects a valid index, which Delete checks. The two flags make a running tick skip the event
// although its snapshot still points to it.
std::unique_ptr<TmaxCronEvent> TmaxCron::take(int index)
{
    std::unique_ptr<TmaxCronEvent> event = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    event->m_removed = true;
    event->m_enabled = false;
    return event;
}

bool TmaxCron::Delete(int index)
{
    if (index < 0 || index >= Count())
        return false;
    std::unique_ptr<TmaxCronEvent> event = take(index);
    // The event may be the one whose callback is running, so within a tick it is parked; otherwise
    // it is freed on return.
    if (m_inTick)
        m_removedInTick.push_back(std::move(event));
    return true;
}

bool TmaxCron::Delete(TmaxCronEvent *event)
{
    // An unlisted or null pointer gives index -1, which is refused with false; the pointer is only
    // compared, not followed.
    return Delete(IndexOf(event));
}

int TmaxCron::IndexOf(const TmaxCronEvent *event) const
{
    // From the end: the event deleted is most often the one added last (a
    // manager stopping its events in reverse order of their start), and
    // taking it from there moves no other.
    for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i].get() == event)
            return int(i);
    }
    return -1;
}

void TmaxCron::Clear()
{
    while (!m_items.empty())
        Delete(Count() - 1);
}

void TmaxCron::removeFinished()
{
    if (!m_haveFinished)
        return;
    m_haveFinished = false;
    // Backwards, so that an erased entry does not shift those still to be visited.
    for (int i = Count() - 1; i >= 0; --i) {
        if (m_items[size_t(i)]->m_finished)
            Delete(i);
    }
}

void TmaxCron::PollEvents()
{
    // A callback that runs an event loop of its own lets the timer fire again; that inner tick is
    // dropped.
    if (m_inTick)
        return;
    // Read before the flag is set, so a clock that throws leaves no tick marked as running.
    m_tickNow = m_clock();
    m_inTick = true;
    try {
        removeFinished();
        // Events added during the tick wait for the next one; events removed
        // during it are skipped (they live until the tick ends).
        m_tickEvents.clear();
        for (const auto &event : m_items)
            m_tickEvents.push_back(event.get());
        const qint64 nowMs = msOf(m_tickNow);
        for (TmaxCronEvent *event : m_tickEvents) {
            if (!event->m_removed && event->m_enabled)
                event->CheckAndFire(nowMs);
        }
    } catch (const std::exception &error) {
        logTickBroken(error);
    }
    // Cleared before the tick-end work: for that work now() reads the clock afresh, and an event
    // it deletes is freed at once.
    m_inTick = false;
    runTickEndWork();
    m_removedInTick.clear();
    removeFinished();
}

bool TmaxCron::runAtTickEnd(std::function<void()> work)
{
    if (!m_inTick || !work)
        return false;
    m_atTickEnd.push_back(std::move(work));
    return true;
}

void TmaxCron::runTickEndWork()
{
    std::vector<std::function<void()>> works;
    // Swapped out first, so a tick started from within the work cannot run the same entries again.
    works.swap(m_atTickEnd);
    for (const std::function<void()> &work : works) {
        // Caught one by one, so that a failing work does not keep back those after it.
        try {
            work();
        } catch (const std::exception &error) {
            logTickBroken(error);
        }
    }
}

void TmaxCron::logTickBroken(const std::exception &error) const
{
    log(QStringLiteral("HATA [Cron]: zamanlama turu kesildi: %1").arg(QString::fromUtf8(error.what())));
}
