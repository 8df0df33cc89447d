/*
 * Drives a serial channel through whole sessions against a simulated meter and records what it
 * reports. A test starts the simulator, which ties a COM number to its pseudo-terminal, then hands
 * the channel a job and spins the event loop until the session count is reached. The channel's
 * handlers fill the log, the finished reads and the session count, which the test then examines.
 */
#pragma once

#include "comm/kanal_log.h"
#include "comm/serial_device_table.h"
#include "comm/tfrm_kanal.h"
#include "comm/tick_clock.h"

#include "pty_peer.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <QStringList>

#include <vector>

// One finished attempt as the channel reported it.
struct ReadDone
{
    TSayacKontekst ctx;
    QString memo;
    bool ok = false;
    QString sonuc;
};

// A serial channel against the meter simulator on a pseudo-terminal, with
// scaled ticks. Port COM3 leads to the simulator.
class SerialKanalTest : public StationFixture
{
protected:
    static constexpr int kCom = 3;
    static constexpr double kScale = 0.04;   // one tick about 2.2 ms

    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the log level is changed and put
        // back inside its lifetime.
        StationFixture::SetUp();
        m_previousLevel = kanalLogLevel();
        setKanalLogLevel(2);
    }

    void TearDown() override
    {
        setKanalLogLevel(m_previousLevel);
        StationFixture::TearDown();
    }

    // Starts the simulator and points the port at it.
    void startMeter(MeterSimulator &sim, int com = kCom)
    {
        // The path is asked for only after the start has succeeded. A failed assertion leaves just
        // this helper, not the calling test.
        std::string error;
        ASSERT_TRUE(sim.startPty(&error)) << error;
        SerialDeviceTable::setDevicePath(com, QString::fromStdString(sim.ptyPath()));
    }

    void bind(TfrmKanal &kanal)
    {
        // The handlers capture the fixture, so the channel must not report anything after the
        // fixture is gone.
        kanal.ISetOnLog([this](IKanalChannel *, const QString &line) { log << line; });
        kanal.ISetOnReadDone([this](IKanalChannel *, const TSayacKontekst &ctx, const QString &memo, bool ok,
                                    const QString &sonuc) { dones.push_back({ctx, memo, ok, sonuc}); });
        kanal.ISetOnSessionDone([this](IKanalChannel *) { ++sessionsDone; });
    }

    static PSayacNokta job(const QString &grup, const QString &komut, const QString &cikis = QStringLiteral("RS485"),
                           int com = kCom)
    {
        auto j = std::make_unique<TSayacNokta>();
        j->Grup = grup;
        j->Komut = komut;
        j->SaySer = QStringLiteral("12345678");
        j->SayPws = QStringLiteral("00000000");
        j->SayId = 1;
        j->SayDes = QStringLiteral("M1");
        j->Cikis = cikis;
        j->ComPort = com;
        j->Baud = 300;
        j->ExcelKaydet = true;
        j->ExcelGoster = true;
        j->VTKaydet = true;
        // PROFIL and OSF jobs carry a pair of values in TrhKomut, LOG jobs carry empty brackets in
        // both command fields, and other groups leave both as constructed.
        if (grup == u"PROFIL" || grup == u"OSF")
            j->TrhKomut = QStringLiteral("(2401010000;2401010100)");
        if (grup == u"LOG") {
            j->TrhKomut = QStringLiteral("()");
            j->SayKomut = QStringLiteral("()");
        }
        return j;
    }

    // The count runs over the whole test and is not reset: after one finished session, waiting for
    // the next needs sessions = 2. False means the time ran out.
    bool waitForSessionEnd(int sessions = 1, int timeoutMs = 30000)
    {
        return spinUntil([&] { return sessionsDone >= sessions; }, timeoutMs);
    }

    // Binds the channel, queues one job, starts the session and waits for its end.
    bool runSession(TfrmKanal &kanal, PSayacNokta item)
    {
        // Handlers go in before the start, so the first log lines and an early end of session are
        // recorded too.
        bind(kanal);
        kanal.AddToQueue(std::move(item));
        kanal.StartSession();
        return waitForSessionEnd();
    }

    QStringList logMatching(const QString &part) const { return log.filter(part); }

    ScopedTickScale m_scale{kScale};
    QStringList log;
    std::vector<ReadDone> dones;
    int sessionsDone = 0;

private:
    int m_previousLevel = 1;
};
