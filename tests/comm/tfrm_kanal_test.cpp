// The serial reading channel without a meter: its queue, log panel and the
// failure to open a port.
#include "comm/kanal_log.h"
#include "comm/serial_device_table.h"
#include "comm/tfrm_kanal.h"
#include "comm/tick_clock.h"

#include "pty_peer.h"
#include "support/station_fixture.h"

namespace {

// Exercises a TfrmKanal without a simulated meter: on its own, with a device path that does not
// exist, or against a PtyPeer whose bytes the test sends by hand. A test that needs a port maps a
// COM number to a path in SerialDeviceTable before it starts the session, and the queued job picks
// that path through its ComPort. Results come back through the channel's callbacks, which run
// while spinUntil turns the event loop, so tests wait on a counter or on received bytes and only
// then check.
class TfrmKanalTest : public StationFixture {};

// Builds a new job on each call because AddToQueue takes ownership of the one it is given. com
// must be a number whose device path the test has set.
PSayacNokta tableJob(int com)
{
    auto job = std::make_unique<TSayacNokta>();
    job->Grup = QStringLiteral("TABLO");
    job->Komut = QStringLiteral("0");
    job->SaySer = QStringLiteral("1");
    job->Cikis = QStringLiteral("Optic");
    job->ComPort = com;
    job->Baud = 300;
    return job;
}

} // namespace

TEST_F(TfrmKanalTest, LogPanelIsCutBackToItsLastTwoHundredLines)
{
    TfrmKanal kanal;
    // StopSession writes to the log even when no session is running, which fills the panel without
    // a port. After 401 calls exactly 200 lines must be left.
    for (int i = 0; i < 401; ++i)
        kanal.StopSession();
    EXPECT_EQ(kanal.logLines().size(), 200);
}

TEST_F(TfrmKanalTest, EmptyQueueStartsNothingAndTheChannelStaysIdle)
{
    TfrmKanal kanal;
    int sessions = 0;
    kanal.ISetOnSessionDone([&](IKanalChannel *) { ++sessions; });
    kanal.StartSession();
    EXPECT_TRUE(kanal.IsIdle());
    EXPECT_EQ(kanal.durum(), QStringLiteral("Bosta"));
    // Starting with an empty queue does not call the session-done callback, so a caller must not
    // wait for it.
    EXPECT_EQ(sessions, 0);
    // 999 is just below the smallest value accepted and leaves the preset three minutes in place;
    // 1000 is taken.
    kanal.ISetOperationTimeoutMs(999);
    EXPECT_EQ(kanal.operationTimeoutMs(), 180000);
    kanal.ISetOperationTimeoutMs(1000);
    EXPECT_EQ(kanal.operationTimeoutMs(), 1000);
}

