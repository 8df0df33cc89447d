// The channel pool reads the index table, the load profile and the grid
// event log of the meter simulator over TCP, and the real writers store them
// in the station's encrypted database: what a noisy line before the
// identification and a password request with an operand leave in the
// database, the main log and the notifications.
#include "app/reading_engine.h"
#include "readings/fake_readings_host.h"
#include "readings/qt_printers.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "support/group_reading_fixture.h"
#include "support/meter_simulator.h"
#include "support/tcp_tablo_job.h"

#include <QCoreApplication>

#include <optional>

namespace {

class NoRunHooks final : public ReadRunHooks
{
public:
    bool OtoGrupAktifMi() const override { return false; }
    bool SenaryoAktifMi() const override { return false; }
    void RunPendingSenaryoPostActions() override {}
    void RefreshOtoGrupList() override {}
};

struct PoolProfileCase
{
    const char *name;
    std::string lineNoise;
    std::string promptOperand;
    int periods;                  // rows in MeterData
    std::optional<int> events;    // rows in MeterEvent; none: not looked at
    int profileSummaries;         // "PROFIL_SUMMARY" rows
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
    MeterSimulator meter;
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
    if (c.events) {
        EXPECT_EQ(rows("SELECT count(*) FROM MeterEvent WHERE MeterId = " + id),
                  QStringList{QString::number(*c.events)});
    }
    EXPECT_EQ(rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'PROFIL_SUMMARY'"),
              QStringList{QString::number(c.profileSummaries)});
    const QStringList readErrors =
        rows("SELECT Message FROM ReadNotification WHERE NotificationType = 'READ_ERROR' ORDER BY Id");
    EXPECT_TRUE(beginEach(readErrors, c.readErrors)) << lines(readErrors);
    const QStringList errorLines = host.log.filter(QStringLiteral("HATA"));
    EXPECT_TRUE(beginEach(errorLines, c.errorLines)) << lines(host.log);
}

INSTANTIATE_TEST_SUITE_P(
    SimulatorOverTcp, PoolProfileReadoutTest,
    ::testing::Values(
        PoolProfileCase{"LineNoiseBeforeTheIdentification", std::string("\x00\xff\x13\x7f", 4), {}, 9, 3, 1, {}, {}},
        // An operand whose block check is that of "()": the request stays in
        // the readout, in front of the block header.
        PoolProfileCase{"PasswordRequestWithAnOperand",
                        {},
                        "00000000",
                        0,
                        std::nullopt,
                        0,
                        {QStringLiteral("PROFIL/P.01: deneme 1/")},
                        {QStringLiteral("HATA [PROFIL-DB]: 12345678 PROFIL/P.01: okumanın ")}}),
    [](const ::testing::TestParamInfo<PoolProfileCase> &param) { return std::string(param.param.name); });
