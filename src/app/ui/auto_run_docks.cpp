/*
 * Puts two lists, groups and scenarios, into dock windows at the left of the main window and ties
 * their commands to the managers behind AutomaticRuns. A command acts on the manager first and
 * then refreshes its list, so the rows show the state after it. Scenario rows come from the
 * manager alone; group rows also use lookups read from the database, which arrive later and cause
 * a second drawing.
 */
#include "app/ui/auto_run_docks.h"

#include "app/automatic_runs.h"
#include "db/dm_connection.h"
#include "readings/views/view_filler.h"
#include "schedule/groups/group_run_controller.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "schedule/ui/auto_run_panel.h"
#include "util/lang_res.h"

#include <QDockWidget>
#include <QMainWindow>

#include <exception>
#include <utility>

AutoRunDocks::AutoRunDocks(QMainWindow &window, AutomaticRuns &runs, DmConnection *connection, Hooks hooks)
    : m_runs(runs), m_connection(connection), m_hooks(std::move(hooks))
{
    // Turns a standard exception from a command into a log line, so it does not escape into the
    // event loop. The command lambdas copy this helper and log, because the constructor's locals
    // are gone by the time a command runs.
    const auto guarded = [this](const std::function<void()> &command) {
        try {
            command();
        } catch (const std::exception &error) {
            if (m_hooks.log)
                m_hooks.log(QString::fromUtf8(error.what()));
        }
    };
    const auto log = [this](const QString &text) {
        if (m_hooks.log)
            m_hooks.log(text);
    };

    AutoRunPanel::Commands groups;
    groups.menuState = [this](int id) { return groupMenuState(m_runs.groups().manager().GrupById(id)); };
    groups.start = [this, guarded, log](int id) {
        guarded([&] { m_runs.groups().manager().StartGrup(id); });
        afterCommand(true);
        log(QStringLiteral("Grup #%1 kullanıcı tarafında başlatıldı.").arg(id));
    };
    groups.stop = [this, log](int id) {
        m_runs.groups().manager().StopGrup(id);
        afterCommand(true);
        log(QStringLiteral("Grup #%1 kullanıcı tarafında durduruldu.").arg(id));
    };
    // Refreshes the rows only; unlike start and stop, it does not call the updateButtons hook.
    groups.runNow = [this, guarded, log](int id) {
        guarded([&] { m_runs.groups().manager().TriggerGrupNow(id); });
        refreshGroups();
        log(QStringLiteral("Grup #%1 anında tetiklendi.").arg(id));
    };
    groups.openManager = [this] { m_runs.acOtoYoneticiAc(); };
    m_groupPanel = new AutoRunPanel(groupPanelHeaders(), QStringLiteral("Text Ara"), GetLangResText(206),
                                    std::move(groups));

    AutoRunPanel::Commands scenarios;
    scenarios.menuState = [this](int id) { return scenarioMenuState(m_runs.scenarios().manager().SenaryoById(id)); };
    scenarios.start = [this, guarded](int id) {
        guarded([&] { m_runs.StartSenaryo(id); });
        afterCommand(false);
    };
    scenarios.stop = [this](int id) {
        m_runs.StopSenaryo(id);
        afterCommand(false);
    };
    scenarios.runNow = [this, guarded](int id) {
        guarded([&] { m_runs.scenarios().manager().TriggerNowById(id); });
        refreshScenarios();
    };
    // `btnSenaryoYoneticiClick` and `cxTVSenaryolarCellDblClick`: the
    // scenario manager window, on the clicked scenario for a double click.
    const auto openScenarioManager = [this, guarded](int focusId) {
        guarded([&] { m_runs.showScenarioManager(focusId); });
        afterCommand(false);
    };
    // The button has no row to point at and passes 0 as the focus id; an activated row passes its
    // own id.
    scenarios.openManager = [openScenarioManager] { openScenarioManager(0); };
    scenarios.rowActivated = openScenarioManager;
    m_scenarioPanel = new AutoRunPanel(scenarioPanelHeaders(), QStringLiteral("Text Ara "), GetLangResText(412),
                                       std::move(scenarios));

    m_groupDock = new QDockWidget(GetLangResText(167), &window);
    m_groupDock->setObjectName(QStringLiteral("dxdckpnlOto"));
    // The dock takes ownership of the panel, so deleting the dock deletes the panel too.
    m_groupDock->setWidget(m_groupPanel);
    window.addDockWidget(Qt::LeftDockWidgetArea, m_groupDock);
    m_scenarioDock = new QDockWidget(GetLangResText(412), &window);
    m_scenarioDock->setObjectName(QStringLiteral("dxdckpnlSenaryo"));
    m_scenarioDock->setWidget(m_scenarioPanel);
    window.addDockWidget(Qt::LeftDockWidgetArea, m_scenarioDock);

    // Without a connection there is no filler, and the group rows are built with the lookups as
    // they stand.
    if (m_connection) {
        m_groupLookupFiller = std::make_unique<ViewFiller>(
            m_connection->params(), 0, [this]() -> ViewFiller::Work {
                // Three steps are nested here: collect the keys from the manager, read the lookups
                // from the database, then apply them to the panel. The keys are copied into the
                // work, so the database step does not touch the manager.
                return [this, keys = groupPanelKeys(m_runs.groups().manager())](Database &db) -> ViewFiller::Apply {
                    auto lookups = std::make_shared<GroupPanelLookups>(readGroupPanelLookups(db, keys));
                    return [this, lookups] {
                        // The old lookups stay in the closure, which the
                        // filler frees on its worker.
                        std::swap(m_groupLookups, *lookups);
                        showGroups();
                    };
                };
            });
    }
}

AutoRunDocks::~AutoRunDocks()
{
    // The filler goes first: its closures use this object and the group panel, which is deleted
    // with its dock.
    m_groupLookupFiller.reset();
    delete m_groupDock;
    delete m_scenarioDock;
}

void AutoRunDocks::afterCommand(bool groups)
{
    if (groups)
        refreshGroups();
    else
        refreshScenarios();
    if (m_hooks.updateButtons)
        m_hooks.updateButtons();
}

void AutoRunDocks::refreshGroups()
{
    // Draws at once with the lookups at hand, so a command shows without waiting for the database;
    // the filler's result then calls showGroups again. That step must not call refreshGroups, or
    // each result would request the next.
    showGroups();
    if (m_groupLookupFiller)
        m_groupLookupFiller->request();
}

void AutoRunDocks::showGroups()
{
    m_groupPanel->setRows(groupPanelRows(m_runs.groups().manager(), m_groupLookups, GetLangResDil()));
}

void AutoRunDocks::refreshScenarios()
{
    m_scenarioPanel->setRows(scenarioPanelRows(m_runs.scenarios().manager(), GetLangResDil()));
}
