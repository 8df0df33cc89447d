/*
 * Holds the state behind a scenario manager window: the scenario, meter and rule rows, the editor
 * values and the id of the selected scenario. A reading check goes into the scenario object at
 * once and rule flags are saved as they change, while the other editor values wait for
 * saveSettings. The selection is an id, not a row number, so it survives a rebuild of the rows.
 * While the editors are being filled, a loading flag keeps change handlers from writing back to
 * the scenario.
 */
#include "delivery/scenarios/scenario_manager_presenter.h"

#include "delivery/postactions/scenario_settings_preview.h"
#include "delivery/scenarios/scenario_connection_keys.h"
#include "schedule/scenarios/scenario_window_tables.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "util/lang_res.h"

namespace {

const QString kNoReadings = QStringLiteral("000000000000");
const QString kNewReadings = QStringLiteral("110000000000");

// Makes the list exactly one character per reading kind: a longer one is cut, a shorter one filled
// with '0' (off). Callers can then index any position below the kind count.
QString padded(const QString &list)
{
    QString result = list.left(kScenarioReadingKindCount);
    while (result.size() < kScenarioReadingKindCount)
        result += u'0';
    return result;
}

// Sets loading for a scope and clears it on every way out.
class LoadingScope
{
public:
    explicit LoadingScope(bool &flag) : m_flag(flag) { m_flag = true; }
    // Sets false instead of the former value, so scopes on the same flag must not be nested: the
    // inner one would end the outer one's loading early.
    ~LoadingScope() { m_flag = false; }
    LoadingScope(const LoadingScope &) = delete;
    LoadingScope &operator=(const LoadingScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

ScenarioManagerPresenter::ScenarioManagerPresenter(TSenaryoManager &manager, Hooks hooks)
    : m_manager(manager), m_hooks(std::move(hooks))
{
    fillDefaultTexts(m_form, defaultScenarioDataFolder(), defaultScenarioBulkFolder());
    updateNotificationControls();
}

void ScenarioManagerPresenter::show(int focusId)
{
    m_manager.LoadFromDB();
    // A focusId of 0 or below keeps the former selection. The id is set before the rows are
    // rebuilt, because that step drops an id without a row, and loadSelected then clears the
    // editors.
    if (focusId > 0)
        m_selectedId = focusId;
    refreshScenarioRows();
    loadSelected();
}

int ScenarioManagerPresenter::focusedRow() const
{
    if (m_selectedId < 0)
        return -1;
    for (qsizetype i = 0; i < m_scenarioRows.size(); ++i)
        if (m_scenarioRows.at(i).id == m_selectedId)
            return int(i);
    return -1;
}

TSenaryo *ScenarioManagerPresenter::selectedScenario() const
{
    return m_selectedId > 0 ? m_manager.SenaryoById(m_selectedId) : nullptr;
}

void ScenarioManagerPresenter::refreshScenarioRows()
{
    m_scenarioRows.clear();
    for (int i = 0; i < m_manager.SenaryoSayisi(); ++i) {
        const TSenaryo *s = m_manager.SenaryoByIndex(i);
        // Rows are copies of the scenario's values, so a change to a scenario shows only after
        // another refresh.
        m_scenarioRows.append({s->Id(), s->Ad(), s->CronExpr(), s->SayacSay(),
                               s->Enabled() ? QStringLiteral("Etkin") : QStringLiteral("Pasif")});
    }
    // A selection whose row is gone is no selection.
    if (focusedRow() < 0)
        m_selectedId = -1;
}

void ScenarioManagerPresenter::refreshMeterRows()
{
    m_meterRows.clear();
    if (const TSenaryo *s = selectedScenario())
        for (const TSenaryoSayac &m : s->Sayaclar())
            m_meterRows.append({m.MeterId, m.Seri, m.MeterCode, m.BaglantiStr, m.ComType});
}

void ScenarioManagerPresenter::refreshRuleRows()
{
    m_ruleRows.clear();
    const TSenaryo *s = selectedScenario();
    if (!s)
        return;
    // Only readings that are switched on get a row, so a row number is not a reading position:
    // with a list starting "01", row 0 stands for position 1.
    const QString list = padded(s->OkumaListesi());
    for (int i = 0; i < kScenarioReadingKindCount; ++i)
        if (list.at(i) == u'1')
            m_ruleRows.append({scenarioReadingKindNames().at(i), s->GetKural(i)});
}

void ScenarioManagerPresenter::loadSelected()
{
    {
        // The inner block ends the loading state before the notification controls are updated.
        LoadingScope loading(m_loading);
        const TSenaryo *s = selectedScenario();
        if (s) {
            m_editors.name = s->Ad();
            m_editors.cron = s->CronExpr();
            m_editors.presetIndex = matchScenarioCronPreset(s->CronExpr());
            m_editors.cronReadOnly = m_editors.presetIndex != kScenarioManualPreset;
            m_editors.description = s->Description();
            m_editors.enabled = s->Enabled();
            m_editors.savedDataOnly = s->Aksiyon().DbDataOnlyMode;
            m_normalReadingList = s->OkumaListesi();
            m_editors.webPostRowData = s->Aksiyon().WebPostRowData;
            // In saved-data mode the checks all show as off, while the real list stays in
            // m_normalReadingList for switching back.
            m_editors.readingChecks = m_editors.savedDataOnly ? kNoReadings : padded(s->OkumaListesi());
            m_editors.dateIndex = matchScenarioDateChoice(s->TarihTipi());
            refreshMeterRows();
            refreshRuleRows();
            loadNotificationSettings();
        } else {
            m_editors = ScenarioEditors{};
            m_normalReadingList = kNewReadings;
            m_meterRows.clear();
            m_ruleRows.clear();
        }
    }
    updateNotificationControls();
}

void ScenarioManagerPresenter::focusScenario(int scenarioId)
{
    // Rules of the former selection are saved first, because saveRules works from m_selectedId and
    // m_ruleRows, and both are replaced below.
    if (!m_loading && m_selectedId > 0)
        saveRules();
    m_selectedId = scenarioId;
    loadSelected();
}

void ScenarioManagerPresenter::setReadingCheck(int position, bool checked)
{
    if (position < 0 || position >= kScenarioReadingKindCount)
        return;
    m_editors.readingChecks[position] = checked ? u'1' : u'0';
    TSenaryo *s = selectedScenario();
    // The check in the editors has changed by now; the scenario and its rule rows follow only with
    // a selection and outside a load.
    if (m_loading || !s)
        return;
    s->setOkumaListesi(m_editors.readingChecks);
    refreshRuleRows();
}

void ScenarioManagerPresenter::setRuleFlags(int row, const TOkumaKural &flags)
{
    if (row < 0 || row >= m_ruleRows.size())
        return;
    TOkumaKural &rule = m_ruleRows[row].rule;
    // The assignment below replaces the whole rule, so the row's own position is kept and put
    // back. Otherwise the index in the caller's flags could move the rule to another reading.
    const int position = rule.OkumaIdx;
    rule = flags;
    rule.OkumaIdx = position;
    if (!m_loading)
        saveRules();
}

void ScenarioManagerPresenter::saveRules()
{
    if (m_selectedId <= 0 || !m_manager.SenaryoById(m_selectedId))
        return;
    for (const ScenarioRuleRow &row : std::as_const(m_ruleRows)) {
        // The position comes from the row's reading name, and a row whose name is not known is
        // skipped.
        const int position = scenarioReadingKindIndex(row.name);
        if (position < 0)
            continue;
        TOkumaKural rule = row.rule;
        rule.OkumaIdx = position;
        // Showing the Excel file requires saving it. The flag is cleared in the copy that is
        // saved, not in the row.
        if (!rule.ExceleKaydet)
            rule.ExcelGoster = false;
        m_manager.SaveKural(m_selectedId, rule);
    }
}

void ScenarioManagerPresenter::choosePreset(int index)
{
    if (m_loading)
        return;
    m_editors.presetIndex = index;
    m_editors.cronReadOnly = index != kScenarioManualPreset;
    // A preset replaces the cron text and locks it. The manual choice leaves the last text in
    // place as a starting point for editing.
    if (m_editors.cronReadOnly)
        m_editors.cron = scenarioCronPresetText(index);
}

void ScenarioManagerPresenter::editSettings(const ScenarioEditors &editors)
{
    m_editors.name = editors.name;
    // Under a preset the incoming cron text is ignored. The reading checks, the preset and the
    // saved-data switch are not taken over here either; they have setters of their own.
    if (!m_editors.cronReadOnly)
        m_editors.cron = editors.cron;
    m_editors.dateIndex = editors.dateIndex;
    m_editors.enabled = editors.enabled;
    m_editors.description = editors.description;
    m_editors.webPostRowData = editors.webPostRowData;
}

void ScenarioManagerPresenter::setSavedDataOnly(bool on)
{
    // Repeating the current value must do nothing: a second switch-on would overwrite the
    // remembered list with the blank checks.
    if (m_loading || on == m_editors.savedDataOnly)
        return;
    {
        LoadingScope loading(m_loading);
        m_editors.savedDataOnly = on;
        if (on) {
            // The checks are remembered before they are blanked; switching off brings them back
            // from here.
            m_normalReadingList = m_editors.readingChecks;
            m_editors.readingChecks = kNoReadings;
            if (m_enabled.bulkEtkin)
                m_form.bulkEtkin = true;
        } else {
            m_editors.readingChecks = padded(m_normalReadingList);
        }
    }
    updateNotificationControls();
}

int ScenarioManagerPresenter::newScenario(const QString &name)
{
    // A blank name or a failed creation returns 0 and leaves the selection as it was.
    if (name.trimmed().isEmpty())
        return 0;
    const int id = m_manager.CreateSenaryo(name, QStringLiteral("0 0 0 * * *"), kNewReadings, true, QString(), QString());
    if (id <= 0)
        return 0;
    m_selectedId = id;
    refreshScenarioRows();
    loadSelected();
    refreshMain();
    say(QStringLiteral("Senaryo \"%1\" oluşturuldu (Id=%2).").arg(name).arg(id));
    return id;
}

void ScenarioManagerPresenter::deleteSelected()
{
    if (!selectedScenario()) {
        tell(GetLangResText(74)); // "Önce bir senaryo seçin."
        return;
    }
    m_manager.DeleteSenaryo(m_selectedId);
    // The selection is cleared before the reload, so loadSelected takes its empty branch and
    // resets the editors.
    m_selectedId = -1;
    refreshScenarioRows();
    loadSelected();
    refreshMain();
    say(QStringLiteral("Senaryo silindi."));
}

void ScenarioManagerPresenter::saveSettings()
{
    TSenaryo *s = selectedScenario();
    if (!s) {
        tell(GetLangResText(74)); // "Önce bir senaryo seçin."
        return;
    }
    const QString cron = m_editors.cron.trimmed();
    // The selection and the schedule are checked before anything is written, so a refused save
    // changes nothing.
    const QString scheduleError = scenarioScheduleError(cron);
    if (!scheduleError.isEmpty()) {
        tell(scheduleError);
        return;
    }
    // Taken before the update, for the restart decision below.
    const bool wasRunning = s->IsRunning();
    // In saved-data mode the checks are blank and saving them would wipe the readings, so the
    // scenario's own list is written back: a stored "11..." shown as "00..." stays "11...".
    if (!m_editors.savedDataOnly)
        m_normalReadingList = m_editors.readingChecks;
    else
        m_normalReadingList = s->OkumaListesi();
    const int id = m_selectedId;
    m_manager.UpdateSenaryo(id, m_editors.name.trimmed(), cron, m_normalReadingList, m_editors.enabled,
                            scenarioDateChoiceCode(m_editors.dateIndex), m_editors.description.trimmed());
    // The scenario is looked up again after the update instead of using the earlier pointer. Its
    // action is copied and two fields are changed, so the other action settings are saved as they
    // were.
    s = m_manager.SenaryoById(id);
    TSenaryoAksiyon action = s->Aksiyon();
    action.WebPostRowData = m_editors.webPostRowData;
    action.DbDataOnlyMode = m_editors.savedDataOnly;
    m_manager.SaveAksiyon(id, action);
    // A disabled or saved-data scenario is stopped. One that was running is stopped and started
    // again; one that was not running is not started here.
    if (m_editors.savedDataOnly || !m_editors.enabled) {
        m_manager.StopSenaryo(id);
    } else if (wasRunning) {
        m_manager.StopSenaryo(id);
        m_manager.StartSenaryo(id);
    }
    saveRules();
    refreshScenarioRows();
    refreshMain();
    say(QStringLiteral("Senaryo \"%1\" güncellendi.").arg(m_editors.name));
}

void ScenarioManagerPresenter::addMeters(const QList<int> &meterIds)
{
    if (!selectedScenario()) {
        tell(GetLangResText(74)); // "Önce bir senaryo seçin."
        return;
    }
    int count = 0;
    for (int meterId : meterIds) {
        // Ids of 0 or below are passed over and not counted, so 5, 0, 7 is reported as 2 meters.
        if (meterId <= 0)
            continue;
        m_manager.AddMeter(m_selectedId, meterId);
        ++count;
    }
    // The reload comes before the row refreshes, which copy from the manager's scenarios.
    m_manager.LoadFromDB();
    refreshMeterRows();
    refreshScenarioRows();
    refreshMain();
    say(QStringLiteral("%1 sayaç eklendi.").arg(count));
}

void ScenarioManagerPresenter::addMetersByConnection(const QString &key)
{
    if (!selectedScenario()) {
        tell(GetLangResText(74)); // "Önce bir senaryo seçin."
        return;
    }
    const ScenarioConnectionTarget target = scenarioConnectionTarget(key);
    if (target.valid)
        m_manager.AddMetersByConnection(m_selectedId, target.comType, target.clist, target.ipNo, target.ipPort);
    m_manager.LoadFromDB();
    refreshMeterRows();
    refreshScenarioRows();
    refreshMain();
    say(QStringLiteral("Bağlantı \"%1\" sayaçları eklendi.").arg(key));
}

void ScenarioManagerPresenter::removeMeters(const QList<int> &meterIds)
{
    if (!selectedScenario()) {
        tell(GetLangResText(74)); // "Önce bir senaryo seçin."
        return;
    }
    if (meterIds.isEmpty()) {
        tell(QStringLiteral("Önce bir sayaç seçin."));
        return;
    }
    int count = 0;
    for (auto it = meterIds.crbegin(); it != meterIds.crend(); ++it) {
        if (*it <= 0)
            continue;
        m_manager.RemoveMeter(m_selectedId, *it);
        ++count;
    }
    // When no id was usable, nothing has changed, so there is no refresh and no status text.
    if (count == 0)
        return;
    refreshMeterRows();
    refreshScenarioRows();
    refreshMain();
    say(QStringLiteral("%1 sayaç kaldırıldı.").arg(count));
}

void ScenarioManagerPresenter::startAll()
{
    // Everything is stopped before the reload, so that StartAll begins from the freshly loaded
    // scenarios.
    m_manager.StopAll();
    m_manager.LoadFromDB();
    m_manager.StartAll();
    if (m_hooks.scenariosTakenOver)
        m_hooks.scenariosTakenOver();
    refreshScenarioRows();
    refreshMain();
    say(QStringLiteral("Tüm senaryolar başlatıldı (%1 senaryo).").arg(m_manager.SenaryoSayisi()));
}

void ScenarioManagerPresenter::stopAll()
{
    m_manager.StopAll();
    // The hook is called for a stop as well as for a start, in both cases before the rows are
    // rebuilt.
    if (m_hooks.scenariosTakenOver)
        m_hooks.scenariosTakenOver();
    refreshScenarioRows();
    refreshMain();
    say(QStringLiteral("Tüm senaryolar durduruldu."));
}

// Reports a finished action through the status hook, while tell carries refusals and missing
// selections to the message hook. Hooks are optional, and an unset one is skipped.
void ScenarioManagerPresenter::say(const QString &text) const
{
    if (m_hooks.status)
        m_hooks.status(text);
}

void ScenarioManagerPresenter::tell(const QString &text) const
{
    if (m_hooks.message)
        m_hooks.message(text);
}

void ScenarioManagerPresenter::refreshMain() const
{
    if (m_hooks.refreshMainWindow)
        m_hooks.refreshMainWindow();
}
