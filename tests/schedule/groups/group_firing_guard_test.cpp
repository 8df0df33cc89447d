// A group whose jobs of its previous firing still wait or run is not queued
// again: with meters that do not answer on a short schedule, the jobs waiting
// for the channels stay as many as the groups, tick after tick, instead of
// growing by the groups at every tick.
#include "fake_group_run_host.h"
#include "groups_db_fixture.h"

#include "comm/kanal_pool.h"
#include "schedule/groups/group_run_controller.h"
#include "support/event_wait.h"
#include "util/lang_res.h"

#include <QHostAddress>
#include <QTcpServer>

#include <map>

namespace {

const QString kEveryMinute = QStringLiteral("0 * * * * *");

// A port on 127.0.0.1 where nothing listens: every connection is refused.
quint16 refusingPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

class GroupFiringGuardTest : public GroupsDbFixture
{
protected:
    void SetUp() override
    {
        GroupsDbFixture::SetUp();
        SetLangResDil(0);
        cron.timer().stop();
        controller = std::make_unique<GroupRunController>(host, cron, &conQDB1(), [this] { return now; });
    }

    void TearDown() override
    {
        controller.reset();
        SetLangResDil(0);
        GroupsDbFixture::TearDown();
    }

    // Meters each on a TCP connection of its own, read every minute.
    void addMeters(int count, quint16 port)
    {
        for (int i = 0; i < count; ++i)
            addMeter({.comType = QStringLiteral("TCPIP"),
                      .clist = {},
                      .ip = QStringLiteral("127.0.0.%1").arg(i + 1),
                      .port = port,
                      .serial = QStringLiteral("S%1").arg(i)});
    }

    void tickToNextMinute()
    {
        const WallTime next = now.addSecs(60 - now.time().second());
        while (now < next) {
            now = now.addSecs(1);
            cron.PollEvents();
        }
    }

    // The skip lines of each group number.
    std::map<int, int> skipsByGroup(const QString &pattern) const
    {
        std::map<int, int> skips;
        const QString prefix = pattern.left(pattern.indexOf(u'%'));
        const QString suffix = pattern.mid(pattern.indexOf(u'%') + 2);
        for (const QString &line : host.log) {
            if (line.startsWith(prefix) && line.endsWith(suffix))
                ++skips[line.mid(prefix.size(), line.size() - prefix.size() - suffix.size()).toInt()];
        }
        return skips;
    }

    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 30, 15));
    TmaxCron cron{[this] { return now; }};
    FakeGroupRunHost host;
    std::unique_ptr<GroupRunController> controller;
};

const QString kSkipTr = QStringLiteral("Grup #%1 atlandı --- önceki tetiklemenin işleri hâlâ bekliyor veya sürüyor.");

// Meters that refuse every connection, read every minute through the real
// pool of four channels: every job fails three times before it ends, so each
// tick finds the jobs of the tick before still waiting or running.
TEST_F(GroupFiringGuardTest, UnreachableMetersOnAShortScheduleKeepAsManyJobsWaitingAsGroups)
{
    constexpr int kGroups = 12;
    constexpr int kTicks = 5;
    addMeters(kGroups, refusingPort());
    KanalPool pool;
    pool.setMaxKanalFrame(4);
    int dispatched = 0;
    int ended = 0;
    host.onDispatch = [&](const QString &key, std::vector<PSayacNokta> items) {
        dispatched += int(items.size());
        pool.DispatchKanalIs(key, std::move(items));
    };
    pool.setHandlers({}, [&](IKanalChannel *, const TSayacKontekst &ctx, const QString &, bool, const QString &) {
        if (!ctx.RetryPending)
            ++ended;
    }, {});
    const auto waitingOrRunning = [&pool] {
        int jobs = pool.waitingBundleCount() + pool.activeKanalCount(); // one job a bundle and a session
        for (int i = 0; i < pool.channelCount(); ++i)
            jobs += pool.channelAt(i)->QueueCount();
        return jobs;
    };
    controller->acOtoOkumaBaslatExecute(kEveryMinute);
    ASSERT_EQ(controller->manager().GrupSayisi(), kGroups);

    tickToNextMinute();
    const int firstFiring = dispatched;
    const int waitingAfterFirst = waitingOrRunning();
    ASSERT_GE(firstFiring, kGroups);
    for (int tick = 2; tick <= kTicks; ++tick) {
        tickToNextMinute();
        EXPECT_EQ(waitingOrRunning(), waitingAfterFirst) << "tick " << tick;
    }
    EXPECT_EQ(dispatched, firstFiring);
    const std::map<int, int> skips = skipsByGroup(kSkipTr);
    ASSERT_EQ(int(skips.size()), kGroups);
    for (const auto &[grupId, count] : skips)
        EXPECT_EQ(count, kTicks - 1) << "group #" << grupId << ": one line a skipped firing";

    // Once the channels have given up on every meter, the next tick reads
    // every group again.
    ASSERT_TRUE(spinUntil([&] { return ended == firstFiring && waitingOrRunning() == 0; }));
    tickToNextMinute();
    EXPECT_EQ(dispatched, 2 * firstFiring);
    EXPECT_EQ(int(skipsByGroup(kSkipTr).size()), kGroups);
    EXPECT_EQ(skipsByGroup(kSkipTr).begin()->second, kTicks - 1);
}

