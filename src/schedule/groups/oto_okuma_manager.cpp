/*
 * Sorts meters into reading groups by connection, schedule and reading list, numbers them, gives
 * them port slots while some are free, and starts and stops them on the scheduler. A fired group
 * comes back through DoGrupOkumaBasla, which calls the handler and notes the last-run stamp.
 * Firings of one scheduler tick share a clock reading, a held connection and a batch of stamps
 * saved at the tick's end. One list owns the groups; the indexes by key and number hold plain
 * pointers into it and must change with it.
 */
#include "schedule/groups/oto_okuma_manager.h"

#include "db/dm_connection.h"
#include "util/lang_res.h"

#include <numeric>
#include <optional>
#include <stdexcept>

// What the firings of one tick collect: the held connection, the stamps to save and the work to
// run before them. The hold is empty when there is no connection.
struct TOtoOkumaManager::TickBatch
{
    std::optional<ConnectionHold> hold;
    std::vector<LastRun> lastRuns;
    std::vector<std::function<void()>> atEnd;
};

TOtoOkumaManager::TOtoOkumaManager(WallClock clock)
    : m_clock(clock ? std::move(clock) : systemWallClock())
{
}

TOtoOkumaManager::~TOtoOkumaManager()
{
    StopAll();
    try {
        finishTickBatch();
    } catch (const std::exception &) {
        // Going away: the stamps of an unfinished tick go with it.
    }
}

QString TOtoOkumaManager::BaglantiAnahtari(TBaglantiTipi tip, int comPort, int baud, const QString &ipNo,
                                           const QString &ipPort)
{
    return ::BaglantiAnahtari(tip, comPort, baud, ipNo, ipPort);
}

void TOtoOkumaManager::AddMeter(const TSayacTanim &sayac)
{
    // The optical key leaves out the baud rate, so meters on one port with different rates can
    // share a group, which keeps the rate of its first meter; COM3 gives "OPT@COM3".
    addMeterToGroup(sayac, sayac.BaglantiTip == TBaglantiTipi::btOptic ? QStringLiteral("OPT@COM%1").arg(sayac.ComPort)
                                                                         : ::BaglantiAnahtari(sayac));
}

TOkumaGrup &TOtoOkumaManager::addMeterToGroup(const TSayacTanim &sayac, const QString &connection)
{
    // The reading list must stay third: FindOrCreateGrup takes it back out of the key by position.
    const QString key = connection + u'|' + sayac.CronExpr + u'|' + sayac.OkumaListesi;
    TOkumaGrup *grup =
        FindOrCreateGrup(key, sayac.BaglantiTip, sayac.ComPort, sayac.Baud, sayac.IpNo, sayac.IpPort);
    if (!sayac.CronExpr.isEmpty() && sayac.CronExpr != u"*")
        grup->CronExpr = sayac.CronExpr;
    grup->AddSayac(sayac);
    return *grup;
}

TOkumaGrup *TOtoOkumaManager::FindGrupByKey(const QString &key) const
{
    return m_grupByKey.value(key);
}

void TOtoOkumaManager::grupKeyChanged(TOkumaGrup &grup, const QString &previous)
{
    // Several groups can carry one key, but the index names a single one. If it was this group,
    // the next in the list with the old key takes over, or lookups by that key would find nothing.
    if (m_grupByKey.value(previous) == &grup) {
        m_grupByKey.remove(previous);
        for (const auto &other : m_gruplar) {
            if (other->Anahtar() == previous) {
                m_grupByKey.insert(previous, other.get());
                break;
            }
        }
    }
    // Among groups with the same key the lowest number wins: group 2 taking the key of group 5
    // replaces it in the index, while group 7 would not.
    const TOkumaGrup *holder = m_grupByKey.value(grup.Anahtar());
    if (!holder || holder->GrupId() > grup.GrupId())
        m_grupByKey.insert(grup.Anahtar(), &grup);
}

TOkumaGrup *TOtoOkumaManager::FindOrCreateGrup(const QString &key, TBaglantiTipi tip, int comPort, int baud,
                                               const QString &ipNo, const QString &ipPort)
{
    if (TOkumaGrup *found = FindGrupByKey(key))
        return found;
    const QStringList pieces = key.split(u'|');
    TOkumaGrup &grup = appendGrup(tip, key, [&](TOkumaGrup &g) {
        g.ComPort = comPort;
        g.Baud = baud;
        g.IpNo = ipNo;
        g.IpPort = ipPort;
        g.OkumaListesi = pieces.size() >= 3 ? pieces.at(2) : QString();
        switch (tip) {
        case TBaglantiTipi::btRS485: g.Ad = QStringLiteral("RS485-COM%1-%2baud").arg(comPort).arg(baud); break;
        case TBaglantiTipi::btOptic: g.Ad = QStringLiteral("Optik-COM%1").arg(comPort); break;
        case TBaglantiTipi::btTCPIP: g.Ad = QStringLiteral("TCPIP-%1:%2").arg(ipNo, ipPort); break;
        }
    });
    return &grup;
}

