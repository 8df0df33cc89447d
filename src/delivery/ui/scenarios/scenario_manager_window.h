#pragma once

#include "delivery/scenarios/scenario_connection_keys.h"
#include "delivery/scenarios/scenario_manager_presenter.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class ScenarioGridModel;
class ScenarioMeterModel;
class ScenarioNotificationTab;
class ScenarioRuleModel;
class TSenaryoManager;

// The modeless scenario manager window: a thin view over
// ScenarioManagerPresenter. The main window keeps one instance and calls
// showFor; closing only hides it.
class ScenarioManagerWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScenarioManagerWindow)

public:
    struct Services
    {
        std::function<void()> refreshMainWindow;               // RefreshSenaryoList + UpdateSenaryoButtons
        std::function<QList<int>()> chooseMeters;              // the meter chooser; empty: button disabled
        // The Meter table by connection (loadScenarioConnectionGroups) and the
        // connection chooser giving the chosen key ("" when cancelled); either
        // empty: the button is disabled.
        std::function<QList<ScenarioConnectionGroup>()> connectionGroups;
        std::function<QString(const QList<ScenarioConnectionChoice> &)> chooseConnection;
        std::function<QList<ScenarioReportItem>()> reports;    // the formula reports; empty: none
        ScenarioManagerPresenter::Hooks presenterHooks;        // message/status are set by the window
    };

    ScenarioManagerWindow(TSenaryoManager &manager, Services services, QWidget *parent = nullptr);
    ~ScenarioManagerWindow() override;

    // Reloads the scenarios, selects focusId (> 0) and brings the window up.
    void showFor(int focusId);
    ScenarioManagerPresenter &presenter() { return *m_presenter; }

private:
    QWidget *buildSettings();
    QWidget *buildReadingList();
    void reloadAll();
    void reloadEditors();
    void pushEditors();
    void applySavedDataOnly();
    void onScenarioClicked();
    void onNewScenario();
    void onDeleteScenario();
    void onRemoveMeters();
    void onAddByConnection();
    void reloadNotifications();
    // Runs a click's action, shows its error, then shows everything afresh.
    void guarded(const std::function<void()> &action);
    void showMessage(const QString &text);

    Services m_services;
    std::unique_ptr<ScenarioManagerPresenter> m_presenter;
    bool m_filling = false;
    ScenarioGridModel *m_scenarioModel = nullptr;
    ScenarioMeterModel *m_meterModel = nullptr;
    ScenarioRuleModel *m_ruleModel = nullptr;
    QTableView *m_scenarioView = nullptr;
    QTableView *m_meterView = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_cron = nullptr;
    QComboBox *m_preset = nullptr;
    QComboBox *m_date = nullptr;
    QCheckBox *m_enabled = nullptr;
    QCheckBox *m_savedDataOnly = nullptr;
    QLineEdit *m_description = nullptr;
    QWidget *m_readingGroup = nullptr;
    QCheckBox *m_readings[12] = {};
    QCheckBox *m_webPostRowData = nullptr;
    QTabWidget *m_outputs = nullptr;
    ScenarioNotificationTab *m_notifications = nullptr;
    QLabel *m_status = nullptr;
};
