/*
 * Collects what the engine emits in plain members, so that a test can start a simulated meter,
 * queue jobs, let the run finish and then compare. The order matters: the meter is started first,
 * since that registers the terminal's path for the COM port or opens the TCP port that job()
 * copies into an entry. The counter and the lists are not cleared between runs, so a test that
 * runs twice resets them itself.
 */
#pragma once

#include "comm/classic/klasik_engine.h"
#include "comm/serial_device_table.h"
#include "comm/tick_clock.h"

#include "../pty_peer.h"
#include "support/meter_simulator.h"
#include "support/station_fixture.h"

#include <QStringList>

#include <memory>
#include <vector>

// The classic engine against the meter simulator on a pseudo-terminal
// (port COM5) or on TCP, with scaled ticks and every signal recorded.
class KlasikEngineTest : public StationFixture
{
protected:
    static constexpr int kCom = 5;

    void SetUp() override
    {
        StationFixture::SetUp();
        engine = std::make_unique<KlasikEngine>();
        QObject::connect(engine.get(), &KlasikEngine::commLog, [this](const QString &l) { commLog << l; });
        QObject::connect(engine.get(), &KlasikEngine::otoLog, [this](const QString &l) { otoLog << l; });
        QObject::connect(engine.get(), &KlasikEngine::runEnded, [this] { ++runsEnded; });
        QObject::connect(engine.get(), &KlasikEngine::controlsEnabled, [this](bool on) { controlsOn = on; });
        engine->setReadoutHandler([this](const KlasikEngine::Readout &r) { stored.push_back(r); });
    }

    void TearDown() override
    {
        // The engine goes first, while the meter and the lists its handlers write to still exist;
        // left to member destruction, the lists would be gone before it.
        engine.reset();
        meter.reset();
        StationFixture::TearDown();
    }

    void startPtyMeter(const MeterFaults &faults = {}, const MeterIdentity &id = {})
    {
        meter = std::make_unique<MeterSimulator>(id);
        meter->setFaults(faults);
        std::string error;
        ASSERT_TRUE(meter->startPty(&error)) << error;
        // The path is known once the terminal is open, and jobs name the device by kCom, so this
        // mapping must be in place before the run starts.
        SerialDeviceTable::setDevicePath(kCom, QString::fromStdString(meter->ptyPath()));
    }

    void startTcpMeter(const MeterFaults &faults = {}, const MeterIdentity &id = {})
    {
        meter = std::make_unique<MeterSimulator>(id);
        meter->setFaults(faults);
        std::string error;
        // Port 0 leaves the choice to the system; job() asks the meter for the number it got.
        ASSERT_TRUE(meter->startTcp(0, &error)) << error;
    }

    PKlasikSayacNokta job(const QString &grup, const QString &komut, const QString &cikis = QStringLiteral("RS485")) const
    {
        auto e = std::make_unique<TKlasikSayacNokta>();
        e->Grup = grup;
        e->Komut = komut;
        e->SaySer = QStringLiteral("12345678");
        e->SayPws = QStringLiteral("00000000");
        e->SayDes = QStringLiteral("M-1");
        e->SayId = 9;
        e->Carpan = 1.0;
        e->Cikis = cikis;
        e->ComPort = kCom;
        e->Baud = cikis == u"Optic" ? 300 : 9600;
        e->Ipno = QStringLiteral("127.0.0.1");
        e->Ipport = meter && cikis == u"TCPIP" ? QString::number(meter->tcpPort()) : QStringLiteral("1");
        if (grup == u"PROFIL") {
            e->TrhKomut = QStringLiteral("(2612010000;2612010200)");
        } else if (grup == u"LOG" || grup == u"KOMUTSET" || grup == u"KOMUTOKU") {
            e->TrhKomut = QStringLiteral("()");
        }
        if (grup == u"KOMUTOKU")
            e->SayKomut = QStringLiteral("()");
        return e;
    }

    // Returns false on a refused start, which also fails the test, or when boundMs passes without
    // runEnded. Tests that expect a refusal call start() themselves.
    bool runToEnd(int boundMs = 30000)
    {
        QString error;
        if (!engine->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return spinUntil([this] { return runsEnded > 0; }, boundMs);
    }

    bool logged(const QStringList &lines, const QString &part) const
    {
        return !lines.filter(part).isEmpty();
    }

    ScopedTickScale m_scale{0.04};
    std::unique_ptr<MeterSimulator> meter;
    std::unique_ptr<KlasikEngine> engine;
    QStringList commLog;
    QStringList otoLog;
    std::vector<KlasikEngine::Readout> stored;
    int runsEnded = 0;
    bool controlsOn = false;
};