// A port that fails to open uses up attempts like a failed read: three results, then the end of
// the session. The text has to name both the COM port and the device path behind it.
TEST_F(TfrmKanalTest, PortThatCannotOpenFailsEachAttemptWithAConnectionError)
{
    ScopedTickScale fast(0.02);
    SerialDeviceTable::setDevicePath(9, pathIn(QStringLiteral("missing-tty")));
    TfrmKanal kanal;
    kanal.ISetKanalAd(QStringLiteral("OPT@COM9"));
    QStringList results;
    std::vector<bool> retryPending;
    int sessions = 0;
    kanal.ISetOnReadDone([&](IKanalChannel *, const TSayacKontekst &ctx, const QString &, bool ok, const QString &sonuc) {
        EXPECT_FALSE(ok);
        results << sonuc;
        retryPending.push_back(ctx.RetryPending);
    });
    kanal.ISetOnSessionDone([&](IKanalChannel *) { ++sessions; });
    kanal.AddToQueue(tableJob(9));
    EXPECT_EQ(kanal.QueueCount(), 1);
    kanal.StartSession();
    ASSERT_TRUE(spinUntil([&] { return sessions == 1; }, 20000));
    ASSERT_EQ(results.size(), 3);
    EXPECT_TRUE(results[0].startsWith(QStringLiteral("CONNECTION_ERROR: ")));
    EXPECT_TRUE(results[0].contains(QStringLiteral("COM9")));
    EXPECT_TRUE(results[0].contains(QStringLiteral("missing-tty")));
    // The first two failures announce a further attempt; the third is the job's final result.
    EXPECT_EQ(retryPending, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(kanal.IsIdle());
    EXPECT_EQ(kanal.durum(), QStringLiteral("Bosta"));
}

// Stopping drops the running attempt and the job still queued, and neither is reported: no
// ReadDone and no session end.
TEST_F(TfrmKanalTest, StopSessionMidAttemptMakesNoFurtherCalls)
{
    ScopedTickScale fast(0.02);
    PtyPeer peer;   // a line with nobody answering
    ASSERT_TRUE(peer.isValid());
    SerialDeviceTable::setDevicePath(8, peer.slavePath());
    TfrmKanal kanal;
    int calls = 0;
    kanal.ISetOnReadDone([&](IKanalChannel *, const TSayacKontekst &, const QString &, bool, const QString &) { ++calls; });
    kanal.ISetOnSessionDone([&](IKanalChannel *) { ++calls; });
    kanal.AddToQueue(tableJob(8));
    kanal.AddToQueue(tableJob(8));
    kanal.StartSession();
    // Bytes at the peer prove that the attempt is under way, so the stop does not merely empty a
    // queue.
    ASSERT_TRUE(spinUntil([&] { return !peer.received().isEmpty(); }));
    kanal.StopSession();
    EXPECT_TRUE(kanal.IsIdle());
    EXPECT_EQ(kanal.QueueCount(), 0);
    // 400 ticks are more than twice the data time-out of 182, about 440 ms at this scale, so a
    // timer that survived the stop would fire within this wait.
    spinUntil([] { return false; }, TickClock::ticksToMs(400));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(kanal.logLines().last().contains(QStringLiteral("Oturum durduruldu")));
}

TEST_F(TfrmKanalTest, LineThatHangsUpEndsTheAttemptAtOnce)
{
    // The data time-out (182 ticks, 1 s here) must stay well behind the hang-up
    // even on a loaded machine; the later attempts fail at their open.
    ScopedTickScale fast(0.1);
    PtyPeer peer;
    ASSERT_TRUE(peer.isValid());
    SerialDeviceTable::setDevicePath(8, peer.slavePath());
    TfrmKanal kanal;
    kanal.ISetOperationTimeoutMs(120000);
    QStringList results;
    int sessions = 0;
    kanal.ISetOnReadDone([&](IKanalChannel *, const TSayacKontekst &, const QString &, bool, const QString &sonuc) {
        results << sonuc;
    });
    kanal.ISetOnSessionDone([&](IKanalChannel *) { ++sessions; });
    kanal.AddToQueue(tableJob(8));
    kanal.StartSession();
    ASSERT_TRUE(spinUntil([&] { return !peer.received().isEmpty(); }));
    // The sign-on has already arrived here, so the first attempt is cut off while waiting for its
    // answer and not at its open.
    peer.hangUp();
    ASSERT_TRUE(spinUntil([&] { return sessions == 1; }, 20000));
    ASSERT_EQ(results.size(), 3);
    for (const QString &sonuc : results)
        EXPECT_TRUE(sonuc.startsWith(QStringLiteral("CONNECTION_ERROR: "))) << sonuc.toStdString();
}

// An EOT ending is not enough for success: the body "X!" holds no value, so the attempt has to
// fail with a result text of its own.
TEST_F(TfrmKanalTest, TableEndedByEotWithoutValuesFails)
{
    ScopedTickScale fast(0.02);
    PtyPeer peer;
    ASSERT_TRUE(peer.isValid());
    SerialDeviceTable::setDevicePath(8, peer.slavePath());
    TfrmKanal kanal;
    QStringList results;
    std::vector<bool> oks;
    int sessions = 0;
    kanal.ISetOnReadDone([&](IKanalChannel *, const TSayacKontekst &, const QString &, bool ok, const QString &sonuc) {
        results << sonuc;
        oks.push_back(ok);
    });
    kanal.ISetOnSessionDone([&](IKanalChannel *) { ++sessions; });
    PSayacNokta last = tableJob(8);
    last->RetryAttempt = 3;   // the last attempt: no retry follows
    last->RetryLeft = 0;
    kanal.AddToQueue(std::move(last));
    kanal.StartSession();
    // The sign-on request ends with "!" CR LF; CR carries its parity bit.
    ASSERT_TRUE(spinUntil([&] { return peer.received().endsWith(QByteArray::fromHex("218d0a")); }));
    peer.send(QByteArray::fromHex("af56cc4b350d0a"));   // "/VLK5" CR LF with parity
    // ACK is 0x06 with two bits set, so it arrives without a parity bit and can be searched for as
    // it is. The table may follow only after this option select.
    ASSERT_TRUE(spinUntil([&] { return peer.received().contains('\x06'); }));
    // STX 0x02 has one bit set and is sent as 0x82, "X" 0x58 has three and becomes 0xd8, while "!"
    // 0x21 has two and stays as it is.
    peer.send(QByteArray::fromHex("82d82184"));          // STX "X!" EOT
    ASSERT_TRUE(spinUntil([&] { return sessions == 1; }));
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(oks[0]);
    EXPECT_EQ(results[0], QStringLiteral("EOT_INVALID"));
}
