/*
 * Joins the group manager, the cron scheduler and the host window: it builds the groups, starts
 * and stops them on the user's actions and turns a group's firing into reading jobs for a channel.
 * A firing comes in through the manager's callback, takes up what the firings of one tick share,
 * passes the checks that may skip it and only then builds and dispatches its jobs. These jobs hold
 * a token of which the controller keeps a weak reference, so the group's next firing can tell
 * whether any of them still exists.
 */
#include "schedule/groups/group_run_controller.h"

#include "platform/shared_folders.h"
#include "platform/station_folders.h"
#include "schedule/groups/group_jobs.h"
#include "schedule/groups/meter_code_reader.h"
#include "schedule/groups/okuma_araligi.h"
#include "util/lang_res.h"

#include <QScopeGuard>


namespace {

const QString kVarsayilanOkumaListesi = QStringLiteral("110000000000");

} // namespace

// What the firings of one tick share: the data folder, made sure of once,
// and the meter codes' reader.
class GroupRunController::FiringsShare
{
public:
    explicit FiringsShare(DmConnection *connection) : meterCode(connection) {}

    void ensureDataFolder()
    {
        if (m_dataFolderMade)
            return;
        makeStationFolder(dataFolder());
        // Set only after the call has returned, so that after an exception the next firing tries
        // again.
        m_dataFolderMade = true;
    }

    MeterCodeReader meterCode;

private:
    bool m_dataFolderMade = false;
};

GroupRunController::GroupRunController(GroupRunHost &host, TmaxCron &cron, DmConnection *connection,
                                       WallClock clock)
    : m_host(host)
    , m_connection(connection)
    , m_manager(std::move(clock))
{
    m_manager.SetCronScheduler(&cron);
    m_manager.setConnection(connection);
    m_manager.OnGrupOkumaBasla = [this](int grupId, const std::vector<TSayacTanim> &sayaclar, int portSlot,
                                        TBaglantiTipi tip, const WallTime &okuBas, const WallTime &okuBit) {
        HandleGrupOkumaBasla(grupId, sayaclar, portSlot, tip, okuBas, okuBit);
    };
}

GroupRunController::~GroupRunController() = default;

void GroupRunController::rebuildGroups(const QString &okumaListesi, const QString &varsayilanCron)
{
    // Forgets the firings whose jobs are all gone. Those still alive stay, so a rebuild in the
    // middle of a reading does not let the same group fire on top of it.
    m_firings.removeIf([](const auto &firing) { return firing.value().expired(); });
    m_manager.BuildGroupsFromDB(okumaListesi, varsayilanCron);
    // The stored jobs are loaded before the sync writes anything back.
    m_manager.LoadJobsFromDB();
    m_manager.SyncJobsToDB();
}

bool GroupRunController::startUpGroups(bool startAtOpening)
{
    try {
        rebuildGroups(QStringLiteral("000000000000"), QStringLiteral("0 0 * * * *"));
        if (startAtOpening)
            m_manager.StartAll();
        return true;
    } catch (const std::exception &error) {
        m_host.AddOtoLog(QStringLiteral("HATA [OtoOkuma]: gruplar kurulamadi: %1").arg(QString::fromUtf8(error.what())));
        return false;
    }
}

bool GroupRunController::rebuildAfterMeterChange(const QString &cronEditText)
{
    // Without groups there is nothing to rebuild: this counts as success, and the windows are not
    // refreshed.
    if (m_manager.GrupSayisi() == 0)
        return true;
    bool ok = true;
    try {
        // Asked before the rebuild, since afterwards the answer would be about the rebuilt groups.
        const bool wasRunning = m_manager.HerhangiBiriAktifMi();
        const QString cron = cronEditText.trimmed();
        // A blank edit field falls back to a fixed plan; read with the seconds first, it means
        // 03:00 every day. The start action uses 08:00 instead.
        rebuildGroups(kVarsayilanOkumaListesi, cron.isEmpty() ? QStringLiteral("0 0 3 * * *") : cron);
        if (wasRunning)
            m_manager.StartAll();
    } catch (const std::exception &error) {
        m_host.AddOtoLog(QStringLiteral("HATA [OtoOkuma]: gruplar yeniden kurulamadi: %1")
                             .arg(QString::fromUtf8(error.what())));
        ok = false;
    }
    // Refreshed after a failure too, as the rebuild may have got part of the way.
    m_host.RefreshOtoGrupList();
    m_host.refreshGroupManagerWindow();
    return ok;
}

