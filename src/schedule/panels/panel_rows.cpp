/*
 * Turns the groups and scenarios of their managers into grid rows and decides which menu items a
 * row allows. A groups grid is built in three steps: collect the meter and job ids from the
 * manager, read their texts from the database, then join both into rows. The middle step needs
 * only the ids, so it can run apart from the manager. Scenario rows take a single step, as a
 * scenario already carries its texts. Headers and cells are matched by position alone, so a column
 * has to be changed in both.
 */
#include "schedule/panels/panel_rows.h"

#include "db/database.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/panels/panel_texts.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "util/lang_res.h"

// The ids go into sets, so a meter that belongs to two groups is queried once.
GroupPanelKeys groupPanelKeys(const TOtoOkumaManager &manager)
{
    GroupPanelKeys keys;
    for (int i = 0; i < manager.GrupSayisi(); ++i) {
        const TOkumaGrup *grup = manager.GrupByIndex(i);
        if (!grup)
            continue;
        for (const TSayacTanim &sayac : grup->Sayaclar())
            keys.meterIds.insert(sayac.SayacId);
        // A group without a job has no last run to look up; its row later finds nothing under its
        // id and stays blank.
        if (grup->JobId > 0)
            keys.jobIds.insert(grup->JobId);
    }
    return keys;
}

// The two reads have their own try blocks: a failure among the meters keeps the codes read so far
// and still lets the last runs be read.
GroupPanelLookups readGroupPanelLookups(Database &db, const GroupPanelKeys &keys)
{
    GroupPanelLookups lookups;
    try {
        Statement meter = db.prepare("SELECT MeterCode FROM Meter WHERE Id=:id");
        for (const int id : keys.meterIds) {
            meter.bind(":id", id);
            if (meter.step())
                lookups.meterCodes.insert(id, meter.text(0));
            // One prepared statement serves all ids; the reset readies it for the next bind.
            meter.reset();
        }
    } catch (const std::exception &) {
        // The descriptions not read stay empty.
    }
    try {
        Statement job = db.prepare("SELECT LastRunAt FROM OtoOkumaJob WHERE Id=:id");
        for (const int id : keys.jobIds) {
            job.bind(":id", id);
            // A job that never ran has NULL here and gets no entry, which the grid shows as an
            // empty cell.
            if (job.step() && !job.isNull(0))
                lookups.lastRuns.insert(id, job.text(0));
            job.reset();
        }
    } catch (const std::exception &) {
        // The last runs not read stay empty.
    }
    return lookups;
}

// Eight headings for seven cells: the blank first one belongs to the dot.
QStringList groupPanelHeaders()
{
    return {QStringLiteral(" "), QStringLiteral("#"), GetLangResText(202), GetLangResText(152),
            GetLangResText(203),  GetLangResText(204),   GetLangResText(205), GetLangResText(23)};
}

std::vector<PanelRow> groupPanelRows(const TOtoOkumaManager &manager, const GroupPanelLookups &lookups, int dil)
{
    std::vector<PanelRow> rows;
    for (int i = 0; i < manager.GrupSayisi(); ++i) {
        const TOkumaGrup *grup = manager.GrupByIndex(i);
        if (!grup)
            continue;
        QStringList meters;
        for (const TSayacTanim &sayac : grup->Sayaclar()) {
            const QString description = lookups.meterCodes.value(sayac.SayacId);
            meters << (description.isEmpty() ? sayac.Seri : sayac.Seri + QStringLiteral(" – ") + description);
        }
        // The reading list shown is that of the first meter. The test for an empty group must
        // stay, since `front()` on an empty vector is undefined.
        const QString reads =
            grup->Sayaclar().empty() ? QString() : OkumaListesiNames(grup->Sayaclar().front().OkumaListesi, dil);
        // The cells follow the order of `groupPanelHeaders` from "#" on. The dot needs both the
        // flag and the activity, so a disabled group stays dark.
        rows.push_back({grup->GrupId(), grup->Enabled && grup->AktifMi(),
                        {QString::number(grup->GrupId()), groupKindText(*grup) + u' ' + grup->BaglantiAnahtari(),
                         meters.join(QStringLiteral(", ")), reads, CronExprText(grup->CronExpr, dil),
                         lookups.lastRuns.value(grup->JobId), groupStatusText(*grup)}});
    }
    return rows;
}

// Nine headings for the eight cells of `scenarioPanelRows`, again with the dot first.
QStringList scenarioPanelHeaders()
{
    return {QStringLiteral(" "), QStringLiteral("#"), GetLangResText(421), GetLangResText(152), GetLangResText(203),
            GetLangResText(422),  GetLangResText(204),   GetLangResText(423), GetLangResText(23)};
}

std::vector<PanelRow> scenarioPanelRows(const TSenaryoManager &manager, int dil)
{
    std::vector<PanelRow> rows;
    for (int i = 0; i < manager.SenaryoSayisi(); ++i) {
        const TSenaryo *senaryo = manager.SenaryoByIndex(i);
        if (!senaryo)
            continue;
        const QDateTime &lastRun = senaryo->LastRunAt();
        // A valid date up to the end of 1899 is treated like an invalid one and shown blank.
        const QString lastRunText = lastRun.isValid() && lastRun.date().year() > 1899
                                        ? lastRun.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                        : QString();
        rows.push_back({senaryo->Id(), senaryo->IsRunning(),
                        {QString::number(senaryo->Id()), senaryo->Ad(), scenarioMetersText(senaryo->Sayaclar()),
                         OkumaListesiNames(senaryo->OkumaListesi(), dil), scenarioRulesText(senaryo->Kurallar(), dil),
                         CronExprText(senaryo->CronExpr(), dil), lastRunText, scenarioStatusText(*senaryo)}});
    }
    return rows;
}

// The array holds start, stop and run now, in that order. Stop looks only at the activity, so a
// group disabled while active can still be stopped.
std::array<bool, 3> groupMenuState(const TOkumaGrup *grup)
{
    if (!grup)
        return {false, false, false};
    return {grup->Enabled && !grup->AktifMi(), grup->AktifMi(), grup->Enabled};
}

std::array<bool, 3> scenarioMenuState(const TSenaryo *senaryo)
{
    if (!senaryo)
        return {false, false, false};
    // Starting a "HEMEN" scenario fires it once and leaves no event behind, so the start item is
    // off; run now stays available while it is enabled.
    const bool hemen = senaryo->CronExpr().compare(QStringLiteral("HEMEN"), Qt::CaseInsensitive) == 0;
    return {senaryo->Enabled() && !senaryo->IsRunning() && !hemen, senaryo->IsRunning(), senaryo->Enabled()};
}
