/*
 * Gives each test a running simulated meter and a TCP channel already pointed at it, with
 * shortened pauses. The setup starts the meter first, since its port goes into the channel's name,
 * and then installs handlers that record log lines, reads and session ends. Tests build jobs here,
 * hand them to the channel and spin the event loop until the recorded results appear.
 */
#pragma once

#include "support/meter_simulator.h"

#include "comm/frm_kanal_thrd.h"
#include "comm/kanal_log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A TCP-only channel against the meter simulator on 127.0.0.1, with every
// event it reports recorded. Pauses run at a hundredth of their length.
class TcpChannelTest : public ::testing::Test
{
protected:
    struct ReadDone
    {
        TSayacKontekst ctx;
        QString memo;
        bool ok;
        QString sonuc;
    };

    void SetUp() override
    {
        // The record of closes lives outside the channel object, so it is cleared before and after
        // each test to keep one test from influencing the next.
        ForgetTcpKanalCloses();
        setKanalLogLevel(2);
        // identity() is called here and not in a constructor, so an override in a derived fixture
        // takes effect.
        meter = std::make_unique<MeterSimulator>(identity());
        std::string error;
        // Port 0 lets the system pick a free port, which tcpPort() reports afterwards. If this
        // assertion fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(meter->startTcp(0, &error)) << error;
        channel = std::make_unique<TfrmKanalThrd>();
        TfrmKanalThrd::Timing timing;
        timing.timeScale = 0.01;
        timing.connectTimeoutMs = 2000;
        timing.readTimeoutMs = 2000;
        channel->setTiming(timing);
        channel->ISetKanalAd(QStringLiteral("TCP@127.0.0.1:%1").arg(meter->tcpPort()));
        channel->ISetOnLog([this](IKanalChannel *, const QString &line) { logs.append(line); });
        channel->ISetOnReadDone([this](IKanalChannel *sender, const TSayacKontekst &ctx, const QString &memo,
                                       bool ok, const QString &sonuc) {
            EXPECT_EQ(sender, channel.get());
            reads.push_back({ctx, memo, ok, sonuc});
        });
        channel->ISetOnSessionDone([this](IKanalChannel *) { ++sessionsDone; });
    }

    void TearDown() override
    {
        // The channel goes first, while the meter it may still be connected to exists.
        channel.reset();
        meter.reset();
        setKanalLogLevel(1);
        ForgetTcpKanalCloses();
    }

    virtual MeterIdentity identity() const { return {}; }

    // An empty port means the simulator's own; a test passes another to aim the job elsewhere.
    PSayacNokta job(const QString &grup, const QString &komut, const QString &port = QString()) const
    {
        auto j = std::make_unique<TSayacNokta>();
        j->Grup = grup;
        j->Komut = komut;
        // The groups differ in which fields are filled: LOG gets "()" in both, KOMUTSET only in
        // TrhKomut, and KOMUTOKU gets the pair there and "()" in SayKomut. OSF has its SayKomut
        // replaced just below.
        j->TrhKomut = grup == u"LOG" || grup == u"KOMUTSET" ? QStringLiteral("()") : QStringLiteral("(2612010000;2612010200)");
        j->SayKomut = grup == u"LOG" || grup == u"KOMUTOKU" ? QStringLiteral("()") : QString();
        if (grup == u"OSF")
            j->SayKomut = QStringLiteral("(1.29)(2.29)");
        j->SaySer = QStringLiteral("12345678");
        j->SayPws = QStringLiteral("00000000");
        j->SayDes = QStringLiteral("M-1");
        j->SayId = 7;
        j->Cikis = QStringLiteral("TCPIP");
        j->Ipno = QStringLiteral("127.0.0.1");
        j->Ipport = port.isEmpty() ? QString::number(meter->tcpPort()) : port;
        j->ExcelKaydet = j->VTKaydet = j->HamVeriKaydet = true;
        return j;
    }

    // Runs the event loop until the condition holds (a generous bound guards a hang).
    static bool spinUntil(const std::function<bool()> &done, int boundMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before the clock, so a result that arrives in the last round
        // still counts.
        while (!done()) {
            if (t.elapsed() > boundMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    // Keeps handling events for the whole time, so handlers can still run, which a plain sleep
    // would prevent.
    static void spinFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    bool logged(const QString &text) const
    {
        for (const QString &line : logs)
            if (line.contains(text))
                return true;
        return false;
    }

    std::unique_ptr<MeterSimulator> meter;
    std::unique_ptr<TfrmKanalThrd> channel;
    QStringList logs;
    std::vector<ReadDone> reads;
    int sessionsDone = 0;
};
