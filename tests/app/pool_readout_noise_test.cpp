// Line noise wherever it can fall between what a meter sends, against the
// same readout without it: every reading kind the channel pool reads over
// TCP, with the noise before the identification, between the identification
// and the password request or the data, and between the password request and
// the ACK of the password (a channel ends a reading at the first partial
// block, so noise between partial blocks reaches only stored readouts: see
// StoredReadoutNoiseClassTest), of every shape a line
// gives (control bytes, a DEL, a printable byte, an STX, a stray "/P" line, a
// cut identification, an echo of the sign-on request). What the reading
// stores (the database rows, the service sheet, the contactor state) equals
// what the clean reading stored, or the reading is a READ_ERROR that stored
// nothing and left no summary.
#include "app/reading_engine.h"
#include "readings/fake_readings_host.h"
#include "readings/qt_printers.h"
#include "readings/read_done_controller.h"
#include "readings/reading_writers.h"
#include "sheet/xls_workbook.h"
#include "support/group_reading_fixture.h"
#include "support/meter_simulator.h"
#include "support/no_run_hooks.h"
#include "support/readout_noise_cases.h"
#include "support/tcp_tablo_job.h"
#include "support/xls_cells.h"

#include <QCoreApplication>
#include <QDir>

#include <map>

namespace {

using readout_noise::Case;
using readout_noise::Kind;
using readout_noise::KindSpec;
using readout_noise::Outcome;

class PoolReadoutNoiseClassTest : public GroupReadingFixture, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        GroupReadingFixture::SetUp();
        // The service table is made from the operator's template.
        XlsWorkbook book;
        book.addSheet(QStringLiteral("Sheet1")).setText(40, 0, QStringLiteral("şablon"));
        book.save(productPath() + QStringLiteral("/Servis.xls"));
    }

    // Reads `kind` once from a simulator with `faults`.
    Outcome readOnce(const KindSpec &kind, const MeterFaults &faults)
    {
        MeterSimulator meter(readout_noise::meter());
        meter.setFaults(faults);
        std::string error;
        EXPECT_TRUE(meter.startTcp(0, &error)) << error;
        const int meterId = addMeter({.comType = QStringLiteral("TCPIP"), .clist = QString(),
                                      .ip = QStringLiteral("127.0.0.1"), .port = meter.tcpPort(), .baud = 0});
        const QString sheetFolder = productPath() + QStringLiteral("/VLOKData/12345678_M-1/5-SERVIS");
        QDir(sheetFolder).removeRecursively();

        FakeReadingsHost host;
        NoRunHooks hooks;
        ReadingEngine::Options options;
        options.database = params();
        ReadingEngine engine(host, hooks, std::move(options));
        int runEnds = 0;
        QObject::connect(&engine.readDone(), &ReadDoneController::runEnded, [&runEnds] { ++runEnds; });
        QStringList states;
        QObject::connect(&engine.readDone(), &ReadDoneController::kontakStateRead,
                         [&states](int state) { states << QString::number(state); });

        PSayacNokta job = tcpTabloJob(meter.tcpPort(), meterId);
        job->Grup = QString::fromLatin1(kind.grup);
        job->Komut = QString::fromLatin1(kind.komut);
        job->TrhKomut = QString::fromLatin1(kind.trhKomut);
        job->SayKomut = QString::fromLatin1(kind.sayKomut);
        std::vector<PSayacNokta> jobs;
        jobs.push_back(std::move(job));
        engine.pool().DispatchKanalIs(QStringLiteral("TCP@127.0.0.1:%1").arg(meter.tcpPort()), std::move(jobs));
        EXPECT_TRUE(spinUntil([&runEnds] { return runEnds > 0; }));
        // The writes, then the notifications their completions handed in.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(engine.writers().waitUntilIdle(std::chrono::seconds(60)));
            QCoreApplication::processEvents();
        }

        Outcome outcome;
        const std::string id = std::to_string(meterId);
        for (const std::string &query : readout_noise::storedRowQueries(kind.kind, meterId))
            outcome.stored += rows(query);
        if (kind.kind == Kind::Contactor)
            outcome.stored = states;
        const QString sheet = sheetFolder + QStringLiteral("/1-Lst_12345678_SERVIS.xls");
        if (kind.kind == Kind::Servis && QFileInfo::exists(sheet)) {
            const QMap<QString, QString> cells = xlrd_read::readXlsCells(sheet);
            for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell)
                outcome.stored << cell.key() + u'=' + cell.value();
        }
        if (*kind.summary)
            outcome.summaries = rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = '"
                                     + std::string(kind.summary) + "' AND MeterId = " + id)
                                    .value(0)
                                    .toInt();
        outcome.readErrors = rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'READ_ERROR' "
                                  "AND MeterId = " + id)
                                 .value(0)
                                 .toInt();
        outcome.errorLines = host.log.filter(QStringLiteral("HATA"));
        return outcome;
    }

    // The clean reading of a kind, read once for all its rows.
    Outcome clean(const KindSpec &kind)
    {
        static std::map<Kind, Outcome> outcomes;
        auto found = outcomes.find(kind.kind);
        if (found == outcomes.end())
            found = outcomes.emplace(kind.kind, readOnce(kind, {})).first;
        return found->second;
    }
};

} // namespace

TEST_P(PoolReadoutNoiseClassTest, StoresWhatTheCleanReadingStoresOrFailsStoringNothing)
{
    const Case &c = GetParam();
    const Outcome expected = clean(c.kind);
    ASSERT_NO_FATAL_FAILURE(readout_noise::checkClean(expected));

    const Outcome got = readOnce(c.kind, readout_noise::faultsOf(c));
    readout_noise::expectSameOrStoredNothing(expected, got);
}

INSTANTIATE_TEST_SUITE_P(SimulatorOverTcp, PoolReadoutNoiseClassTest, ::testing::ValuesIn(readout_noise::allCases(false)),
                         [](const ::testing::TestParamInfo<Case> &param) { return readout_noise::caseName(param.param); });