TOkumaGrup &TOtoOkumaManager::appendGrup(TBaglantiTipi tip, const QString &key,
                                         const std::function<void(TOkumaGrup &)> &fill)
{
    // Groups are appended singly and cleared together, so numbers run from 1 without gaps. The
    // clock is the manager's firingTime, not m_clock, so groups firing in one tick get the same
    // moment.
    auto grup = std::make_unique<TOkumaGrup>(GrupSayisi() + 1, tip, [this] { return firingTime(); });
    grup->setAnahtar(key);
    grup->OnOkumaBasla = [this](int grupId, const std::vector<TSayacTanim> &sayaclar, int portSlot,
                                TBaglantiTipi baglantiTip, const WallTime &okuBas, const WallTime &okuBit) {
        DoGrupOkumaBasla(grupId, sayaclar, portSlot, baglantiTip, okuBas, okuBit);
    };
    fill(*grup);
    AssignPortSlot(*grup);
    TOkumaGrup *added = grup.get();
    // Set after the first key, which is indexed below; from here on a key change reaches the index
    // through the watcher.
    added->setAnahtarWatcher([this, added](const QString &previous) { grupKeyChanged(*added, previous); });
    m_gruplar.push_back(std::move(grup));
    m_grupById.insert(added->GrupId(), added);
    if (!m_grupByKey.contains(key))
        m_grupByKey.insert(key, added);
    return *added;
}

int TOtoOkumaManager::FindFreeSlot() const
{
    // Slot numbers count from 1, so array index 0 is slot 1 and a result of 0 means that none is
    // free.
    for (int i = 0; i < kPortSlotCount; ++i) {
        if (m_portSlotlar[size_t(i)].grupId == -1)
            return i + 1;
    }
    return 0;
}

void TOtoOkumaManager::AssignPortSlot(TOkumaGrup &grup)
{
    const int slot = FindFreeSlot();
    grup.PortSlot = slot;
    if (slot == 0)
        return;
    PortSlot &s = m_portSlotlar[size_t(slot - 1)];
    s = PortSlot();
    s.grupId = grup.GrupId();
    s.tip = grup.BaglantiTip();
    if (grup.BaglantiTip() == TBaglantiTipi::btTCPIP) {
        s.socket = true;
        s.address = grup.IpNo;
    } else {
        s.serial = true;
        s.comPort = grup.ComPort;
    }
}

bool TOtoOkumaManager::openTickBatch()
{
    // A later firing of the same tick joins the open batch and leaves finishing it to whoever
    // opened it.
    if (m_tickBatch)
        return false;
    auto batch = std::make_unique<TickBatch>();
    if (m_connection)
        batch->hold.emplace(*m_connection);
    m_tickBatch = std::move(batch);
    // The callback may run after the manager is gone; the weak pointer has then expired and the
    // members are not touched.
    const std::weak_ptr<int> alive = m_alive;
    const bool finishedAtTickEnd = m_cron && m_cron->runAtTickEnd([this, alive] {
        if (alive.lock())
            finishTickBatch();
    });
    // True tells the caller that no tick end will finish the batch, so it must do so itself.
    return !finishedAtTickEnd;
}

void TOtoOkumaManager::finishTickBatch()
{
    // The connection stays open for the stamps and closes with the batch.
    const std::unique_ptr<TickBatch> batch = std::move(m_tickBatch);
    if (!batch)
        return;
    // The batch is already detached from m_tickBatch, so work queued from inside this loop cannot
    // change the list being walked.
    for (const std::function<void()> &work : batch->atEnd)
        work();
    saveLastRuns(batch->lastRuns);
}

WallTime TOtoOkumaManager::firingTime()
{
    // The first firing of a tick sets the time for the rest; otherwise groups fired together
    // around midnight could compute their ranges from different days.
    if (m_tickTime.isValid())
        return m_tickTime;
    const WallTime now = m_clock();
    const std::weak_ptr<int> alive = m_alive;
    if (m_cron && m_cron->runAtTickEnd([this, alive] {
            if (alive.lock())
                m_tickTime = WallTime();
        }))
        m_tickTime = now;
    return now;
}

bool TOtoOkumaManager::runAtFiringsEnd(std::function<void()> work)
{
    if (!m_tickBatch || !work)
        return false;
    m_tickBatch->atEnd.push_back(std::move(work));
    return true;
}

