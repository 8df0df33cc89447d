// Line noise wherever it can fall between what a meter sends, against the
// same readout without it, on the stored path (the manual engine's store and
// the re-parse of a kept raw readout): the meter's bytes as a channel
// receives them, partial blocks and all, with the noise before the
// identification, between the identification and the password request or the
// data, between the password request and its ACK, and between two partial
// blocks, of every shape a line gives. What the reading stores (the database
// rows, the service sheet, the contactor state) equals what the clean
// readout stored, or the reading is a READ_ERROR that stored nothing and left
// no summary.
#include "readings/read_done_controller.h"

#include "qt_printers.h"
#include "readdone_fixture.h"
#include "support/readout_noise_cases.h"

#include <QDir>
#include <QFileInfo>

using namespace readdone_test;

namespace {

using readout_noise::Case;
using readout_noise::Kind;
using readout_noise::KindSpec;
using readout_noise::Outcome;

class StoredReadoutNoiseClassTest : public ReaddoneFixture, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        writeTemplate(productPath() + QStringLiteral("/Servis.xls"), QStringLiteral("Servis"));
        ReadDoneController::Services services;
        services.parser = &parser;
        services.writers = &writers;
        services.webEnabled = [] { return false; };
        services.now = &fixedNow;
        controller = std::make_unique<ReadDoneController>(host, services);
        QObject::connect(controller.get(), &ReadDoneController::kontakStateRead,
                         [this](int state) { states << QString::number(state); });
    }
    void TearDown() override
    {
        controller.reset();
        ReaddoneFixture::TearDown();
    }

    // Stores the meter's answer to `kind` with `faults` as a finished reading
    // of a new meter row.
    Outcome storeOnce(const KindSpec &kind, const MeterFaults &faults)
    {
        const int meterId = addMeter(QStringLiteral("12345678"));
        const QString folder = productPath() + QStringLiteral("/VLOKData/12345678_Hat/5-SERVIS");
        QDir(folder).removeRecursively();
        states.clear();
        host.log.clear();

        TSayacKontekst ctx;
        ctx.SayId = meterId;
        ctx.SaySer = QStringLiteral("12345678");
        ctx.SayDes = QStringLiteral("Hat");
        ctx.Carpan = 1;
        ctx.Grup = QString::fromLatin1(kind.grup);
        ctx.Komut = QString::fromLatin1(kind.komut);
        ctx.TrhKomut = QString::fromLatin1(kind.trhKomut);
        ctx.VTKaydet = true;
        ctx.ExcelKaydet = kind.kind == Kind::Servis;
        ctx.ConnectionType = QStringLiteral("TCPIP");
        ctx.RetryAttempt = 1;
        ctx.RetryMax = 3;
        controller->processStoredReadout(ctx, QString::fromLatin1(readout_noise::exchange(kind, faults)));
        settle();
        settle();

        Outcome outcome;
        for (const std::string &query : readout_noise::storedRowQueries(kind.kind, meterId))
            outcome.stored += rows(query);
        if (kind.kind == Kind::Contactor)
            outcome.stored = states;
        const QString sheet = folder + QStringLiteral("/1-Lst_12345678_SERVIS.xls");
        if (kind.kind == Kind::Servis && QFileInfo::exists(sheet)) {
            const QMap<QString, QString> cells = readXlsCells(sheet);
            for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell)
                outcome.stored << cell.key() + u'=' + cell.value();
        }
        const std::string id = std::to_string(meterId);
        if (*kind.summary)
            outcome.summaries = rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = '"
                                     + std::string(kind.summary) + "' AND MeterId = " + id)
                                    .value(0)
                                    .toInt();
        outcome.readErrors =
            rows("SELECT count(*) FROM ReadNotification WHERE NotificationType = 'READ_ERROR' AND MeterId = " + id)
                .value(0)
                .toInt();
        outcome.errorLines = host.log.filter(QStringLiteral("HATA"));
        return outcome;
    }

    std::unique_ptr<ReadDoneController> controller;
    QStringList states;
};

} // namespace

TEST_P(StoredReadoutNoiseClassTest, StoresWhatTheCleanReadoutStoresOrFailsStoringNothing)
{
    const Case &c = GetParam();
    const Outcome expected = storeOnce(c.kind, {});
    ASSERT_NO_FATAL_FAILURE(readout_noise::checkClean(expected));

    const Outcome got = storeOnce(c.kind, readout_noise::faultsOf(c));
    readout_noise::expectSameOrStoredNothing(expected, got);
}

INSTANTIATE_TEST_SUITE_P(MeterBytes, StoredReadoutNoiseClassTest, ::testing::ValuesIn(readout_noise::allCases(true)),
                         [](const ::testing::TestParamInfo<Case> &param) { return readout_noise::caseName(param.param); });
