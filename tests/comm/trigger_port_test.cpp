/*
 * Plays the far end of a serial or TCP link and checks which signals the link emits, in what order
 * and how often. The serial tests share a fixture that opens the link on a pseudo-terminal: a test
 * adds triggers, sends bytes through the peer, and compares the log of the link's signals with
 * what it expects. The handle returned when a trigger is added ties a log entry to that trigger.
 * Waits are spins on a condition; a check that something did not happen comes only after the bytes
 * have been taken or a fixed time has passed.
 */
#include "comm/serial_device_table.h"
#include "comm/serial_link.h"
#include "comm/socket_link.h"
#include "comm/tick_clock.h"

#include "pty_peer.h"
#include "support/station_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace {

// What the link reported, in order: "avail:<bytes>", "data:<handle>",
// "timer:<handle>", "opened", "closed".
struct EventLog
{
    std::vector<QString> events;

    // The lambdas are connected without a context object and so run directly inside the emission,
    // which keeps the entries in the order of the signals.
    void attach(TriggerPort &port)
    {
        // toHex() writes lower case without separators, so the bytes 02 31 03 become
        // "avail:023103".
        QObject::connect(&port, &TriggerPort::triggerAvail, [this](const QByteArray &b) {
            events.push_back(QStringLiteral("avail:") + QString::fromLatin1(b.toHex()));
        });
        QObject::connect(&port, &TriggerPort::triggerData,
                         [this](quint16 h) { events.push_back(QStringLiteral("data:%1").arg(h)); });
        QObject::connect(&port, &TriggerPort::triggerTimer,
                         [this](quint16 h) { events.push_back(QStringLiteral("timer:%1").arg(h)); });
        QObject::connect(&port, &TriggerPort::portOpened, [this] { events.push_back(QStringLiteral("opened")); });
        QObject::connect(&port, &TriggerPort::portClosed, [this] { events.push_back(QStringLiteral("closed")); });
    }
    // Compares whole entries, so "data:1" does not count "data:12".
    int count(const QString &event) const { return int(std::count(events.begin(), events.end(), event)); }
};

class SerialLinkTest : public StationFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests may take an open
        // link for granted.
        StationFixture::SetUp();
        ASSERT_TRUE(m_peer.isValid());
        // Attached before the device is opened, so that the log also holds what the open itself
        // reports.
        m_log.attach(m_link);
        ASSERT_TRUE(m_link.openDevice(m_peer.slavePath(), 300, SerialLineMode::Iec7E1))
            << m_link.lastError().toStdString();
    }

    // Declared before the link and so destroyed after it: the terminal still has its other end
    // while the link goes away.
    PtyPeer m_peer;
    SerialLink m_link;
    EventLog m_log;
};

} // namespace

// A partial match has to survive from one chunk to the next: the four-byte pattern is cut after
// its first two bytes, and only the second chunk completes it.
TEST_F(SerialLinkTest, PatternSplitAcrossChunksFiresOnce)
{
    const auto end = m_link.addDataTrigger(QByteArray("!\r\n\x03", 4));
    // Sent without parity bits. CR (0x0D, three ones) would carry one as 0x8D, yet it has to match
    // the pattern all the same.
    m_peer.send("(1)!\r");
    // Waiting for all five bytes gives the zero below its meaning; without it the count could be
    // zero because nothing had arrived yet.
    ASSERT_TRUE(spinUntil([&] { return m_link.bytesReceived() == 5; }));
    EXPECT_EQ(m_log.count(QStringLiteral("data:%1").arg(end)), 0);
    m_peer.send(QByteArray("\n\x03", 2));
    ASSERT_TRUE(spinUntil([&] { return m_log.count(QStringLiteral("data:%1").arg(end)) == 1; }));
}

TEST_F(SerialLinkTest, ArrivalComesBeforeTheDataTriggersOfItsChunk)
{
    const auto lf = m_link.addDataTrigger("\n");
    m_peer.send("/ABC5\r\n");
    ASSERT_TRUE(spinUntil([&] { return m_log.count(QStringLiteral("data:%1").arg(lf)) == 1; }));
    const auto avail = std::find_if(m_log.events.begin(), m_log.events.end(),
                                    [](const QString &e) { return e.startsWith(QStringLiteral("avail:")); });
    const auto data = std::find(m_log.events.begin(), m_log.events.end(), QStringLiteral("data:%1").arg(lf));
    // If no arrival was logged, avail is the end iterator, which is not less than data, so a
    // missing entry fails here too.
    EXPECT_LT(avail, data);
}

