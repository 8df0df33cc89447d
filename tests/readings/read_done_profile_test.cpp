// What a finished load-profile or event-log reading leaves in the main log
// and the notifications when its lines give nothing to store, and when it was
// kept after a failed block check.
#include "readings/read_done_controller.h"

#include "qt_printers.h"
#include "readdone_fixture.h"

using namespace readdone_test;

namespace {

const QString kHeader = QStringLiteral("P.01(0240315000000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)");
const QString kBccSaved = QStringLiteral("[BCC Özel] BCC hatali ama parse başarili — veriler kaydedildi.");

class ReadDoneProfileTest : public ReaddoneFixture
{
protected:
    void SetUp() override
    {
        ReaddoneFixture::SetUp();
        meterId = addMeter(QStringLiteral("PRF1"));
        ReadDoneController::Services services;
        services.parser = &parser;
        services.writers = &writers;
        services.webEnabled = [] { return false; };
        services.now = &fixedNow;
        controller = std::make_unique<ReadDoneController>(host, services);
    }
    void TearDown() override
    {
        controller.reset();
        ReaddoneFixture::TearDown();
    }

    TSayacKontekst job(const QString &grup, const QString &komut) const
    {
        TSayacKontekst ctx;
        ctx.SayId = meterId;
        ctx.SaySer = QStringLiteral("PRF1");
        ctx.SayDes = QStringLiteral("Hat");
        ctx.Carpan = 1;
        ctx.Grup = grup;
        ctx.Komut = komut;
        ctx.VTKaydet = true;
        ctx.ConnectionType = QStringLiteral("RS485");
        ctx.ComPort = 2;
        ctx.Baud = 9600;
        ctx.RetryAttempt = 1;
        ctx.RetryMax = 3;
        return ctx;
    }

    // The writes, then what their completions handed in after them.
    void settleTwice()
    {
        settle();
        settle();
    }

    QStringList notifications(const char *type) const
    {
        return rows(std::string("SELECT Message FROM ReadNotification WHERE NotificationType = '") + type + "'");
    }

