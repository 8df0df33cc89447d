#pragma once

#include "schedule/panels/panel_rows.h"

#include <QString>

#include <functional>
#include <memory>

class AutoRunPanel;
class AutomaticRuns;
class DmConnection;
class QDockWidget;
class QMainWindow;
class ViewFiller;

// The main window's two docked panels of automatic reading: the groups
// ("Otomatik Okuma") and the scenarios ("Senaryo Yöneticisi"), filled from
// the window's runs, with their popup menus and manager buttons. Window
// thread only; goes before the runs it shows.
class AutoRunDocks final
{
public:
    struct Hooks
    {
        std::function<void(const QString &)> log; // `AddOtoLog`
        std::function<void()> updateButtons;      // `UpdateOtoButtons` / `UpdateSenaryoButtons`
    };

    AutoRunDocks(QMainWindow &window, AutomaticRuns &runs, DmConnection *connection, Hooks hooks);
    ~AutoRunDocks();
    AutoRunDocks(const AutoRunDocks &) = delete;
    AutoRunDocks &operator=(const AutoRunDocks &) = delete;

    // `RefreshOtoGrupList` and `RefreshSenaryoList`. The groups show at once
    // with the descriptions and last runs read before; these are read again
    // off the window thread, and the groups shown again when they are back.
    void refreshGroups();
    void refreshScenarios();

    AutoRunPanel *groupPanel() const { return m_groupPanel; }
    AutoRunPanel *scenarioPanel() const { return m_scenarioPanel; }

    QDockWidget *groupDock() const { return m_groupDock; }
    QDockWidget *scenarioDock() const { return m_scenarioDock; }

private:
    void afterCommand(bool groups);
    void showGroups();

    AutomaticRuns &m_runs;
    DmConnection *m_connection;
    Hooks m_hooks;
    QDockWidget *m_groupDock;
    QDockWidget *m_scenarioDock;
    AutoRunPanel *m_groupPanel;
    AutoRunPanel *m_scenarioPanel;
    GroupPanelLookups m_groupLookups;
    std::unique_ptr<ViewFiller> m_groupLookupFiller;
};
