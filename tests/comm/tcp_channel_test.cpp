/*
 * Runs a TCP channel against a meter simulator and checks what reaches the outside: finished
 * reads, session ends, log lines, the memo and the bytes the meter received. The usual path is to
 * set faults and timing, queue jobs, start a session and spin until sessionsDone has moved. The
 * fixture's reads, logs and sessionsDone collect the results, so they build up over a test unless
 * a round clears them. A failed read is repeated up to a third attempt, so tests that want a
 * single report queue a job that is already at attempt 3 with none left.
 */
#include "tcp_channel_fixture.h"

#include "comm/iec_frames.h"
#include "comm/kanal_log.h"
#include "comm/kanal_panel_state.h"

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {
// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port is 0 and bind lets the kernel pick a free port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // getsockname reads this as the room available and writes back the real length; the call is
    // what reveals the port the kernel picked.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    // The socket was bound but never put into listening, and is closed by now, so a connect to
    // this port is refused at once. The port is stored in network byte order and must be turned
    // round before use as a number.
    return ntohs(addr.sin_port);
}
} // namespace

TEST_F(TcpChannelTest, GoodTableReadout)
{
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->ISetOperationTimeoutMs(60000);
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 1u);
    const ReadDone &r = reads[0];
    EXPECT_TRUE(r.ok) << r.sonuc.toStdString();
    EXPECT_EQ(r.sonuc, QString());
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows:
    // unsplit, the zeros of "0.0.0" would become part of the escape.
    EXPECT_TRUE(r.memo.startsWith(QStringLiteral("/VLK5VemraSim\r\n\x02" "0.0.0(12345678)")));
    EXPECT_TRUE(r.memo.contains(QStringLiteral("!\r\n\x03")));
    EXPECT_FALSE(r.ctx.BccError);
    EXPECT_EQ(r.ctx.SayId, 7);
    EXPECT_EQ(r.ctx.ConnectionType, QStringLiteral("TCPIP"));
    // Attempts count from 1, so a first success reads 1 of 3 with nothing pending.
    EXPECT_EQ(r.ctx.RetryAttempt, 1);
    EXPECT_EQ(r.ctx.RetryMax, 3);
    EXPECT_FALSE(r.ctx.RetryPending);
    EXPECT_TRUE(logged(QStringLiteral("[TCP] Readout OK. ")));
    EXPECT_TRUE(channel->IsIdle());
    EXPECT_EQ(channel->durum(), QStringLiteral("Bosta"));
    EXPECT_TRUE(channel->memoLog().contains(QStringLiteral("-* TABLO / 0 [")));
    // The sign-on left with even parity in every byte.
    const std::string received = meter->receivedBytes();
    // A sign-on with an eight-digit address is 13 bytes: "/?" is 2, 12345678 is 8, "!" is 1 and CR
    // LF is 2.
    ASSERT_GE(received.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        // Count the one bits, parity bit included. For example '/' is 0x2F with five ones, so even
        // parity sets bit 7 and it leaves as 0xAF with six.
        int ones = 0;
        for (int b = 0; b < 8; ++b)
            ones += (static_cast<unsigned char>(received[i]) >> b) & 1;
        EXPECT_EQ(ones % 2, 0) << i;
    }
    // The identification came with bit 7 clear: the rest leaves in bit mode 7.
    EXPECT_NE(received.find("\x06" "050\r\n", 13), std::string::npos);
}

