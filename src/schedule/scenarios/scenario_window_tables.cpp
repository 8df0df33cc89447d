/*
 * Holds the fixed choices of a scenario form and converts between list positions and stored texts,
 * both ways. A position outside a list, or a text it does not know, falls to a defined entry: the
 * manual item for schedules, the first entry for dates. Reading kinds answer -1 instead. The
 * schedule check builds the same plan that `TSenaryo::Start` hands to the scheduler.
 */
#include "schedule/scenarios/scenario_window_tables.h"

#include "schedule/cron/cron_part.h"
#include "schedule/cron/cron_plan.h"
#include "schedule/scenarios/senaryo.h"

namespace {

// The position is the preset's index, and `kScenarioDefaultPreset` counts on it. The manual item
// must stay last, because its null text must not reach the comparison in
// `matchScenarioCronPreset`.
constexpr ScenarioCronPreset kPresets[kScenarioCronPresetCount] = {
    {277, "0 */5 * * * *"}, {278, "0 */10 * * * *"}, {279, "0 */15 * * * *"}, {280, "0 */30 * * * *"},
    {281, "0 0 * * * *"},   {282, "0 0 */6 * * *"},  {274, "0 0 0 * * *"},    {283, "0 0 8 * * 1"},
    {284, "0 0 0 1 * *"},   {285, "0 0 0 L * *"},    {286, "HEMEN"},          {287, nullptr},
};

constexpr ScenarioDateChoice kDateChoices[kScenarioDateChoiceCount] = {
    {288, ""}, {228, "DUN"}, {227, "BUGUN"}, {289, "AY_BASI"}, {225, "GECEN_AY"},
};

} // namespace

// An index such as -1, a list's "nothing selected" in Qt, gives the manual item.
const ScenarioCronPreset &scenarioCronPreset(int index)
{
    return kPresets[index >= 0 && index < kScenarioCronPresetCount ? index : kScenarioManualPreset];
}

int matchScenarioCronPreset(const QString &cronText)
{
    const QString trimmed = cronText.trimmed();
    // Stops before the manual item, which has no text to compare. " hemen " is trimmed and matches
    // index 10.
    for (int i = 0; i < kScenarioManualPreset; ++i)
        if (trimmed.compare(QLatin1String(kPresets[i].cron), Qt::CaseInsensitive) == 0)
            return i;
    return kScenarioManualPreset;
}

QString scenarioCronPresetText(int index)
{
    const char *cron = scenarioCronPreset(index).cron;
    return cron ? QString::fromLatin1(cron) : QString();
}

QString scenarioScheduleError(const QString &cronText)
{
    const QString trimmed = cronText.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Zamanlama boş.");
    // Accepted before parsing, since this word is no plan and does not go to the scheduler.
    if (trimmed.compare(u"HEMEN", Qt::CaseInsensitive) == 0)
        return {};
    try {
        TCronSchedulePlan plan;
        // Drops the seconds field first: "0 0 8 * * 1" is parsed as "0 8 * * 1".
        plan.Parse(senaryoCronPlan(trimmed));
        // A field none of whose values is valid would quietly allow every
        // value: refused too, so a typo never turns into "every minute".
        const QStringList lost = plan.fieldsThatLostEveryValue();
        if (!lost.isEmpty())
            return QStringLiteral("Zamanlama \"%1\" geçersiz: %2").arg(trimmed, lost.join(QStringLiteral(", ")));
    } catch (const CronPlanError &error) {
        return QStringLiteral("Zamanlama \"%1\" geçersiz: %2").arg(trimmed, QString::fromUtf8(error.what()));
    }
    return {};
}

const ScenarioDateChoice &scenarioDateChoice(int index)
{
    return kDateChoices[index >= 0 && index < kScenarioDateChoiceCount ? index : 0];
}

int matchScenarioDateChoice(const QString &code)
{
    // Starts at 1 because entry 0 has the empty code and is the fallback anyway. Case counts here,
    // so "dun" gives 0.
    for (int i = 1; i < kScenarioDateChoiceCount; ++i)
        if (code == QLatin1String(kDateChoices[i].code))
            return i;
    return 0;
}

QString scenarioDateChoiceCode(int index)
{
    return QString::fromLatin1(scenarioDateChoice(index).code);
}

// Built once on the first call, so the returned reference stays valid. The wording differs from
// the names in the panels: a name from there may not be found by `scenarioReadingKindIndex`.
const QStringList &scenarioReadingKindNames()
{
    static const QStringList names{
        QStringLiteral("T1 Tablo"),         QStringLiteral("OSF"),
        QStringLiteral("Yük Profili (P.01)"), QStringLiteral("Şebeke Prof. (P.02)"),
        QStringLiteral("Şb. Kay. (P.200)"), QStringLiteral("Müd. K. (P.210)"),
        QStringLiteral("Ger. K. (P.211)"),  QStringLiteral("Bağlantı / Servis"),
        QStringLiteral("T3 Tablo"),         QStringLiteral("Komut SET"),
        QStringLiteral("Kontak Komutu"),    QStringLiteral("RSE Komutu"),
    };
    return names;
}

int scenarioReadingKindIndex(const QString &name)
{
    const QStringList &names = scenarioReadingKindNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
