/*
 * Drives the group manager with meters made in memory and a clock moved by hand. Adding a meter
 * puts it in the group that has its key (connection, schedule, reading list) or makes a new one.
 * Starting a group gives it an event in the scheduler, and a firing comes back through
 * OnGrupOkumaBasla, where the fixture records it. The scheduler has to be set before StartAll().
 */
#include "schedule/groups/oto_okuma_manager.h"

#include "util/lang_res.h"

#include "readings/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// With the defaults, two meters differ only in id and serial, so they share a key and join one
// group. Changing the port, baud rate or schedule separates them.
TSayacTanim rs485(int id, int com = 3, int baud = 9600, const QString &cron = QStringLiteral("0 0 8 * * *"))
{
    TSayacTanim s;
    s.SayacId = id;
    s.Seri = QStringLiteral("S%1").arg(id);
    s.BaglantiTip = TBaglantiTipi::btRS485;
    s.ComPort = com;
    s.Baud = baud;
    s.CronExpr = cron;
    s.OkumaListesi = QStringLiteral("110000000000");
    return s;
}

// One call of the manager's callback, with the meter list reduced to its size. An invalid okuBit
// stands for an open end.
struct Fired
{
    int grupId;
    size_t meters;
    WallTime okuBas;
    WallTime okuBit;
};

class OtoOkumaManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only tickTo() polls the scheduler, so firings depend on the test clock alone.
        cron.timer().stop();
        cron.setLogSink([this](const QString &line) { log << line; });
        manager.SetCronScheduler(&cron);
        manager.OnGrupOkumaBasla = [this](int grupId, const std::vector<TSayacTanim> &list, int, TBaglantiTipi,
                                          const WallTime &okuBas, const WallTime &okuBit) {
            fired.push_back({grupId, list.size(), okuBas, okuBit});
        };
    }

    // Goes second by second, so that no due second is jumped over; the time given is itself
    // polled.
    void tickTo(const WallTime &until)
    {
        while (now < until) {
            now = now.addSecs(1);
            cron.PollEvents();
        }
    }

    WallTime now = makeWallTime(QDate(2025, 3, 10), QTime(14, 29, 30));
    TmaxCron cron{[this] { return now; }};
    TOtoOkumaManager manager{[this] { return now; }};
    QStringList log;
    std::vector<Fired> fired;
};

TEST_F(OtoOkumaManagerTest, AMeterAddedTwiceIsKeptOnce)
{
    manager.AddMeter(rs485(1));
    manager.AddMeter(rs485(1));
    ASSERT_EQ(manager.GrupSayisi(), 1);
    // The second add makes neither another meter nor another group.
    EXPECT_EQ(manager.GrupByIndex(0)->SayacSay(), 1);
    EXPECT_EQ(manager.GrupByIndex(0)->Anahtar(), QStringLiteral("COM3@9600|0 0 8 * * *|110000000000"));
    EXPECT_EQ(manager.GrupByIndex(0)->Ad, QStringLiteral("RS485-COM3-9600baud"));
}

// The group window changes a group's key in place: meters of the new key join
// that group, the old key makes a new group, and with two groups of one key
// the first in the list is the one found.
TEST_F(OtoOkumaManagerTest, AGroupWhoseKeyChangesIsFoundByItsNewKey)
{
    const QString daily = QStringLiteral("COM3@9600|0 0 8 * * *|110000000000");
    const QString hourly = QStringLiteral("COM3@9600|0 0 * * * *|110000000000");
    manager.AddMeter(rs485(1));
    // Group 1 now has the hourly key, so meter 2 must join it. A lookup that still used the key
    // from the group's creation would open a second group here.
    manager.GrupById(1)->setAnahtar(hourly);
    manager.AddMeter(rs485(2, 3, 9600, QStringLiteral("0 0 * * * *")));
    ASSERT_EQ(manager.GrupSayisi(), 1);
    EXPECT_EQ(manager.GrupById(1)->SayacSay(), 2);

    // Meter 3 has the daily key, which no group holds any more, so group 2 is made for it.
    manager.AddMeter(rs485(3));
    ASSERT_EQ(manager.GrupSayisi(), 2);
    EXPECT_EQ(manager.GrupById(2)->Anahtar(), daily);

    // Both groups are hourly now, and meter 4 goes to group 1, the earlier in the list (2 to 3
    // meters).
    manager.GrupById(2)->setAnahtar(hourly);
    manager.AddMeter(rs485(4, 3, 9600, QStringLiteral("0 0 * * * *")));
    EXPECT_EQ(manager.GrupById(1)->SayacSay(), 3) << "the first group of the key";
    EXPECT_EQ(manager.GrupById(2)->SayacSay(), 1);

    // With group 1 back on the daily key, meter 5 must reach group 2 (1 to 2 meters) and meter 6
    // group 1 (3 to 4).
    manager.GrupById(1)->setAnahtar(daily);
    manager.AddMeter(rs485(5, 3, 9600, QStringLiteral("0 0 * * * *")));
    manager.AddMeter(rs485(6));
    EXPECT_EQ(manager.GrupById(2)->SayacSay(), 2) << "the other group of the old key";
    EXPECT_EQ(manager.GrupById(1)->SayacSay(), 4);
    EXPECT_EQ(manager.GrupSayisi(), 2);
    EXPECT_EQ(manager.GrupById(3), nullptr);
}

