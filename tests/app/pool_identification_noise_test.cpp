// The channel pool reads the index table and the load profile of a meter
// that checks its option select (it answers only to the baud letter its
// identification offered), over TCP, with noise on the line before the
// identification: the acknowledgement carries the identification's own
// letter, and both readings are stored in the encrypted database.
#include "app/reading_engine.h"
#include "readings/fake_readings_host.h"
#include "readings/qt_printers.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "support/group_reading_fixture.h"
#include "support/meter_simulator.h"
#include "support/no_run_hooks.h"
#include "support/tcp_tablo_job.h"

#include <QCoreApplication>


namespace {

struct NoiseCase
{
    const char *name;
    std::string noise;
    // Periods stored.
    int periods;
};

void PrintTo(const NoiseCase &c, std::ostream *os)
{
    *os << c.name;
}

class PoolIdentificationNoiseTest : public GroupReadingFixture, public ::testing::WithParamInterface<NoiseCase>
{
};

} // namespace

TEST_P(PoolIdentificationNoiseTest, StrictMeterIsReadAfterNoiseBeforeItsIdentification)
{
    // A letter other than the "5" a line too short for one would give.
    MeterIdentity identity;
    identity.baudLetter = '6';
    MeterSimulator meter(identity);
    MeterFaults faults;
    faults.lineNoise = GetParam().noise;
    faults.strictOptionSelect = true;
    meter.setFaults(faults);
    std::string error;
    ASSERT_TRUE(meter.startTcp(0, &error)) << error;
    const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                  .ip = QStringLiteral("127.0.0.1"), .port = meter.tcpPort(), .baud = 0});

    FakeReadingsHost host;
    NoRunHooks hooks;
    ReadingEngine::Options options;
    options.database = params();
    ReadingEngine engine(host, hooks, std::move(options));
    int runEnds = 0;
    QObject::connect(&engine.readDone(), &ReadDoneController::runEnded, [&runEnds] { ++runEnds; });

    std::vector<PSayacNokta> jobs;
    jobs.push_back(tcpTabloJob(meter.tcpPort(), meterId));
    // Two hours of the 1st of December: nine quarter-hour periods.
    PSayacNokta profile = tcpTabloJob(meter.tcpPort(), meterId);
    profile->Grup = QStringLiteral("PROFIL");
    profile->Komut = QStringLiteral("P.01");
    jobs.push_back(std::move(profile));
    engine.pool().DispatchKanalIs(QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort()), std::move(jobs));
    ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
    }

    std::string received = meter.receivedBytes();
    for (char &c : received)
        c = char(c & 0x7F);
    EXPECT_NE(received.find("\x06" "060\r\n"), std::string::npos);
    EXPECT_NE(received.find("\x06" "061\r\n"), std::string::npos);
    // The meter took the password and was asked for the profile.
    EXPECT_NE(received.find("\x01R5\x02P.01("), std::string::npos);
    const std::string id = std::to_string(meterId);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable WHERE ObisCode = '1.8.0' AND MeterId = " + id),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData WHERE MeterId = " + id),
              QStringList{QString::number(GetParam().periods)});
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'READ_ERROR'"),
              QStringList{QStringLiteral("0")});
    EXPECT_TRUE(host.log.filter(QStringLiteral("HATA")).isEmpty()) << lines(host.log);
}

INSTANTIATE_TEST_SUITE_P(
    SimulatorOverTcp, PoolIdentificationNoiseTest,
    ::testing::Values(NoiseCase{"NoiseBytes", std::string("\x00\xff\x13\x7f", 4), 9},
                      NoiseCase{"RegisterLineCutShort", "OBIS1.8.0(00", 9},
                      NoiseCase{"StraySlash", "/", 9},
                      NoiseCase{"StrayPLine", "/P\r\n", 9}),
    [](const ::testing::TestParamInfo<NoiseCase> &param) { return std::string(param.param.name); });