// At log level 2 a job's end adds its readout to the memo: what is new goes
// to the panel, not the whole memo again.
TEST_F(TcpChannelTest, AtLogLevelTwoTheReadoutIsAppendedToTheMemo)
{
    setKanalLogLevel(2);
    QStringList appended;
    int setAnew = 0;
    KanalPanelState &panel = *channel->panelState();
    QObject::connect(&panel, &KanalPanelState::memoAppended, [&appended](const QString &text) { appended << text; });
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->ISetOperationTimeoutMs(60000);
    channel->StartSession();
    // Connected only after StartSession has returned, so changes made inside that call are not
    // counted. From here a job that empties the memo adds 0, and setting it to a text adds 1,
    // which must not happen.
    QObject::connect(&panel, &KanalPanelState::memoChanged, [&setAnew, &panel] { setAnew += panel.memo().isEmpty() ? 0 : 1; });
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    // The level is set by a free function and not on this channel, so it is put back as soon as
    // the session is over, ahead of the checks on the collected text.
    setKanalLogLevel(1);
    ASSERT_EQ(appended.size(), 2);
    EXPECT_TRUE(appended[1].startsWith(QStringLiteral("-* TABLO / 0 ["))) << appended[1].toStdString();
    EXPECT_TRUE(appended[1].contains(QStringLiteral("0.0.0(12345678)")));
    EXPECT_TRUE(panel.memo().endsWith(appended[1]));
    EXPECT_EQ(setAnew, 0) << "the memo is emptied at each job's start and then only added to";
}

TEST_F(TcpChannelTest, FailedJobIsRetriedTwiceBeforeTheNextOne)
{
    MeterFaults f;
    // The first two replies carry a wrong block check, so TABLO needs three attempts. With one
    // each for SERVIS and TABLO3 that makes five reads and five connections.
    f.wrongBccFirst = 2;
    meter->setFaults(f);
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->AddToQueue(job(QStringLiteral("SERVIS"), QStringLiteral("7")));
    channel->AddToQueue(job(QStringLiteral("TABLO3"), QStringLiteral("3")));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 5u);
    // Retries go ahead of the jobs already waiting: SERVIS must not start until TABLO has
    // succeeded or used up its attempts.
    const QStringList order = {QStringLiteral("TABLO"), QStringLiteral("TABLO"), QStringLiteral("TABLO"),
                               QStringLiteral("SERVIS"), QStringLiteral("TABLO3")};
    for (size_t i = 0; i < reads.size(); ++i)
        EXPECT_EQ(reads[i].ctx.Grup, order[static_cast<int>(i)]) << i;
    EXPECT_FALSE(reads[0].ok);
    EXPECT_EQ(reads[0].sonuc, QStringLiteral(" [BCC_ERR]"));
    EXPECT_TRUE(reads[0].ctx.BccError);
    // After a block check failure the raw data is still to be saved but the database is skipped,
    // which is what the log line checked below says.
    EXPECT_FALSE(reads[0].ctx.VTKaydet);
    EXPECT_TRUE(reads[0].ctx.HamVeriKaydet);
    EXPECT_TRUE(reads[0].ctx.RetryPending);
    EXPECT_EQ(reads[1].ctx.RetryAttempt, 2);
    EXPECT_TRUE(reads[2].ok);
    EXPECT_EQ(reads[2].ctx.RetryAttempt, 3);
    EXPECT_TRUE(reads[3].ok);
    // The log names the attempt to come, not the one that failed: the failure of attempt 1 is
    // logged as 2/3, that of attempt 2 as 3/3.
    EXPECT_TRUE(logged(QStringLiteral("TABLO/0 başarısız; deneme 2/3, tekrar kuyruğa alındı.")));
    EXPECT_TRUE(logged(QStringLiteral("TABLO/0 başarısız; deneme 3/3, tekrar kuyruğa alındı.")));
    EXPECT_TRUE(logged(QStringLiteral("[TCP] Baglanti/okuma hatasi; yeniden baglanmadan once 3 sn bekleniyor.")));
    EXPECT_TRUE(logged(QStringLiteral("BCC hatasi: ham veri zorunlu kaydediliyor, Excel/VT atlandı.")));
    EXPECT_EQ(meter->connectionCount(), 5); // a fresh connection per attempt
}