TEST_F(OtoOkumaManagerTest, TheTwentyFirstGroupHasNoSlotAndFiresAllTheSame)
{
    // The port number follows i, so each meter makes a group of its own.
    for (int i = 1; i <= 21; ++i)
        manager.AddMeter(rs485(i, i));
    EXPECT_EQ(manager.GrupByIndex(19)->PortSlot, 20);
    // Slots run from 1 to 20, and 0 means none. The trigger below shows that firing does not
    // depend on a slot.
    EXPECT_EQ(manager.GrupByIndex(20)->PortSlot, 0);
    manager.TriggerGrupNow(21);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].grupId, 21);
}

TEST_F(OtoOkumaManagerTest, GroupNumbersStartAgainAfterClearGroups)
{
    manager.AddMeter(rs485(1, 3));
    manager.AddMeter(rs485(2, 4));
    EXPECT_EQ(manager.GrupByIndex(1)->GrupId(), 2);
    // Clearing resets both the group numbers and the slots, so group ids must not be kept across
    // it.
    manager.ClearGroups();
    EXPECT_EQ(manager.GrupSayisi(), 0);
    manager.AddMeter(rs485(3, 5));
    EXPECT_EQ(manager.GrupByIndex(0)->GrupId(), 1);
    EXPECT_EQ(manager.GrupByIndex(0)->PortSlot, 1);
}

TEST_F(OtoOkumaManagerTest, StartAllWhileOneGroupRunsStartsNoOther)
{
    manager.AddMeter(rs485(1, 3));
    manager.AddMeter(rs485(2, 4));
    manager.StartGrup(1);
    // Group 1 is already active, which makes StartAll() leave group 2 alone.
    manager.StartAll();
    EXPECT_TRUE(manager.GrupById(1)->AktifMi());
    EXPECT_FALSE(manager.GrupById(2)->AktifMi());
}

TEST_F(OtoOkumaManagerTest, HemenFiresOnceAtStartAndLeavesTheGroupStopped)
{
    // Lower case is accepted. The firing happens inside StartAll(), without any tick, and no group
    // counts as active afterwards.
    manager.AddMeter(rs485(1, 3, 9600, QStringLiteral("hemen")));
    manager.StartAll();
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_FALSE(manager.HerhangiBiriAktifMi());
}

TEST_F(OtoOkumaManagerTest, AGroupRunsThePlanWithoutTheStoredSecondsAndFiresWithItsRange)
{
    manager.AddMeter(rs485(1, 3, 9600, QStringLiteral("0 */5 * * * *")));
    manager.StartAll();
    const TmaxCronEvent *event = manager.GrupById(1)->cronEvent();
    ASSERT_NE(event, nullptr);
    // The stored plan has six fields; the leading seconds field is dropped for the event.
    EXPECT_EQ(event->EventPlan(), QStringLiteral("*/5 * * * *"));
    EXPECT_EQ(event->Name(), QStringLiteral("Grup1_COM3@9600"));
    // From 14:29:30 to 14:39:00 the plan is due at 14:30 and 14:35; 14:40 is not reached, hence
    // two firings.
    tickTo(makeWallTime(QDate(2025, 3, 10), QTime(14, 39, 0)));
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].okuBas, makeWallTime(QDate(2025, 3, 10))) << "five minutes: from today";
    EXPECT_FALSE(fired[0].okuBit.isValid()) << "open end";
}

TEST_F(OtoOkumaManagerTest, EnabledGatesTriggerButNotStartGrup)
{
    manager.AddMeter(rs485(1));
    // A disabled group ignores TriggerGrupNow() and is passed over by StartAll(), yet a direct
    // StartGrup() still starts it.
    manager.GrupById(1)->Enabled = false;
    manager.TriggerGrupNow(1);
    EXPECT_TRUE(fired.empty());
    manager.StartAll();
    EXPECT_FALSE(manager.HerhangiBiriAktifMi());
    manager.StartGrup(1);
    EXPECT_TRUE(manager.HerhangiBiriAktifMi());
    manager.StopGrup(1);
    EXPECT_FALSE(manager.HerhangiBiriAktifMi());
    EXPECT_EQ(cron.Count(), 0) << "a stopped group leaves no event behind";
}

