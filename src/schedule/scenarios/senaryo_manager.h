#pragma once

#include "schedule/cron/wall_time.h"
#include "schedule/groups/group_run_host.h"
#include "schedule/groups/sayac_tanim.h"
#include "schedule/scenarios/senaryo.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class DmConnection;
class TmaxCron;

// A scenario fired: its meters, reading list, date range and rules. The
// lists are valid during the call only.
using TSenaryoOkumaEvent =
    std::function<void(int senaryoId, const std::vector<TSayacTanim> &sayacListesi, const QString &okumaListesi,
                       const WallTime &okuBas, const WallTime &okuBit, const std::vector<TOkumaKural> &kurallar)>;
// The Command step asks for the date and time commands of a scenario.
using TSenaryoCommandDispatchEvent = std::function<void(int senaryoId, bool tarihEtkin, bool saatEtkin,
                                                        const QString &tarihObis, const QString &saatObis,
                                                        const QDateTime &runAt)>;
// Run-now of a saved-data-only scenario.
using TSenaryoHistoryOnlyEvent = std::function<void(int senaryoId)>;

// Owns every scenario, starts and stops them on the shared scheduler, turns
// each firing into OnSenaryoOkuma, relays run-now requests, and reads and
// writes the scenario tables (`Senaryo`, `SenaryoSayac`, `OkumaKural`,
// `SenaryoAksiyon`) on the window thread's connection, the database first and
// the loaded objects second. Window thread only.
class TSenaryoManager final : public SenaryoStartStop
{
public:
    struct Services
    {
        DmConnection *connection = nullptr;               // conQDB1; none: no database work
        std::function<void(const QString &)> log;         // empty: the automatic-reading log
        std::function<QDateTime()> now;                   // empty: the system clock
    };

    explicit TSenaryoManager(Services services);
    ~TSenaryoManager() override;
    TSenaryoManager(const TSenaryoManager &) = delete;
    TSenaryoManager &operator=(const TSenaryoManager &) = delete;

    void SetCronScheduler(TmaxCron *cron) { m_cron = cron; }
    TmaxCron *cronScheduler() const { return m_cron.data(); }

    TSenaryoOkumaEvent OnSenaryoOkuma;
    TSenaryoCommandDispatchEvent OnSenaryoCommandDispatch;
    TSenaryoHistoryOnlyEvent OnHistoryOnly;

    // Persistence (a statement that fails throws DbError after the connection
    // state is restored; the loaded objects change only after it succeeded).
    // Replaces all scenarios by those stored; a row that cannot be read is
    // logged and skipped; the enabled scenarios that ran are started again.
    void LoadFromDB() override;
    // The new id, -1 without a connection.
    int CreateSenaryo(const QString &ad, const QString &cronExpr, const QString &okumaListesi, bool enabled,
                      const QString &tarihTipi, const QString &description);
    void UpdateSenaryo(int senaryoId, const QString &ad, const QString &cronExpr, const QString &okumaListesi,
                       bool enabled, const QString &tarihTipi, const QString &description);
    // Rules, meters, post-action row and scenario, in one transaction.
    void DeleteSenaryo(int senaryoId);
    // A meter that does not exist is refused (false); true when the scenario
    // has the meter afterwards.
    bool AddMeter(int senaryoId, int meterId);
    void RemoveMeter(int senaryoId, int meterId);
    void AddMetersByConnection(int senaryoId, const QString &comType, const QString &clist, const QString &ipNo,
                               const QString &ipPort);
    void SaveKural(int senaryoId, const TOkumaKural &rule);
    // One scenario's rules (a failing query throws) and post-action settings
    // (never fails: what cannot be read keeps its default).
    void LoadKurallar(TSenaryo &senaryo);
    void LoadAksiyon(TSenaryo &senaryo);
    void SaveAksiyon(int senaryoId, const TSenaryoAksiyon &aksiyon);
    // Records now as the scenario's last run; the deliveries' marks are not
    // touched.
    void SaveLastRunAt(int senaryoId);
    // Keeps where each of a run's deliveries ("WebPost", "Export", "Email")
    // starts, before the run's work is queued: a delivery of the scenario
    // without a mark gets `start`, the run's own window (for a first run the
    // fallback before now; the web, an older station's `WebPostedUntil`); one
    // with a mark keeps it. Only the delivery's step moves it on, by the rows
    // it sent, queued, wrote or mailed, so a run stopped or killed before then
    // leaves its rows to the next run, first run and last alike. A failing
    // write throws.
    void KeepDeliveryMarkSeeds(int senaryoId, const QStringList &deliveries, const QDateTime &start);

    // Scheduling.
    void StartAll() override;
    void StopAll() override;
    void StartSenaryo(int senaryoId);
    void StopSenaryo(int senaryoId);
    void TriggerNowById(int senaryoId);

    int SenaryoSayisi() const { return int(m_senaryolar.size()); }
    TSenaryo *SenaryoByIndex(int index) const;
    TSenaryo *SenaryoById(int senaryoId) const;
    bool HerhangiBiriAktifMi() const;

    // The firing handler put into every scenario's FOnOkuma.
    void DoSenaryoOkuma(TSenaryo &sender);

private:
    TSenaryo &appendSenaryo(std::unique_ptr<TSenaryo> senaryo);
    // Start with a malformed plan logged; false then.
    bool startLogged(TSenaryo &senaryo);
    void log(const QString &text) const;
    QDateTime now() const;
    WallTime wallNow() const;

    Services m_services;
    std::vector<std::unique_ptr<TSenaryo>> m_senaryolar;
    QPointer<TmaxCron> m_cron;
};
