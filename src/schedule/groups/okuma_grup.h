#pragma once

#include "schedule/cron/max_cron.h"
#include "schedule/groups/sayac_tanim.h"

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

// A fired group: its number, its meters (valid during the call only: the
// receiver copies what it keeps), port slot, connection kind and date range
// (OkuBit invalid: open end).
using TGrupOkumaEvent = std::function<void(int GrupId, const std::vector<TSayacTanim> &SayacListesi, int PortSlot,
                                           TBaglantiTipi BaglantiTip, const WallTime &OkuBas, const WallTime &OkuBit)>;

// One reading group: one connection, one schedule, one reading list and the
// meters read that way. Running while it has an event on the scheduler.
// Window thread only.
class TOkumaGrup
{
public:
    TOkumaGrup(int grupId, TBaglantiTipi tip, WallClock clock);
    ~TOkumaGrup();
    TOkumaGrup(const TOkumaGrup &) = delete;
    TOkumaGrup &operator=(const TOkumaGrup &) = delete;

    int GrupId() const { return m_grupId; }
    TBaglantiTipi BaglantiTip() const { return m_baglantiTip; }
    const std::vector<TSayacTanim> &Sayaclar() const { return m_sayaclar; }
    // The meters' fields other than SayacId may be changed here.
    std::vector<TSayacTanim> &mutableSayaclar() { return m_sayaclar; }

    int ComPort = 0;
    int Baud = 0;
    QString IpNo;
    QString IpPort;
    QString CronExpr = QStringLiteral("0 * * * * *");
    QString OkumaListesi;
    int PortSlot = 0;
    QString Ad;
    bool Enabled = true;
    int JobId = 0;
    QString TarihTipi;
    bool ExcelKaydet = true;
    bool ExcelGoster = true;
    bool HamVeriKaydet = true;
    bool VTKaydet = true;
    bool EkrandaGoster = false;
    TGrupOkumaEvent OnOkumaBasla;

    // The group key. Its manager finds its groups by their keys: a change
    // is told to the watcher with the key before it.
    const QString &Anahtar() const { return m_anahtar; }
    void setAnahtar(const QString &anahtar);
    void setAnahtarWatcher(std::function<void(const QString &previous)> watcher)
    {
        m_anahtarWatcher = std::move(watcher);
    }

    // A meter whose SayacId is already in the group is not added again.
    void AddSayac(const TSayacTanim &sayac);
    int SayacSay() const { return int(m_sayaclar.size()); }
    QString BaglantiAnahtari() const;
    // True while the group's event is on the scheduler.
    bool AktifMi() const;
    const TmaxCronEvent *cronEvent() const { return AktifMi() ? m_cronEvent.data() : nullptr; }

    // Starts the group on the scheduler ("HEMEN" fires once at once and
    // leaves the group stopped). Throws CronPlanError for a malformed
    // schedule; the group stays stopped then.
    void Start(TmaxCron &cron);
    void Stop();
    // Fires at once, running or not.
    void TriggerNow();
    // The event's callback: the date range, then OnOkumaBasla.
    void CronFired();

private:
    int m_grupId;
    TBaglantiTipi m_baglantiTip;
    WallClock m_clock;
    std::vector<TSayacTanim> m_sayaclar;
    QSet<int> m_sayacIds; // of m_sayaclar: a meter is found without a walk of the group
    QString m_anahtar;
    std::function<void(const QString &previous)> m_anahtarWatcher;
    QPointer<TmaxCronEvent> m_cronEvent;
    QPointer<TmaxCron> m_cronScheduler;
};
