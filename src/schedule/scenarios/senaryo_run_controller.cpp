/*
 * Turns a fired scenario into reading jobs grouped by connection, hands them to the host's
 * channels and holds the scenario's post-actions back until the readings are over. A firing enters
 * through `HandleSenaryoOkuma`, which builds the job lists, dispatches the ones that hold work and
 * puts the id into `m_pending`. `RunPendingSenaryoPostActions` empties that list once the channels
 * are idle. `m_lastTriggerAt` keeps the time of each scenario's last accepted firing, so that a
 * repeat during running work can be dropped. A history-only event goes round both and starts the
 * post-actions directly.
 */
#include "schedule/scenarios/senaryo_run_controller.h"

#include "comm/komut_listesi.h"
#include "platform/shared_folders.h"
#include "platform/station_folders.h"
#include "schedule/groups/group_jobs.h"
#include "schedule/groups/meter_code_reader.h"
#include "schedule/groups/okuma_araligi.h"
#include "schedule/scenarios/senaryo_post_actions.h"
#include "util/work_count.h"

#include <QHash>


namespace {

// The stored rule of a reading-list position. A position without one is
// read without the spreadsheet file: raw data and database only, although
// the window shows such a position with the spreadsheet on.
TOkumaKural ruleFor(const std::vector<TOkumaKural> &kurallar, int position)
{
    // The first match wins; a second rule for the same position has no effect.
    for (const TOkumaKural &rule : kurallar) {
        if (rule.OkumaIdx == position)
            return rule;
    }
    TOkumaKural withoutRule;
    withoutRule.OkumaIdx = position;
    withoutRule.ExceleKaydet = false;
    withoutRule.ExcelGoster = false;
    withoutRule.HamVeriKaydet = true;
    withoutRule.VTKaydet = true;
    withoutRule.EkrandaGoster = false;
    return withoutRule;
}

// The reading-list positions of the "1" flags, in order: the n-th command
// line belongs to the n-th of them.
QList<int> flagPositions(const QString &okumaListesi)
{
    QList<int> positions;
    for (qsizetype i = 0; i < okumaListesi.size(); ++i) {
        if (okumaListesi.at(i) == u'1')
            positions.append(int(i));
    }
    return positions;
}

} // namespace

std::vector<SenaryoKeyJobs> buildSenaryoJobs(int senaryoId, const std::vector<TSayacTanim> &sayaclar,
                                             const QString &okumaListesi, const QString &trhKomut,
                                             const std::vector<TOkumaKural> &kurallar,
                                             const std::function<QString(int)> &meterCode)
{
    std::vector<SenaryoKeyJobs> byKey;
    // Each meter's connection found by its key at once, not by a walk of the
    // connections seen so far.
    QHash<QString, std::size_t> slotOfKey;
    // Lines and positions depend on the reading list alone, so one build serves all the meters.
    const QStringList lines = BuildKomutListesi(okumaListesi);
    const QList<int> positions = flagPositions(okumaListesi);
    for (const TSayacTanim &sayac : sayaclar) {
        const QString key = BaglantiAnahtari(sayac);
        WorkCount::add(WorkCount::Kind::KeyComparisons);
        const auto known = slotOfKey.constFind(key);
        std::size_t index = 0;
        if (known != slotOfKey.constEnd()) {
            index = *known;
        } else {
            // Taken before the push, so it is the index the new entry will get. Keys A, B, A give
            // slots 0, 1, 0; the vector keeps the order of first appearance, which a QHash would
            // not.
            index = byKey.size();
            slotOfKey.insert(key, index);
            byKey.push_back(SenaryoKeyJobs{key, {}});
        }
        // Taken only after the push above, which may move the vector's storage. Nothing grows
        // `byKey` again while this meter's jobs are added.
        SenaryoKeyJobs *slot = &byKey[index];
        // Without command lines the key stays in the result with an empty job list; the caller has
        // to skip such entries.
        if (lines.isEmpty())
            continue;
        // Asked once per meter rather than once per line; without a lookup function the code stays
        // empty.
        const QString sayDes = meterCode ? meterCode(sayac.SayacId) : QString();
        for (qsizetype n = 0; n < lines.size(); ++n) {
            // A line that gives no job is left out, but `n` still advances, so the lines after it
            // keep their own positions and rules.
            PSayacNokta job = buildReadingJob(lines.at(n), sayac, trhKomut, sayDes);
            if (!job)
                continue;
            const TOkumaKural rule = ruleFor(kurallar, n < positions.size() ? positions.at(n) : int(n));
            job->SenaryoId = senaryoId;
            job->ExcelKaydet = rule.ExceleKaydet;
            job->ExcelGoster = rule.ExcelGoster;
            job->HamVeriKaydet = rule.HamVeriKaydet;
            job->VTKaydet = rule.VTKaydet;
            job->EkrandaGoster = rule.EkrandaGoster;
            slot->jobs.push_back(std::move(job));
        }
    }
    return byKey;
}

