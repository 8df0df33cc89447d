/*
 * Runs the classic engine against meters on local TCP sockets and checks which bit mode it settles
 * on, what it stores and logs, and how a run ends when the far end misbehaves. Most tests set the
 * faults, start the fixture's meter with them, queue jobs and let the run reach its end before
 * they look at the stored readouts, the logs and the queue. The identification tests replace that
 * meter with a bare server of their own, because they need exact reply bytes, and stop the engine
 * by hand once its acknowledgement has arrived.
 */
#include "klasik_engine_fixture.h"

#include "comm/socket_error_texts.h"
#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Pairs the way the meter sends its replies with the bit mode the engine must report: plain
// replies give 7, replies with parity give 8. Every test of the suite runs once with each pair.
struct BitCase
{
    const char *name;
    bool parityReplies;
    int expectedBit;
};

class KlasikEngineTcpBitTest : public KlasikEngineTest, public ::testing::WithParamInterface<BitCase>
{
};

} // namespace

TEST_P(KlasikEngineTcpBitTest, TableIsReadInTheIdentificationsBitMode)
{
    MeterFaults faults;
    // The faults must be complete before startTcpMeter, which is handed them as they stand at that
    // moment.
    faults.parityReplies = GetParam().parityReplies;
    startTcpMeter(faults);
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    ASSERT_TRUE(runToEnd());
    // The mode is still readable after the run has ended and the port is closed, so ending a run
    // must not reset it.
    EXPECT_EQ(engine->bitMode(), GetParam().expectedBit);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rType, QStringLiteral("TABLO"));
    // The stored text is clean 7-bit text whatever the line carried.
    EXPECT_TRUE(stored[0].raw.contains("96.1.0(12345678)"));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Readout OK.")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("TCP-IP bağlantısı kuruldu  ")));
    EXPECT_FALSE(engine->isPortOpen());
}

TEST_P(KlasikEngineTcpBitTest, ProgrammingModeErrorIsSeenOnTheSevenBitText)
{
    MeterFaults faults;
    faults.parityReplies = GetParam().parityReplies;
    faults.errorReply = true;
    startTcpMeter(faults);
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01"), QStringLiteral("TCPIP")));
    // A second entry waits behind the failing one. Both are gone from the queue at the end and
    // nothing is stored, so the date error ends the whole run and not just its own entry.
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    ASSERT_TRUE(runToEnd());
    // With parity replies this text appears only if the error was recognised after bit 7 had been
    // taken off the received bytes.
    EXPECT_TRUE(logged(commLog, QStringLiteral("Girilen tarih aralığı başlangıcı yanlış")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("Okumayı Tekrarlayınız")));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(engine->queue().empty());
}

TEST_P(KlasikEngineTcpBitTest, LoadProfileIsStored)
{
    MeterFaults faults;
    faults.parityReplies = GetParam().parityReplies;
    startTcpMeter(faults);
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01"), QStringLiteral("TCPIP")));
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(stored.size(), 1u);
    // A profile is stored under its command, P.01, while the table test above finds the group name
    // TABLO in the same field.
    EXPECT_EQ(stored[0].rType, QStringLiteral("P.01"));
    EXPECT_TRUE(logged(commLog, QStringLiteral("IP Okuma Başladı.. ")));
}

INSTANTIATE_TEST_SUITE_P(Parity, KlasikEngineTcpBitTest,
                         ::testing::Values(BitCase{"PlainReplies", false, 7}, BitCase{"ParityReplies", true, 8}),
                         [](const ::testing::TestParamInfo<BitCase> &param) { return std::string(param.param.name); });

TEST_F(KlasikEngineTest, AttentionEndsTheSocketSessionAtOnce)
{
    MeterFaults faults;
    faults.gatewayText = "Attention:";
    startTcpMeter(faults);
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    // The second, identical entry shows that the refusal is not followed by an attempt at the next
    // one: the queue must end up empty with nothing stored.
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runToEnd());
    // Well before the 300-tick time-out.
    EXPECT_LT(clock.elapsed(), TickClock::ticksToMs(300));
    // The run has to end because of the text itself, so the time-out message must be absent as
    // well as the waiting time.
    EXPECT_FALSE(logged(commLog, QStringLiteral("Okuma Zaman aşımı")));
    EXPECT_TRUE(logged(commLog, QStringLiteral("0 TABLO")));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_FALSE(engine->isPortOpen());
}

TEST_F(KlasikEngineTest, FarEndCloseAbortsTheRun)
{
    MeterFaults faults;
    // The far end closes after 40 bytes, before a whole table has arrived, so nothing may be
    // stored.
    faults.closeAfterBytes = 40;
    startTcpMeter(faults);
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP")));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runToEnd());
    EXPECT_LT(clock.elapsed(), TickClock::ticksToMs(300));
    EXPECT_TRUE(logged(commLog, QStringLiteral("TCP-IP Bağlantı kapandı  ")));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(engine->queue().empty());
    // One connection for two queued entries: after the cut the engine neither reconnects for the
    // first entry nor opens a link for the second.
    EXPECT_EQ(meter->connectionCount(), 1);
}