TEST_F(SerialLinkTest, TriggerRemovedByTheArrivalHandlerDoesNotFire)
{
    const auto ack = m_link.addDataTrigger(QByteArray("\x06", 1));
    // The arrival signal comes before the chunk is matched, so this removal takes effect between
    // the arrival of the byte and the search for it.
    QObject::connect(&m_link, &TriggerPort::triggerAvail, &m_link, [&] { m_link.removeTrigger(ack); });
    m_peer.send(QByteArray("\x06", 1));
    ASSERT_TRUE(spinUntil([&] { return m_link.bytesReceived() == 1; }));
    // One more turn of the event loop, so that a trigger signal still queued would reach the log
    // before it is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.count(QStringLiteral("data:%1").arg(ack)), 0);
}

TEST_F(SerialLinkTest, TriggerAddedDuringAChunkSeesOnlyLaterBytes)
{
    TriggerPort::Handle late = 0;
    QObject::connect(&m_link, &TriggerPort::triggerAvail, &m_link, [&] {
        // Zero stands for "not added yet", which relies on handles being nonzero. The guard also
        // keeps the second arrival from adding another trigger.
        if (late == 0)
            late = m_link.addDataTrigger("X");
    });
    m_peer.send("X");
    ASSERT_TRUE(spinUntil([&] { return late != 0; }));
    QCoreApplication::processEvents();
    // The "X" that was arriving when the trigger was added does not count for it; the next one
    // does.
    EXPECT_EQ(m_log.count(QStringLiteral("data:%1").arg(late)), 0);
    m_peer.send("X");
    ASSERT_TRUE(spinUntil([&] { return m_log.count(QStringLiteral("data:%1").arg(late)) == 1; }));
}

TEST_F(SerialLinkTest, TimerTriggerFiresAfterItsTicksAndNotWhenRemoved)
{
    // At scale 1.0 a tick is about 55 ms (182 ticks are 10000 ms), so here it is about 2.7 ms and
    // the two ticks set below take about 5.5 ms.
    ScopedTickScale fast(0.05);
    const auto kept = m_link.addTimerTrigger();
    const auto dropped = m_link.addTimerTrigger();
    m_link.setTimerTrigger(kept, 2);
    m_link.setTimerTrigger(dropped, 2);
    m_link.removeTrigger(dropped);
    ASSERT_TRUE(spinUntil([&] { return m_log.count(QStringLiteral("timer:%1").arg(kept)) == 1; }));
    // The condition never holds, so this simply waits 50 ms, several times the trigger's period. A
    // timer that repeated, or the removed one, would show up in the counts.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(m_log.count(QStringLiteral("timer:%1").arg(dropped)), 0);
    EXPECT_EQ(m_log.count(QStringLiteral("timer:%1").arg(kept)), 1);
}

TEST_F(SerialLinkTest, CloseDropsEveryTriggerAndReportsOnce)
{
    ScopedTickScale fast(0.05);
    const auto timer = m_link.addTimerTrigger();
    m_link.setTimerTrigger(timer, 1);
    m_link.addDataTrigger("A");
    m_link.close();
    // The second close finds the link closed already and must not report it again.
    m_link.close();
    EXPECT_EQ(m_link.triggerCount(), 0);
    EXPECT_EQ(m_log.count(QStringLiteral("closed")), 1);
    // One tick is about 2.7 ms at this scale, so a timer that outlived the close would have fired
    // well within 40 ms.
    spinUntil([] { return false; }, 40);
    EXPECT_EQ(m_log.count(QStringLiteral("timer:%1").arg(timer)), 0);
}

