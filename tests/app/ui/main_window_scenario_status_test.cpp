// The scenario panel's "Durum" after every action that starts or stops a
// scenario, with the real main window over the station's encrypted database
// and the operator's clicks: the ribbon's two tabs, the panel's popup menu,
// the scenario window's save and its start and stop of all, and the
// "Açılışta Başlat" box. The row tells what runs, at once, whichever road
// changed it; and what "OTO OKUMA BAŞLAT" recorded follows the scenario tab's
// own start and stop wherever the operator starts or stops a scenario.
#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "app/ribbon_tabs.h"
#include "app/ui/ribbon.h"
#include "delivery/ui/scenarios/scenario_manager_window.h"
#include "schedule/scenarios/senaryo_manager.h"
#include "schedule/scenarios/senaryo_run_controller.h"
#include "schedule/ui/auto_run_panel.h"
#include "support/kept_grab.h"
#include "platform/registry.h"
#include "support/scenario_db_fixture.h"
#include "support/window_input.h"
#include "util/lang_res.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <vector>

namespace {

// What the operator does, each by the control he would use.
enum class Step {
    OtoBaslat,          // "Otomatik Okuma" tab: "OTO OKUMA BAŞLAT"
    OtoDurdur,          // "Otomatik Okuma" tab: "OTO OKUMA DURDUR"
    SenaryoBaslat,      // "Senaryo Okuma" tab: "SENARYO BAŞLAT"
    SenaryoDurdur,      // "Senaryo Okuma" tab: "SENARYO DURDUR"
    MenuBaslat,         // the scenario panel's popup menu: "Başlat"
    MenuDurdur,         // the scenario panel's popup menu: "Durdur"
    WindowSave,         // the scenario window: "Kaydet" (a running scenario restarts)
    WindowSaveDisabled, // the scenario window: "Etkin" cleared, then "Kaydet"
    WindowStartAll,     // the scenario window: start all
    WindowStopAll,      // the scenario window: stop all
    AcilisBaslat,       // "Senaryo Okuma" tab: "Açılışta Başlat" ticked
};

struct StatusCase
{
    const char *name;
    bool hemenGroup; // the group's schedule is "HEMEN" (fires once, is not scheduled after)
    std::vector<Step> before;
    Step action;
    const char *durum;
    bool dot;
    // "OTO OKUMA BAŞLAT" usable afterwards (none: not looked at).
    std::optional<bool> otoStartUsable;
    int language = 0; // the panel's texts are the same in every language
};

void PrintTo(const StatusCase &c, std::ostream *os)
{
    *os << c.name;
}

class MainWindowScenarioStatusTest : public ScenarioDbFixture, public ::testing::WithParamInterface<StatusCase>
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        // The start and stop messages do not wait; they are closed so that
        // nothing stays open between the steps.
        startClosingMessageBoxes(m_boxWatch);
    }

    void TearDown() override
    {
        m_boxWatch.stop();
        SetLangResDil(0);
        ScenarioDbFixture::TearDown();
    }

    static AutoRunPanel *scenarioPanel(TfMain &window)
    {
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSenaryo"));
        return dock ? qobject_cast<AutoRunPanel *>(dock->widget()) : nullptr;
    }

    static void clickAt(QWidget *widget, QPoint local, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF global = widget->mapToGlobal(QPointF(local));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, button, button, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    static void doubleClickAt(QWidget *widget, QPoint local)
    {
        clickAt(widget, local);
        const QPointF global = widget->mapToGlobal(QPointF(local));
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(local), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &twice);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }

    // Clicks the ribbon's tab, then its shown button of that name (a
    // disabled button takes no click, as on the screen).
    static void clickRibbonTab(TfMain &window, RibbonTab tab)
    {
        QTabBar *tabs = window.ribbon()->tabBar();
        const QString caption = window.ribbon()->tabCaption(static_cast<int>(tab));
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption)
                clickAt(tabs, tabs->tabRect(i).center());
        }
    }

    static void clickRibbonButton(TfMain &window, RibbonTab tab, const char *buttonName)
    {
        clickRibbonTab(window, tab);
        auto *button = window.findChild<QToolButton *>(QLatin1String(buttonName));
        ASSERT_NE(button, nullptr) << buttonName;
        ASSERT_TRUE(button->isVisible()) << buttonName;
        clickAt(button, button->rect().center());
    }

    // The centre of the scenario's row in the panel's grid.
    static QPoint rowCentre(AutoRunPanel &panel, int scenarioId)
    {
        QTableView *table = panel.table();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 1).data().toInt() == scenarioId)
                return table->visualRect(table->model()->index(row, 1)).center();
        }
        ADD_FAILURE() << "no row for scenario " << scenarioId;
        return {};
    }

    // A right click on the scenario's row, then the menu item of that caption.
    static void menuCommand(TfMain &window, int scenarioId, const QString &caption)
    {
        AutoRunPanel *panel = scenarioPanel(window);
        ASSERT_NE(panel, nullptr);
        QWidget *viewport = panel->table()->viewport();
        const QPoint at = rowCentre(*panel, scenarioId);
        clickAt(viewport, at, Qt::RightButton);
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &context);
        QMenu *menu = nullptr;
        ASSERT_TRUE(spinUntil([&menu] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *shown = qobject_cast<QMenu *>(top); shown && shown->isVisible())
                    menu = shown;
            }
            return menu != nullptr;
        }));
        for (QAction *item : menu->actions()) {
            if (item->text() == caption) {
                ASSERT_TRUE(item->isEnabled()) << caption.toStdString();
                clickAt(menu, menu->actionGeometry(item).center());
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << caption.toStdString();
    }

    // The scenario window, opened by a double click on the scenario's row.
    static ScenarioManagerWindow *openWindow(TfMain &window, int scenarioId)
    {
        AutoRunPanel *panel = scenarioPanel(window);
        doubleClickAt(panel->table()->viewport(), rowCentre(*panel, scenarioId));
        ScenarioManagerWindow *manager = window.automaticRuns()->scenarioManagerWindow();
        EXPECT_NE(manager, nullptr);
        EXPECT_TRUE(manager && manager->isVisible());
        return manager;
    }

    static void clickButton(QWidget &window, const char *name)
    {
        auto *button = window.findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        clickAt(button, button->rect().center());
    }

    void doStep(TfMain &window, Step step)
    {
        switch (step) {
        case Step::OtoBaslat: clickRibbonButton(window, RibbonTab::Oto, "dxBarBtnOtoBaslat"); break;
        case Step::OtoDurdur: clickRibbonButton(window, RibbonTab::Oto, "dxBarBtnOtoDurdur"); break;
        case Step::SenaryoBaslat: clickRibbonButton(window, RibbonTab::Senaryo, "dxBarBtnSenaryoBaslat"); break;
        case Step::SenaryoDurdur: clickRibbonButton(window, RibbonTab::Senaryo, "dxBarBtnSenaryoDurdur"); break;
        case Step::MenuBaslat: menuCommand(window, m_scenarioId, QString::fromUtf8("Başlat")); break;
        case Step::MenuDurdur: menuCommand(window, m_scenarioId, QStringLiteral("Durdur")); break;
        case Step::WindowSave:
        case Step::WindowSaveDisabled: {
            ScenarioManagerWindow *manager = openWindow(window, m_scenarioId);
            ASSERT_NE(manager, nullptr);
            if (step == Step::WindowSaveDisabled) {
                auto *enabled = manager->findChild<QCheckBox *>(QStringLiteral("chkEnabled"));
                ASSERT_NE(enabled, nullptr);
                ASSERT_TRUE(enabled->isChecked());
                // On its box: the row is wider than the box and its text.
                clickAt(enabled, QPoint(8, enabled->height() / 2));
                ASSERT_FALSE(enabled->isChecked());
            }
            clickButton(*manager, "btnKaydet");
            manager->close();
            break;
        }
        case Step::WindowStartAll:
        case Step::WindowStopAll: {
            ScenarioManagerWindow *manager = openWindow(window, m_scenarioId);
            ASSERT_NE(manager, nullptr);
            clickButton(*manager, step == Step::WindowStartAll ? "btnTumBaslat" : "btnTumDurdur");
            manager->close();
            break;
        }
        case Step::AcilisBaslat: {
            clickRibbonTab(window, RibbonTab::Senaryo);
            QCheckBox *box = window.chkSenAcilisBaslat();
            ASSERT_TRUE(box->isVisible());
            clickAt(box, QPoint(8, box->height() / 2));
            ASSERT_TRUE(box->isChecked());
            break;
        }
        }
    }

    // The scenario's row in the panel: its dot and its "Durum".
    std::pair<bool, QString> shownRow(TfMain &window) const
    {
        AutoRunPanel *panel = scenarioPanel(window);
        QAbstractItemModel *model = panel->table()->model();
        // "Durum" is the last column (its caption comes from the text table).
        const int durumColumn = model->columnCount() - 1;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 1).data().toInt() == m_scenarioId)
                return {model->index(row, 0).data(Qt::UserRole).toInt() == 1,
                        model->index(row, durumColumn).data().toString()};
        }
        ADD_FAILURE() << "no row for scenario " << m_scenarioId;
        return {};
    }

    QTimer m_boxWatch;
    int m_scenarioId = -1;
};