    int meterId = 0;
    std::unique_ptr<ReadDoneController> controller;
};

// A readout whose writer stores fewer records than its frames hold (none, or
// not all of them) is a failed reading of every kind: a line naming the
// meter and the reading, a "READ_ERROR" notification, no summary, and no row.
struct NothingStoredCase
{
    const char *name;
    const char *grup;
    const char *komut;
    QString readout;
    const char *errorLine;
    const char *reason;
    const char *summary;
};

void PrintTo(const NothingStoredCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadDoneNothingStoredTest : public ReadDoneProfileTest, public ::testing::WithParamInterface<NothingStoredCase>
{
};

TEST_P(ReadDoneNothingStoredTest, IsLoggedAndNotifiedAsAFailedReading)
{
    const NothingStoredCase &c = GetParam();
    const TSayacKontekst ctx = job(QString::fromLatin1(c.grup), QString::fromLatin1(c.komut));
    controller->HandleKanalReadDone(nullptr, ctx, c.readout, true, QString());
    settleTwice();

    const QString reason = QString::fromUtf8(c.reason);
    EXPECT_EQ(host.log.filter(QString::fromUtf8(c.errorLine) + reason).size(), 1) << lines(host.log);
    // The readout came whole: no further attempt reads it again.
    EXPECT_EQ(notifications("READ_ERROR"),
              QStringList{QStringLiteral("%1/%2: deneme 1/3 başarısız, tekrar denenmeyecek. %3 | RS485 COM2 9600 baud")
                              .arg(ctx.Grup, ctx.Komut, reason)});
    EXPECT_EQ(notifications(c.summary), QStringList());
    for (const char *table : {"MeterData", "OsfData", "MeterEvent", "MeterTable"})
        EXPECT_EQ(rows(std::string("SELECT count(*) FROM ") + table), QStringList{QStringLiteral("0")}) << table;
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, ReadDoneNothingStoredTest,
    ::testing::Values(
        NothingStoredCase{"PeriodsWithoutABlockHeader", "PROFIL", "P.01",
                          programmingReadout({QStringLiteral("(1.5)(0.5)"), QStringLiteral("(2.5)(1.5)")}),
                          "HATA [PROFIL-DB]: PRF1 PROFIL/P.01: ",
                          "okumanın 2 dönem satırından 0 tanesi kaydedilebildi", "PROFIL_SUMMARY"},
        // A period line cut inside a whole frame is no zero period.
        NothingStoredCase{"PeriodLineCutShort", "PROFIL", "P.01",
                          programmingReadout({kHeader, QStringLiteral("(1.5)(0.5)"), QStringLiteral("(2.5")}),
                          "HATA [PROFIL-DB]: PRF1 PROFIL/P.01: ", "dönem satırı eksik: \"(2.5\"", "PROFIL_SUMMARY"},
        // The periods of a block whose time does not read have no time.
        NothingStoredCase{"OsfBlockWhoseTimeDoesNotRead", "OSF", "P.01",
                          programmingReadout({QStringLiteral("P.01(x)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                              QStringLiteral("(0.5)(0.5)"), QStringLiteral("(0.5)(0.5)"), kHeader,
                                              QStringLiteral("(1.5)(0.5)")}),
                          "HATA [OSF/parse]: ReadoutError: ", "okumanın 3 dönem satırından 1 tanesi kaydedilebildi",
                          "OSF_SUMMARY"},
        NothingStoredCase{"OsfPeriodLineCutShort", "OSF", "P.01",
                          programmingReadout({kHeader, QStringLiteral("(1.5)(0.5)"), QStringLiteral("(2.5")}),
                          "HATA [OSF/parse]: ReadoutError: ", "dönem satırı eksik: \"(2.5\"", "OSF_SUMMARY"},
        NothingStoredCase{"EventLineThatIsNoRecord", "LOG", "P.200",
                          programmingReadout({QStringLiteral("P.200(0240315101500)(01)(00)(0)"),
                                              QStringLiteral("x(0240316101500)(02)(00)(0)")}),
                          "HATA [OLAY-DB]: PRF1 LOG/P.200: ",
                          "okumanın 2 olay kaydından 1 tanesi kaydedilebildi (ilk kaydedilemeyen: "
                          "\"x(0240316101500)(02)(00)(0)\")",
                          "EVENT_SUMMARY"},
        // A table cut by an EOT before its "!" stores nothing.
        NothingStoredCase{"TableCutByAnEotBeforeItsEnd", "TABLO", "0",
                          QStringLiteral("/ABC5XYZ\r\n\x02") + QStringLiteral("1.8.0(1*kWh)\r\n\x04X"),
                          "HATA [TABLO-DB]: PRF1 TABLO/0: ", "okumada kaydedilecek satır yok", "TABLO_SUMMARY"},
        NothingStoredCase{"ServiceTableCutByAnEotBeforeItsEnd", "SERVIS", "7",
                          QStringLiteral("/ABC5XYZ\r\n\x02") + QStringLiteral("1.8.0(1*kWh)\r\n\x04X"),
                          "HATA [SERVIS]: PRF1 SERVIS/7: ", "okumada veri satırı yok", "SERVIS_SUMMARY"},
        // Blocks that cannot be read as blocks store nothing: periods before
        // the first block header, a header whose period does not read.
        NothingStoredCase{"PeriodsBeforeTheFirstBlockHeader", "PROFIL", "P.01",
                          programmingReadout({QStringLiteral("(0.5)(0.5)"), kHeader, QStringLiteral("(1.5)(0.5)")}),
                          "HATA [PROFIL-DB]: PRF1 PROFIL/P.01: ",
                          "okumanın 1 dönem satırı ilk blok başlığından önce geliyor; bloklar okunamadı",
                          "PROFIL_SUMMARY"},
        NothingStoredCase{"BlockHeaderWithoutAPeriod", "PROFIL", "P.01",
                          programmingReadout({QStringLiteral("P.01(0240315000000)(00)(x)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                              QStringLiteral("(1.5)(0.5)"), QStringLiteral("(2.5)(1.5)")}),
                          "HATA [PROFIL-DB]: PRF1 PROFIL/P.01: ", "blok başlığında dönem süresi okunamadı: \"x\"",
                          "PROFIL_SUMMARY"},
        NothingStoredCase{"EventsWithoutTheirCommand", "LOG", "P.200",
                          programmingReadout({QStringLiteral("(0240315101500)(01)(00)(0)")}),
                          "HATA [OLAY-DB]: PRF1 LOG/P.200: ",
                          "okumanın 1 olay kaydından 0 tanesi kaydedilebildi (ilk kaydedilemeyen: "
                          "\"(0240315101500)(01)(00)(0)\")",
                          "EVENT_SUMMARY"}),
    [](const ::testing::TestParamInfo<NothingStoredCase> &param) { return std::string(param.param.name); });

// Line noise before the identification does not cost the reading its
// periods or events.
// A period line cut inside a whole frame is refused by its line, not read as
// a zero period: the sheet names it, and the database stores no period.
TEST_F(ReadDoneProfileTest, APeriodLineCutShortIsRefusedByItsLine)
{
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("PROFIL"), QStringLiteral("P.01")),
                                    programmingReadout({kHeader, QStringLiteral("(1.5)(0.5)"), QStringLiteral("(1.5")}),
                                    true, QString());
    settleTwice();
    EXPECT_EQ(host.log.filter(QStringLiteral("HATA [PROFIL değer]: \"(1.5\" işlenemedi - satır bir parantezin içinde "
                                             "bitiyor"))
                  .size(),
              1)
        << lines(host.log);
    EXPECT_EQ(rows("SELECT count(*) FROM MeterData"), QStringList{QStringLiteral("0")});
    EXPECT_EQ(notifications("PROFIL_SUMMARY"), QStringList());
}

TEST_F(ReadDoneProfileTest, NoiseBeforeTheIdentificationStoresEveryPeriodAndEvent)
{
    const QString noise = QString::fromLatin1("\x00\x7f\x13\x7f", 4);
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("PROFIL"), QStringLiteral("P.01")),
                                    noise + programmingReadout({kHeader, QStringLiteral("(1.5)(0.5)"),
                                                                QStringLiteral("(2.5)(1.5)")}),
                                    true, QString());
    controller->HandleKanalReadDone(
        nullptr, job(QStringLiteral("LOG"), QStringLiteral("P.200")),
        noise + programmingReadout({QStringLiteral("P.200(0240315101500)(01)(00)(0)"),
                                    QStringLiteral("P.200(0240316101500)(02)(00)(0)")}),
        true, QString());
    settleTwice();

    EXPECT_EQ(rows("SELECT MeterDateTime, c1, c2 FROM MeterData ORDER BY MeterDateTime"),
              (QStringList{QStringLiteral("2024-03-15 00:00:00|1.5|0.5"),
                           QStringLiteral("2024-03-15 00:15:00|2.5|1.5")}));
    EXPECT_EQ(rows("SELECT EventDateTime FROM MeterEvent ORDER BY EventDateTime"),
              (QStringList{QStringLiteral("2024-03-15 10:15:00"), QStringLiteral("2024-03-16 10:15:00")}));
    EXPECT_EQ(notifications("PROFIL_SUMMARY"),
              QStringList{QStringLiteral("Komut=P.01 Table=MeterData Gaps=0 LastMeterAt=2024-03-15 00:15:00")});
    EXPECT_EQ(notifications("READ_ERROR"), QStringList());
    EXPECT_TRUE(errorLines().isEmpty()) << lines(host.log);
}

// What the meter or the line sent before the data (a password request with
// an operand, a stray "/" or "/P" line before the identification) costs a
// profile of two blocks and an event log none of their periods and events.
struct BeforeTheDataCase
{
    const char *name;
    QString before;  // sent ahead of the identification
    QString operand; // in the password request's brackets
};

void PrintTo(const BeforeTheDataCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadDoneBeforeTheDataTest : public ReadDoneProfileTest, public ::testing::WithParamInterface<BeforeTheDataCase>
{
};

TEST_P(ReadDoneBeforeTheDataTest, StoresEveryPeriodAndEvent)
{
    const BeforeTheDataCase &c = GetParam();
    controller->HandleKanalReadDone(
        nullptr, job(QStringLiteral("PROFIL"), QStringLiteral("P.01")),
        programmingReadoutAfter(c.before, c.operand,
                                {kHeader, QStringLiteral("(1.5)(0.5)"), QStringLiteral("(2.5)(1.5)"),
                                 QStringLiteral("P.01(0240315003000)(00)(15)(2)(1.5.0)(kW)(2.5.0)(kW)"),
                                 QStringLiteral("(3.5)(2.5)"), QStringLiteral("(4.5)(3.5)")}),
        true, QString());
    controller->HandleKanalReadDone(nullptr, job(QStringLiteral("LOG"), QStringLiteral("P.200")),
                                    programmingReadoutAfter(c.before, c.operand,
                                                            {QStringLiteral("P.200(0240314101500)(01)(00)(0)"),
                                                             QStringLiteral("P.200(0240315101500)(02)(00)(0)"),
                                                             QStringLiteral("P.200(0240316101500)(03)(00)(0)")}),
                                    true, QString());
    settleTwice();

    EXPECT_EQ(rows("SELECT MeterDateTime, c1, c2 FROM MeterData ORDER BY MeterDateTime"),
              (QStringList{QStringLiteral("2024-03-15 00:00:00|1.5|0.5"), QStringLiteral("2024-03-15 00:15:00|2.5|1.5"),
                           QStringLiteral("2024-03-15 00:30:00|3.5|2.5"),
                           QStringLiteral("2024-03-15 00:45:00|4.5|3.5")}));
    EXPECT_EQ(rows("SELECT KanalIdx, KanalObis FROM MeterProfilKanal ORDER BY KanalIdx"),
              (QStringList{QStringLiteral("1|1.5.0"), QStringLiteral("2|2.5.0")}));
    EXPECT_EQ(rows("SELECT EventDateTime FROM MeterEvent ORDER BY EventDateTime"),
              (QStringList{QStringLiteral("2024-03-14 10:15:00"), QStringLiteral("2024-03-15 10:15:00"),
                           QStringLiteral("2024-03-16 10:15:00")}));
    EXPECT_EQ(notifications("PROFIL_SUMMARY"),
              QStringList{QStringLiteral("Komut=P.01 Table=MeterData Gaps=0 LastMeterAt=2024-03-15 00:45:00")});
    EXPECT_EQ(notifications("EVENT_SUMMARY"),
              QStringList{QStringLiteral("Komut=P.200 LastMeterAt=2024-03-16 10:15:00")});
    EXPECT_EQ(notifications("READ_ERROR"), QStringList());
    EXPECT_TRUE(errorLines().isEmpty()) << lines(host.log);
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, ReadDoneBeforeTheDataTest,
    ::testing::Values(
        // Eight equal digits cancel in the block check: the request's check
        // is that of "()".
        BeforeTheDataCase{"RequestWithEqualDigits", QString(), QStringLiteral("00000000")},
        BeforeTheDataCase{"RequestWithAPassword", QString(), QStringLiteral("12341234")},
        BeforeTheDataCase{"StrayPLine", QStringLiteral("/P\r\n"), QString()},
        BeforeTheDataCase{"StraySlashLine", QStringLiteral("/\r\n"), QString()},
        BeforeTheDataCase{"StrayPLineAndRequestWithAnOperand", QStringLiteral("/P\r\n"), QStringLiteral("00000000")}),
    [](const ::testing::TestParamInfo<BeforeTheDataCase> &param) { return std::string(param.param.name); });

// A reading kept after a failed block check says it was saved only once its
// readout is known to have parsed; an empty one logs only its failure.
struct BccKeptCase
{
    const char *name;
    QString readout;
    bool saved;
    const char *failure; // nullptr: none
};

void PrintTo(const BccKeptCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReadDoneBccKeptTest : public ReadDoneProfileTest, public ::testing::WithParamInterface<BccKeptCase>
{
};

TEST_P(ReadDoneBccKeptTest, SaysSavedOnlyWhenTheReadoutParsed)
{
    const BccKeptCase &c = GetParam();
    TSayacKontekst ctx = job(QStringLiteral("PROFIL"), QStringLiteral("P.01"));
    ctx.BccError = true;
    ctx.VTKaydet = false;
    controller->HandleKanalReadDone(nullptr, ctx, c.readout, true, QString());
    settleTwice();

    EXPECT_EQ(host.log.filter(kBccSaved).size(), c.saved ? 1 : 0) << lines(host.log);
    if (c.failure)
        EXPECT_EQ(errorLines(), QStringList{QString::fromUtf8(c.failure)}) << lines(host.log);
    else
        EXPECT_TRUE(errorLines().isEmpty()) << lines(host.log);
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, ReadDoneBccKeptTest,
    ::testing::Values(
        // A data message that holds nothing, its block check character missing.
        BccKeptCase{"EmptyProfile", QStringLiteral("\x02\r\n\x03"), false,
                    "HATA [Veri parse PROFIL/P.01]: ReadoutError: okumada veri satırı yok"},
        BccKeptCase{"ProfileWithPeriods", programmingReadout({kHeader, QStringLiteral("(1.5)(0.5)")}), true,
                    nullptr}),
    [](const ::testing::TestParamInfo<BccKeptCase> &param) { return std::string(param.param.name); });

} // namespace
