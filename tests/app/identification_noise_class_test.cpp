// Noise before the identification, on every channel that reads a meter: the
// TCP pool, the serial channel (RS-485 on a pseudo-terminal) and the manual
// engine over TCP and on a pseudo-terminal. The meter checks its option
// select (it answers only to the baud letter its identification offered).
// Whatever the waking line brought before the identification, each reading
// takes one attempt, the acknowledgements carry the identification's own
// letter, no block check is waved through as unverified, and the index table
// and every period of the load profile are stored.
#include "app/reading_engine.h"
#include "comm/classic/klasik_engine.h"
#include "comm/serial_device_table.h"
#include "db/dm_connection.h"
#include "readings/fake_readings_host.h"
#include "readings/klasik_readout_store.h"
#include "readings/qt_printers.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "support/group_reading_fixture.h"
#include "support/meter_simulator.h"
#include "support/no_run_hooks.h"
#include "support/tcp_tablo_job.h"

#include <QCoreApplication>

namespace {

// The jobs, the pool key and the device table entry of the pseudo-terminal share this port number.
// The meter row spells it out as "COM3", so a change here needs the same change there.
constexpr int kCom = 3;

enum class Channel { PoolTcp, SerialChannel, ManualTcp, ManualPty };

struct NoiseShape
{
    const char *name;
    // A std::string and not a char pointer, because ControlBytes starts with a zero byte: its row
    // passes the length 4, as a bare literal would end at that zero and bring no noise.
    std::string bytes;
};

// What a waking line can bring before the identification.
const NoiseShape kShapes[] = {
    {"ControlBytes", std::string("\x00\x0b\x1f\x17", 4)},
    {"AckAndNak", "\x06\x15"},
    {"Byte7F", "\x7f"},
    {"PrintableByte", "k"},
    {"Stx", "\x02"},
    {"StxAndAPLine", "\x02/P\r\n"},
    {"CutIdentification", "/VLK"},
    {"CutIdentificationLine", "/VLK\r\n"},
    {"SignOnEcho", "/?12345678!\r\n"},
};

struct ChannelName
{
    Channel channel;
    const char *name;
};

const ChannelName kChannels[] = {
    {Channel::PoolTcp, "PoolTcp"},
    {Channel::SerialChannel, "SerialChannelPty"},
    {Channel::ManualTcp, "ManualEngineTcp"},
    {Channel::ManualPty, "ManualEnginePty"},
};

struct NoiseRow
{
    ChannelName channel;
    NoiseShape noise;
};

// GoogleTest finds this through the argument's namespace, so it must stay in the namespace of
// NoiseRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const NoiseRow &r, std::ostream *os)
{
    *os << r.channel.name << "_" << r.noise.name;
}

// Crosses the 4 channels with the 9 noise shapes into 36 rows, so a shape added to the table is
// tried on each channel without further code.
std::vector<NoiseRow> everyRow()
{
    std::vector<NoiseRow> rows;
    for (const ChannelName &channel : kChannels)
        for (const NoiseShape &noise : kShapes)
            rows.push_back({channel, noise});
    return rows;
}

// Both read helpers block until a run has ended, and expect the test body to have started the
// meter and added its row first. They take different ways to the meter; the checks after them are
// the same for the four channels.
class IdentificationNoiseClassTest : public GroupReadingFixture, public ::testing::WithParamInterface<NoiseRow>
{
protected:
    // The table readout and two hours of the 1st of December's load profile
    // (nine quarter-hour periods) through the pool.
    void readThroughThePool(ReadingEngine &engine, bool serial, int meterId)
    {
        int runEnds = 0;
        QObject::connect(&engine.readDone(), &ReadDoneController::runEnded, [&runEnds] { ++runEnds; });
        std::vector<PSayacNokta> jobs;
        for (const char *grup : {"TABLO", "PROFIL"}) {
            PSayacNokta job = tcpTabloJob(meter->tcpPort(), meterId);
            job->Grup = QString::fromLatin1(grup);
            job->Komut = job->Grup == u"PROFIL" ? QStringLiteral("P.01") : QStringLiteral("0");
            // The job starts as a TCP one. For the serial line it gets the port and the baud, and
            // its address is cleared so that nothing of the TCP route stays in it.
            if (serial) {
                job->Cikis = QStringLiteral("RS485");
                job->ComPort = kCom;
                job->Baud = 9600;
                job->Ipno.clear();
                job->Ipport.clear();
            }
            jobs.push_back(std::move(job));
        }
        const QString key = serial ? QStringLiteral("COM%1@9600").arg(kCom)
                                   : QStringLiteral("TCP@127.0.0.1:%1").arg(meter->tcpPort());
        engine.pool().DispatchKanalIs(key, std::move(jobs));
        ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    }