void GroupRunController::HandleGrupOkumaBasla(int grupId, const std::vector<TSayacTanim> &sayaclar, int,
                                              TBaglantiTipi, const WallTime &okuBas, const WallTime &okuBit)
{
    bool keptTillFiringsEnd = false;
    // Has to come before the guard, which copies the flag: declared earlier, it would hold false
    // and drop a share that later firings of the tick still use.
    FiringsShare &share = firingsShare(&keptTillFiringsEnd);
    // Outside the manager's firings what they would share goes with this one.
    const auto dropShare = qScopeGuard([this, keptTillFiringsEnd] {
        if (!keptTillFiringsEnd)
            m_share.reset();
    });
    // Done before the checks, so a firing that is skipped below has made sure of the folder as
    // well.
    share.ensureDataFolder();
    // An open classic port stands in the way only when the channel frame is not in use.
    if (!m_host.useKanalFrame() && m_host.classicPortOpen()) {
        m_host.AddOtoLog(QStringLiteral("Grup #%1 atlandi --- port meşgul (klasik mod).").arg(grupId));
        return;
    }
    // The key below is taken from the first meter, so an empty list must not get that far.
    if (sayaclar.empty())
        return;
    // Null when the manager does not know the id; the jobs then get the default output flags, and
    // no token is recorded.
    const TOkumaGrup *grup = m_manager.GrupById(grupId);
    const QString grupAnahtar = grup ? grup->Anahtar() : QString();
    if (previousFiringBusy(grupAnahtar)) {
        // Unreachable meters on a short schedule would otherwise queue more
        // at every firing than the channels can read, without end.
        m_host.AddOtoLog(langPick(
            QStringLiteral("Grup #%1 atlandı --- önceki tetiklemenin işleri hâlâ bekliyor veya sürüyor."),
            QStringLiteral("Group #%1 skipped --- the jobs of its previous firing are still waiting or running."),
            QStringLiteral("Gruppe #%1 übersprungen --- die Aufträge ihrer vorigen Auslösung warten oder laufen "
                           "noch."))
                             .arg(grupId));
        return;
    }
    // The first meter's key stands for the whole firing: all its jobs are dispatched under that
    // one connection.
    const QString key = BaglantiAnahtari(sayaclar.front());
    m_host.AddOtoLog(langResFormat(142, {grupId, static_cast<int>(sayaclar.size()), key}));
    // The lambda refers to the share, which outlives the call: buildGroupJobs asks for the codes
    // before it returns.
    std::vector<PSayacNokta> jobs = buildGroupJobs(sayaclar, grup, FormatTrhKomut(okuBas, okuBit),
                                                   [&share](int sayacId) { return share.meterCode(sayacId); });
    if (grup) {
        // Every job gets a copy of this pointer, and the token expires when the last copy is
        // destroyed. With 5 meters of 2 jobs each, the group stays busy until all 10 jobs are
        // gone. If no job was made, the token dies when this function returns and blocks nothing.
        const auto firing = std::make_shared<const int>(grupId);
        for (PSayacNokta &job : jobs)
            job->RunHold = firing;
        // Stored under the group's key rather than its id, replacing the expired entry of the
        // firing before. Being weak, the entry does not keep the token alive itself.
        m_firings.insert(grupAnahtar, firing);
    }
    m_host.DispatchKanalIs(key, std::move(jobs));
}

bool GroupRunController::previousFiringBusy(const QString &grupAnahtar) const
{
    const auto firing = m_firings.constFind(grupAnahtar);
    // No entry and an expired one both mean that the group is free to fire.
    return firing != m_firings.constEnd() && !firing->expired();
}

GroupRunController::FiringsShare &GroupRunController::firingsShare(bool *keptTillFiringsEnd)
{
    // A share that already stands was made by another firing, which also saw to its release, so
    // the caller must not drop it.
    if (m_share) {
        *keptTillFiringsEnd = true;
        return *m_share;
    }
    m_share = std::make_unique<FiringsShare>(m_connection);
    *keptTillFiringsEnd = m_manager.runAtFiringsEnd([this] { m_share.reset(); });
    return *m_share;
}

void GroupRunController::reportActionFailure(const char *action, const std::exception &error)
{
    const QString message = QString::fromUtf8(error.what());
    // The action's name goes into the log line only; the message box shows the bare error text.
    m_host.AddOtoLog(QStringLiteral("HATA [%1]: %2").arg(QLatin1String(action), message));
    m_host.showMessage(GroupRunHost::MessageKind::Error, message, QStringLiteral("Vemra-Lok HATA"));
}