TEST_P(MainWindowScenarioStatusTest, TheRowTellsWhatRunsAfterTheAction)
{
    const StatusCase &c = GetParam();
    // Nobody listens on port 1: a reading the HEMEN group starts fails at once.
    const int meterId = addMeter(QStringLiteral("55550000"), QStringLiteral("TCPIP"), QString(), 0,
                                 QStringLiteral("127.0.0.1"), 1);
    exec("UPDATE Meter SET Auto = 1");
    m_scenarioId = addScenario(QStringLiteral("Gece"), {meterId});
    exec("UPDATE Senaryo SET CronExpr = '0 0 3 * * *', OkumaListesi = '100000000000', Enabled = 1");

    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(c.language));
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    auto window = std::make_unique<TfMain>(nullptr, m_dm.get(),
                                           [] { return wallTimeOf(QDateTime(QDate(2026, 12, 1), QTime(9, 0))); });
    window->automaticRuns()->scheduler().timer().stop(); // nothing fires by itself
    window->resize(1280, 800);
    window->show();
    if (c.hemenGroup)
        exec("UPDATE OtoOkumaJob SET CronExpr = 'HEMEN'");
    ASSERT_EQ(shownRow(*window), std::make_pair(false, QStringLiteral("Bekliyor")));

    for (Step step : c.before) {
        doStep(*window, step);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    doStep(*window, c.action);
    if (::testing::Test::HasFatalFailure())
        return;

    const bool running = window->automaticRuns()->scenarios().manager().SenaryoById(m_scenarioId)->IsRunning();
    EXPECT_EQ(running, c.dot) << "the case expects the scenario " << (c.dot ? "running" : "stopped");
    EXPECT_EQ(shownRow(*window), std::make_pair(c.dot, QString::fromUtf8(c.durum)));
    if (c.otoStartUsable) {
        EXPECT_EQ(window->groupAction("acOtoOkumaBaslat")->isEnabled(), *c.otoStartUsable);
        EXPECT_EQ(window->groupAction("acOtoOkumaDurdur")->isEnabled(), !*c.otoStartUsable);
    }
    clickRibbonTab(*window, RibbonTab::Senaryo);
    EXPECT_EQ(shownRow(*window), std::make_pair(c.dot, QString::fromUtf8(c.durum))) << "after a tab switch";
    keepGrab(*window, QStringLiteral("scenario_status_%1.png").arg(QLatin1String(c.name)));

    window->setQuit([] {});
    window->CikisClick();
    window.reset();
}