TEST_F(SerialLinkTest, PseudoTerminalRunsSoftwareParity)
{
    EXPECT_TRUE(m_link.softwareParity());
    // "/?!" CR LF: '/' 0x2F has five ones -> 0xAF; '?' 0x3F six -> 0x3F;
    // '!' 0x21 two -> 0x21; CR 0x0D three -> 0x8D; LF 0x0A two -> 0x0A.
    ASSERT_TRUE(m_link.write("/?!\r\n"));
    ASSERT_TRUE(spinUntil([&] { return m_peer.received().size() == 5; }));
    EXPECT_EQ(m_peer.received(), QByteArray::fromHex("af3f218d0a"));

    QByteArray got;
    QObject::connect(&m_link, &TriggerPort::triggerAvail, [&](const QByteArray &b) { got += b; });
    // The other direction: the link drops the top bit before it reports the bytes. '1' is 0x31
    // with three ones, so it travels as 0xB1 and comes out as 0x31.
    m_peer.send(QByteArray::fromHex("af b1 8d 0a"));
    ASSERT_TRUE(spinUntil([&] { return got.size() == 4; }));
    EXPECT_EQ(got, QByteArray("/1\r\n"));
}

TEST_F(SerialLinkTest, FallbacksAreAnnouncedOncePerLink)
{
    QStringList notices;
    QObject::connect(&m_link, &TriggerPort::notice, [&](const QString &m) { notices << m; });
    // The device is opened again without a close in between. What has been announced is remembered
    // across opens, so the second call adds no notice.
    ASSERT_TRUE(m_link.openDevice(m_peer.slavePath(), 300, SerialLineMode::Iec7E1Rs485));
    ASSERT_TRUE(m_link.openDevice(m_peer.slavePath(), 300, SerialLineMode::Iec7E1Rs485));
    // The parity fallback was announced at the first open of the fixture;
    // the missing RS-485 mode is announced once.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_TRUE(notices.at(0).contains(QStringLiteral("RS-485")));
}

TEST_F(SerialLinkTest, BaudSwitchWaitsForTheBytesWrittenBefore)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\x06050"
    // would be read as one escape.
    ASSERT_TRUE(m_link.write(QByteArray("\x06" "050\r\n", 6)));
    // The call may return with the change still pending. The six bytes before it and the "R"
    // written meanwhile must all arrive, seven in total.
    m_link.setBaudRate(9600);
    ASSERT_TRUE(m_link.write("R"));
    ASSERT_TRUE(spinUntil([&] { return !m_link.baudChangePending(); }));
    EXPECT_EQ(m_link.baudRate(), 9600);
    ASSERT_TRUE(spinUntil([&] { return m_peer.received().size() == 7; }));
    EXPECT_EQ(m_peer.received().right(1), QByteArray::fromHex("d2")); // "R" with its parity bit
}

TEST_F(SerialLinkTest, WriteOnAClosedLinkFailsWithTheDevice)
{
    m_link.close();
    EXPECT_FALSE(m_link.write("x"));
    // The path outlives the close, so the message can still name the device.
    EXPECT_TRUE(m_link.lastError().contains(m_peer.slavePath()));
}

class SerialDeviceTableTest : public StationFixture {};

