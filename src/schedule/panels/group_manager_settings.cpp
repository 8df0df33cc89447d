// The group manager's settings, start and stop operations and the lists its
// window shows.

#include "schedule/panels/group_manager_operations.h"

#include "db/database.h"
#include "schedule/cron/max_cron.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/panels/group_editor_rules.h"
#include "util/lang_res.h"

namespace {

// The date type stored with a schedule: the date list's choice while its
// band is shown; empty otherwise, so the run's range follows the schedule's
// interval (a hidden "today" would empty an hourly group's midnight run).
QString tarihTipiOf(const GroupScheduleInput &input)
{
    return input.dateBandShown ? IndexToTarihTipi(input.dateIndex) : QString();
}

} // namespace

// Replaces the schedule and the date type of one group. Memory, database and window follow in that
// order: the fields are set, the saves write them, then the reload and the refresh run. False
// means that nothing was stored.
bool GroupManagerOperations::applySchedule(int grupId, const GroupScheduleInput &input)
{
    TOkumaGrup *grup = requireGroup(grupId, 57);
    if (!grup)
        return false;
    // Checked before the first assignment, so a refused text leaves both the group and its stored
    // row as they were.
    const std::optional<QString> schedule = checkedSchedule(input.cronEditText);
    if (!schedule)
        return false;
    grup->CronExpr = *schedule;
    grup->TarihTipi = tarihTipiOf(input);
    saveGroupSchedule(*grup);
    // The flag itself is not changed here; it is written again with the value the group already
    // has.
    saveGroupEnabled(*grup);
    // The saves come first and the group pointer is not used after this call: the status text
    // below works from the local copy of the schedule.
    reloadGroups();
    afterGroupChange();
    m_ui.showStatus(langResFormat(77, {*schedule}));
    return true;
}

// The wider form of `applySchedule`: the enabled flag and the reading list are stored in the same
// pass. A refused schedule stops all of it, so the flag and the list are not saved alone.
bool GroupManagerOperations::applyAll(int grupId, const GroupScheduleInput &input, bool enabled,
                                      const QString &readingList)
{
    TOkumaGrup *grup = requireGroup(grupId, 74);
    if (!grup)
        return false;
    const std::optional<QString> schedule = checkedSchedule(input.cronEditText);
    if (!schedule)
        return false;
    grup->CronExpr = *schedule;
    grup->Enabled = enabled;
    grup->TarihTipi = tarihTipiOf(input);
    saveGroupSchedule(*grup);
    saveGroupEnabled(*grup);
    // The list goes to the save in its normalized form and is not set on the group here, unlike
    // the three fields above.
    saveGroupReadingList(*grup, normalizedReadingList(readingList));
    reloadGroups();
    afterGroupChange();
    m_ui.showStatus(langResFormat(78, {grupId}));
    return true;
}

// Changes only the reading list. The status line shows the normalized flags, which can differ from
// the text passed in.
bool GroupManagerOperations::assignReadingList(int grupId, const QString &readingList)
{
    TOkumaGrup *grup = requireGroup(grupId, 57);
    if (!grup)
        return false;
    const QString flags = normalizedReadingList(readingList);
    saveGroupReadingList(*grup, flags);
    reloadGroups();
    afterGroupChange();
    m_ui.showStatus(langResFormat(79, {flags}));
    return true;
}

// Sets the flag on the group in memory and saves it without a reload. `reportMissing` chooses the
// lookup: the plain one just gives false for an unknown id.
bool GroupManagerOperations::setEnabled(int grupId, bool enabled, bool reportMissing)
{
    TOkumaGrup *grup = reportMissing ? requireGroup(grupId, 57) : group(grupId);
    if (!grup)
        return false;
    grup->Enabled = enabled;
    saveGroupEnabled(*grup);
    afterGroupChange();
    return true;
}

// Returns the flags as applied, so the caller can correct its check boxes. Showing Excel depends
// on saving it: a call with `excelKaydet` false and `excelGoster` true returns both false. An
// unknown group still gets the corrected flags back, with nothing stored.
GroupOutputFlags GroupManagerOperations::setOutputFlags(int grupId, GroupOutputFlags flags)
{
    if (!flags.excelKaydet)
        flags.excelGoster = false;
    TOkumaGrup *grup = group(grupId);
    if (!grup)
        return flags;
    grup->ExcelKaydet = flags.excelKaydet;
    grup->ExcelGoster = flags.excelGoster;
    grup->HamVeriKaydet = flags.hamVeriKaydet;
    grup->VTKaydet = flags.vtKaydet;
    grup->EkrandaGoster = flags.ekrandaGoster;
    // Only a positive id names a job row; without one the flags live in the group object alone.
    if (grup->JobId > 0) {
        withDatabase([&](Database &db) {
            db.prepare("UPDATE OtoOkumaJob SET ExcelKaydet = :excel, ExcelGoster = :show, HamVeriKaydet = :raw, "
                       "VTKaydet = :db, EkrandaGoster = :screen WHERE Id = :id")
                .bind(":excel", flags.excelKaydet)
                .bind(":show", flags.excelGoster)
                .bind(":raw", flags.hamVeriKaydet)
                .bind(":db", flags.vtKaydet)
                .bind(":screen", flags.ekrandaGoster)
                .bind(":id", grup->JobId)
                .execute();
        });
    }
    return flags;
}

