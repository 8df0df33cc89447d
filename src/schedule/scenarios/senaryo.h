#pragma once

#include "schedule/cron/max_cron.h"
#include "schedule/groups/sayac_tanim.h"
#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

// One meter of a scenario, built from its `Meter` row.
struct TSenaryoSayac
{
    int MeterId = 0;
    QString Seri;
    QString MeterCode;
    QString ComType;      // as the meter row stores it
    QString BaglantiStr;  // connection key
    QString Sifre;        // meter password: never logged
    double Carpan = 1.0;
    TBaglantiTipi BaglantiTip = TBaglantiTipi::btRS485;
    int ComPort = 0;      // 0 for TCP
    int Baud = 0;         // end baud (RS-485), 300 (optical), 0 (TCP)
    QString IpNo;
    QString IpPort;
};

// A named selection of meters read on its own schedule with its own reading
// list, one output rule per reading kind and its post-action settings.
// Window thread only.
class TSenaryo final
{
public:
    using OkumaHandler = std::function<void(TSenaryo &sender)>;

    TSenaryo() = default;
    ~TSenaryo();
    TSenaryo(const TSenaryo &) = delete;
    TSenaryo &operator=(const TSenaryo &) = delete;

    int Id() const { return m_id; }
    void setId(int id) { m_id = id; }
    const QString &Ad() const { return m_ad; }
    void setAd(const QString &ad) { m_ad = ad; }
    // Six fields, seconds first, or "HEMEN" (run once, at once).
    const QString &CronExpr() const { return m_cronExpr; }
    void setCronExpr(const QString &cronExpr) { m_cronExpr = cronExpr; }
    const QString &OkumaListesi() const { return m_okumaListesi; }
    void setOkumaListesi(const QString &okumaListesi) { m_okumaListesi = okumaListesi; }
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    const QString &TarihTipi() const { return m_tarihTipi; }
    void setTarihTipi(const QString &tarihTipi) { m_tarihTipi = tarihTipi; }
    const QString &Description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    // Invalid: never run.
    const QDateTime &LastRunAt() const { return m_lastRunAt; }
    void setLastRunAt(const QDateTime &lastRunAt) { m_lastRunAt = lastRunAt; }
    const TSenaryoAksiyon &Aksiyon() const { return m_aksiyon; }
    void setAksiyon(const TSenaryoAksiyon &aksiyon) { m_aksiyon = aksiyon; }

    const std::vector<TSenaryoSayac> &Sayaclar() const { return m_sayaclar; }
    std::vector<TSenaryoSayac> &sayaclarForEdit() { return m_sayaclar; }
    const std::vector<TOkumaKural> &Kurallar() const { return m_kurallar; }
    void clearKurallar() { m_kurallar.clear(); }

    // The value of Enabled, not the running state.
    bool AktifMi() const { return m_enabled; }
    // Has an event in the scheduler.
    bool IsRunning() const { return !m_cronEvent.isNull(); }

    int SayacSay() const { return int(m_sayaclar.size()); }
    int KuralSay() const { return int(m_kurallar.size()); }
    // The first stored rule of the position, else the default rule.
    TOkumaKural GetKural(int okumaIdx) const;
    // Replaces the first stored rule of the same position, else appends.
    void SetKural(const TOkumaKural &rule);

    // Puts the scenario on the scheduler (the stored seconds field dropped);
    // "HEMEN" fires once at once instead. Throws CronPlanError for a
    // malformed plan (the scenario stays stopped).
    void Start(TmaxCron &cron);
    void Stop();
    // Raises the firing whether the scenario runs or not.
    void TriggerNow() { CronFired(); }
    void CronFired();

    // Raised by every firing; the manager sets it.
    OkumaHandler FOnOkuma;

private:
    int m_id = 0;
    QString m_ad;
    QString m_cronExpr = QStringLiteral("0 0 8 * * *");
    QString m_okumaListesi = QStringLiteral("110000000000");
    bool m_enabled = true;
    QString m_tarihTipi;
    QString m_description;
    QDateTime m_lastRunAt;
    std::vector<TSenaryoSayac> m_sayaclar;
    std::vector<TOkumaKural> m_kurallar;
    TSenaryoAksiyon m_aksiyon;
    // Not owned; they clear themselves when the scheduler frees them (an
    // event whose plan has no future run leaves the scheduler by itself).
    QPointer<TmaxCronEvent> m_cronEvent;
    QPointer<TmaxCron> m_cronScheduler;
};

// The plan put on the scheduler: the stored text without its first field
// (the seconds), or the whole text when it has no blank.
QString senaryoCronPlan(const QString &cronExpr);