TEST_F(TcpChannelTest, ThirdBlockCheckFailureOfACompleteReplyIsAccepted)
{
    MeterFaults f;
    // All three attempts get a wrong block check. The first two fail and are retried; the third
    // has no retry behind it, so the complete reply is kept.
    f.wrongBccFirst = 3;
    meter->setFaults(f);
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_TRUE(reads[2].ok);
    // The read counts as good and goes to the database, with BccError cleared, so this mark in the
    // result is what still tells it from a verified one.
    EXPECT_EQ(reads[2].sonuc, QStringLiteral("[BCC_UNVERIFIED_ACCEPTED]"));
    EXPECT_FALSE(reads[2].ctx.BccError);
    EXPECT_TRUE(reads[2].ctx.VTKaydet);
    EXPECT_TRUE(logged(QStringLiteral("Ucuncu denemede BCC dogrulanamadi")));
}

TEST_F(TcpChannelTest, SilentMeterEndsEachAttemptByTheReadTimeout)
{
    MeterFaults f;
    f.silent = true;
    meter->setFaults(f);
    TfrmKanalThrd::Timing timing;
    // Shrinks the channel's own pauses so that three attempts end quickly. The read timeout is
    // given in real milliseconds and is reported unscaled, as 150.
    timing.timeScale = 0.01;
    timing.readTimeoutMs = 150;
    channel->setTiming(timing);
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 3u);
    for (const ReadDone &r : reads) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.sonuc, QStringLiteral(" Timeout(150ms) IdentTimeout"));
        EXPECT_TRUE(r.memo.isEmpty());
    }
    EXPECT_FALSE(reads[2].ctx.RetryPending);
    EXPECT_TRUE(logged(QStringLiteral("[TCP] Ident yaniti gelmedi (timeout 150ms)")));
}

TEST_F(TcpChannelTest, RefusedAndInvalidPortsFailWithAConnectionError)
{
    const int port = closedPort();
    auto refused = job(QStringLiteral("TABLO"), QStringLiteral("0"), QString::number(port));
    refused->RetryAttempt = 3; // last attempt: one report
    refused->RetryLeft = 0;
    channel->AddToQueue(std::move(refused));
    // 70000 lies above 65535 and cannot be a port. The channel refuses it with a text of its own
    // instead of the system's "Connection refused", and the session still runs to its end.
    auto invalid = job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("70000"));
    invalid->RetryAttempt = 3;
    invalid->RetryLeft = 0;
    channel->AddToQueue(std::move(invalid));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_FALSE(reads[0].ok);
    EXPECT_TRUE(reads[0].memo.isEmpty());
    EXPECT_EQ(reads[0].sonuc, QStringLiteral("Baglanti hatasi: Connection refused"));
    EXPECT_TRUE(logged(QStringLiteral("[TCP] TCP baglanti hatasi (127.0.0.1:%1): Connection refused").arg(port)));
    EXPECT_EQ(reads[1].sonuc, QStringLiteral("Baglanti hatasi: gecersiz TCP portu 70000 (1..65535)"));
}

TEST_F(TcpChannelTest, TotalTimeOfAJobEndsASilentMeter)
{
    MeterFaults f;
    f.silent = true;
    meter->setFaults(f);
    TfrmKanalThrd::Timing timing;
    timing.timeScale = 0.01;
    timing.readTimeoutMs = 20000; // only the total time can end the attempt
    channel->setTiming(timing);
    channel->ISetOperationTimeoutMs(1000);
    auto j = job(QStringLiteral("TABLO"), QStringLiteral("0"));
    j->RetryAttempt = 3;
    j->RetryLeft = 0;
    channel->AddToQueue(std::move(j));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_FALSE(reads[0].ok);
    EXPECT_EQ(reads[0].sonuc, QStringLiteral("OPERATION_TIMEOUT"));
    EXPECT_TRUE(reads[0].memo.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("[TCP] Sayaç toplam işlem süresi doldu: 12345678")));
    // The worker must already be gone when the session reports its end, although its read could
    // have waited 20 seconds.
    EXPECT_FALSE(channel->workerRunning());
}

