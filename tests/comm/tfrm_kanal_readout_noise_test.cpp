// The serial channel against line noise wherever it can fall between what a
// meter sends (the noise class of the channel pool), on RS-485 through a
// pseudo-terminal: the readout the channel hands over, read as the writers
// read it, equals what the clean reading gave, or the attempt failed and says
// why.
#include "serial_kanal_harness.h"

#include "support/readout_noise_cases.h"

#include <map>

namespace {

using readout_noise::Case;
using readout_noise::KindSpec;

class SerialKanalReadoutNoiseTest : public SerialKanalTest, public ::testing::WithParamInterface<Case>
{
protected:
    // The last attempt of one session reading the kind's job (a block check
    // that fails is tried again within the session).
    ReadDone readOnce(const KindSpec &kind, const MeterFaults &faults)
    {
        dones.clear();
        sessionsDone = 0;
        MeterSimulator sim(readout_noise::meter());
        sim.setFaults(faults);
        startMeter(sim);
        TfrmKanal kanal;
        PSayacNokta item = job(QString::fromLatin1(kind.grup), QString::fromLatin1(kind.komut));
        item->TrhKomut = QString::fromLatin1(kind.trhKomut);
        item->SayKomut = QString::fromLatin1(kind.sayKomut);
        EXPECT_TRUE(runSession(kanal, std::move(item)));
        EXPECT_FALSE(dones.empty());
        return dones.empty() ? ReadDone{} : dones.back();
    }
};

} // namespace

TEST_P(SerialKanalReadoutNoiseTest, HandsOverWhatTheCleanReadingGaveOrFails)
{
    const Case &c = GetParam();
    static std::map<int, QStringList> cleanReadings;
    const int key = static_cast<int>(c.kind.kind);
    if (!cleanReadings.count(key)) {
        const ReadDone clean = readOnce(c.kind, {});
        ASSERT_TRUE(clean.ok) << clean.sonuc.toStdString();
        cleanReadings[key] = readout_noise::writersRead(c.kind.kind, clean.memo);
        ASSERT_FALSE(cleanReadings[key].isEmpty());
    }

    MeterFaults faults;
    faults.lineNoise = c.shape.bytes;
    faults.noiseAt = c.gap.gap;
    const ReadDone got = readOnce(c.kind, faults);
    if (got.ok)
        EXPECT_EQ(readout_noise::writersRead(c.kind.kind, got.memo), cleanReadings[key]) << got.sonuc.toStdString();
    else
        EXPECT_FALSE(got.sonuc.trimmed().isEmpty()) << "a failed attempt says why";
}

INSTANTIATE_TEST_SUITE_P(Rs485, SerialKanalReadoutNoiseTest, ::testing::ValuesIn(readout_noise::allCases(false)),
                         [](const ::testing::TestParamInfo<Case> &param) { return readout_noise::caseName(param.param); });
