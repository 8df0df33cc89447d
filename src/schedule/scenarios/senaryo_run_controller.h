#pragma once

#include "schedule/scenarios/senaryo_manager.h"
#include "schedule/scenarios/senaryo_run_host.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class DmConnection;
class SenaryoPostActions;
class TmaxCron;

// Scenario runs as the main window runs them: owns the scenario manager and
// wires its three events, turns a fired scenario into channel jobs by
// connection key, defers the scenario's post-actions until no channel works
// and then starts them once per accepted firing, sends the date and time
// commands, and handles the two start-at-opening check boxes. The main window owns one, implements
// SenaryoRunHost and forwards its read-done hooks (`SenaryoAktifMi`,
// `RunPendingSenaryoPostActions`) here. Window thread only; nothing here waits.
class SenaryoRunController final
{
public:
    // `host`, `cron`, `connection` (conQDB1; none: no data module) and
    // `postActions` (none: post-actions are not run) must outlive the
    // controller. An empty clock reads the system clock.
    SenaryoRunController(SenaryoRunHost &host, TmaxCron &cron, DmConnection *connection,
                         SenaryoPostActions *postActions, std::function<QDateTime()> now = {});
    ~SenaryoRunController();
    SenaryoRunController(const SenaryoRunController &) = delete;
    SenaryoRunController &operator=(const SenaryoRunController &) = delete;

    TSenaryoManager &manager() { return m_manager; }
    const TSenaryoManager &manager() const { return m_manager; }
    void setPostActions(SenaryoPostActions *postActions) { m_postActions = postActions; }

    // The window's first show: the scenarios from the database, started when
    // `startAtOpening` (`SenAcilisBaslat`); then the panel is refreshed.
    void startUpScenarios(bool startAtOpening);
    // The end of the program: every scenario stops; pending post-actions are
    // dropped (the runner is shutting down).
    void shutDown();

    // The manager's events.
    void HandleSenaryoOkuma(int senaryoId, const std::vector<TSayacTanim> &sayacListesi, const QString &okumaListesi,
                            const WallTime &okuBas, const WallTime &okuBit, const std::vector<TOkumaKural> &kurallar);
    void HandleSenaryoCommandDispatch(int senaryoId, bool tarihEtkin, bool saatEtkin, const QString &tarihObis,
                                      const QString &saatObis, const QDateTime &runAt);
    void HandleSenaryoHistoryOnly(int senaryoId);

    // Notes that the scenario's post-actions wait for the end of the reading
    // (once per deferral: an id deferred twice runs them twice).
    void DeferSenaryoPostActions(int senaryoId);
    // Runs the waiting post-actions when no channel session runs, none waits
    // to start and no bundle waits; each id's last run is then recorded.
    void RunPendingSenaryoPostActions();
    const QList<int> &pendingPostActions() const { return m_pending; }

    // The change handler of "Açılışta Başlat" of both ribbon groups: stores
    // both values; a checked scenario box with no scenario running loads and
    // starts the scenarios.
    void AcilisBaslatChange(bool otoAcilisBaslat, bool senAcilisBaslat);

    // The read-done handling's question (ReadRunHooks).
    bool SenaryoAktifMi() const { return m_manager.HerhangiBiriAktifMi(); }

private:
    bool channelsIdle() const;
    bool acceptFiring(int senaryoId);
    QString errorText(const std::exception &error) const;

    SenaryoRunHost &m_host;
    DmConnection *m_connection;
    SenaryoPostActions *m_postActions;
    std::function<QDateTime()> m_now;
    TSenaryoManager m_manager;
    QHash<int, QDateTime> m_lastTriggerAt;  // FSenaryoLastTriggerAt
    QList<int> m_pending;                   // FPendingSenaryoPostActions
};

// The job lists of one scenario firing, by connection key in the order the
// keys first appear; jobs meter by meter, within a meter in reading-list
// order, each with the output flags of its position's stored rule; without
// one: no spreadsheet file, raw data and database on, not shown.
struct SenaryoKeyJobs
{
    QString key;
    std::vector<PSayacNokta> jobs;
};
std::vector<SenaryoKeyJobs> buildSenaryoJobs(int senaryoId, const std::vector<TSayacTanim> &sayaclar,
                                             const QString &okumaListesi, const QString &trhKomut,
                                             const std::vector<TOkumaKural> &kurallar,
                                             const std::function<QString(int)> &meterCode);
