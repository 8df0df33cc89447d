/*
 * Carries out the group window's edits as a fixed sequence: resolve the group or input, ask the
 * user, write the rows, then rebuild the manager's groups from the database and refresh the main
 * window. Database work goes through one helper that holds the connection only while the work
 * runs, so dialogs open with no hold taken by it. A group is tied to its job row by JobId and
 * described by a key made of connection, schedule and reading list; that key has to change
 * together with the row. Operations that rebuild the groups copy what they need from a group
 * beforehand and look groups up again afterwards.
 */
#include "schedule/panels/group_manager_operations.h"

#include "db/database.h"
#include "db/dm_connection.h"
#include "schedule/cron/cron_plan.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/panels/group_editor_rules.h"
#include "util/lang_res.h"

#include <QStringList>

namespace {

// Both defaults serve the rebuild of the groups; the hourly schedule also stands in for a blank
// schedule edit when a group is created.
const QString kDefaultReadingList = QStringLiteral("110000000000");
const QString kDefaultCron = QStringLiteral("0 0 * * * *");

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// For example "OPT@COM3", "0 0 * * * *" and "110000000000" give "OPT@COM3|0 0 * * *
// *|110000000000". The parts are not escaped, and connectionKeyOfGroup cuts at the first bar, so a
// connection key must not contain one.
QString groupKey(const QString &connectionKey, const QString &cronExpr, const QString &readingList)
{
    return connectionKey + u'|' + cronExpr + u'|' + readingList;
}

QString connectionKeyOfGroup(const TOkumaGrup &grup)
{
    if (grup.Anahtar().isEmpty())
        return grup.BaglantiAnahtari();
    const qsizetype bar = grup.Anahtar().indexOf(u'|');
    return bar < 0 ? grup.Anahtar() : grup.Anahtar().left(bar);
}

GroupManagerOperations::GroupManagerOperations(TOtoOkumaManager *manager, TmaxCron *cron, DmConnection *connection,
                                               GroupManagerUi &ui)
    : m_manager(manager), m_cron(cron), m_connection(connection), m_ui(ui)
{
}

// The manager is held by a plain pointer, so the owner has to replace it here before the old one
// goes away. The cron pointer is a QPointer and turns null by itself when its object is destroyed.
void GroupManagerOperations::setManager(TOtoOkumaManager *manager, TmaxCron *cron)
{
    m_manager = manager;
    m_cron = cron;
}

// Gives null without a manager or for a negative id, so callers can pass "nothing selected"
// straight through.
TOkumaGrup *GroupManagerOperations::group(int grupId) const
{
    return m_manager && grupId >= 0 ? m_manager->GrupById(grupId) : nullptr;
}

TOkumaGrup *GroupManagerOperations::requireGroup(int grupId, quint16 messageId)
{
    TOkumaGrup *grup = group(grupId);
    if (!grup)
        m_ui.showMessage(GetLangResText(messageId));
    return grup;
}

// True means that the connection was opened and `work` returned, not that `work` changed a row;
// callers carry further results out through captured variables.
bool GroupManagerOperations::withDatabase(const std::function<void(Database &)> &work)
{
    if (!m_connection)
        return false;
    // The optional lets the hold be created inside the try block yet live until the function
    // returns, which keeps the database usable for `work`.
    std::optional<ConnectionHold> hold;
    try {
        hold.emplace(*m_connection);
    } catch (const std::exception &error) {
        m_ui.showMessage(GetLangResText(80) + errorText(error));
        return false;
    }
    // Outside the try block on purpose of scope: an exception from `work` is not reported as a
    // failure to open but passes on to the caller.
    work(hold->db());
    return true;
}

std::optional<QString> GroupManagerOperations::checkedSchedule(const QString &cronEditText)
{
    const QString schedule = cronEditText.trimmed();
    if (schedule.isEmpty()) {
        m_ui.showMessage(GetLangResText(73));
        return std::nullopt;
    }
    // HEMEN is a one-shot marker and not a cron expression, so it skips the parser and is returned
    // with the case the user typed.
    if (schedule.compare(QStringLiteral("HEMEN"), Qt::CaseInsensitive) == 0)
        return schedule;
    QString fault;
    try {
        TCronSchedulePlan plan;
        // The plan is built only to test the text. What is returned is the trimmed input, not the
        // converted form handed to the parser.
        plan.Parse(planTextOfStoredCron(schedule));
        // A field whose every value is out of range would run at every value.
        const QStringList lost = plan.fieldsThatLostEveryValue();
        if (!lost.isEmpty())
            fault = lost.join(QStringLiteral(", "));
    } catch (const std::exception &error) {
        fault = errorText(error);
    }
    if (fault.isEmpty())
        return schedule;
    // Parser errors and fields left without values end in the same message, with the reason on its
    // second line.
    m_ui.showMessage(langPick(QStringLiteral("Cron ifadesi geçersiz: "), QStringLiteral("Invalid cron expression: "),
                              QStringLiteral("Ungültiger Cron-Ausdruck: ")) +
                     schedule + QStringLiteral("\r\n") + fault);
    return std::nullopt;
}

void GroupManagerOperations::reloadGroups()
{
    if (!m_manager)
        return;
    // Has to be read before the rebuild, since afterwards the question would be put to the newly
    // built groups. The restart uses StartAll, so it does not single out the groups that ran
    // before.
    const bool wasRunning = m_manager->HerhangiBiriAktifMi();
    m_manager->BuildGroupsFromDB(kDefaultReadingList, kDefaultCron);
    m_manager->LoadJobsFromDB();
    m_manager->SyncJobsToDB();
    if (wasRunning && m_cron)
        m_manager->StartAll();
}

void GroupManagerOperations::afterGroupChange()
{
    if (m_manager)
        m_manager->SyncJobsToDB();
    m_ui.refreshMainWindow();
}

// Expects the new CronExpr and TarihTipi to be set in `grup` already, because both the row and the
// key are made from them.
void GroupManagerOperations::saveGroupSchedule(TOkumaGrup &grup)
{
    // Without a job row there is no Id to update, so the job sync takes over and the key is left
    // alone here.
    if (grup.JobId <= 0) {
        if (m_manager)
            m_manager->SyncJobsToDB();
        return;
    }
    const QString key = groupKey(connectionKeyOfGroup(grup), grup.CronExpr, grup.OkumaListesi);
    const bool stored = withDatabase([&](Database &db) {
        db.prepare("UPDATE OtoOkumaJob SET CronExpr = :cron, TarihTipi = :tip, GrupAnahtar = :key WHERE Id = :id")
            .bind(":cron", grup.CronExpr)
            .bind(":tip", grup.TarihTipi)
            .bind(":key", key)
            .bind(":id", grup.JobId)
            .execute();
    });
    // The key in memory follows only after the row is written; if the connection cannot be opened
    // or the update throws, the group keeps its old key.
    if (stored)
        grup.setAnahtar(key);
}

// Enabled is not part of the group key, so the row changes without a new key.
void GroupManagerOperations::saveGroupEnabled(const TOkumaGrup &grup)
{
    if (grup.JobId <= 0)
        return;
    withDatabase([&](Database &db) {
        db.prepare("UPDATE OtoOkumaJob SET Enabled = :enabled WHERE Id = :id")
            .bind(":enabled", grup.Enabled)
            .bind(":id", grup.JobId)
            .execute();
    });
}

// Takes the new list as a parameter and copies it into the group only once it is stored, so a
// failed write leaves both the list and the key as they were. A group without a job row is not
// changed at all.
void GroupManagerOperations::saveGroupReadingList(TOkumaGrup &grup, const QString &readingList)
{
    if (grup.JobId <= 0)
        return;
    const QString key = groupKey(connectionKeyOfGroup(grup), grup.CronExpr, readingList);
    const bool stored = withDatabase([&](Database &db) {
        db.prepare("UPDATE OtoOkumaJob SET OkumaListesi = :list, GrupAnahtar = :key WHERE Id = :id")
            .bind(":list", readingList)
            .bind(":key", key)
            .bind(":id", grup.JobId)
            .execute();
    });
    if (stored) {
        grup.OkumaListesi = readingList;
        grup.setAnahtar(key);
    }
}

std::optional<int> GroupManagerOperations::newGroup(const QString &cronEditText, const QString &readingList)
{
    std::vector<TBaglantiInfo> rows;
    // The rows are fetched in a hold of their own, which ends before the chooser opens; the insert
    // below takes a second one.
    if (!withDatabase([&](Database &db) { rows = buildConnectionRows(db); }))
        return std::nullopt;
    if (rows.empty()) {
        m_ui.showMessage(GetLangResText(72));
        return std::nullopt;
    }
    QString bagKey;
    if (!m_ui.chooseConnection(rows, bagKey) || bagKey.isEmpty())
        return std::nullopt;
    const std::optional<QString> schedule =
        checkedSchedule(cronEditText.trimmed().isEmpty() ? kDefaultCron : cronEditText);
    if (!schedule)
        return std::nullopt;
    const QString flags = normalizedReadingList(readingList);
    const QString key = groupKey(bagKey, *schedule, flags);

    bool duplicate = false;
    const bool opened = withDatabase([&](Database &db) {
        Statement existing = db.prepare("SELECT count(*) FROM OtoOkumaJob WHERE GrupAnahtar = :key");
        existing.bind(":key", key);
        duplicate = existing.step() && existing.integer(0) > 0;
        // This leaves only the lambda, so withDatabase still returns true; the flag tells the code
        // below to show the message once the hold has ended.
        if (duplicate)
            return;
        // The new row and the Auto flags of the connection's meters belong together, so the commit
        // comes after both. A key that yields no filter still gets its row, but no meter is
        // switched on.
        Transaction transaction(db);
        db.prepare("INSERT INTO OtoOkumaJob (GrupAnahtar, CronExpr, OkumaListesi, Enabled, Description, TarihTipi) "
                   "VALUES (:key, :cron, :list, 1, :description, '')")
            .bind(":key", key)
            .bind(":cron", *schedule)
            .bind(":list", flags)
            .bind(":description", bagKey + QStringLiteral(" Yeni Senaryo"))
            .execute();
        if (const std::optional<ConnectionMeterFilter> filter = meterFilterOfKey(bagKey))
            setAutoOfConnection(db, *filter, true);
        transaction.commit();
    });
    if (!opened)
        return std::nullopt;
    if (duplicate) {
        m_ui.showMessage(QStringLiteral(
            "Bu bağlantı için aynı Cron + OkumaListesi kombinasyonu zaten kayıtlı.\r\nFarklı bir senaryo için sağ "
            "panelden Cron veya OkumaListesi değiştirip tekrar deneyin."));
        return std::nullopt;
    }

    reloadGroups();
    int found = -1;
    // Ids come from the rebuilt manager, so the new group is found by its key. Without a manager
    // the loop does not run and -1 remains.
    for (int i = 0; m_manager && i < m_manager->GrupSayisi(); ++i) {
        const TOkumaGrup *grup = m_manager->GrupByIndex(i);
        if (grup && grup->Anahtar().compare(key, Qt::CaseInsensitive) == 0) {
            found = grup->GrupId();
            break;
        }
    }
    afterGroupChange();
    if (found < 0)
        m_ui.showMessage(GetLangResText(292));
    else
        m_ui.showStatus(langResFormat(291, {key}));
    // Even -1 is returned as a value, because the row exists by now; an empty optional is kept for
    // the cases where nothing was created.
    return found;
}

bool GroupManagerOperations::deleteGroup(int grupId)
{
    TOkumaGrup *grup = requireGroup(grupId, 57);
    if (!grup || !m_ui.confirmDeleteGroup())
        return false;
    // Key, job id and meter ids are copied now, so nothing after the rebuild depends on this group
    // object.
    const QString connectionKey = grup->BaglantiAnahtari();
    const int jobId = grup->JobId;
    std::vector<int> meterIds;
    for (const TSayacTanim &sayac : grup->Sayaclar())
        meterIds.push_back(sayac.SayacId);
    bool connectionFreed = false;
    if (!withDatabase([&](Database &db) {
            Transaction transaction(db);
            if (jobId > 0)
                db.prepare("DELETE FROM OtoOkumaJob WHERE Id = :id").bind(":id", jobId).execute();
            // Counted after the delete and in the same transaction, so the deleted row no longer
            // counts. If another group row still uses the connection, the meters keep their Auto
            // flag.
            connectionFreed = groupRowCountOfConnection(db, connectionKey) == 0;
            if (connectionFreed) {
                Statement update = db.prepare("UPDATE Meter SET Auto = 0 WHERE Id = :id");
                for (int id : meterIds) {
                    // One prepared statement serves all the meters, so it is reset before each new
                    // id is bound.
                    update.reset();
                    update.bind(":id", id).execute();
                }
            }
            transaction.commit();
        }))
        return false;
    if (connectionFreed)
        m_ui.postRecentReadings();
    reloadGroups();
    afterGroupChange();
    m_ui.showStatus(langResFormat(64, {grupId}));
    return true;
}

bool GroupManagerOperations::addMeter(int grupId)
{
    TOkumaGrup *grup = requireGroup(grupId, 57);
    if (!grup)
        return false;
    const ConnectionMeterFilter filter = meterFilterOfGroup(*grup);
    const bool groupEmpty = grup->SayacSay() == 0;
    std::vector<ConnectionMeter> candidates;
    if (!withDatabase([&](Database &db) {
            // Meters with Auto off are offered first. Only when there are none and the group has
            // no meters either does the list widen to all meters of the connection, so an empty
            // group can still be given one.
            candidates = metersOfConnection(db, filter, AutoFilter::OnlyOff);
            if (candidates.empty() && groupEmpty)
                candidates = metersOfConnection(db, filter, AutoFilter::Any);
        }))
        return false;
    if (candidates.empty()) {
        m_ui.showMessage(GetLangResText(81));
        return false;
    }
    QString lines;
    for (size_t i = 0; i < candidates.size(); ++i)
        lines += QStringLiteral("%1) [%2]  Seri: %3\r\n").arg(i + 1).arg(candidates[i].id).arg(candidates[i].serial);
    const QString prompt = QStringLiteral("Grup #%1 için eklenebilecek sayaçlar (Auto=0):\r\n%2\r\nSıra numarasını "
                                          "girin (1..%3):")
                               .arg(grupId)
                               .arg(lines)
                               .arg(candidates.size());
    const std::optional<QString> answer = m_ui.askMeterNumber(QStringLiteral("Sayaç Ekle"), prompt, QStringLiteral("1"));
    // Cancelling or leaving the answer blank ends quietly; a wrong number gets a message.
    if (!answer || answer->trimmed().isEmpty())
        return false;
    bool isNumber = false;
    const int number = answer->trimmed().toInt(&isNumber);
    // The answer is a place in the list, not a meter id: with ids 12 and 40 listed, "2" picks 40.
    // The range test must come before the index, since 0 would wrap to a huge position.
    if (!isNumber || number < 1 || number > int(candidates.size())) {
        m_ui.showMessage(GetLangResText(69));
        return false;
    }
    const int meterId = candidates[size_t(number - 1)].id;
    if (!withDatabase([&](Database &db) {
            db.prepare("UPDATE Meter SET Auto = 1, Dlist = '000000000000' WHERE Id = :id")
                .bind(":id", meterId)
                .execute();
        }))
        return false;
    m_ui.postRecentReadings();
    // The rebuild comes after the write, because the groups are read again from the database.
    reloadGroups();
    afterGroupChange();
    m_ui.showStatus(langResFormat(75, {meterId}));
    return true;
}

bool GroupManagerOperations::removeMeter(int meterId)
{
    // Only negative ids are refused here; an id that matches no row passes, and the update then
    // changes nothing.
    if (meterId < 0) {
        m_ui.showMessage(GetLangResText(70));
        return false;
    }
    if (!m_ui.confirmRemoveMeter(
            QStringLiteral("Sayaç #%1 otomatik okuma listesinden çıkarılacak (Auto=0).").arg(meterId)))
        return false;
    if (!withDatabase([&](Database &db) {
            // The flag belongs to the Meter row and no group is named, so the change is not
            // limited to one group.
            db.prepare("UPDATE Meter SET Auto = 0 WHERE Id = :id").bind(":id", meterId).execute();
        }))
        return false;
    reloadGroups();
    afterGroupChange();
    m_ui.showStatus(langResFormat(76, {meterId}));
    return true;
}