struct SkipLine
{
    int dil;
    const char *text;
};

class GroupFiringGuardLanguageTest : public GroupFiringGuardTest, public ::testing::WithParamInterface<SkipLine>
{
};

// The jobs of a firing that the channel side still holds keep the group from
// being queued again, whatever started the firing; another group of the same
// connection is not held back by them, and once they are gone the group is
// read again.
TEST_P(GroupFiringGuardLanguageTest, AGroupWhoseJobsStillWaitIsSkippedWithOneLineAFiring)
{
    SetLangResDil(GetParam().dil);
    addMeter({.serial = QStringLiteral("A")});
    const QString list = QStringLiteral("100000000000");
    const QString hourly = QStringLiteral("0 0 * * * *");
    addJobRow(QStringLiteral("COM3@9600|") + kEveryMinute + u'|' + list, kEveryMinute, list);
    addJobRow(QStringLiteral("COM3@9600|") + hourly + u'|' + list, hourly, list);
    ASSERT_TRUE(controller->startUpGroups(true));
    ASSERT_EQ(controller->manager().GrupSayisi(), 2);
    const TOkumaGrup *minute = controller->manager().GrupByIndex(0);
    const TOkumaGrup *hour = controller->manager().GrupByIndex(1);
    ASSERT_EQ(minute->CronExpr, kEveryMinute);
    ASSERT_EQ(hour->BaglantiAnahtari(), minute->BaglantiAnahtari());
    const int minuteId = minute->GrupId();
    const QString skip = QString::fromUtf8(GetParam().text).arg(minuteId);

    tickToNextMinute();
    ASSERT_EQ(host.dispatches.size(), 1u);
    tickToNextMinute();
    controller->manager().TriggerGrupNow(minuteId);
    EXPECT_EQ(host.dispatches.size(), 1u);
    EXPECT_EQ(host.log.count(skip), 2) << host.log.join(u'\n').toStdString();

    // The other group of the same connection is not held back.
    controller->manager().TriggerGrupNow(hour->GrupId());
    EXPECT_EQ(host.dispatches.size(), 2u);
    // A rebuild of the groups keeps the waiting firing with its group.
    ASSERT_TRUE(controller->startUpGroups(false));
    controller->manager().TriggerGrupNow(minuteId);
    EXPECT_EQ(host.dispatches.size(), 2u);
    EXPECT_EQ(host.log.count(skip), 3);

    host.dispatches.clear(); // the channels are done with them
    controller->manager().TriggerGrupNow(minuteId);
    EXPECT_EQ(host.dispatches.size(), 1u);
    EXPECT_EQ(host.log.count(skip), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, GroupFiringGuardLanguageTest,
    ::testing::Values(
        SkipLine{0, "Grup #%1 atlandı --- önceki tetiklemenin işleri hâlâ bekliyor veya sürüyor."},
        SkipLine{1, "Group #%1 skipped --- the jobs of its previous firing are still waiting or running."},
        SkipLine{2, "Gruppe #%1 übersprungen --- die Aufträge ihrer vorigen Auslösung warten oder laufen noch."}),
    [](const ::testing::TestParamInfo<SkipLine> &param) {
        return std::string(param.param.dil == 0 ? "Turkish" : param.param.dil == 1 ? "English" : "German");
    });

} // namespace