// Needs both the manager and the scheduler. True also when the manager already reports an active
// group; then nothing is started and no status is shown.
bool GroupManagerOperations::startAll()
{
    if (!m_manager || !m_cron) {
        m_ui.showMessage(GetLangResText(60));
        return false;
    }
    if (m_manager->HerhangiBiriAktifMi())
        return true;
    // An exception ends as a message with its text and false; the refresh and the status line are
    // reached only after a start without one.
    try {
        m_manager->StartAll();
    } catch (const std::exception &error) {
        m_ui.showMessage(GetLangResText(61) + QString::fromUtf8(error.what()));
        return false;
    }
    afterGroupChange();
    m_ui.showStatus(GetLangResText(65));
    return true;
}

// Unlike `startAll`, works without the scheduler and stays silent when there is no manager.
bool GroupManagerOperations::stopAll()
{
    if (!m_manager)
        return false;
    m_manager->StopAll();
    afterGroupChange();
    m_ui.showStatus(GetLangResText(66));
    return true;
}

// A group that already runs counts as success and is not started a second time; the refresh and
// the status line are skipped then.
bool GroupManagerOperations::startGroup(int grupId)
{
    TOkumaGrup *grup = requireGroup(grupId, 57);
    if (!grup)
        return false;
    if (!m_cron) {
        m_ui.showMessage(GetLangResText(62));
        return false;
    }
    if (grup->AktifMi())
        return true;
    try {
        m_manager->StartGrup(grupId);
    } catch (const std::exception &error) {
        m_ui.showMessage(GetLangResText(63) + QString::fromUtf8(error.what()));
        return false;
    }
    afterGroupChange();
    m_ui.showStatus(langResFormat(67, {grupId}));
    return true;
}

bool GroupManagerOperations::stopGroup(int grupId)
{
    if (!requireGroup(grupId, 57))
        return false;
    m_manager->StopGrup(grupId);
    afterGroupChange();
    m_ui.showStatus(langResFormat(68, {grupId}));
    return true;
}

// One line of the dump per manager entry, joined with CR LF; empty without a manager.
QString GroupManagerOperations::dumpText() const
{
    return m_manager ? m_manager->DumpToStrings().join(QStringLiteral("\r\n")) : QString();
}

// Asks the database first and falls back to the meters the group holds in memory. When
// `withDatabase` returns true its list is the answer, even an empty one.
std::vector<ConnectionMeter> GroupManagerOperations::metersOfGroup(int grupId)
{
    const TOkumaGrup *grup = group(grupId);
    if (!grup)
        return {};
    std::vector<ConnectionMeter> meters;
    if (withDatabase([&](Database &db) { meters = metersOfConnection(db, meterFilterOfGroup(*grup)); }))
        return meters;
    for (const TSayacTanim &sayac : grup->Sayaclar()) {
        ConnectionMeter meter;
        meter.id = sayac.SayacId;
        meter.serial = sayac.Seri;
        meter.autoRead = true;
        meter.autoText = QStringLiteral("Auto");
        // Port 3 at 9600 baud gives "COM3@9600" for RS-485; the optical form "OPT COM3" leaves the
        // baud out. There is no default case, so another type would keep an empty detail.
        switch (sayac.BaglantiTip) {
        case TBaglantiTipi::btRS485:
            meter.detail = QStringLiteral("COM%1@%2").arg(sayac.ComPort).arg(sayac.Baud);
            break;
        case TBaglantiTipi::btOptic:
            meter.detail = QStringLiteral("OPT COM%1").arg(sayac.ComPort);
            break;
        case TBaglantiTipi::btTCPIP:
            meter.detail = sayac.IpNo + u':' + sayac.IpPort;
            break;
        }
        meters.push_back(meter);
    }
    return meters;
}

// Gives the fallback in four cases: unknown group, no job id, no row for the id, or an empty
// stored text. Callers therefore never get an empty list.
QString GroupManagerOperations::storedReadingList(int grupId)
{
    // Positions 0 and 1 are set, which `OkumaListesiNames` shows in English as "T1 Table, OSF
    // Energy".
    const QString fallback = QStringLiteral("110000000000");
    const TOkumaGrup *grup = group(grupId);
    if (!grup || grup->JobId <= 0)
        return fallback;
    QString stored;
    withDatabase([&](Database &db) {
        Statement query = db.prepare("SELECT OkumaListesi FROM OtoOkumaJob WHERE Id = :id");
        query.bind(":id", grup->JobId);
        if (query.step())
            stored = query.text(0);
    });
    return stored.isEmpty() ? fallback : stored;
}
