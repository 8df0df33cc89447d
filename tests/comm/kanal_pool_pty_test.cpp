// The channel pool with real channels: serial channels against the meter
// simulator on pseudo-terminals, the TCP-only channel against it on TCP.
#include "serial_kanal_harness.h"

#include "comm/kanal_pool.h"

namespace {

// Collects what the pool reports in the order it arrives, so that tests can compare whole
// sequences. dones and doneKeys grow together in the read handler, so equal indexes belong to the
// same job.
class KanalPoolPtyTest : public SerialKanalTest
{
protected:
    void SetUp() override
    {
        SerialKanalTest::SetUp();
        pool.setHandlers([this](IKanalChannel *, const QString &line) { log << line; },
                         [this](IKanalChannel *sender, const TSayacKontekst &ctx, const QString &memo, bool ok,
                                const QString &sonuc) {
                             dones.push_back({ctx, memo, ok, sonuc});
                             // The key is taken at the moment of the report, because the same
                             // channel object can carry another key later on.
                             doneKeys << sender->IGetKanalAd();
                         },
                         [this](IKanalChannel *) { ++sessionsDone; });
        QObject::connect(&pool, &KanalPool::logLine, [this](const QString &line) { poolLog << line; });
        QObject::connect(&pool, &KanalPool::runFinished, [this] { ++runsFinished; });
    }

    std::vector<PSayacNokta> tableJobs(int com, int count, const QString &cikis = QStringLiteral("RS485"))
    {
        std::vector<PSayacNokta> list;
        for (int i = 0; i < count; ++i)
            list.push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), cikis, com));
        return list;
    }

    // runsFinished is not reset between runs, so a test that waits for a second run has to pass 2.
    bool waitForRunEnd(int runs = 1) { return spinUntil([&] { return runsFinished >= runs; }, 60000); }

    KanalPool pool;
    QStringList doneKeys;
    QStringList poolLog;
    int runsFinished = 0;
};

} // namespace

TEST_F(KanalPoolPtyTest, PoolOfOneHandsItsChannelToTheSecondPort)
{
    MeterSimulator first;
    MeterSimulator second;
    startMeter(first, 3);
    startMeter(second, 4);
    // With room for one channel, the second bundle waits until the first is done. The channel is
    // then used again under the new key, which is why one channel remains at the end and answers
    // to COM4@300.
    pool.setMaxKanalFrame(1);
    pool.DispatchKanalIs(QStringLiteral("COM3@300"), tableJobs(3, 1));
    pool.DispatchKanalIs(QStringLiteral("COM4@300"), tableJobs(4, 1));
    EXPECT_EQ(pool.waitingBundleCount(), 1);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(doneKeys, (QStringList{QStringLiteral("COM3@300"), QStringLiteral("COM4@300")}));
    ASSERT_EQ(dones.size(), 2u);
    EXPECT_TRUE(dones[0].ok);
    EXPECT_TRUE(dones[1].ok);
    EXPECT_EQ(pool.channelCount(), 1);
    EXPECT_EQ(pool.channelAt(0)->IGetKanalAd(), QStringLiteral("COM4@300"));
    EXPECT_EQ(first.signOnCount(), 1);
    EXPECT_EQ(second.signOnCount(), 1);
    EXPECT_EQ(poolLog.filter(QStringLiteral("Kanal frame yeniden kullanildi (havuz=1/1): COM4@300")).size(), 1);
}

TEST_F(KanalPoolPtyTest, TwoKeysOnOneDeviceTakeTurns)
{
    MeterSimulator sim;
    startMeter(sim, 3);
    // No channel limit is set here: the second bundle waits because both keys lead to port 3. The
    // dispatches bring two jobs and one job, and each job signs on for itself, hence 3 sign-ons.
    pool.DispatchKanalIs(QStringLiteral("COM3@300"), tableJobs(3, 2));
    pool.DispatchKanalIs(QStringLiteral("OPT@COM3"), tableJobs(3, 1, QStringLiteral("Optic")));
    EXPECT_EQ(pool.waitingBundleCount(), 1);
    EXPECT_EQ(pool.activeKanalCount(), 1);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(doneKeys, (QStringList{QStringLiteral("COM3@300"), QStringLiteral("COM3@300"), QStringLiteral("OPT@COM3")}));
    for (const ReadDone &d : dones)
        EXPECT_TRUE(d.ok) << d.sonuc.toStdString();
    EXPECT_EQ(sim.signOnCount(), 3);
}

TEST_F(KanalPoolPtyTest, FullPoolOfSerialChannelsGivesWayToATcpKey)
{
    MeterSimulator serialMeter;
    startMeter(serialMeter, 3);
    MeterSimulator tcpMeter;
    std::string error;
    // Port 0 lets the system pick a free port, so the key and the job's address can be put
    // together only after the meter is listening.
    ASSERT_TRUE(tcpMeter.startTcp(0, &error)) << error;
    pool.setMaxKanalFrame(1);
    pool.DispatchKanalIs(QStringLiteral("COM3@300"), tableJobs(3, 1));
    const QString tcpKey = QStringLiteral("TCP@127.0.0.1:%1").arg(tcpMeter.tcpPort());
    std::vector<PSayacNokta> tcpJobs;
    PSayacNokta tcpJob = job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("TCPIP"), 0);
    tcpJob->Ipno = QStringLiteral("127.0.0.1");
    tcpJob->Ipport = QString::number(tcpMeter.tcpPort());
    tcpJobs.push_back(std::move(tcpJob));
    pool.DispatchKanalIs(tcpKey, std::move(tcpJobs));
    EXPECT_EQ(pool.waitingBundleCount(), 1);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(doneKeys, (QStringList{QStringLiteral("COM3@300"), tcpKey}));
    ASSERT_EQ(dones.size(), 2u);
    EXPECT_TRUE(dones[0].ok);
    EXPECT_TRUE(dones[1].ok) << dones[1].sonuc.toStdString();
    // The single place was held by a serial channel when the TCP bundle came in. It had to be
    // given up for the TCP key, so the count stays at 1 while the key has changed.
    EXPECT_EQ(pool.channelCount(), 1);
    EXPECT_EQ(pool.channelAt(0)->IGetKanalAd(), tcpKey);
    EXPECT_EQ(tcpMeter.signOnCount(), 1);
}