TEST_F(SerialDeviceTableTest, MapsComNumbersToDevices)
{
    // COM numbers start at 1 and ttyS numbers at 0, hence 12 gives ttyS11. Number 0 has no device
    // and gives an empty path.
    EXPECT_EQ(SerialDeviceTable::devicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(SerialDeviceTable::devicePath(12), QStringLiteral("/dev/ttyS11"));
    EXPECT_TRUE(SerialDeviceTable::devicePath(0).isEmpty());
    SerialDeviceTable::setDevicePath(3, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialDeviceTable::devicePath(3), QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(SerialDeviceTableTest, UnopenableDeviceNamesPortAndPath)
{
    SerialDeviceTable::setDevicePath(7, pathIn(QStringLiteral("no-such-tty")));
    SerialLink link;
    EXPECT_FALSE(link.open(7, 300, SerialLineMode::Iec7E1));
    EXPECT_TRUE(link.lastError().contains(QStringLiteral("COM7")));
    EXPECT_TRUE(link.lastError().contains(QStringLiteral("no-such-tty")));
}

TEST(SocketLinkTest, TriggersWorkOverTcpWithSoftwareParity)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    SocketLink link;
    EventLog log;
    log.attach(link);
    ASSERT_TRUE(link.open(QStringLiteral("127.0.0.1"), server.serverPort(), true));
    // open() returns before the connection stands. Both ends are awaited, because
    // nextPendingConnection() gives null while the server has none.
    ASSERT_TRUE(spinUntil([&] { return link.isOpen() && server.hasPendingConnections(); }));
    QTcpSocket *peer = server.nextPendingConnection();
    const auto etx = link.addDataTrigger(QByteArray("\x03", 1));
    peer->write(QByteArray::fromHex("02 b1 83"));   // STX '1' ETX, parity bits set
    ASSERT_TRUE(spinUntil([&] { return log.count(QStringLiteral("data:%1").arg(etx)) == 1; }));
    // Entry 0 is "opened". The top bits are gone: 0xB1 became 0x31, and 0x83 became 0x03 although
    // its count of ones is odd.
    EXPECT_EQ(log.events.at(1), QStringLiteral("avail:023103"));
    ASSERT_TRUE(link.write("1"));
    ASSERT_TRUE(spinUntil([&] { return peer->bytesAvailable() == 1; }));
    EXPECT_EQ(peer->readAll(), QByteArray::fromHex("b1"));
    peer->close();
    ASSERT_TRUE(spinUntil([&] { return log.count(QStringLiteral("closed")) == 1; }));
}

TEST(SocketLinkTest, PortOutsideRangeIsRefused)
{
    SocketLink link;
    // The number must be checked before it is narrowed to 16 bits, where 70000 would wrap to the
    // valid port 4464.
    EXPECT_FALSE(link.open(QStringLiteral("127.0.0.1"), 70000, true));
    EXPECT_TRUE(link.lastError().contains(QStringLiteral("1..65535")));
}

TEST(TickClockTest, TicksFollowTheScale)
{
    ScopedTickScale real(1.0);
    EXPECT_EQ(TickClock::ticksToMs(182), 10000);
    EXPECT_EQ(TickClock::ticksToMs(0), 0);
    TickClock::setScale(0.001);
    // One tick at this scale is about 0.055 ms, yet it gives 1 and not 0, so a short wait does not
    // vanish. Zero ticks stay zero.
    EXPECT_EQ(TickClock::ticksToMs(1), 1);
    EXPECT_EQ(TickClock::ticksToMs(182), 10);
}

TEST_F(SerialLinkTest, EchoOfTheBytesWrittenIsTakenOff)
{
    QByteArray got;
    QObject::connect(&m_link, &TriggerPort::triggerAvail, [&](const QByteArray &b) { got += b; });
    const auto ack = m_link.addDataTrigger(QByteArray("\x06", 1));
    ASSERT_TRUE(m_link.write(QByteArray("\x06" "051\r\n", 6)));
    // The echo comes back in two pieces, then the meter's reply.
    m_peer.send(QByteArray::fromHex("06b0"));
    // A pause, so that the link meets the first piece of the echo on its own and has to remember
    // how far it has matched.
    spinUntil([] { return false; }, 20);
    m_peer.send(QByteArray::fromHex("35b18d0a"));
    m_peer.send(QByteArray::fromHex("8150"));
    ASSERT_TRUE(spinUntil([&] { return got.size() == 2; }));
    // The echo is matched on seven-bit values: 0xB0 counts as the '0' that was written. Only the
    // reply is left, 0x81 as 0x01 and 0x50 as 'P'.
    EXPECT_EQ(got, QByteArray("\x01P"));
    // The echo contains the trigger's byte 0x06, so it has to be taken off before the triggers are
    // matched.
    EXPECT_EQ(m_log.count(QStringLiteral("data:%1").arg(ack)), 0);
}

TEST_F(SerialLinkTest, ReplyThatBeginsLikeTheRequestIsDelivered)
{
    ScopedTickScale fast(0.05);
    QByteArray got;
    QObject::connect(&m_link, &TriggerPort::triggerAvail, [&](const QByteArray &b) { got += b; });
    ASSERT_TRUE(m_link.write("/?1!\r\n"));
    m_peer.send(QByteArray::fromHex("af"));   // "/" alone: an echo or the identification
    // The byte equals the start of the request, so it may be held back as an echo, but it must be
    // handed over even when nothing follows.
    ASSERT_TRUE(spinUntil([&] { return got == "/"; }, 2000));
    m_peer.send("V");
    // The held byte is delivered once and ahead of the next one, with neither lost nor repeated.
    ASSERT_TRUE(spinUntil([&] { return got == "/V"; }));
}
