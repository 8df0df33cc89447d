#include "comm/kanal_pool.h"
#include "comm/serial_device_table.h"
#include "comm/serial_port_locks.h"

#include "pty_peer.h"

#include "support/station_fixture.h"

#include <QStringList>

#include <algorithm>

namespace {

// A channel that holds its session until the test ends it.
class FakeChannel final : public IKanalChannel
{
public:
    explicit FakeChannel(bool isTcp) : tcp(isTcp) {}

    void AddToQueue(PSayacNokta item) override { queue.push_back(std::move(item)); }
    void ClearQueue() override { queue.clear(); }
    // A start with an empty queue is not counted and leaves the running flag as it was, so the
    // sessions count covers just the starts that had jobs.
    void StartSession() override
    {
        if (queue.empty())
            return;
        running = true;
        ++sessions;
        // The serials are copied before the queue is cleared, because clearing destroys the jobs
        // that hold them.
        for (const auto &item : queue)
            ran.push_back(item->SaySer);
        queue.clear();
    }
    // Unlike endSession, this does not call onDone, so the pool hears nothing of a session stopped
    // this way.
    void StopSession() override { running = false; }
    // A channel whose jobs are queued but not yet started counts as busy, as does one that runs
    // with its queue already emptied.
    bool IsIdle() const override { return queue.empty() && !running; }
    std::int32_t QueueCount() const override { return std::int32_t(queue.size()); }
    void ISetDil(std::int32_t value) override { dil = value; }
    void ISetKanalAd(const QString &value) override { name = value; }
    QString IGetKanalAd() const override { return name; }
    void ISetOnLog(TKanalLogEvent) override {}
    void ISetOnReadDone(TKanalReadDoneEvent) override {}
    void ISetOnSessionDone(TKanalSessionDone value) override { onDone = std::move(value); }
    void IClearLogs() override { ++clears; }
    void ISetUseIndyTCP(bool value) override { useIndy = value; }
    void ISetOperationTimeoutMs(std::int32_t value) override { timeoutMs = value; }
    void ISetVisible(bool value) override { visible = value; }

    // The flag falls before the callback, because the pool may start the next session on this same
    // channel inside it. Clearing the flag afterwards would mark that new session as ended.
    void endSession()
    {
        running = false;
        if (onDone)
            onDone(this);
    }

    bool tcp;
    QString name;
    std::vector<PSayacNokta> queue;
    // Serials of all sessions in the order they ran. It is not cleared between sessions, so a
    // channel that was passed to another key still shows the jobs of the first.
    QStringList ran;
    TKanalSessionDone onDone;
    bool running = false;
    bool visible = false;
    bool useIndy = false;
    int sessions = 0;
    int clears = 0;
    int dil = -1;
    int timeoutMs = 0;
};

// Makes one job per serial with the same group and command, so the serial alone tells the jobs
// apart in a channel's record. An empty list of serials gives an empty vector.
std::vector<PSayacNokta> jobs(const QStringList &serials)
{
    std::vector<PSayacNokta> list;
    for (const QString &serial : serials) {
        auto job = std::make_unique<TSayacNokta>();
        job->Grup = QStringLiteral("TABLO");
        job->Komut = QStringLiteral("0");
        job->SaySer = serial;
        list.push_back(std::move(job));
    }
    return list;
}

class KanalPoolTest : public StationFixture
{
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        // The raw pointer is noted before the unique_ptr goes to the pool, which owns the channel
        // from then on. The entries in created only observe.
        pool.setChannelFactory([this](bool tcp) {
            auto channel = std::make_unique<FakeChannel>(tcp);
            created.push_back(channel.get());
            return channel;
        });
        QObject::connect(&pool, &KanalPool::logLine, [this](const QString &line) { log << line; });
        QObject::connect(&pool, &KanalPool::runFinished, [this] { ++runsFinished; });
        // A channel that the pool removes must leave the list at once; otherwise channelNamed
        // would read the name of a destroyed object.
        QObject::connect(&pool, &KanalPool::channelRemoving, [this](IKanalChannel *c) {
            created.erase(std::remove(created.begin(), created.end(), c), created.end());
        });
    }

