#pragma once

#include "delivery/postactions/scenario_settings_controls.h"
#include "delivery/postactions/scenario_settings_form.h"
#include "delivery/postactions/scenario_settings_preview.h"
#include "schedule/scenarios/senaryo_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class TSenaryo;
class TSenaryoManager;

// One row of the scenario grid.
struct ScenarioGridRow
{
    int id = 0;
    QString name;
    QString cron;
    int meterCount = 0;
    QString status; // "Etkin" or "Pasif" by the enabled flag
};

// One row of the meters grid.
struct ScenarioMeterRow
{
    int meterId = 0;
    QString serial;
    QString meterCode;
    QString connection;
    QString comType;
};

// One row of the rules grid: a ticked reading kind and its rule.
struct ScenarioRuleRow
{
    QString name;
    TOkumaKural rule;
};

// The settings editors of the selected scenario.
struct ScenarioEditors
{
    QString name;
    QString cron = QStringLiteral("0 0 * * * *");
    int presetIndex = 4;
    bool cronReadOnly = true;
    int dateIndex = 0;
    bool enabled = true;
    bool savedDataOnly = false;
    QString description;
    bool webPostRowData = false;
    QString readingChecks = QStringLiteral("110000000000"); // twelve "0"/"1"
};

// Everything the scenario manager window does, without widgets: the window
// shows the values held here and forwards each user action. Every change
// goes through TSenaryoManager. Window thread only.
class ScenarioManagerPresenter final
{
public:
    struct Hooks
    {
        std::function<void(const QString &)> message;  // a message box
        std::function<void(const QString &)> status;   // the status bar
        std::function<void()> refreshMainWindow;
        // The window started or stopped all scenarios (before the main
        // window is refreshed).
        std::function<void()> scenariosTakenOver;
        std::function<ScenarioWebSwitches()> webSwitches; // empty: ReadWebSwitches
        std::function<QDateTime()> now;                   // empty: the system clock
    };

    // The preview of the three templates.
    struct PreviewTexts
    {
        QString subject;
        QString sms;
        QString fileName;
    };

    ScenarioManagerPresenter(TSenaryoManager &manager, Hooks hooks);
    ScenarioManagerPresenter(const ScenarioManagerPresenter &) = delete;
    ScenarioManagerPresenter &operator=(const ScenarioManagerPresenter &) = delete;

    // Reloads the scenarios and shows focusId (> 0) or the last selection.
    void show(int focusId);

    // Grids and editors as they stand.
    const QList<ScenarioGridRow> &scenarioRows() const { return m_scenarioRows; }
    int focusedRow() const; // the row of the selected scenario, -1 for none
    const QList<ScenarioMeterRow> &meterRows() const { return m_meterRows; }
    const QList<ScenarioRuleRow> &ruleRows() const { return m_ruleRows; }
    const ScenarioEditors &editors() const { return m_editors; }
    int selectedId() const { return m_selectedId; }
    TSenaryo *selectedScenario() const;

    // User actions on the scenario half.
    void focusScenario(int scenarioId);
    void setReadingCheck(int position, bool checked);
    void setRuleFlags(int row, const TOkumaKural &flags);
    void choosePreset(int index);
    void editSettings(const ScenarioEditors &editors); // name, cron, date, enabled, text, web flag
    void setSavedDataOnly(bool on);
    // The new scenario's id, or 0 when nothing was made.
    int newScenario(const QString &name);
    void deleteSelected();
    void saveSettings();
    void addMeters(const QList<int> &meterIds);
    // The meters of the connection chosen by its key (scenarioConnectionChoice).
    void addMetersByConnection(const QString &key);
    void removeMeters(const QList<int> &meterIds);
    void startAll();
    void stopAll();

    // The "Bildirimler" half.
    const ScenarioSettingsForm &settingsForm() const { return m_form; }
    const ScenarioSettingsEnabled &settingsEnabled() const { return m_enabled; }
    // A change made in the tab's controls: fills default texts and updates
    // what is enabled (a check box), or only the preview (a text).
    void editSettingsForm(const ScenarioSettingsForm &form, bool checkBoxChanged);
    // Validates, stores through SaveAksiyon; false with a message when a
    // check failed.
    bool saveNotificationSettings();
    PreviewTexts preview() const;

private:
    void refreshScenarioRows();
    void refreshMeterRows();
    void refreshRuleRows();
    void loadSelected();
    void loadNotificationSettings();
    void updateNotificationControls();
    void saveRules();
    void say(const QString &text) const;
    void tell(const QString &text) const;
    void refreshMain() const;

    TSenaryoManager &m_manager;
    Hooks m_hooks;
    int m_selectedId = -1;
    bool m_loading = false;
    QString m_normalReadingList = QStringLiteral("110000000000");
    QList<ScenarioGridRow> m_scenarioRows;
    QList<ScenarioMeterRow> m_meterRows;
    QList<ScenarioRuleRow> m_ruleRows;
    ScenarioEditors m_editors;
    ScenarioSettingsForm m_form;
    ScenarioSettingsEnabled m_enabled;
};