void GroupRunController::acOtoOkumaBaslatExecute(const QString &cronEditText)
{
    try {
        // Stopped first, so that no group fires on its old plan while the groups are rebuilt.
        m_manager.StopAll();
        const QString cron = cronEditText.trimmed();
        rebuildGroups(kVarsayilanOkumaListesi, cron.isEmpty() ? QStringLiteral("0 0 8 * * *") : cron);
        // Checked after the rebuild and before any start: without a group the scenarios are not
        // started either, and the buttons keep their state.
        if (m_manager.GrupSayisi() == 0) {
            m_host.showMessage(GroupRunHost::MessageKind::Warning,
                               QStringLiteral("Hicbir sayacta Auto=1 ayarlanmamis.\r\nLutfen once Otomatik Okuma "
                                              "Yonetici icerisinde sayac ekleyin."),
                               QStringLiteral("Vemra-Lok UYARI"));
            return;
        }
        m_manager.StartAll();
        m_host.RefreshOtoGrupList();
        // The groups run without m_senaryo too; when it is set, it is started along with them.
        if (m_senaryo) {
            m_senaryo->LoadFromDB();
            m_senaryo->StartAll();
            m_host.RefreshSenaryoList();
        }
        // Reached only when everything above has started; an exception leaves the buttons as they
        // were.
        m_host.setOtoButtonsRunning(true);
        const QStringList dump = m_manager.DumpToStrings();
        m_host.AddOtoLog(GetLangResText(143));
        m_host.appendOtoStatusLines(dump);
        m_host.showMessage(GroupRunHost::MessageKind::Information,
                           langResFormat(135, {m_manager.GrupSayisi(), m_manager.TotalSayacSayisi()}),
                           GetLangResText(115));
        m_host.refreshGroupManagerWindow();
    } catch (const std::exception &error) {
        reportActionFailure("acOtoOkumaBaslat", error);
    }
}

void GroupRunController::acOtoOkumaDurdurExecute()
{
    try {
        m_manager.StopAll();
        m_host.RunPendingSenaryoPostActions();
        m_host.RefreshOtoGrupList();
        if (m_senaryo) {
            m_senaryo->StopAll();
            m_host.RefreshSenaryoList();
        }
        // Comes after both stops, so a stop that throws does not show the station as halted.
        m_host.setOtoButtonsRunning(false);
        m_host.refreshGroupManagerWindow();
        m_host.showMessage(GroupRunHost::MessageKind::Information, GetLangResText(137), GetLangResText(115));
    } catch (const std::exception &error) {
        reportActionFailure("acOtoOkumaDurdur", error);
    }
}

void GroupRunController::acOtoYoneticiAcExecute()
{
    try {
        m_host.showGroupManagerWindow();
        // Refreshed after the window call, so the list shows the groups as they stand once it
        // returns.
        m_host.RefreshOtoGrupList();
    } catch (const std::exception &error) {
        reportActionFailure("acOtoYoneticiAc", error);
    }
}

void GroupRunController::acOtoYeniSenaryoExecute()
{
    try {
        m_host.showScenarioManagerWindow();
        m_host.RefreshSenaryoList();
    } catch (const std::exception &error) {
        reportActionFailure("acOtoYeniSenaryo", error);
    }
}

void GroupRunController::acSenaryoBaslatExecute()
{
    if (!m_senaryo)
        return;
    try {
        // Loaded again at every start, so that what was stored since the last one counts before
        // anything runs.
        m_senaryo->LoadFromDB();
        m_senaryo->StartAll();
        m_host.RefreshSenaryoList();
        m_host.UpdateSenaryoButtons();
        m_host.showMessage(GroupRunHost::MessageKind::Information, QStringLiteral("Senaryo okuma başlatıldı."),
                           QStringLiteral("VLOK Bigli"));
    } catch (const std::exception &error) {
        reportActionFailure("acSenaryoBaslat", error);
    }
}

void GroupRunController::acSenaryoDurdurExecute()
{
    if (!m_senaryo)
        return;
    try {
        m_senaryo->StopAll();
        // Run after the stop, so that actions still pending are carried out now instead of being
        // left waiting.
        m_host.RunPendingSenaryoPostActions();
        m_host.RefreshSenaryoList();
        m_host.UpdateSenaryoButtons();
        m_host.showMessage(GroupRunHost::MessageKind::Information, QStringLiteral("Senaryo okuma durduruldu."),
                           QStringLiteral("VLOK Bilgi"));
    } catch (const std::exception &error) {
        reportActionFailure("acSenaryoDurdur", error);
    }
}
