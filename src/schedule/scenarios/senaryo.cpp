/*
 * Runs one scenario on the shared scheduler and keeps its output rules. `Start` registers an event
 * whose callback leads through `CronFired` to the handler in `FOnOkuma`, so the handler must be
 * set before a "HEMEN" start, which fires at once.
 */
#include "schedule/scenarios/senaryo.h"

#include <QStringList>

TSenaryo::~TSenaryo()
{
    // The event's callback holds `this`, so it must be gone before the object is.
    Stop();
}

TOkumaKural TSenaryo::GetKural(int okumaIdx) const
{
    for (const TOkumaKural &rule : m_kurallar) {
        if (rule.OkumaIdx == okumaIdx)
            return rule;
    }
    return TOkumaKural::Default(okumaIdx);
}

void TSenaryo::SetKural(const TOkumaKural &rule)
{
    for (TOkumaKural &stored : m_kurallar) {
        if (stored.OkumaIdx == rule.OkumaIdx) {
            stored = rule;
            return;
        }
    }
    m_kurallar.push_back(rule);
}

// "0 0 8 * * *" becomes "0 8 * * *"; a single word such as "HEMEN" comes back whole.
QString senaryoCronPlan(const QString &cronExpr)
{
    const QStringList pieces = cronExpr.split(u' ');
    if (pieces.size() < 2)
        return cronExpr;
    return pieces.mid(1).join(u' ');
}

void TSenaryo::Start(TmaxCron &cron)
{
    if (m_cronExpr.isEmpty())
        return;
    // Removes an earlier event, so a second start does not fire twice.
    Stop();
    if (m_cronExpr.compare(u"HEMEN", Qt::CaseInsensitive) == 0) {
        CronFired();
        return;
    }
    m_cronScheduler = &cron;
    const QString name = QStringLiteral("Senaryo_%1_%2").arg(m_id).arg(m_ad);
    TmaxCronEvent *event = cron.Add(name, senaryoCronPlan(m_cronExpr), [this](TmaxCronEvent *) { CronFired(); });
    m_cronEvent = event;
    event->Run();
}

void TSenaryo::Stop()
{
    if (!m_cronEvent)
        return;
    TmaxCronEvent *event = m_cronEvent.data();
    // Cleared before the event is stopped, so `IsRunning` is already false and a nested `Stop`
    // returns at once.
    m_cronEvent.clear();
    event->Stop();
    if (m_cronScheduler)
        m_cronScheduler->Delete(event);
}

void TSenaryo::CronFired()
{
    if (FOnOkuma)
        FOnOkuma(*this);
}
