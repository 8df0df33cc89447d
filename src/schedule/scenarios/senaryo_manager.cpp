/*
 * Holds the loaded scenarios and ties them to the shared scheduler. A start installs
 * DoSenaryoOkuma as the scenario's firing handler and passes it the scheduler; when it fires, the
 * handler works out the date range, copies the meters and raises OnSenaryoOkuma. The scheduler
 * must be set before a start, which otherwise does nothing. StartAll and StartSenaryo pass over
 * scenarios in DbDataOnlyMode, and a run-now request for one goes to OnHistoryOnly instead.
 */
#include "schedule/scenarios/senaryo_manager.h"

#include "schedule/cron/cron_plan.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/okuma_araligi.h"
#include "util/log_hub.h"

#include <algorithm>

TSenaryoManager::TSenaryoManager(Services services)
    : m_services(std::move(services))
{
}

TSenaryoManager::~TSenaryoManager()
{
    // The firing handlers capture this manager, so the scenarios are stopped while its members
    // still exist.
    StopAll();
}

void TSenaryoManager::log(const QString &text) const
{
    if (m_services.log)
        m_services.log(text);
    else
        AddOtoLog(text);
}

QDateTime TSenaryoManager::now() const
{
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

WallTime TSenaryoManager::wallNow() const
{
    // The scheduler's clock comes first, so that a firing's date range is reckoned on the clock
    // that fired it.
    return m_cron ? m_cron->now() : wallTimeOf(now());
}

TSenaryo &TSenaryoManager::appendSenaryo(std::unique_ptr<TSenaryo> senaryo)
{
    m_senaryolar.push_back(std::move(senaryo));
    return *m_senaryolar.back();
}

TSenaryo *TSenaryoManager::SenaryoByIndex(int index) const
{
    if (index < 0 || index >= SenaryoSayisi())
        return nullptr;
    return m_senaryolar[size_t(index)].get();
}

TSenaryo *TSenaryoManager::SenaryoById(int senaryoId) const
{
    for (const auto &senaryo : m_senaryolar) {
        if (senaryo->Id() == senaryoId)
            return senaryo.get();
    }
    return nullptr;
}

bool TSenaryoManager::HerhangiBiriAktifMi() const
{
    return std::any_of(m_senaryolar.begin(), m_senaryolar.end(),
                       [](const auto &senaryo) { return senaryo->IsRunning(); });
}

bool TSenaryoManager::startLogged(TSenaryo &senaryo)
{
    try {
        // Dereferences m_cron without a test; callers check it beforehand.
        senaryo.Start(*m_cron);
        return true;
    } catch (const std::exception &error) {
        log(QStringLiteral("HATA: Senaryo #%1 (%2) zamanlaması okunamadı, başlatılmadı: %3")
                .arg(senaryo.Id())
                .arg(senaryo.Ad(), QString::fromUtf8(error.what())));
        return false;
    }
}

void TSenaryoManager::StartAll()
{
    if (!m_cron)
        return;
    for (const auto &senaryo : m_senaryolar) {
        // Disabled scenarios get the handler too; only the start depends on the flags. A malformed
        // plan is logged and the loop goes on.
        senaryo->FOnOkuma = [this](TSenaryo &sender) { DoSenaryoOkuma(sender); };
        if (senaryo->Enabled() && !senaryo->Aksiyon().DbDataOnlyMode)
            startLogged(*senaryo);
    }
}

void TSenaryoManager::StopAll()
{
    for (const auto &senaryo : m_senaryolar)
        senaryo->Stop();
}

void TSenaryoManager::StartSenaryo(int senaryoId)
{
    TSenaryo *senaryo = SenaryoById(senaryoId);
    if (!senaryo || !m_cron || senaryo->Aksiyon().DbDataOnlyMode)
        return;
    senaryo->FOnOkuma = [this](TSenaryo &sender) { DoSenaryoOkuma(sender); };
    // Unlike in StartAll, an exception from a malformed plan reaches the caller.
    senaryo->Start(*m_cron);
}

void TSenaryoManager::StopSenaryo(int senaryoId)
{
    if (TSenaryo *senaryo = SenaryoById(senaryoId))
        senaryo->Stop();
}

void TSenaryoManager::TriggerNowById(int senaryoId)
{
    TSenaryo *senaryo = SenaryoById(senaryoId);
    // A run-now request needs no scheduler, but a disabled scenario ignores it.
    if (!senaryo || !senaryo->Enabled())
        return;
    if (senaryo->Aksiyon().DbDataOnlyMode) {
        if (OnHistoryOnly)
            OnHistoryOnly(senaryo->Id());
        return;
    }
    senaryo->FOnOkuma = [this](TSenaryo &sender) { DoSenaryoOkuma(sender); };
    senaryo->TriggerNow();
}

void TSenaryoManager::DoSenaryoOkuma(TSenaryo &sender)
{
    // Checked again at the firing, because the settings or the meter list may have changed since
    // the start.
    if (!sender.Enabled() || sender.Aksiyon().DbDataOnlyMode || sender.SayacSay() == 0)
        return;
    // Reckoned once, so all meters of this firing share the same range.
    const OkumaAraligi range = CalcOkumaAraligi(sender.CronExpr(), sender.TarihTipi(), wallNow());
    std::vector<TSayacTanim> sayaclar;
    sayaclar.reserve(sender.Sayaclar().size());
    for (const TSenaryoSayac &s : sender.Sayaclar()) {
        TSayacTanim t;
        t.SayacId = s.MeterId;
        t.Seri = s.Seri;
        t.Sifre = s.Sifre;
        t.Carpan = s.Carpan;
        t.BaglantiTip = s.BaglantiTip;
        t.ComPort = s.ComPort;
        t.Baud = s.Baud;
        t.IpNo = s.IpNo;
        t.IpPort = s.IpPort;
        t.OkumaListesi = sender.OkumaListesi();
        t.CronExpr = sender.CronExpr();
        t.HasCustomCron = false;
        sayaclar.push_back(t);
    }
    if (OnSenaryoOkuma) {
        // A copy: the handler may change the scenario's rules meanwhile.
        const std::vector<TOkumaKural> kurallar = sender.Kurallar();
        OnSenaryoOkuma(sender.Id(), sayaclar, sender.OkumaListesi(), range.OkuBas, range.OkuBit, kurallar);
    }
}