TEST_F(TcpChannelTest, OperandThatWouldBreakAFrameEndsTheJobWithoutRetry)
{
    auto bad = job(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    // Operands stand between parentheses in a frame, so the ')' would close this one after "pa"
    // and leave "ss" as stray bytes.
    bad->SayPws = QStringLiteral("pa)ss");
    channel->AddToQueue(std::move(bad));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].sonuc, QStringLiteral("GecersizOperand"));
    EXPECT_FALSE(reads[0].ctx.RetryPending);
    // The operand is checked before the channel connects, so the meter never sees the job. A retry
    // would meet the same operand, hence none is queued.
    EXPECT_EQ(meter->connectionCount(), 0);
    // The refused password must not show up in the log; the message names only which operand was
    // wrong. std::as_const keeps the loop from detaching the shared Qt list.
    for (const QString &line : std::as_const(logs))
        EXPECT_FALSE(line.contains(u"pa)ss"));
    EXPECT_TRUE(logged(QStringLiteral("Operand hatasi (sifre)")));
}

TEST_F(TcpChannelTest, AbandonMidReadoutDeliversNoCompletion)
{
    MeterFaults f;
    // Sending one byte at a time stretches the readout, which leaves time to stop the session in
    // the middle of it.
    f.byteAtATime = true;
    meter->setFaults(f);
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] {
        int sent = 0;
        // 'T' marks a byte sent by the meter. The identification "/VLK5VemraSim" with CR LF is
        // only 15 bytes, so more than 40 means that table data is flowing.
        for (const auto &e : meter->byteLog())
            sent += e.direction == 'T';
        return sent > 40; // inside the readout
    }));
    channel->StopSession();
    // Checked without running the event loop in between: StopSession itself must leave the channel
    // idle.
    EXPECT_TRUE(channel->IsIdle());
    // The worker's socket closes at once; the simulator sees the link go.
    ASSERT_TRUE(spinUntil([this] {
        for (const auto &e : meter->byteLog())
            if (e.direction == 'C')
                return true;
        return false;
    }));
    // Gives a completion that was already posted the time to arrive, so the two checks below would
    // catch it.
    spinFor(100);
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(sessionsDone, 0);
    EXPECT_TRUE(channel->logLines().last().endsWith(QStringLiteral("] Oturum durduruldu")));
}

// Same channel and fixture, but the meter describes itself with a table long enough to pass the
// channel's size warning.
class LongReadoutTest : public TcpChannelTest
{
protected:
    MeterIdentity identity() const override
    {
        MeterIdentity id;
        id.tabloFillerLines = 31100; // about 1.2 MB
        return id;
    }
};

TEST_F(LongReadoutTest, OverAMegabyteKeepsEveryCharacter)
{
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_TRUE(reads[0].ok) << reads[0].sonuc.toStdString();
    EXPECT_GT(reads[0].memo.size(), 1'200'000);
    // With 31100 filler lines numbered from 0, this is the last one, so finding it shows that the
    // end of the readout was kept.
    EXPECT_TRUE(reads[0].memo.contains(QStringLiteral("96.99.31099(")));
    // Passing the limit only logs a warning; the read stays good and whole. The size is cut to
    // full KB: 1,200,100 characters give 1171.
    EXPECT_TRUE(logged(QStringLiteral("[TCP] [UYARI] FBuf sınırını aştı: %1KB (max: 976KB). Okuma tamamlandı.")
                           .arg(reads[0].memo.size() / 1024)));
}

