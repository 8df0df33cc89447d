#include "klasik_engine_fixture.h"

#include "support/readout_noise_cases.h"

#include <map>

// The manual engine against line noise wherever it can fall between what a
// meter sends (the noise class of the channel pool): what the engine hands to
// the store, read as the writers read it (the table's data lines, the
// profile's and event log's lines, the contactor state), equals what the
// clean reading gave, or the engine read nothing and said why.
namespace {

using readout_noise::Case;
using readout_noise::Kind;
using readout_noise::KindSpec;

struct EngineNoiseCase
{
    Case noise;
    const char *cikis; // "TCPIP", or "RS485" on the pseudo-terminal
};

void PrintTo(const EngineNoiseCase &c, std::ostream *os)
{
    *os << c.cikis << '/' << readout_noise::caseName(c.noise);
}

class KlasikEngineReadoutNoiseTest : public KlasikEngineTest, public ::testing::WithParamInterface<EngineNoiseCase>
{
protected:
    // The readouts of one run of the kind's entry; empty when none was read.
    QStringList readOnce(const KindSpec &kind, const MeterFaults &faults, const QString &cikis)
    {
        stored.clear();
        commLog.clear();
        otoLog.clear();
        runsEnded = 0;
        meter.reset();
        if (cikis == u"TCPIP")
            startTcpMeter(faults, readout_noise::meter());
        else
            startPtyMeter(faults, readout_noise::meter());
        PKlasikSayacNokta entry = job(QString::fromLatin1(kind.grup), QString::fromLatin1(kind.komut), cikis);
        entry->TrhKomut = QString::fromLatin1(kind.trhKomut);
        entry->SayKomut = QString::fromLatin1(kind.sayKomut);
        engine->queue().push_back(std::move(entry));
        EXPECT_TRUE(runToEnd()) << commLog.join(u'\n').toStdString();
        if (stored.empty())
            return {};
        return readout_noise::writersRead(kind.kind, QString::fromLatin1(stored.front().raw));
    }
};

} // namespace

TEST_P(KlasikEngineReadoutNoiseTest, HandsOverWhatTheCleanReadingGaveOrNothing)
{
    const EngineNoiseCase &c = GetParam();
    const QString cikis = QString::fromLatin1(c.cikis);
    static std::map<std::pair<int, QString>, QStringList> cleanReadings;
    const auto key = std::make_pair(static_cast<int>(c.noise.kind.kind), cikis);
    if (!cleanReadings.count(key)) {
        const QStringList clean = readOnce(c.noise.kind, {}, cikis);
        ASSERT_FALSE(clean.isEmpty()) << otoLog.join(u'\n').toStdString();
        cleanReadings[key] = clean;
    }
    const QStringList expected = cleanReadings[key];

    MeterFaults faults;
    faults.lineNoise = c.noise.shape.bytes;
    faults.noiseAt = c.noise.gap.gap;
    const QStringList got = readOnce(c.noise.kind, faults, cikis);
    if (!stored.empty())
        EXPECT_EQ(got, expected) << otoLog.join(u'\n').toStdString();
    else // an entry read not at all is named, as a failure or a time-out
        EXPECT_FALSE(otoLog.filter(QStringLiteral("HATA")).isEmpty()
                     && commLog.filter(QStringLiteral("Zaman aşımı")).isEmpty())
            << commLog.join(u'\n').toStdString();
}

namespace {

std::vector<EngineNoiseCase> engineCases()
{
    std::vector<EngineNoiseCase> cases;
    for (const Case &c : readout_noise::allCases(false)) {
        cases.push_back({c, "TCPIP"});
        // On the line the kinds that differ in their exchange: a table and a
        // programming-mode read.
        if (c.kind.kind == Kind::Tablo || c.kind.kind == Kind::Profile)
            cases.push_back({c, "RS485"});
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(NoiseClass, KlasikEngineReadoutNoiseTest, ::testing::ValuesIn(engineCases()),
                         [](const ::testing::TestParamInfo<EngineNoiseCase> &param) {
                             return std::string(param.param.cikis) + '_' + readout_noise::caseName(param.param.noise);
                         });