// `m_now` is declared before `m_manager` and is therefore already set when it is copied into the
// manager's services; changing the member order would break this.
SenaryoRunController::SenaryoRunController(SenaryoRunHost &host, TmaxCron &cron, DmConnection *connection,
                                           SenaryoPostActions *postActions, std::function<QDateTime()> now)
    : m_host(host)
    , m_connection(connection)
    , m_postActions(postActions)
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); })
    , m_manager(TSenaryoManager::Services{connection, [this](const QString &line) { m_host.AddOtoLog(line); }, m_now})
{
    // The handlers capture `this`, so the controller must stay at one address as long as the
    // manager can call them.
    m_manager.SetCronScheduler(&cron);
    m_manager.OnSenaryoOkuma = [this](int id, const std::vector<TSayacTanim> &sayaclar, const QString &liste,
                                      const WallTime &bas, const WallTime &bit, const std::vector<TOkumaKural> &k) {
        HandleSenaryoOkuma(id, sayaclar, liste, bas, bit, k);
    };
    m_manager.OnSenaryoCommandDispatch = [this](int id, bool tarih, bool saat, const QString &tarihObis,
                                                const QString &saatObis, const QDateTime &runAt) {
        HandleSenaryoCommandDispatch(id, tarih, saat, tarihObis, saatObis, runAt);
    };
    m_manager.OnHistoryOnly = [this](int id) { HandleSenaryoHistoryOnly(id); };
}

SenaryoRunController::~SenaryoRunController()
{
    // Stopped here in the body, while all members still exist: `m_lastTriggerAt` and `m_pending`
    // are declared after the manager and are destroyed before it.
    m_manager.StopAll();
}

QString SenaryoRunController::errorText(const std::exception &error) const
{
    return QString::fromUtf8(error.what());
}

void SenaryoRunController::startUpScenarios(bool startAtOpening)
{
    // Loading comes first because `StartAll` works on the loaded scenarios; the list is refreshed
    // whether or not they are started.
    m_manager.LoadFromDB();
    if (startAtOpening)
        m_manager.StartAll();
    m_host.RefreshSenaryoList();
}

void SenaryoRunController::shutDown()
{
    // Stopping before clearing means that an id deferred during the stop is dropped too.
    m_manager.StopAll();
    m_pending.clear();
}

bool SenaryoRunController::channelsIdle() const
{
    // All three counts must be down to zero: a channel not yet started or a bundle still queued
    // means readings are to come.
    return m_host.activeKanalCount() <= 0 && m_host.waitingToStartCount() <= 0 && m_host.waitingBundleCount() <= 0;
}

bool SenaryoRunController::acceptFiring(int senaryoId)
{
    // Lets through a scenario's first firing, and a later one when no session runs and no bundle
    // waits. While there is such work, of whichever scenario, 20 whole seconds must have passed
    // since the last accepted firing: 19.9 s counts as 19 and is refused, 20.0 s passes.
    const auto last = m_lastTriggerAt.constFind(senaryoId);
    if (last == m_lastTriggerAt.constEnd())
        return true;
    if (m_host.activeKanalCount() <= 0 && m_host.waitingBundleCount() <= 0)
        return true;
    return last->secsTo(m_now()) >= 20; // whole seconds
}