    // The same through the manual engine, whose readouts are stored as the
    // main window stores them.
    void readThroughTheManualEngine(ReadingEngine &engine, bool socket, int meterId)
    {
        // Declared before the manual engine, whose readout handler holds it by reference: locals
        // are destroyed in reverse order, so the handler is gone before the connection.
        DmConnection connection;
        connection.setParams(params());
        KlasikEngine manual;
        QObject::connect(&manual, &KlasikEngine::commLog, [this](const QString &l) { logLines << l; });
        QObject::connect(&manual, &KlasikEngine::otoLog, [this](const QString &l) { logLines << l; });
        int runEnds = 0;
        QObject::connect(&manual, &KlasikEngine::runEnded, [&runEnds] { ++runEnds; });
        manual.setReadoutHandler([&connection, &engine](const KlasikEngine::Readout &readout) {
            KlasikReadoutStore store(connection, engine.readDone());
            store.store(readout);
        });
        for (const char *grup : {"TABLO", "PROFIL"}) {
            auto e = std::make_unique<TKlasikSayacNokta>();
            e->Grup = QString::fromLatin1(grup);
            e->Komut = e->Grup == u"PROFIL" ? QStringLiteral("P.01") : QStringLiteral("0");
            // The bounds are year, month, day, hour and minute, here 00:00 to 02:00 on 1 December
            // 2026. Both ends count, so the quarter hours give 2 x 4 + 1 = 9 periods, the number
            // the test looks for in MeterData.
            if (e->Grup == u"PROFIL")
                e->TrhKomut = QStringLiteral("(2612010000;2612010200)");
            e->SaySer = QStringLiteral("12345678");
            e->SayPws = QStringLiteral("00000000");
            e->SayDes = QStringLiteral("M-1");
            e->SayId = meterId;
            e->Carpan = 1.0;
            e->Cikis = socket ? QStringLiteral("TCPIP") : QStringLiteral("RS485");
            e->ComPort = kCom;
            e->Baud = 9600;
            e->Ipno = QStringLiteral("127.0.0.1");
            e->Ipport = QString::number(meter->tcpPort());
            manual.queue().push_back(std::move(e));
        }
        QString error;
        ASSERT_TRUE(manual.start(&error)) << error.toStdString();
        ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
        connection.disconnect();
    }

    std::unique_ptr<MeterSimulator> meter;
    QStringList logLines;
};

} // namespace

TEST_P(IdentificationNoiseClassTest, EachReadingTakesOneAttemptAndIsStoredWhole)
{
    const NoiseRow &row = GetParam();
    const Channel channel = row.channel.channel;
    MeterIdentity identity;
    identity.baudLetter = '6'; // not the "5" a missing letter would give
    meter = std::make_unique<MeterSimulator>(identity);
    MeterFaults faults;
    faults.lineNoise = row.noise.bytes;
    faults.strictOptionSelect = true;
    meter->setFaults(faults);
    std::string error;
    const bool onPty = channel == Channel::SerialChannel || channel == Channel::ManualPty;
    ASSERT_TRUE(onPty ? meter->startPty(&error) : meter->startTcp(0, &error)) << error;
    // The device path exists only once the pseudo-terminal is open, so COM3 is mapped after
    // startPty and before a job opens the port.
    if (onPty)
        SerialDeviceTable::setDevicePath(kCom, QString::fromStdString(meter->ptyPath()));
    const int meterId = onPty ? addMeter({.comType = QStringLiteral("RS485"), .clist = QStringLiteral("COM3")})
                              : addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                          .ip = QStringLiteral("127.0.0.1"), .port = meter->tcpPort(), .baud = 0});

    FakeReadingsHost host;
    NoRunHooks hooks;
    ReadingEngine::Options options;
    options.database = params();
    options.logLine = [this](const QString &line, int) { logLines << line; };
    ReadingEngine engine(host, hooks, std::move(options));
    if (channel == Channel::PoolTcp || channel == Channel::SerialChannel)
        readThroughThePool(engine, channel == Channel::SerialChannel, meterId);
    else
        readThroughTheManualEngine(engine, channel == Channel::ManualTcp, meterId);
    // An ASSERT in a helper returns only from that helper, so the test has to stop itself here;
    // otherwise the checks below would pile up follow-on failures.
    if (HasFatalFailure())
        return;
    // Storing can go on after the run has ended. The second round finishes writes that events
    // handled in the first one may have started, so the counts below see settled tables.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
    }

    const QStringList logs = logLines + host.log;
    const std::string shown = logs.join(u'\n').toStdString();
    // One sign-on for each of the two readings: no attempt was repeated.
    EXPECT_EQ(meter->signOnCount(), 2) << shown;
    std::string received = meter->receivedBytes();
    // Drops the top bit, which carries the parity when 7-bit characters travel in bytes: with even
    // parity '1' (0x31) goes out as 0xB1 and becomes 0x31 again.
    for (char &c : received)
        c = char(c & 0x7F);
    // An acknowledgement is ACK, 0, the baud letter and the mode: letter 6 with mode 0 for the
    // readout, then with mode 1 for the programming mode. With the letter lost they would read 050
    // and 051. The literal is split because the hex escape would swallow the digits behind it.
    EXPECT_NE(received.find("\x06" "060\r\n"), std::string::npos) << shown;
    EXPECT_NE(received.find("\x06" "061\r\n"), std::string::npos) << shown;
    EXPECT_TRUE(logs.filter(QStringLiteral("BCC_UNVERIFIED_ACCEPTED")).isEmpty()) << shown;
    EXPECT_TRUE(logs.filter(QStringLiteral("BCC ERR")).isEmpty()) << shown;
    const std::string id = std::to_string(meterId);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable WHERE ObisCode = '1.8.0' AND MeterId = " + id),
              QStringList{QStringLiteral("1")}) << shown;
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData WHERE MeterId = " + id), QStringList{QStringLiteral("9")}) << shown;
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'READ_ERROR'"),
              QStringList{QStringLiteral("0")}) << shown;
    EXPECT_TRUE(logs.filter(QStringLiteral("HATA")).isEmpty()) << shown;
}

INSTANTIATE_TEST_SUITE_P(EveryChannelAndNoiseShape, IdentificationNoiseClassTest, ::testing::ValuesIn(everyRow()),
                         [](const ::testing::TestParamInfo<NoiseRow> &param) {
                             return std::string(param.param.channel.name) + "_" + param.param.noise.name;
                         });