TEST_F(TcpChannelTest, StopRacingTheCompletionNeverFinishesTwice)
{
    for (int round = 0; round < 40; ++round) {
        reads.clear();
        sessionsDone = 0;
        // Drops the memory of the last close; otherwise the next round would sit out the reopen
        // pause before connecting.
        ForgetTcpKanalCloses();
        channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
        channel->StartSession();
        // The byte log grows over all rounds. Searching from this index keeps an ETX of an earlier
        // round from ending the wait too soon.
        const size_t before = meter->byteLog().size();
        // Wait until the meter has sent its whole readout, then stop at
        // once: the completion may already be on its way.
        ASSERT_TRUE(spinUntil([&] {
            const auto log = meter->byteLog();
            // The mask drops the parity bit, so ETX is found whether or not the meter sends
            // parity.
            for (size_t i = before; i < log.size(); ++i)
                if (log[i].direction == 'T' && (log[i].byte & 0x7F) == Iec::ETX)
                    return true;
            return reads.size() == 1;
        }));
        // Even rounds stop the session in the race; odd rounds let it finish and show that the
        // read does arrive when nobody interferes.
        if (round % 2 == 0)
            channel->StopSession();
        spinUntil([&] { return !channel->workerRunning() || reads.size() == 1; }, 5000);
        spinFor(20);
        EXPECT_LE(reads.size(), 1u) << round;
        EXPECT_LE(sessionsDone, 1) << round;
        if (round % 2 == 0) {
            // After a stop either outcome is fine, but the two must agree: a read with its session
            // end, or neither. One without the other would be half a completion.
            EXPECT_EQ(reads.size(), static_cast<size_t>(sessionsDone)) << round;
        } else {
            EXPECT_EQ(reads.size(), 1u) << round;
        }
        EXPECT_TRUE(spinUntil([&] { return channel->IsIdle(); }, 5000));
    }
}

TEST_F(TcpChannelTest, SecondSessionWaitsForTheReopenPause)
{
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->StartSession();
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; }));
    TfrmKanalThrd::Timing timing;
    // The pause is 5000 ms at full scale, so 0.2 gives 1000 ms.
    timing.timeScale = 0.2; // a 1000 ms reopen pause, long enough to be seen
    timing.readTimeoutMs = 2000;
    channel->setTiming(timing);
    channel->AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    channel->StartSession();
    // Looked at right after StartSession, while the pause is still running: the channel waits, and
    // waiting does not count as idle.
    EXPECT_EQ(channel->durum(), QStringLiteral("Bekliyor"));
    EXPECT_FALSE(channel->IsIdle());
    EXPECT_TRUE(logged(QStringLiteral("Ayni baglanti yeni kapandi; port acilmadan once ")));
    ASSERT_TRUE(spinUntil([this] { return sessionsDone == 2; }));
    EXPECT_EQ(reads.size(), 2u);
}

TEST_F(TcpChannelTest, TotalTimeRacingTheCompletionReportsOnce)
{
    // A later attempt keeps the start tick it carries: started almost a whole
    // total time ago, its timer fires while the readout is arriving.
    channel->ISetOperationTimeoutMs(1000);
    int timedOut = 0;
    for (int round = 0; round < 40; ++round) {
        reads.clear();
        sessionsDone = 0;
        ForgetTcpKanalCloses();
        auto j = job(QStringLiteral("TABLO"), QStringLiteral("0"));
        j->RetryAttempt = 3;
        j->RetryLeft = 0;
        // Leaves round % 8 milliseconds of the 1000: round 0 is already due, round 7 has 7 ms
        // left. Forty rounds go through these eight offsets five times, so the timer falls at
        // different points of the readout.
        j->OperationStartedAtTick = kanalTickMs() - 1000 + static_cast<std::uint64_t>(round % 8);
        channel->AddToQueue(std::move(j));
        channel->StartSession();
        ASSERT_TRUE(spinUntil([this] { return sessionsDone == 1; })) << round;
        spinFor(15); // a late completion would arrive now
        ASSERT_EQ(reads.size(), 1u) << round;
        EXPECT_EQ(sessionsDone, 1) << round;
        if (reads[0].sonuc.contains(u"OPERATION_TIMEOUT")) {
            ++timedOut;
            EXPECT_FALSE(reads[0].ok);
        }
    }
    // At least one round must have timed out, or the timer never took part and the test proved
    // nothing about the race.
    EXPECT_GT(timedOut, 0);
}