    // Names change when a channel passes to another key, so a lookup finds the present holder of
    // the key. Null means that no channel carries it, which the tests use to show that one is
    // gone.
    FakeChannel *channelNamed(const QString &name) const
    {
        for (FakeChannel *c : created)
            if (c->name == name)
                return c;
        return nullptr;
    }

    KanalPool pool;
    std::vector<FakeChannel *> created;
    QStringList log;
    int runsFinished = 0;
};

} // namespace

// With room for one channel, the COM1 list takes it and the COM2 list waits. A list counts as one
// bundle however many jobs it has.
TEST_F(KanalPoolTest, PoolOfOneHandsTheChannelToTheWaitingKey)
{
    pool.setMaxKanalFrame(1);
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A1"), QStringLiteral("A2")}));
    pool.DispatchKanalIs(QStringLiteral("COM2@9600"), jobs({QStringLiteral("B1")}));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(pool.waitingBundleCount(), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("Kanal havuzu dolu (1/1)")).size() == 1);
    EXPECT_TRUE(log.filter(QStringLiteral("COM2@9600 — 1 komut bekliyor")).size() == 1);

    FakeChannel *channel = created.front();
    channel->endSession();
    EXPECT_EQ(channel->name, QStringLiteral("COM2@9600"));
    // One object served both keys, so its record holds A1 and A2 from the first session, then B1
    // from the second.
    EXPECT_EQ(channel->ran, (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")}));
    EXPECT_EQ(pool.waitingBundleCount(), 0);
    // The COM2 session began inside the first endSession, so the run was not over at that point.
    // It finishes once, when nothing runs or waits any more.
    EXPECT_EQ(runsFinished, 0);
    channel->endSession();
    EXPECT_EQ(runsFinished, 1);
    EXPECT_FALSE(pool.otoAktif());
}

// A second list for a busy key neither gets a channel of its own nor joins the running session; it
// starts as session two on the same channel when the first ends.
TEST_F(KanalPoolTest, SecondRunOfTheSameKeyWaitsForTheFirst)
{
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A1")}));
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A2")}));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front()->sessions, 1);
    created.front()->endSession();
    EXPECT_EQ(created.front()->sessions, 2);
    EXPECT_EQ(created.front()->ran.last(), QStringLiteral("A2"));
}

TEST_F(KanalPoolTest, EmptyListLeavesNoBundleAndNoLine)
{
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), {});
    EXPECT_EQ(pool.waitingBundleCount(), 0);
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(KanalPoolTest, FullPoolOfIdleSerialChannelsMakesRoomForTcp)
{
    pool.setMaxKanalFrame(2);
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A")}));
    pool.DispatchKanalIs(QStringLiteral("COM2@9600"), jobs({QStringLiteral("B")}));
    channelNamed(QStringLiteral("COM1@9600"))->endSession();
    channelNamed(QStringLiteral("COM2@9600"))->endSession();
    // The two sessions overlapped, so the end of COM1 left COM2 running and only the second end
    // finished the run.
    ASSERT_EQ(runsFinished, 1);

    pool.DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs({QStringLiteral("T")}));
    // The pool was full with two idle serial channels, neither of which can serve a TCP key. One
    // was removed and a TCP channel made, so the count is still two.
    EXPECT_EQ(pool.channelCount(), 2);
    FakeChannel *tcp = channelNamed(QStringLiteral("TCP@10.0.0.1:4001"));
    ASSERT_NE(tcp, nullptr);
    EXPECT_TRUE(tcp->tcp);
    EXPECT_EQ(tcp->ran, QStringList{QStringLiteral("T")});
    EXPECT_EQ(channelNamed(QStringLiteral("COM1@9600")), nullptr);
    EXPECT_EQ(pool.waitingBundleCount(), 0);
}