void SenaryoRunController::HandleSenaryoOkuma(int senaryoId, const std::vector<TSayacTanim> &sayacListesi,
                                              const QString &okumaListesi, const WallTime &okuBas,
                                              const WallTime &okuBit, const std::vector<TOkumaKural> &kurallar)
{
    makeStationFolder(dataFolder());
    // Leaving here, before the trigger time is stored, keeps a skipped firing from counting as the
    // last one in `acceptFiring`.
    if (!m_host.useKanalFrame() && m_host.classicPortOpen()) {
        m_host.AddOtoLog(QStringLiteral("Senaryo #%1 atlandı --- port meşgul (klasik mod).").arg(senaryoId));
        return;
    }
    // A firing without meters ends silently: no job, no trigger time and no post-action.
    if (sayacListesi.empty())
        return;
    if (!acceptFiring(senaryoId)) {
        m_host.AddOtoLog(
            QStringLiteral("Senaryo #%1 tekrarlı tetikleme atlandı (önceki çalışma sürüyor).").arg(senaryoId));
        return;
    }
    // Stored for accepted firings only, so refused repeats do not prolong the wait: accepted at 0
    // s and refused at 10 s, a firing at 21 s passes.
    m_lastTriggerAt.insert(senaryoId, m_now());
    m_host.AddOtoLog(QStringLiteral("Senaryo #%1 tetiklendi — %2 sayaç").arg(senaryoId).arg(sayacListesi.size()));

    // The firing's meters share one opening of the connection and one statement.
    MeterCodeReader meterCodes(m_connection);
    std::vector<SenaryoKeyJobs> byKey =
        buildSenaryoJobs(senaryoId, sayacListesi, okumaListesi, FormatTrhKomut(okuBas, okuBit), kurallar,
                         [&meterCodes](int meterId) { return meterCodes(meterId); });
    bool dispatched = false;
    for (SenaryoKeyJobs &keyJobs : byKey) {
        if (keyJobs.jobs.empty())
            continue; // no channel is started for nothing
        // The job list is moved out, so `keyJobs.jobs` must not be read after the dispatch.
        dispatched = true;
        m_host.DispatchKanalIs(keyJobs.key, std::move(keyJobs.jobs));
    }
    // Deferred even when nothing was dispatched, since exports or messages may still be due for
    // the scenario.
    DeferSenaryoPostActions(senaryoId);
    m_host.RefreshSenaryoList();
    // Nothing to read and no channel at work: no session end will come to
    // start the post-actions, so they run now.
    if (!dispatched && channelsIdle())
        RunPendingSenaryoPostActions();
}

void SenaryoRunController::DeferSenaryoPostActions(int senaryoId)
{
    // Each accepted firing delivers its own readings: an id deferred twice
    // runs its post-actions twice.
    m_pending.append(senaryoId);
    m_host.AddOtoLog(QStringLiteral("Senaryo #%1 post-aksiyonu okuma bitişine ertelendi.").arg(senaryoId));
}

void SenaryoRunController::RunPendingSenaryoPostActions()
{
    // Checked before the channels, so a call with nothing pending writes no log line.
    if (m_pending.isEmpty())
        return;
    // The ids stay in `m_pending`, and nothing here tries again by itself; a later call has to
    // pick them up.
    if (!channelsIdle()) {
        m_host.AddOtoLog(QStringLiteral("Senaryo post-aksiyonlari okuma bitene kadar bekletiliyor."));
        return;
    }
    // Taken first: a post-action that fires a scenario again defers it anew.
    const QList<int> ids = std::exchange(m_pending, {});
    for (const int id : ids) {
        // The try block sits inside the loop, so one scenario's failure is logged and the ids
        // after it still run.
        try {
            if (m_postActions)
                m_postActions->ExecutePostActions(m_manager, id);
            // Reached only when the post-actions were started without an exception; a failed start
            // leaves the last run as it was. Without a post-action runner the run is still
            // recorded.
            m_manager.SaveLastRunAt(id);
        } catch (const std::exception &error) {
            m_host.AddOtoLog(QStringLiteral("Senaryo #%1 post-aksiyon hatası: %2").arg(id).arg(errorText(error)));
        } catch (...) {
            m_host.AddOtoLog(QStringLiteral("Senaryo #%1 post-aksiyon hatası: bilinmeyen hata").arg(id));
        }
    }
    m_host.RefreshSenaryoList();
}

void SenaryoRunController::HandleSenaryoHistoryOnly(int senaryoId)
{
    // The scenario is looked up afresh, and the event is ignored when the id is unknown or the
    // database-only mode is off.
    const TSenaryo *senaryo = m_manager.SenaryoById(senaryoId);
    if (!senaryo || !senaryo->Aksiyon().DbDataOnlyMode)
        return;
    m_host.AddOtoLog(
        QStringLiteral("Senaryo #%1: sayaç okuması yapılmadan kayıtlı dönem verileri hazırlanıyor.").arg(senaryoId));
    try {
        // Runs at once, without `m_pending` or a check of the channels, because no reading
        // precedes it.
        if (m_postActions)
            m_postActions->ExecutePostActions(m_manager, senaryoId);
    } catch (const std::exception &error) {
        m_host.AddOtoLog(
            QStringLiteral("Senaryo #%1 kayıtlı veri post-aksiyon hatası: %2").arg(senaryoId).arg(errorText(error)));
    }
}
