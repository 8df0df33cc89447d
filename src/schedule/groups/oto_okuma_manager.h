#pragma once

#include "schedule/cron/max_cron.h"
#include "schedule/groups/okuma_grup.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class DmConnection;

// The reading groups of automatic reading: built from the meters marked for
// automatic reading and the group table `OtoOkumaJob`, started and stopped on
// the shared scheduler; a fired group is raised as OnGrupOkumaBasla with its
// meters and date range. Window thread only; the database work runs on the
// data module's connection handed in by the owner.
//
// Departures from the manager it replaces, kept on purpose:
// - Port slots only describe a port (kind, COM number or address): nothing
//   ever opened them.
// - Older group tables are recognised by their columns (PRAGMA table_info),
//   not by catching a failed statement, so a busy database never drops the
//   date type or the output flags.
// - A group whose key is rebuilt keeps its enabled flag, last run and output
//   flags in its new row.
// - The groups that one tick of the scheduler fires share one opening of the
//   connection, and their last-run stamps are written together when the
//   tick ends, in one transaction: a tick of thousands of groups opened the
//   database once per group.
// - The firings of one tick read the clock once: their date ranges and
//   last-run stamps are of the tick's moment (a reading of the local clock
//   looks up the time zone each time).
// - Groups are found by key and by number through maps, not by walking the
//   list, and the group rows are written back in one transaction (rows of
//   connections no meter uses any more are deleted in one too): a rebuild
//   of thousands of groups grew with their square and committed once per
//   group.
class TOtoOkumaManager
{
public:
    static constexpr int kPortSlotCount = 20;

    // An empty clock reads the system's local wall clock (date ranges and
    // the last-run stamp).
    explicit TOtoOkumaManager(WallClock clock = {});
    ~TOtoOkumaManager();
    TOtoOkumaManager(const TOtoOkumaManager &) = delete;
    TOtoOkumaManager &operator=(const TOtoOkumaManager &) = delete;

    void SetCronScheduler(TmaxCron *cron) { m_cron = cron; }
    // The data module's connection; none: no data module.
    void setConnection(DmConnection *connection) { m_connection = connection; }
    TGrupOkumaEvent OnGrupOkumaBasla;
    // From OnGrupOkumaBasla: runs `work` when the firings that share the
    // connection are over, before the connection is let go, so that they
    // can share what they built on it. False, and nothing kept, outside a
    // firing.
    bool runAtFiringsEnd(std::function<void()> work);

    static QString BaglantiAnahtari(TBaglantiTipi tip, int comPort, int baud, const QString &ipNo,
                                    const QString &ipPort);
    // Puts the meter into the group of its connection, schedule and reading list.
    void AddMeter(const TSayacTanim &sayac);

    // Persistence (see oto_okuma_persistence.cpp). BuildGroupsFromDB throws
    // without a data module; a failing statement throws DbError.
    void BuildGroupsFromDB(const QString &aOkumaListesi, const QString &aVarsayilanCron);
    void LoadJobsFromDB();
    void SyncJobsToDB();
    void SaveLastRunAt(int jobId);

    // Starts every enabled group with a schedule and meters, unless one
    // already runs. Throws without a scheduler, and CronPlanError for a
    // malformed schedule (groups started before it keep running).
    void StartAll();
    void StopAll();
    void StartGrup(int grupId);
    void StopGrup(int grupId);
    void TriggerGrupNow(int grupId);
    void ClearGroups();

    int GrupSayisi() const { return int(m_gruplar.size()); }
    TOkumaGrup *GrupByIndex(int index) const;
    TOkumaGrup *GrupById(int id) const;
    int TotalSayacSayisi() const;
    bool HerhangiBiriAktifMi() const;

    // The manager's state as text lines in the interface language.
    QStringList DumpToStrings() const;

    struct PortSlot
    {
        int grupId = -1; // -1: free
        TBaglantiTipi tip = TBaglantiTipi::btRS485;
        bool serial = false; // a serial port description (COM number)
        bool socket = false; // a socket description (address)
        int comPort = 0;
        QString address;
    };
    const PortSlot &portSlot(int slot) const { return m_portSlotlar.at(size_t(slot - 1)); }

private:
    TOkumaGrup *FindGrupByKey(const QString &key) const;
    // AddMeter with the meter's connection key already made; returns the
    // meter's group.
    TOkumaGrup &addMeterToGroup(const TSayacTanim &sayac, const QString &connection);
    TOkumaGrup *FindOrCreateGrup(const QString &key, TBaglantiTipi tip, int comPort, int baud, const QString &ipNo,
                                 const QString &ipPort);
    // A new group appended with the next number, its handler and a port slot.
    TOkumaGrup &appendGrup(TBaglantiTipi tip, const QString &key, const std::function<void(TOkumaGrup &)> &fill);
    // A group without meters for a stored row whose connection has meters,
    // none of them automatic; its kind, port and name come from the key.
    void appendGroupOfConnection(const QString &conn, const QString &key, const QString &cron, const QString &list,
                                 const std::function<void(TOkumaGrup &)> &applyRow);
    // Keeps the key map when a group's key changes: the first group in the
    // list that carries a key is the one found by it.
    void grupKeyChanged(TOkumaGrup &grup, const QString &previous);
    int FindFreeSlot() const;
    void AssignPortSlot(TOkumaGrup &grup);
    void DoGrupOkumaBasla(int grupId, const std::vector<TSayacTanim> &sayaclar, int portSlot, TBaglantiTipi tip,
                          const WallTime &okuBas, const WallTime &okuBit);
    // The firings of one tick: the connection held open for all of them and
    // the rows whose last run is to be stamped.
    struct TickBatch;
    struct LastRun
    {
        int jobId = 0;
        WallTime at;
    };
    // Stamps the rows in one transaction.
    void saveLastRuns(const std::vector<LastRun> &runs);
    // Opens the batch when none is open, to be finished when the running
    // tick ends; true when there is no tick and the caller finishes it.
    bool openTickBatch();
    void finishTickBatch();
    // The clock of the groups' firings: read once in a tick of the
    // scheduler, at every call outside one.
    WallTime firingTime();

    WallClock m_clock;
    std::vector<std::unique_ptr<TOkumaGrup>> m_gruplar;
    QHash<QString, TOkumaGrup *> m_grupByKey;
    QHash<int, TOkumaGrup *> m_grupById;
    std::array<PortSlot, kPortSlotCount> m_portSlotlar;
    QPointer<TmaxCron> m_cron;
    DmConnection *m_connection = nullptr;
    std::unique_ptr<TickBatch> m_tickBatch;
    WallTime m_tickTime; // invalid outside a tick
    // Expires with the manager: a batch's tick-end call finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};

class Database;

// The number of `OtoOkumaJob` rows of a connection: rows whose key begins
// with the connection key and "|", compared exactly (never LIKE, whose "_"
// and "%" are wildcards and which ignores letter case).
int groupRowCountOfConnection(Database &db, const QString &connectionKey);