// The bundle has to wait although the serial channel will fall free, because a channel's kind is
// fixed when the factory makes it.
TEST_F(KanalPoolTest, TcpKeyNeverTakesASerialChannel)
{
    pool.setMaxKanalFrame(1);
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A")}));
    pool.DispatchKanalIs(QStringLiteral("TCP@10.0.0.1:4001"), jobs({QStringLiteral("T")}));
    EXPECT_EQ(pool.waitingBundleCount(), 1);
    FakeChannel *serial = created.front();
    // The pool removes this channel during the call, so the pointer must not be used afterwards;
    // the checks read created.front() again.
    serial->endSession();
    // The serial channel was freed and a TCP channel made for the bundle.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(created.front()->tcp);
    EXPECT_EQ(created.front()->ran, QStringList{QStringLiteral("T")});
}

// COM3@9600 and OPT@COM3 are different keys for one device. The optical key gets a channel but no
// session until COM3 ends, while COM4, on another device, starts at once.
TEST_F(KanalPoolTest, TwoKeysOnOneDeviceNeverRunAtOnce)
{
    pool.DispatchKanalIs(QStringLiteral("COM3@9600"), jobs({QStringLiteral("A")}));
    pool.DispatchKanalIs(QStringLiteral("OPT@COM3"), jobs({QStringLiteral("O")}));
    pool.DispatchKanalIs(QStringLiteral("COM4@9600"), jobs({QStringLiteral("C")}));
    FakeChannel *optical = channelNamed(QStringLiteral("OPT@COM3"));
    ASSERT_NE(optical, nullptr);
    EXPECT_EQ(optical->sessions, 0);
    EXPECT_EQ(channelNamed(QStringLiteral("COM4@9600"))->sessions, 1);
    EXPECT_EQ(pool.waitingBundleCount(), 1);

    channelNamed(QStringLiteral("COM3@9600"))->endSession();
    EXPECT_EQ(optical->sessions, 1);
    EXPECT_EQ(pool.waitingBundleCount(), 0);
}

