/*
 * Checks the panel that lists the reading groups, from database rows to cells, context menu and
 * pictures. The fixture fills meters and a stored job, lets the group manager build its groups
 * from them, and turns these into panel rows. The rows are a snapshot: after a group is started
 * they have to be made again and set on the panel. Menu commands go the other way, from the
 * focused row's id back to the manager.
 */
#include "schedule/ui/auto_run_panel.h"

#include "../groups/groups_db_fixture.h"
#include "schedule/groups/oto_okuma_manager.h"
#include "schedule/panels/panel_rows.h"
#include "support/kept_grab.h"
#include "util/lang_res.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

class AutoRunPanelTest : public GroupsDbFixture
{
protected:
    // The manager gets its scheduler and connection first, and the meters and the stored job must
    // be in the database before it builds the groups. The TCP meter has a job row with a weekly
    // schedule; the second meter has none and takes the hourly default given to BuildGroupsFromDB.
    // Together they make two groups.
    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        cron.timer().stop();
        manager.SetCronScheduler(&cron);
        manager.setConnection(&conQDB1());
        MeterRow tcp;
        tcp.comType = QStringLiteral("TCPIP");
        tcp.clist = QString();
        tcp.ip = QStringLiteral("127.0.0.1");
        tcp.port = 4059;
        tcp.serial = QStringLiteral("70010001");
        tcp.code = QStringLiteral("Şebeke çıkışı");
        addMeter(tcp);
        addMeter({.serial = QStringLiteral("80020001"), .code = QStringLiteral("Güneş İç")});
        addJobRow(QStringLiteral("TCP@127.0.0.1:4059|0 0 8 * * 1|110000000000"), QStringLiteral("0 0 8 * * 1"),
                  QStringLiteral("110000000000"));
        exec("UPDATE Meter SET Dlist = '110000000000'");
        manager.BuildGroupsFromDB(QStringLiteral("110000000000"), QStringLiteral("0 0 * * * *"));
        manager.LoadJobsFromDB();
        manager.SyncJobsToDB();
    }

    void TearDown() override
    {
        // The language is global, and a test that ends in another one would change the texts
        // expected by the next.
        SetLangResDil(0);
        GroupsDbFixture::TearDown();
    }

    // Connects the menu to the manager by group id. Just the state query and the start command are
    // set, as the tests trigger no other item. The lambdas hold `this`, so the panel must not
    // outlive the fixture.
    std::unique_ptr<AutoRunPanel> makePanel()
    {
        AutoRunPanel::Commands commands;
        commands.menuState = [this](int id) { return groupMenuState(manager.GrupById(id)); };
        commands.start = [this](int id) { manager.StartGrup(id); };
        return std::make_unique<AutoRunPanel>(groupPanelHeaders(), QStringLiteral("Text Ara"),
                                              QStringLiteral("Otomatik Okuma Yöneticisi"), commands);
    }

    // Reads the names for the groups' keys from the database and builds the rows afresh, so the
    // result shows the manager's state at the time of the call.
    std::vector<PanelRow> rowsNow(int dil)
    {
        Database db = open();
        return groupPanelRows(manager, readGroupPanelLookups(db, groupPanelKeys(manager)), dil);
    }

    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 29, 30));
    TmaxCron cron{[this] { return now; }};
    TOtoOkumaManager manager{[this] { return now; }};
};

TEST_F(AutoRunPanelTest, RowsShowTheGroupsWithTheirTextsAndDots)
{
    ASSERT_EQ(manager.GrupSayisi(), 2);
    const std::vector<PanelRow> rows = rowsNow(0);
    // Looked up by its text, so the test doesn't depend on the order of the groups.
    const auto tcp = std::find_if(rows.begin(), rows.end(),
                                  [](const PanelRow &row) { return row.cells.at(1).startsWith(u"TCP/IP"); });
    ASSERT_NE(tcp, rows.end());
    EXPECT_EQ(tcp->cells.at(1), QStringLiteral("TCP/IP TCP@127.0.0.1:4059"));
    EXPECT_EQ(tcp->cells.at(2), QStringLiteral("70010001 – Şebeke çıkışı"));
    EXPECT_EQ(tcp->cells.at(3), QStringLiteral("T1 Tablo, OSF Enerji"));
    // The stored "0 0 8 * * 1" wins over the hourly default that was passed when the groups were
    // built.
    EXPECT_EQ(tcp->cells.at(4), QStringLiteral("Her Pazartesi 08:00"));
    EXPECT_EQ(tcp->cells.at(6), QStringLiteral("Bekliyor"));
    EXPECT_FALSE(tcp->dot);

    manager.StartGrup(tcp->id);
    // The language is passed as an argument and the global one stays at 0; that is enough to turn
    // the schedule text into English.
    const std::vector<PanelRow> running = rowsNow(1);
    const auto again = std::find_if(running.begin(), running.end(),
                                    [&](const PanelRow &row) { return row.id == tcp->id; });
    EXPECT_TRUE(again->dot);
    EXPECT_EQ(again->cells.at(6), QStringLiteral("Aktif"));
    EXPECT_EQ(again->cells.at(4), QStringLiteral("Every Monday at 08:00"));
}

TEST_F(AutoRunPanelTest, MenuFollowsTheFocusedRow)
{
    auto panel = makePanel();
    panel->setRows(rowsNow(0));
    QMenu *menu = panel->preparedMenu();
    QList<QAction *> items;
    // Separators are left out so that the indices below count commands alone.
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            items << action;
    }
    ASSERT_EQ(items.size(), 3);
    for (QAction *item : items)
        EXPECT_FALSE(item->isEnabled()); // no focused row

    const int id = manager.GrupByIndex(0)->GrupId();
    panel->focusRowId(id);
    EXPECT_EQ(panel->focusedRowId(), id);
    // Updates the same actions in place, so the pointers collected in `items` remain good and the
    // returned menu isn't needed again.
    panel->preparedMenu();
    EXPECT_TRUE(items[0]->isEnabled());
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());
    items[0]->trigger();
    EXPECT_TRUE(manager.GrupById(id)->AktifMi());
    panel->setRows(rowsNow(0));
    EXPECT_EQ(panel->focusedRowId(), id); // the refill keeps the focus
    panel->preparedMenu();
    // Starting the group swaps the first two items: the start command goes grey and the second one
    // becomes available.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[1]->isEnabled());
}

TEST_F(AutoRunPanelTest, GrabsInThreeLanguages)
{
    manager.StartGrup(manager.GrupByIndex(0)->GrupId());
    for (int dil : {0, 1, 2}) {
        // Set before the panel is built, because the headers are fetched at construction and would
        // otherwise be in the previous language.
        SetLangResDil(dil);
        auto panel = makePanel();
        panel->resize(900, 260);
        panel->setRows(rowsNow(dil));
        panel->show();
        keepGrab(*panel, QStringLiteral("panels_group_panel_%1.png").arg(dil));
    }
}

} // namespace
