#pragma once

#include "schedule/groups/group_run_host.h"
#include "schedule/groups/oto_okuma_manager.h"

#include <QHash>
#include <QString>

#include <memory>

class DmConnection;
class TmaxCron;

// Automatic reading by groups as the main window runs it: owns the group
// manager, turns a fired group into channel jobs for the group's connection,
// and holds the logic of the ribbon's six automatic-reading and scenario
// actions and of the start-up and meter-change rebuilds. The main window
// owns one, implements GroupRunHost and forwards its actions here. Window
// thread only; no call here waits for anything.
class GroupRunController final
{
public:
    // `host`, `cron` and `connection` (the data module's connection; none:
    // no data module) must outlive the controller. An empty clock reads the
    // system's local wall clock.
    GroupRunController(GroupRunHost &host, TmaxCron &cron, DmConnection *connection, WallClock clock = {});
    ~GroupRunController();
    GroupRunController(const GroupRunController &) = delete;
    GroupRunController &operator=(const GroupRunController &) = delete;

    TOtoOkumaManager &manager() { return m_manager; }
    const TOtoOkumaManager &manager() const { return m_manager; }
    // The scenario manager, once it exists (none: scenarios are left alone).
    void setSenaryoManager(SenaryoStartStop *senaryo) { m_senaryo = senaryo; }

    // The window's first show: the groups from the database, started when
    // `startAtOpening` (`OtoAcilisBaslat`). Failures are logged; false then.
    bool startUpGroups(bool startAtOpening);
    // After a meter was saved: when groups exist they are rebuilt with the
    // ribbon's schedule (`cronEditText`, "0 0 3 * * *" when empty) and
    // started again when one was running; then the panels are refreshed.
    // Failures are logged; false then.
    bool rebuildAfterMeterChange(const QString &cronEditText);

    // The handler of a fired group: one job per meter and reading kind, all
    // to the channel of the group's connection. A group whose jobs of its
    // previous firing still wait or run is not queued again: the firing is
    // logged as skipped. A failure while building the jobs throws (the
    // scheduler logs it and keeps the next run).
    void HandleGrupOkumaBasla(int grupId, const std::vector<TSayacTanim> &sayaclar, int portSlot, TBaglantiTipi tip,
                              const WallTime &okuBas, const WallTime &okuBit);

    // The ribbon actions. A failing step ends the action with a logged error
    // and an error message; the steps after it are not done.
    void acOtoOkumaBaslatExecute(const QString &cronEditText);
    void acOtoOkumaDurdurExecute();
    void acOtoYoneticiAcExecute();
    void acOtoYeniSenaryoExecute();
    void acSenaryoBaslatExecute();
    void acSenaryoDurdurExecute();

    // The read-done handling's questions (ReadRunHooks).
    bool OtoGrupAktifMi() const { return m_manager.HerhangiBiriAktifMi(); }
    void RefreshOtoGrupList() { m_host.RefreshOtoGrupList(); }

private:
    class FiringsShare;

    FiringsShare &firingsShare(bool *keptTillFiringsEnd);
    // The jobs of the group's previous firing still wait or run.
    bool previousFiringBusy(const QString &grupAnahtar) const;
    void rebuildGroups(const QString &okumaListesi, const QString &varsayilanCron);
    void reportActionFailure(const char *action, const std::exception &error);

    GroupRunHost &m_host;
    DmConnection *m_connection;
    // What the firings of one tick share (none between ticks).
    std::unique_ptr<FiringsShare> m_share;
    // The last firing of each group, by group key: its jobs hold it while
    // they wait or run.
    QHash<QString, std::weak_ptr<const void>> m_firings;
    SenaryoStartStop *m_senaryo = nullptr;
    TOtoOkumaManager m_manager;
};
