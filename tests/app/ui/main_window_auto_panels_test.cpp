/*
 * Builds the main window over a small station database and checks the group and scenario panels in
 * its docks, once for each interface language. The rows go into the database before the window is
 * made, and the language into the registry before that, because the window fills its panels from
 * them. The first test reads the texts in the panels, the second measures whether two group rows
 * fit without scrolling. Both stop the running groups before the window goes away.
 */
#include "app/automatic_runs.h"
#include "app/main_window.h"
#include "app/ui/auto_run_docks.h"
#include "db/tf_dm.h"
#include "platform/registry.h"
#include "schedule/groups/group_run_controller.h"
#include "schedule/ui/auto_run_panel.h"
#include "support/event_wait.h"
#include "support/kept_grab.h"
#include "support/station_fixture.h"
#include "util/lang_res.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class MainWindowAutoPanelsTest : public StationFixture, public ::testing::WithParamInterface<int>
{
protected:
    // The language set by SetLangResDil outlives the window, so it goes back to 0 for the tests
    // that follow.
    void TearDown() override
    {
        SetLangResDil(0);
        StationFixture::TearDown();
    }
};

TEST_P(MainWindowAutoPanelsTest, GroupAndScenarioPanelsAreDockedAndFilled)
{
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(GetParam()));
    // The language is taken only with a valid "Goster" beside it.
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    // The window gets a bare pointer to this object, so the window lives in an inner block and is
    // gone before the reset at the end.
    auto dm = std::make_unique<TfDm>();
    {
        ConnectionHold hold(dm->conQDB1());
        // The link row names scenario 1 and meter 1 outright, which holds only because both tables
        // are empty and number their first row 1.
        hold.db().exec("INSERT INTO Meter (SerialNumber, MeterCode, ComType, TcpIpNo, TcpPortNo, Auto, Dlist) "
                       "VALUES ('11111111', 'Şebeke çıkışı', 'TCPIP', '127.0.0.1', 4059, 1, '110000000000');"
                       "INSERT INTO Senaryo (Ad, CronExpr, OkumaListesi, Enabled) "
                       "VALUES ('Günlük İç', '0 0 3 * * *', '110000000000', 1);"
                       "INSERT INTO SenaryoSayac (SenaryoId, MeterId) VALUES (1, 1);");
    }
    {
        TfMain window(nullptr, dm.get());
        window.resize(1400, 900);
        window.show();
        QDockWidget *groups = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlOto"));
        QDockWidget *scenarios = window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlSenaryo"));
        ASSERT_NE(groups, nullptr);
        ASSERT_NE(scenarios, nullptr);
        auto *groupPanel = qobject_cast<AutoRunPanel *>(groups->widget());
        auto *scenarioPanel = qobject_cast<AutoRunPanel *>(scenarios->widget());
        ASSERT_NE(groupPanel, nullptr);
        // The schedule and reading-list texts follow the interface language.
        SetLangResDil(GetParam());
        // Refilled after the language is set, since a row keeps the texts it was built with until
        // the next refresh.
        window.automaticRuns()->RefreshOtoGrupList();
        window.automaticRuns()->RefreshSenaryoList();
        const char16_t *daily[] = {u"Her gün 03:00", u"Every day 03:00", u"Täglich 03:00"};
        // The schedule has six fields, seconds first: "0 0 3 * * *" is second 0, minute 0, hour 3
        // of each day, so language 1 shows "Every day 03:00".
        EXPECT_EQ(scenarioPanel->table()->model()->index(0, 6).data().toString(), QString::fromUtf16(daily[GetParam()]));
        ASSERT_EQ(groupPanel->table()->model()->rowCount(), 1);
        ASSERT_EQ(scenarioPanel->table()->model()->rowCount(), 1);
        EXPECT_EQ(scenarioPanel->table()->model()->index(0, 2).data().toString(), QStringLiteral("Günlük İç"));

        window.groupAction("acOtoOkumaBaslat")->trigger();
        window.automaticRuns()->RefreshOtoGrupList();
        EXPECT_EQ(groupPanel->table()->model()->index(0, 7).data().toString(), QStringLiteral("Aktif"));
        EXPECT_EQ(groupPanel->table()->model()->index(0, 0).data(Qt::UserRole).toInt(), 1);
        // The meters' descriptions are read off the window thread and follow.
        ASSERT_TRUE(spinUntil([groupPanel] {
            return groupPanel->table()->model()->index(0, 3).data().toString()
                   == QStringLiteral("11111111 – Şebeke çıkışı");
        }));
        keepGrab(window, QStringLiteral("panels_main_window_%1.png").arg(GetParam()));
        window.automaticRuns()->groups().manager().StopAll();
    }
    dm.reset();
}

TEST_P(MainWindowAutoPanelsTest, TheGroupPanelShowsTwoGroupsWhole)
{
    WriteRegString(kRegistryKey, QStringLiteral("Dil"), QString::number(GetParam()));
    WriteRegString(kRegistryKey, QStringLiteral("Goster"), QStringLiteral("False"));
    auto dm = std::make_unique<TfDm>();
    {
        // Two connections: two groups.
        ConnectionHold hold(dm->conQDB1());
        // The addresses differ in the last number only, which is enough for two connections and so
        // two rows.
        hold.db().exec("INSERT INTO Meter (SerialNumber, MeterCode, ComType, TcpIpNo, TcpPortNo, Auto, Dlist) "
                       "VALUES ('11111111', 'Şebeke çıkışı', 'TCPIP', '127.0.0.1', 4059, 1, '110000000000'),"
                       "       ('22222222', 'Trafo 2', 'TCPIP', '127.0.0.2', 4059, 1, '110000000000');");
    }
    {
        TfMain window(nullptr, dm.get());
        window.resize(1280, 770);
        window.show();
        window.groupAction("acOtoOkumaBaslat")->trigger();
        window.setActiveTab(RibbonTab::Oto);
        // The tab change and the sizes that come with it must be worked off before the row is
        // measured.
        QApplication::processEvents();
        auto *groupPanel =
            qobject_cast<AutoRunPanel *>(window.findChild<QDockWidget *>(QStringLiteral("dxdckpnlOto"))->widget());
        ASSERT_NE(groupPanel, nullptr);
        QTableView *table = groupPanel->table();
        ASSERT_EQ(table->model()->rowCount(), 2);
        // The rectangle is in the viewport's own coordinates. It must lie wholly inside, so a
        // second row cut off at the bottom fails too.
        const QRect second = table->visualRect(table->model()->index(1, 1));
        EXPECT_TRUE(table->viewport()->rect().contains(second))
            << "second row " << second.top() << "-" << second.bottom() << " in a viewport "
            << table->viewport()->height() << " high";
        keepGrab(window, QStringLiteral("panels_oto_tab_%1.png").arg(GetParam()));
        window.automaticRuns()->groups().manager().StopAll();
        // With an empty quit function the exit path runs to its end without ending the test
        // process.
        window.setQuit([] {});
        window.CikisClick();
    }
    dm.reset();
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowAutoPanelsTest, ::testing::Values(0, 1, 2));

} // namespace