void TOtoOkumaManager::DoGrupOkumaBasla(int grupId, const std::vector<TSayacTanim> &sayaclar, int portSlot,
                                        TBaglantiTipi tip, const WallTime &okuBas, const WallTime &okuBit)
{
    // The firings of one tick share the connection, and their last-run
    // stamps wait for the tick's end; a firing outside a tick (started by
    // hand) has a batch of its own.
    const bool finishHere = openTickBatch();
    try {
        if (OnGrupOkumaBasla) {
            const TGrupOkumaEvent handler = OnGrupOkumaBasla;
            handler(grupId, sayaclar, portSlot, tip, okuBas, okuBit);
        }
    } catch (...) {
        // Left open, this batch would be joined by the next firing, so it is finished on failure
        // too. The failed group gets no stamp.
        if (finishHere)
            finishTickBatch();
        throw;
    }
    // Looked up after the handler, which may have rebuilt the groups and left an earlier pointer
    // dangling. Groups without a positive JobId get no stamp.
    if (const TOkumaGrup *grup = GrupById(grupId); grup && grup->JobId > 0 && m_tickBatch)
        m_tickBatch->lastRuns.push_back({grup->JobId, firingTime()});
    if (finishHere)
        finishTickBatch();
}

void TOtoOkumaManager::StartAll()
{
    // One running group is enough to make this a no-op; a full restart needs StopAll first.
    if (HerhangiBiriAktifMi())
        return;
    if (!m_cron)
        throw std::runtime_error(
            "TOtoOkumaManager: CronScheduler bağlı değil!\r\nSetCronScheduler(FMeterCron) çağrısı yapın.");
    for (const auto &grup : m_gruplar) {
        if (grup->Enabled && !grup->CronExpr.isEmpty() && grup->SayacSay() > 0)
            grup->Start(*m_cron);
    }
}

void TOtoOkumaManager::StopAll()
{
    // In reverse order of their start: each group's event is then the
    // scheduler's last, and thousands of groups stop in time that grows with
    // their number.
    for (auto grup = m_gruplar.rbegin(); grup != m_gruplar.rend(); ++grup)
        (*grup)->Stop();
}

void TOtoOkumaManager::StartGrup(int grupId)
{
    TOkumaGrup *grup = GrupById(grupId);
    if (grup && !grup->AktifMi() && m_cron)
        grup->Start(*m_cron);
}

void TOtoOkumaManager::StopGrup(int grupId)
{
    if (TOkumaGrup *grup = GrupById(grupId))
        grup->Stop();
}

void TOtoOkumaManager::TriggerGrupNow(int grupId)
{
    TOkumaGrup *grup = GrupById(grupId);
    if (grup && grup->Enabled)
        grup->TriggerNow();
}

void TOtoOkumaManager::ClearGroups()
{
    // Events go first, then the indexes, then the list that owns the groups they point to.
    // Afterwards all slots are free and numbering restarts at 1.
    StopAll();
    m_portSlotlar.fill(PortSlot());
    m_grupByKey.clear();
    m_grupById.clear();
    m_gruplar.clear();
}

TOkumaGrup *TOtoOkumaManager::GrupByIndex(int index) const
{
    if (index < 0 || index >= GrupSayisi())
        return nullptr;
    return m_gruplar[size_t(index)].get();
}

TOkumaGrup *TOtoOkumaManager::GrupById(int id) const
{
    return m_grupById.value(id);
}

int TOtoOkumaManager::TotalSayacSayisi() const
{
    return std::accumulate(m_gruplar.begin(), m_gruplar.end(), 0,
                           [](int sum, const auto &grup) { return sum + grup->SayacSay(); });
}

bool TOtoOkumaManager::HerhangiBiriAktifMi() const
{
    for (const auto &grup : m_gruplar) {
        if (grup->AktifMi())
            return true;
    }
    return false;
}

QStringList TOtoOkumaManager::DumpToStrings() const
{
    QStringList dest;
    dest << langResFormat(309, {GrupSayisi(), TotalSayacSayisi()});
    for (const auto &grup : m_gruplar) {
        dest << QString();
        dest << langResFormat(310, {grup->GrupId(), grup->Ad, grup->PortSlot, grup->CronExpr, grup->SayacSay(),
                                    grup->JobId, GetLangResText(grup->Enabled ? 316 : 317)});
        for (const TSayacTanim &sayac : grup->Sayaclar())
            dest << langResFormat(311, {sayac.SayacId, sayac.Seri, sayac.OkumaListesi});
    }
    dest << QString() << GetLangResText(312);
    for (int slot = 1; slot <= kPortSlotCount; ++slot) {
        const PortSlot &s = portSlot(slot);
        // Free slots hold -1 and are left out.
        if (s.grupId <= 0)
            continue;
        if (s.socket)
            dest << langResFormat(313, {slot, s.grupId, s.address});
        else if (s.serial)
            dest << langResFormat(314, {slot, s.grupId, s.comPort});
        else
            dest << langResFormat(315, {slot, s.grupId});
    }
    return dest;
}
