/*
 * Holds a group's meters and ties its schedule to a scheduler event. When the event fires, or on a
 * manual trigger, the date range is computed from the schedule, date type and clock and passed
 * with the meters to the handler. Stopping removes the event from the scheduler.
 */
#include "schedule/groups/okuma_grup.h"

#include "schedule/groups/okuma_araligi.h"
#include "util/work_count.h"

#include <utility>

TOkumaGrup::TOkumaGrup(int grupId, TBaglantiTipi tip, WallClock clock)
    : m_grupId(grupId)
    , m_baglantiTip(tip)
    , m_clock(clock ? std::move(clock) : systemWallClock())
{
}

TOkumaGrup::~TOkumaGrup()
{
    // The event's callback captures this, so it must leave the scheduler before the group goes.
    Stop();
}

void TOkumaGrup::AddSayac(const TSayacTanim &sayac)
{
    WorkCount::add(WorkCount::Kind::KeyComparisons);
    if (m_sayacIds.contains(sayac.SayacId))
        return;
    m_sayacIds.insert(sayac.SayacId);
    m_sayaclar.push_back(sayac);
}

void TOkumaGrup::setAnahtar(const QString &anahtar)
{
    if (anahtar == m_anahtar)
        return;
    // The new key is in place before the watcher runs, so the watcher can read it from the group.
    const QString previous = std::exchange(m_anahtar, anahtar);
    if (m_anahtarWatcher)
        m_anahtarWatcher(previous);
}

QString TOkumaGrup::BaglantiAnahtari() const
{
    return ::BaglantiAnahtari(m_baglantiTip, ComPort, Baud, IpNo, IpPort);
}

bool TOkumaGrup::AktifMi() const
{
    return m_cronEvent && !m_cronEvent->isFinished();
}

void TOkumaGrup::Start(TmaxCron &cron)
{
    if (CronExpr.isEmpty())
        return;
    // A restart drops the old event first, so a group has at most one.
    if (m_cronEvent)
        Stop();
    if (CronExpr.compare(QStringLiteral("HEMEN"), Qt::CaseInsensitive) == 0) {
        CronFired();
        return;
    }
    m_cronScheduler = &cron;
    const QString name = QStringLiteral("Grup%1_%2").arg(m_grupId).arg(BaglantiAnahtari());
    TmaxCronEvent *event = cron.Add(name, planTextOfStoredCron(CronExpr), [this](TmaxCronEvent *) { CronFired(); });
    m_cronEvent = event;
    event->Run();
}

void TOkumaGrup::Stop()
{
    if (m_cronEvent) {
        m_cronEvent->Stop();
        if (m_cronScheduler)
            m_cronScheduler->Delete(m_cronEvent.data());
        m_cronEvent.clear();
    }
    m_cronScheduler.clear();
}

void TOkumaGrup::TriggerNow()
{
    CronFired();
}

void TOkumaGrup::CronFired()
{
    // For "HEMEN" without a date type the interval is 0: from today's midnight, with an open end.
    const OkumaAraligi range = CalcOkumaAraligi(CronExpr, TarihTipi, m_clock());
    if (OnOkumaBasla) {
        // A copy of the handler: the handler may rebuild the groups, this one included.
        const TGrupOkumaEvent handler = OnOkumaBasla;
        handler(m_grupId, m_sayaclar, PortSlot, m_baglantiTip, range.OkuBas, range.OkuBit);
    }
}