// The bit mode on the socket is that of the identification's own bytes: a
// converter that passes the parity bit of some bytes and not of others sends
// the identification line ending in 8D 0A, and the acknowledgement goes out
// with parity; a noise line before a 7-bit identification ending in 8D 0A
// (whose line end fires first) does not make the meter an 8-bit one.
namespace {

// One converter answer with the bit mode and the acknowledgement it must lead to. The hex text is
// compared with the raw bytes on the wire, so a parity bit on the CR counts.
struct IdentBitCase
{
    const char *name;
    QByteArray reply;       // what the converter answers the sign-on with
    int bitMode;
    QByteArray optionHex;   // the acknowledgement as it goes out
};

void PrintTo(const IdentBitCase &c, std::ostream *os)
{
    *os << c.name;
}

class KlasikEngineIdentBitTest : public KlasikEngineTest, public ::testing::WithParamInterface<IdentBitCase>
{
};

} // namespace

TEST_P(KlasikEngineIdentBitTest, BitModeIsThatOfTheIdentification)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray fromEngine;
    QTcpSocket *peer = nullptr;
    bool identSent = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] {
            // TCP may deliver the sign-on in several pieces, so the bytes are collected and the
            // total is tested, not the size of one read.
            fromEngine += peer->readAll();
            // The sign-on "/?12345678!" CR LF is 13 bytes.
            if (!identSent && fromEngine.size() >= 13) {
                // Set before the write so that later bytes, such as the acknowledgement, do not
                // make the server send the identification again.
                identSent = true;
                peer->write(GetParam().reply);
            }
        });
    });
    auto e = job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP"));
    // Points the job at this test's own server, whose port the system chose, instead of the
    // fixture's meter.
    e->Ipport = QString::number(server.serverPort());
    engine->queue().push_back(std::move(e));
    ASSERT_TRUE(engine->start());
    // 19 bytes are the 13 of the sign-on plus the 6 of the acknowledgement, so by then the bit
    // mode has been decided.
    ASSERT_TRUE(spinUntil([&] { return fromEngine.size() >= 19; }, 5000));
    EXPECT_EQ(engine->bitMode(), GetParam().bitMode);
    // Of the six bytes only CR has an odd number of one bits, so even parity changes 0D to 8D and
    // leaves 06, 30, 35, 30 and 0A as they are. That single byte tells the two modes apart.
    EXPECT_TRUE(fromEngine.contains(QByteArray::fromHex(GetParam().optionHex))) << fromEngine.toHex().toStdString();
    // The server never sends a table, so the run would otherwise sit waiting for data. The abort
    // must also empty the queue.
    engine->AbortKlasikSession();
    EXPECT_TRUE(engine->queue().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Converter, KlasikEngineIdentBitTest,
    ::testing::Values(
        // ACK "0" "5" "0" CR LF with even parity: 06 30 35 30 8D 0A.
        IdentBitCase{"MixedParityIdentification",
                     QByteArray("/VLK") + char('5' | 0x80) + QByteArray("VemraSim") + char(0x8D) + char(0x0A), 8,
                     "063035308d0a"},
        IdentBitCase{"ParityOnlyOnANoiseLineBefore", QByteArray("/P\x8d\n/VLK5VemraSim\r\n"), 7, "063035300d0a"},
        IdentBitCase{"ParityOnlyOnANoiseByteBefore", QByteArray("\xff/VLK5VemraSim\r\n"), 7, "063035300d0a"},
        IdentBitCase{"SevenBitNoiseLineBeforeAnEightBitIdentification",
                     QByteArray("/P\r\n/VLK") + char('5' | 0x80) + QByteArray("VemraSim") + char(0x8D) + char(0x0A), 8,
                     "063035308d0a"},
        IdentBitCase{"SevenBitIdentification", QByteArray("/VLK5VemraSim\r\n"), 7, "063035300d0a"}),
    [](const ::testing::TestParamInfo<IdentBitCase> &param) { return std::string(param.param.name); });

// `pwsError`: a refused connection leaves its socket error text and the time
// in the communication log, and the run ends.
TEST_F(KlasikEngineTest, RefusedConnectionLogsItsSocketErrorText)
{
    const int freePort = HttpTestServer::refusedPort();
    PKlasikSayacNokta entry = job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP"));
    entry->Ipport = QString::number(freePort);
    engine->queue().push_back(std::move(entry));
    ASSERT_TRUE(runToEnd());
    // The expected text comes from the same function that supplies the error texts, and the space
    // after it separates it from the time, which the test leaves open.
    EXPECT_TRUE(logged(commLog, socketErrorText(10061, 0) + QLatin1Char(' '))) << commLog.join(u'\n').toStdString();
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(engine->queue().empty());
}
