/*
 * Checks the readings host of the main window: it turns refresh calls into signals for the views
 * and hands files to an opener that the tests replace with a recorder.
 */
#include "app/main_readings_host.h"

#include "util/log_hub.h"

#include <QList>

#include <gtest/gtest.h>

// Three calls give one opened file: the empty path is dropped, and b.xls comes after setClosing.
TEST(MainReadingsHost, OpensFilesOnlyWhileTheWindowStays)
{
    LogHub hub;
    MainReadingsHost host(hub);
    QStringList opened;
    host.setFileOpener([&opened](const QString &path) { opened << path; });

    host.acKlzExecute(QStringLiteral("/tmp/a.xls"));
    host.acKlzExecute(QString());
    host.setClosing();
    host.acKlzExecute(QStringLiteral("/tmp/b.xls"));

    EXPECT_EQ(opened, QStringList{QStringLiteral("/tmp/a.xls")});
    EXPECT_TRUE(host.isClosing());
}

// ShowVeriMeter takes no id and sends the one set before, 12. The signals arrive directly, so no
// event loop has to run before the checks.
TEST(MainReadingsHost, ViewRefreshesBecomeRequestsAndNoScheduleIsRunning)
{
    LogHub hub;
    MainReadingsHost host(hub);
    host.setVeriMeterId(12);
    QList<int> shown;
    QList<int> notifications;
    int groups = 0;
    QObject::connect(&host, &MainReadingsHost::veriMeterShowRequested, [&shown](int id) { shown << id; });
    QObject::connect(&host, &MainReadingsHost::veriBildirimRefreshRequested,
                     [&notifications](int id) { notifications << id; });
    QObject::connect(&host, &MainReadingsHost::otoGrupListRefreshRequested, [&groups] { ++groups; });

    host.ShowVeriMeter();
    host.RefreshVeriBildirim(12);
    host.RefreshOtoGrupList();
    host.RunPendingSenaryoPostActions();

    EXPECT_EQ(shown, QList<int>{12});
    EXPECT_EQ(notifications, QList<int>{12});
    EXPECT_EQ(groups, 1);
    EXPECT_FALSE(host.OtoGrupAktifMi());
    EXPECT_FALSE(host.SenaryoAktifMi());
}