const char *const kRuns = "Çalışıyor";
const char *const kWaits = "Bekliyor";

INSTANTIATE_TEST_SUITE_P(
    StartAndStopPaths, MainWindowScenarioStatusTest,
    ::testing::Values(
        StatusCase{"OtoBaslat", false, {}, Step::OtoBaslat, kRuns, true, false},
        StatusCase{"OtoBaslatWithAHemenGroup", true, {}, Step::OtoBaslat, kRuns, true, false},
        StatusCase{"OtoDurdur", false, {Step::OtoBaslat}, Step::OtoDurdur, kWaits, false, true},
        StatusCase{"OtoDurdurAfterTheScenarioTabStartedIt", false, {Step::SenaryoBaslat, Step::OtoBaslat},
                   Step::OtoDurdur, kWaits, false, true},
        StatusCase{"OtoDurdurAfterTheScenarioTabStartedItInEnglish", false, {Step::SenaryoBaslat, Step::OtoBaslat},
                   Step::OtoDurdur, kWaits, false, true, 1},
        StatusCase{"OtoDurdurAfterTheScenarioTabStartedItInGerman", false, {Step::SenaryoBaslat, Step::OtoBaslat},
                   Step::OtoDurdur, kWaits, false, true, 2},
        StatusCase{"OtoDurdurWithAHemenGroup", true, {Step::OtoBaslat}, Step::OtoDurdur, kWaits, false, true},
        StatusCase{"SenaryoBaslat", false, {}, Step::SenaryoBaslat, kRuns, true, std::nullopt},
        StatusCase{"SenaryoDurdur", false, {Step::SenaryoBaslat}, Step::SenaryoDurdur, kWaits, false,
                   std::nullopt},
        StatusCase{"SenaryoDurdurAfterOtoBaslat", true, {Step::OtoBaslat}, Step::SenaryoDurdur, kWaits, false,
                   true},
        StatusCase{"MenuBaslat", false, {}, Step::MenuBaslat, kRuns, true, std::nullopt},
        StatusCase{"MenuDurdur", false, {Step::SenaryoBaslat}, Step::MenuDurdur, kWaits, false, std::nullopt},
        StatusCase{"MenuDurdurAfterOtoBaslatWithAHemenGroup", true, {Step::OtoBaslat}, Step::MenuDurdur, kWaits,
                   false, true},
        StatusCase{"MenuBaslatAfterOtoBaslatWithAHemenGroup", true, {Step::OtoBaslat, Step::MenuDurdur},
                   Step::MenuBaslat, kRuns, true, true},
        StatusCase{"WindowSaveRestartsARunningScenario", false, {Step::SenaryoBaslat}, Step::WindowSave, kRuns,
                   true, std::nullopt},
        StatusCase{"WindowSaveOfAScenarioAutomaticReadingStarted", false, {Step::OtoBaslat}, Step::WindowSave,
                   kRuns, true, false},
        StatusCase{"WindowSaveDisabled", false, {Step::SenaryoBaslat}, Step::WindowSaveDisabled, "Pasif", false,
                   std::nullopt},
        StatusCase{"WindowStartAll", false, {}, Step::WindowStartAll, kRuns, true, std::nullopt},
        StatusCase{"WindowStopAll", false, {Step::SenaryoBaslat}, Step::WindowStopAll, kWaits, false,
                   std::nullopt},
        StatusCase{"WindowStartAllAfterOtoBaslatWithAHemenGroup", true, {Step::OtoBaslat, Step::WindowStopAll},
                   Step::WindowStartAll, kRuns, true, true},
        StatusCase{"AcilisBaslat", false, {}, Step::AcilisBaslat, kRuns, true, std::nullopt}),
    [](const ::testing::TestParamInfo<StatusCase> &row) { return std::string(row.param.name); });

} // namespace
