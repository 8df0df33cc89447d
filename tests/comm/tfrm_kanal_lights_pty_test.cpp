// The serial channel's line-state lights during real readings from the meter
// simulator on a pseudo-terminal.
#include "serial_kanal_harness.h"

#include <vector>

namespace {

// Keeps a history of the lights next to the results of the serial harness. watch() must be called
// before StartSession, so that no change is missed; the tests then search the history, whole or
// cut up by job.
class SerialKanalLightsTest : public SerialKanalTest
{
protected:
    // Records every change of the lights the panel shows, and what they
    // showed at each finished attempt.
    void watch(TfrmKanal &kanal)
    {
        bind(kanal);
        QObject::connect(kanal.panelState(), &KanalPanelState::lineLightsChanged,
                         [this](LineLights lights) { shown.push_back(lights); });
        // Set after bind(). It fills dones itself, since the tests read the results from there,
        // and notes the lights at that same moment.
        kanal.ISetOnReadDone([this, &kanal](IKanalChannel *, const TSayacKontekst &ctx, const QString &memo, bool ok,
                                            const QString &sonuc) {
            dones.push_back({ctx, memo, ok, sonuc});
            // The history's length now is the end of this attempt's slice; later changes belong to
            // the next one.
            atReadDone.push_back({kanal.panelState()->lineLights(), kanal.panelState()->light(), shown.size()});
        });
    }

    // Searches the half-open range [from, to). The upper bound is cut to the history's length, so
    // the default reaches to its end, and an empty range gives false.
    bool everLit(LineLight light, size_t from = 0, size_t to = SIZE_MAX) const
    {
        for (size_t i = from; i < std::min(to, shown.size()); ++i) {
            if (shown[i].isOn(light))
                return true;
        }
        return false;
    }

    struct AtReadDone
    {
        LineLights lights;
        bool portLight = false;
        size_t changesBefore = 0;
    };

    std::vector<LineLights> shown;
    std::vector<AtReadDone> atReadDone;
};

} // namespace

TEST_F(SerialKanalLightsTest, TransmitAndReceiveLightDuringEachReadingAndGoOutWhenItsJobEnds)
{
    // Declared before the channel and therefore destroyed after it, so the meter's end outlives
    // its user.
    MeterSimulator sim;
    MeterFaults faults;
    faults.eotEnding = true;   // the table readout ends the job on the byte that ends it
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    watch(kanal);
    kanal.AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    kanal.AddToQueue(job(QStringLiteral("TABLO3"), QStringLiteral("3")));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());
    ASSERT_EQ(dones.size(), 2u);
    ASSERT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();
    ASSERT_TRUE(dones[1].ok) << dones[1].sonuc.toStdString();
    ASSERT_EQ(atReadDone.size(), 2u);

    // Each job lit both lights while it ran, and they were out when it ended.
    size_t from = 0;
    // If the two jobs ended after 6 and 14 changes, the slices are [0, 6) and [6, 14). The second
    // job must therefore light both lights anew and cannot pass on the first one's changes.
    for (const AtReadDone &end : atReadDone) {
        EXPECT_TRUE(everLit(LineLight::Transmit, from, end.changesBefore));
        EXPECT_TRUE(everLit(LineLight::Receive, from, end.changesBefore));
        EXPECT_FALSE(end.lights.any());
        EXPECT_FALSE(end.portLight);
        from = end.changesBefore;
    }
    EXPECT_FALSE(kanal.panelState()->lineLights().any());
    EXPECT_FALSE(kanal.lineLights().isActive());
}

TEST_F(SerialKanalLightsTest, LinesThatAPseudoTerminalCannotTellStayDarkWithoutALogLine)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    watch(kanal);
    // An optical probe: no RS-485 mode is asked of the line either.
    kanal.AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0"), QStringLiteral("Optic")));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());
    ASSERT_EQ(dones.size(), 1u);
    ASSERT_TRUE(dones[0].ok) << dones[0].sonuc.toStdString();

    // Without any recorded change the loop below would pass for the wrong reason.
    ASSERT_FALSE(shown.empty());
    for (LineLight light : {LineLight::Ring, LineLight::Error, LineLight::Dsr, LineLight::Dcd, LineLight::Cts,
                            LineLight::Break})
        EXPECT_FALSE(everLit(light)) << int(light);
    // Asking the port for what it cannot tell leaves nothing in the log.
    for (const QString &line : kanal.logLines()) {
        // These are the traces a failed line-state request would leave: the call, the names of its
        // request codes and the system's error text.
        EXPECT_FALSE(line.contains(QStringLiteral("ioctl"), Qt::CaseInsensitive)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("TIOC"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Invalid argument"))) << line.toStdString();
    }
}

TEST_F(SerialKanalLightsTest, ASilentMeterLightsTransmitButNeverReceive)
{
    // Cuts the waits to a fiftieth, as the silent meter makes all three attempts run into their
    // timeouts. It needs a name: an unnamed object would end with its own line.
    ScopedTickScale faster(0.02);
    MeterSimulator sim;
    MeterFaults faults;
    faults.silent = true;
    sim.setFaults(faults);
    startMeter(sim);
    TfrmKanal kanal;
    watch(kanal);
    kanal.AddToQueue(job(QStringLiteral("TABLO"), QStringLiteral("0")));
    kanal.StartSession();
    ASSERT_TRUE(waitForSessionEnd());
    ASSERT_EQ(dones.size(), 3u);
    EXPECT_TRUE(everLit(LineLight::Transmit));
    // Searches the whole history, so even a brief flash in any of the three attempts would fail.
    EXPECT_FALSE(everLit(LineLight::Receive));
    for (const AtReadDone &end : atReadDone)
        EXPECT_FALSE(end.lights.any());
    EXPECT_FALSE(kanal.panelState()->lineLights().any());
}

TEST_F(SerialKanalLightsTest, StoppingTheSessionPutsTheLightsOut)
{
    MeterSimulator sim;
    startMeter(sim);
    TfrmKanal kanal;
    watch(kanal);
    kanal.AddToQueue(job(QStringLiteral("PROFIL"), QStringLiteral("P.01")));
    kanal.StartSession();
    ASSERT_TRUE(spinUntil([&] { return everLit(LineLight::Receive); }, 30000));
    // Shows that the lights were being followed just before the stop, which gives the checks after
    // it their meaning.
    ASSERT_TRUE(kanal.lineLights().isActive());
    kanal.StopSession();
    // Read straight after StopSession with no turn of the event loop, so the lights must go out
    // within the call.
    EXPECT_FALSE(kanal.panelState()->lineLights().any());
    EXPECT_FALSE(kanal.lineLights().isActive());
}