TEST_F(OtoOkumaManagerTest, StartAllWithoutASchedulerRefuses)
{
    TOtoOkumaManager alone;
    alone.AddMeter(rs485(1));
    try {
        alone.StartAll();
        FAIL() << "no scheduler";
    } catch (const std::runtime_error &error) {
        // The text is compared in full, including its line break, so a change of wording breaks
        // this test.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("TOtoOkumaManager: CronScheduler bağlı değil!\r\nSetCronScheduler(FMeterCron) çağrısı yapın."));
    }
}

TEST_F(OtoOkumaManagerTest, AMalformedScheduleStopsStartAllAndKeepsTheGroupsStartedBefore)
{
    manager.AddMeter(rs485(1, 3));
    manager.AddMeter(rs485(2, 4, 9600, QStringLiteral("0 0 0 W * *")));
    manager.AddMeter(rs485(3, 5));
    // Groups start in list order: the first is running when the W in the second plan throws, and
    // the third is not reached. Nothing is rolled back.
    EXPECT_THROW(manager.StartAll(), CronPlanError);
    EXPECT_TRUE(manager.GrupById(1)->AktifMi());
    EXPECT_FALSE(manager.GrupById(2)->AktifMi());
    EXPECT_FALSE(manager.GrupById(3)->AktifMi());
}

TEST_F(OtoOkumaManagerTest, AScheduleWithoutAFutureRunDoesNotShowAsRunning)
{
    // 30 February is a well-formed plan that has no date, so StartAll() does not throw. As the
    // group does not count as active, the second StartAll() is not held back as it would be by a
    // running group.
    manager.AddMeter(rs485(1, 3, 9600, QStringLiteral("0 0 0 30 2 *")));
    manager.StartAll();
    EXPECT_FALSE(manager.HerhangiBiriAktifMi());
    manager.AddMeter(rs485(2, 4));
    manager.StartAll();
    EXPECT_TRUE(manager.GrupById(2)->AktifMi()) << "the dead plan does not block StartAll";
}

TEST_F(OtoOkumaManagerTest, LastDayOfMonthPresetRuns)
{
    manager.AddMeter(rs485(1, 3, 9600, QStringLiteral("0 0 0 L * *")));
    manager.StartAll();
    const TmaxCronEvent *event = manager.GrupById(1)->cronEvent();
    ASSERT_NE(event, nullptr);
    // Counted from 10 March 2025, the L falls on the 31st, at midnight.
    EXPECT_EQ(event->NextSchedule(), makeWallTime(QDate(2025, 3, 31)));
}

TEST_F(OtoOkumaManagerTest, DumpNamesGroupsMetersAndSlots)
{
    // The expected texts are those of language 0, so it is set before the dump is made.
    SetLangResDil(0);
    manager.AddMeter(rs485(7, 3));
    TSayacTanim tcp;
    tcp.SayacId = 8;
    tcp.Seri = QStringLiteral("T8");
    tcp.BaglantiTip = TBaglantiTipi::btTCPIP;
    tcp.IpNo = QStringLiteral("10.0.0.5");
    tcp.IpPort = QStringLiteral("502");
    tcp.CronExpr = QStringLiteral("0 0 * * * *");
    manager.AddMeter(tcp);
    const QStringList dump = manager.DumpToStrings();
    EXPECT_EQ(dump.first(), QStringLiteral("=== OtoOkumaManager — 2 Grup, 2 Sayaç ==="));
    // No group was started here: the line shows AKTİF together with Job:0.
    EXPECT_TRUE(dump.contains(QStringLiteral("  ► Grup #1  \"RS485-COM3-9600baud\"  Slot:1  Cron:[0 0 8 * * *]  "
                                             "Sayaç:1  Job:0  AKTİF")))
        << dump.join(u'\n').toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("      Sayaç Id:7     Seri:S7               Okuma:110000000000")))
        << dump.join(u'\n').toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("  Slot  1 → GrupId:1  ComPort: COM3")));
    // The slot line of a TCP group gives the address without its port 502.
    EXPECT_TRUE(dump.contains(QStringLiteral("  Slot  2 → GrupId:2  WinsockPort: 10.0.0.5")));
}

TEST_F(OtoOkumaManagerTest, AnOpticalMeterKeysOnItsPortAlone)
{
    // The baud rate of 300 appears in neither the key nor the name, so optical meters on one port
    // with the same schedule and list share a key at any speed.
    TSayacTanim optic = rs485(1, 6, 300);
    optic.BaglantiTip = TBaglantiTipi::btOptic;
    manager.AddMeter(optic);
    EXPECT_EQ(manager.GrupByIndex(0)->Anahtar(), QStringLiteral("OPT@COM6|0 0 8 * * *|110000000000"));
    EXPECT_EQ(manager.GrupByIndex(0)->Ad, QStringLiteral("Optik-COM6"));
}

} // namespace
