/*
 * Reads a batch of table jobs from one simulated meter with the classic engine and sets the wall
 * time per job beside the pauses the engine makes by design. The meter has to be listening before
 * the jobs are queued, because each job carries its port. The engine then works from its own
 * events, so runClassic pumps the event loop until runEnded arrives; a failed start returns early
 * with the error.
 */
#include "classic_run.h"

#include "comm/classic/klasik_engine.h"
#include "comm/serial_device_table.h"
#include "comm/tick_clock.h"
#include "support/meter_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

constexpr int kCom = 90;

// Ticks the engine waits on purpose for one table job: the sign-on wait, the
// acknowledgement's wait (9, plus 12 on the socket) and the table-done timer;
// between two jobs 10 + 60 ticks.
double pauseMsPerJob(bool tcp, int jobs)
{
    const int perJob = 10 + 9 + (tcp ? 12 : 0) + 10;
    const int between = 10 + 60;
    // There is one gap fewer than there are jobs. Four TCP jobs take 41 * 4 + 70 * 3 = 374 ticks,
    // which is 93.5 ticks per job before the conversion to milliseconds.
    const double ticks = double(perJob) * jobs + double(between) * (jobs - 1);
    return ticks * 1000.0 / TickClock::kTicksPerSecond * TickClock::scale() / jobs;
}

} // namespace

ClassicRunResult runClassic(bool tcp, int jobs)
{
    ClassicRunResult result;
    result.jobs = jobs;
    MeterSimulator meter;
    std::string error;
    if (tcp ? !meter.startTcp(0, &error) : !meter.startPty(&error)) {
        result.error = QString::fromStdString(error);
        return result;
    }
    // The jobs name the line only by kCom, so the number must lead to the pseudo-terminal before
    // the engine starts.
    if (!tcp)
        SerialDeviceTable::setDevicePath(kCom, QString::fromStdString(meter.ptyPath()));
    KlasikEngine engine;
    engine.setReadoutHandler([&result](const KlasikEngine::Readout &) { ++result.stored; });
    bool ended = false;
    QObject::connect(&engine, &KlasikEngine::runEnded, [&ended] { ended = true; });
    for (int i = 0; i < jobs; ++i) {
        auto e = std::make_unique<TKlasikSayacNokta>();
        e->Grup = QStringLiteral("TABLO");
        e->Komut = QStringLiteral("0");
        e->SaySer = QStringLiteral("12345678");
        e->SayPws = QStringLiteral("00000000");
        e->SayId = 1;
        e->Cikis = tcp ? QStringLiteral("TCPIP") : QStringLiteral("RS485");
        e->ComPort = kCom;
        e->Baud = 9600;
        e->Ipno = QStringLiteral("127.0.0.1");
        e->Ipport = QString::number(meter.tcpPort());
        engine.queue().push_back(std::move(e));
    }
    QElapsedTimer clock;
    clock.start();
    QString startError;
    if (!engine.start(&startError)) {
        result.error = startError;
        return result;
    }
    // The cap of ten minutes ends the wait even if runEnded never comes.
    while (!ended && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result.msPerJob = double(clock.elapsed()) / jobs;
    result.pauseMsPerJob = pauseMsPerJob(tcp, jobs);
    return result;
}
