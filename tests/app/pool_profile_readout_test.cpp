// The channel pool reads the index table, a load profile of two blocks and
// the grid event log of the meter simulator over TCP, and the real writers
// store them in the station's encrypted database: what a noisy line or a
// stray "/P" line before the identification and a password request with an
// operand leave in the database, the main log and the notifications.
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

struct PoolProfileCase
{
    const char *name;
    std::string lineNoise;
    std::string promptOperand;
    int periods;                  // rows in MeterData
    int events;                   // rows in MeterEvent
    int profileSummaries;         // "PROFIL_SUMMARY" rows
    int eventSummaries;           // "EVENT_SUMMARY" rows
    QStringList readErrors;       // the "READ_ERROR" messages, each up to its reason
    QStringList errorLines;       // the main log's "HATA" lines, each up to its reason
};

void PrintTo(const PoolProfileCase &c, std::ostream *os)
{
    *os << c.name;
}

class PoolProfileReadoutTest : public GroupReadingFixture, public ::testing::WithParamInterface<PoolProfileCase>
{
protected:
    PSayacNokta job(quint16 port, int meterId, const QString &grup, const QString &komut, const QString &trhKomut)
    {
        PSayacNokta entry = tcpTabloJob(port, meterId);
        entry->Grup = grup;
        entry->Komut = komut;
        entry->TrhKomut = trhKomut;
        return entry;
    }

    // Every line of `got` begins with the matching line of `starts`.
    static bool beginEach(const QStringList &got, const QStringList &starts)
    {
        if (got.size() != starts.size())
            return false;
        for (qsizetype i = 0; i < got.size(); ++i) {
            if (!got.at(i).startsWith(starts.at(i)))
                return false;
        }
        return true;
    }
};

} // namespace

TEST_P(PoolProfileReadoutTest, StoresWhatTheReadoutHoldsAndReportsWhatItCouldNot)
{
    const PoolProfileCase &c = GetParam();
    MeterIdentity identity;
    identity.profileBlockPeriods = 5; // nine periods: blocks of five and four
    MeterSimulator meter(identity);
    MeterFaults faults;
    faults.lineNoise = c.lineNoise;
    faults.promptOperand = c.promptOperand;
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
    jobs.push_back(job(meter.tcpPort(), meterId, QStringLiteral("PROFIL"), QStringLiteral("P.01"),
                       QStringLiteral("(2612010000;2612010200)")));
    jobs.push_back(job(meter.tcpPort(), meterId, QStringLiteral("LOG"), QStringLiteral("P.200"), QStringLiteral("()")));
    engine.pool().DispatchKanalIs(QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort()), std::move(jobs));
    ASSERT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
    // The writes, then the notifications their completions handed in.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
        QCoreApplication::processEvents();
    }

    const std::string id = std::to_string(meterId);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterTable WHERE ObisCode = '1.8.0' AND MeterId = " + id),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData WHERE MeterId = " + id),
              QStringList{QString::number(c.periods)});
    EXPECT_EQ(rows("SELECT count(*) FROM MeterEvent WHERE MeterId = " + id), QStringList{QString::number(c.events)});
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'PROFIL_SUMMARY'"),
              QStringList{QString::number(c.profileSummaries)});
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'EVENT_SUMMARY'"),
              QStringList{QString::number(c.eventSummaries)});
    const QStringList readErrors =
        rows("SELECT Message FROM ReadNotification WHERE NotificationType = 'READ_ERROR' ORDER BY Id");
    EXPECT_TRUE(beginEach(readErrors, c.readErrors)) << lines(readErrors);
    const QStringList errorLines = host.log.filter(QStringLiteral("HATA"));
    EXPECT_TRUE(beginEach(errorLines, c.errorLines)) << lines(host.log);
}

INSTANTIATE_TEST_SUITE_P(
    SimulatorOverTcp, PoolProfileReadoutTest,
    ::testing::Values(
        PoolProfileCase{"LineNoiseBeforeTheIdentification", std::string("\x00\xff\x13\x7f", 4), {}, 9, 3, 1, 1, {}, {}},
        // Eight equal digits cancel in the block check: the request has the
        // block check of "()", and a meter that always sends such an operand
        // is read so at every reading.
        PoolProfileCase{"PasswordRequestWithEqualDigits", {}, "00000000", 9, 3, 1, 1, {}, {}},
        PoolProfileCase{"PasswordRequestWithAPassword", {}, "12341234", 9, 3, 1, 1, {}, {}},
        PoolProfileCase{"StrayPLineBeforeTheIdentification", "/P\r\n", {}, 9, 3, 1, 1, {}, {}},
        PoolProfileCase{"StrayPLineAndPasswordRequestWithAnOperand", "/P\r\n", "00000000", 9, 3, 1, 1, {}, {}}),
    [](const ::testing::TestParamInfo<PoolProfileCase> &param) { return std::string(param.param.name); });