TEST_F(KanalPoolTest, DevicesFollowTheTable)
{
    SerialDeviceTable::setDevicePath(5, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(KanalPool::serialDeviceOfKey(QStringLiteral("COM5@19200")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(KanalPool::serialDeviceOfKey(QStringLiteral("OPT@COM5")), QStringLiteral("/dev/ttyUSB0"));
    // COM2 has no entry of its own here, so it falls back to the numbered port, counted from zero:
    // 2 becomes ttyS1.
    EXPECT_EQ(KanalPool::serialDeviceOfKey(QStringLiteral("COM2@9600")), QStringLiteral("/dev/ttyS1"));
    // The prefix decides, in either letter case: this key contains COM1 but is a TCP address, so
    // it has no serial device.
    EXPECT_TRUE(KanalPool::serialDeviceOfKey(QStringLiteral("tcp@COM1:1")).isEmpty());
}

TEST_F(KanalPoolTest, StartKanalGivesTheOperationTimeoutAndShowsTheChannel)
{
    // Written before the dispatch, since the value is handed to the channel when its session
    // starts.
    settings().write(QStringLiteral("Vemra-Lok"), QStringLiteral("ReadOperationTimeoutMs"), QStringLiteral("45000"));
    bool runActive = false;
    QObject::connect(&pool, &KanalPool::runActiveChanged, [&](bool active) { runActive = active; });
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A")}));
    FakeChannel *channel = created.front();
    EXPECT_EQ(channel->timeoutMs, 45000);
    EXPECT_TRUE(channel->visible);
    EXPECT_TRUE(runActive);
    EXPECT_EQ(pool.activeKanalCount(), 1);
    channel->endSession();
    EXPECT_FALSE(runActive);
    EXPECT_FALSE(channel->visible);
    EXPECT_EQ(pool.activeKanalCount(), 0);
}

TEST_F(KanalPoolTest, FrameToggleTwiceTurnsFrameModeOff)
{
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A")}));
    pool.acKanalFrameToggleExecute(true);
    EXPECT_TRUE(pool.useKanalFrame());
    // The channel was made before the switch, so the mode must also reach channels that already
    // exist.
    EXPECT_TRUE(created.front()->useIndy);
    pool.acKanalFrameToggleExecute(false);
    EXPECT_FALSE(pool.useKanalFrame());
    EXPECT_EQ(log.last(), QStringLiteral("Okuma modu: Klasik (eski)"));
}

// Values outside the range are clamped, not refused: 0 becomes 1 and 100 becomes 64.
TEST_F(KanalPoolTest, PoolSizeStaysWithinOneToSixtyFour)
{
    pool.setMaxKanalFrame(0);
    EXPECT_EQ(pool.GetKanalPoolSize(), 1);
    pool.setMaxKanalFrame(100);
    EXPECT_EQ(pool.GetKanalPoolSize(), 64);
}

TEST_F(KanalPoolTest, DeviceHeldByTheClassicEngineWaitsAndStartsOnRelease)
{
    const QString device = KanalPool::serialDeviceOfKey(QStringLiteral("COM1@9600"));
    ASSERT_FALSE(device.isEmpty());
    // The address of this variable identifies the lock's holder; its value plays no part. The same
    // address has to be given to tryLock and unlock.
    int classicEngine = 0;
    ASSERT_TRUE(SerialPortLocks::instance().tryLock(device, &classicEngine));
    pool.DispatchKanalIs(QStringLiteral("COM1@9600"), jobs({QStringLiteral("A1")}));
    EXPECT_EQ(pool.waitingBundleCount(), 1);
    SerialPortLocks::instance().unlock(device, &classicEngine);
    // The start need not happen within unlock itself, so the test waits for the bundle to leave
    // the queue.
    ASSERT_TRUE(spinUntil([this] { return pool.waitingBundleCount() == 0; }, 2000));
    FakeChannel *channel = channelNamed(QStringLiteral("COM1@9600"));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->ran, QStringList{QStringLiteral("A1")});
    // While the pool's session runs, the classic engine cannot take the device.
    EXPECT_FALSE(SerialPortLocks::instance().tryLock(device, &classicEngine));
    channel->endSession();
    // The end of the session gives the device back, so the other holder can lock it again.
    EXPECT_TRUE(SerialPortLocks::instance().tryLock(device, &classicEngine));
    SerialPortLocks::instance().unlock(device, &classicEngine);
}

TEST_F(KanalPoolTest, AWaitingBundleIsLoggedAsSkippedOnceHoweverManySessionsEnd)
{
    // Two channels and forty bundles: thirty-eight wait, and the sessions
    // end one by one until every bundle has run.
    pool.setMaxKanalFrame(2);
    constexpr int kBundles = 40;
    const auto keyOf = [](int i) { return QStringLiteral("TCP@10.0.0.%1:4001").arg(i + 1); };
    for (int i = 0; i < kBundles; ++i)
        pool.DispatchKanalIs(keyOf(i), jobs({QStringLiteral("S%1").arg(i + 1)}));
    ASSERT_EQ(pool.waitingBundleCount(), kBundles - 2);

    for (int ended = 0; ended < kBundles; ++ended) {
        // Searched afresh each round, because the session just ended has passed its channel to the
        // next bundle. Forty rounds end forty sessions.
        const auto running = std::find_if(created.begin(), created.end(), [](FakeChannel *c) { return c->running; });
        ASSERT_NE(running, created.end()) << ended;
        (*running)->endSession();
    }
    EXPECT_EQ(runsFinished, 1);
    EXPECT_EQ(pool.waitingBundleCount(), 0);

    // One line per waiting bundle, when it began to wait.
    EXPECT_EQ(log.filter(QStringLiteral("Kanal havuzu dolu")).size(), kBundles - 2);
    // Starts at 2 because the first two keys got channels at once and never waited.
    for (int i = 2; i < kBundles; ++i)
        EXPECT_EQ(log.filter(keyOf(i) + QStringLiteral(" atlandi.")).size(), 1) << keyOf(i).toStdString();
    // The waiting bundles took the freed channels in the order they were dispatched.
    const QStringList reused = log.filter(QStringLiteral("Kanal frame yeniden kullanildi"));
    // Must hold before the loop indexes the list: the first reuse line belongs to key 2, hence the
    // offset of two.
    ASSERT_EQ(reused.size(), kBundles - 2);
    for (int i = 2; i < kBundles; ++i)
        EXPECT_TRUE(reused[i - 2].endsWith(QStringLiteral(": ") + keyOf(i))) << reused[i - 2].toStdString();
}
