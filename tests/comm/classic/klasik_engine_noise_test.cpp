#include "klasik_engine_fixture.h"

// Noise before the identification (bytes of a noisy line, a register line
// cut short, a stray "/" or "/P" line) in front of a meter that checks its
// option select: the acknowledgement carries the identification's own baud
// letter, so the meter answers and both entries of the run are read.
namespace {

struct NoiseCase
{
    const char *name;
    std::string noise;
    const char *cikis;   // "TCPIP", or "RS485" on the pseudo-terminal
};

void PrintTo(const NoiseCase &c, std::ostream *os)
{
    *os << c.name;
}

class KlasikEngineNoiseTest : public KlasikEngineTest, public ::testing::WithParamInterface<NoiseCase>
{
};

} // namespace

TEST_P(KlasikEngineNoiseTest, IdentificationAfterNoiseIsAcknowledgedWithItsOwnBaudLetter)
{
    const NoiseCase &c = GetParam();
    MeterFaults faults;
    faults.lineNoise = c.noise;
    faults.strictOptionSelect = true;
    // A letter other than the "5" a line too short for one would give.
    MeterIdentity identity;
    identity.baudLetter = '6';
    const QString cikis = QString::fromLatin1(c.cikis);
    if (cikis == u"TCPIP")
        startTcpMeter(faults, identity);
    else
        startPtyMeter(faults, identity);
    engine->queue().push_back(job(QStringLiteral("TABLO"), QStringLiteral("0"), cikis));
    engine->queue().push_back(job(QStringLiteral("PROFIL"), QStringLiteral("P.01"), cikis));
    ASSERT_TRUE(runToEnd()) << commLog.join(u'\n').toStdString();

    ASSERT_EQ(stored.size(), 2u) << commLog.join(u'\n').toStdString() << otoLog.join(u'\n').toStdString();
    EXPECT_TRUE(stored[0].raw.contains("96.1.0(12345678)"));
    EXPECT_EQ(stored[1].rType, QStringLiteral("P.01"));
    std::string received = meter->receivedBytes();
    for (char &ch : received)
        ch = char(ch & 0x7F);
    EXPECT_NE(received.find("\x06" "060\r\n"), std::string::npos);
    EXPECT_NE(received.find("\x06" "061\r\n"), std::string::npos);
    EXPECT_TRUE(otoLog.isEmpty()) << otoLog.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    StrictMeter, KlasikEngineNoiseTest,
    ::testing::Values(NoiseCase{"NoiseBytesOnTcp", std::string("\x00\xff\x13\x7f", 4), "TCPIP"},
                      NoiseCase{"RegisterLineCutShortOnTcp", "OBIS1.8.0(00", "TCPIP"},
                      NoiseCase{"StrayPLineOnTcp", "/P\r\n", "TCPIP"},
                      NoiseCase{"StraySlashOnTcp", "/", "TCPIP"},
                      NoiseCase{"RegisterLineCutShortOnRs485", "OBIS1.8.0(00", "RS485"},
                      NoiseCase{"StrayPLineOnRs485", "/P\r\n", "RS485"}),
    [](const ::testing::TestParamInfo<NoiseCase> &param) { return std::string(param.param.name); });
