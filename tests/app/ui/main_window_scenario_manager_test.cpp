#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "db/tf_dm.h"
#include "delivery/ui/scenarios/scenario_manager_window.h"
#include "platform/ini_file.h"
#include "platform/registry.h"
#include "schedule/ui/auto_run_panel.h"
#include "support/kept_grab.h"
#include "support/scenario_db_fixture.h"
#include "util/lang_res.h"

#include <QAction>
#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <memory>

namespace {

// The scenario manager window as the main window opens it: one instance,
// from the panel's button, the ribbon's action and a double click on a row.
class MainWindowScenarioManagerTest : public ScenarioDbFixture, public ::testing::WithParamInterface<int>
{
protected:
    void TearDown() override
    {
        SetLangResDil(0);
        ScenarioDbFixture::TearDown();
    }

    static AutoRunPanel *scenarioPanel(TfMain &window)
    {
        auto *dock = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSenaryo"));
        return dock ? qobject_cast<AutoRunPanel *>(dock->widget()) : nullptr;
    }
};

TEST_P(MainWindowScenarioManagerTest, OneWindowOpensFromTheButtonTheActionAndADoubleClick)
{
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(GetParam()));
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    const int first = addScenario(QStringLiteral("Gece Şebeke Okuması"),
                                  {addMeter(QStringLiteral("60012345")),
                                   addMeter(QStringLiteral("60012346"), QStringLiteral("TCPIP"), QString(), 0,
                                            QStringLiteral("10.0.0.5"), 4001)});
    const int second = addScenario(QStringLiteral("Günlük İç Hat"), {});
    exec("UPDATE Senaryo SET CronExpr = '0 */15 * * * *', OkumaListesi = '111000000000' WHERE Id = 1;"
         "INSERT INTO SenaryoAksiyon (SenaryoId, EmailEtkin, EmailAlici, ExportEtkin, BulkEtkin, BulkIcerikEndeks) "
         "VALUES (1, 1, 'ops@example.org', 1, 1, 1);");

    // Every box of the "Bildirimler" tab open.
    IniFile ini(productPath() + QStringLiteral("/Mail.ini"));
    ini.writeBool(QStringLiteral("Smtp"), QStringLiteral("EmailEtkin"), true);
    ini.writeBool(QStringLiteral("Web"), QStringLiteral("BulkRaporEtkin"), true);
    ini.writeBool(QStringLiteral("Web"), QStringLiteral("DocExportEtkin"), true);

    auto window = std::make_unique<TfMain>(nullptr, m_dm.get());
    window->resize(1400, 900);
    window->show();
    SetLangResDil(GetParam()); // the interface language of this run
    AutomaticRuns &runs = *window->automaticRuns();
    AutoRunPanel *panel = scenarioPanel(*window);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(runs.scenarioManagerWindow(), nullptr) << "made at the first opening";

    // A double click on the second row opens the window on that scenario.
    ASSERT_EQ(panel->table()->model()->rowCount(), 2);
    panel->focusRowId(second);
    Q_EMIT panel->table()->doubleClicked(panel->table()->currentIndex());
    ScenarioManagerWindow *manager = runs.scenarioManagerWindow();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->presenter().selectedId(), second);
    // The choosers are handed in: both meter buttons work.
    EXPECT_TRUE(manager->findChild<QPushButton *>(QStringLiteral("btnSayacEkle"))->isEnabled());
    EXPECT_TRUE(manager->findChild<QPushButton *>(QStringLiteral("btnSayacTekEkle"))->isEnabled());

    // Closed, it is only hidden; the button brings the same window back with
    // the selection it had, the ribbon's action too.
    manager->close();
    EXPECT_FALSE(manager->isVisible());
    panel->managerButton()->click();
    EXPECT_EQ(runs.scenarioManagerWindow(), manager);
    EXPECT_TRUE(manager->isVisible());
    EXPECT_EQ(manager->presenter().selectedId(), second);
    panel->focusRowId(first);
    Q_EMIT panel->table()->doubleClicked(panel->table()->currentIndex());
    EXPECT_EQ(manager->presenter().selectedId(), first);
    window->groupAction("acOtoYeniSenaryo")->trigger();
    EXPECT_EQ(runs.scenarioManagerWindow(), manager);
    EXPECT_EQ(manager->presenter().selectedId(), first);
    EXPECT_EQ(manager->presenter().meterRows().size(), 2);

    // Every page with data, as the operator sees it.
    const char *languages[] = {"tr", "en", "de"};
    const QString base = QStringLiteral("scenario_manager_main_%1").arg(QLatin1String(languages[GetParam()]));
    auto *outputs = manager->findChild<QTabWidget *>(QStringLiteral("pcCiktilar"));
    ASSERT_NE(outputs, nullptr);
    keepGrab(*manager, base + QStringLiteral("_bulk.png"));
    for (QTabWidget *pages : manager->findChildren<QTabWidget *>())
        if (pages != outputs)
            pages->setCurrentIndex(0);
    keepGrab(*manager, base + QStringLiteral("_email.png"));
    outputs->setCurrentIndex(0);
    keepGrab(*manager, base + QStringLiteral("_rules.png"));
    manager->close();
    window.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowScenarioManagerTest, ::testing::Values(0, 1, 2));

} // namespace
