// Which line-state light the port's modem bits and event counters light.
#include "comm/line_lights.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <initializer_list>
#include <string>

namespace {

// Builds an expected set from the lights named; all others stay off.
LineLights lit(std::initializer_list<LineLight> lights)
{
    LineLights result;
    for (LineLight light : lights)
        result.set(light, true);
    return result;
}

// Both sides of a comparison pass through this text, so a failed test prints the names of the
// lights instead of raw values. An empty set reads "none".
std::string describe(LineLights lights)
{
    // The order must follow the values of LineLight, since the loop casts the index to a light. A
    // new light without a name here would leave a null pointer that the append below would read.
    static const char *const names[kLineLightCount] = {"Transmit", "Receive", "Ring", "Error",
                                                       "Dsr", "Dcd", "Cts", "Break"};
    std::string text;
    for (int i = 0; i < kLineLightCount; ++i) {
        if (lights.isOn(LineLight(i)))
            text += std::string(text.empty() ? "" : " ") + names[i];
    }
    return text.empty() ? "none" : text;
}

struct ModemCase
{
    const char *name;
    int bits;
    LineLights expected;
};

class ModemLineLightsTest : public ::testing::TestWithParam<ModemCase> {};

} // namespace

// Each row is one state of the port's modem bits, and the whole set of lights is compared, so a
// light too many fails as much as a missing one.
TEST_P(ModemLineLightsTest, LightsTheLinesThatAreUp)
{
    EXPECT_EQ(describe(modemLineLights(GetParam().bits)), describe(GetParam().expected));
}

// ModemReady raises five bits but expects three lights, because DTR and RTS add none.
INSTANTIATE_TEST_SUITE_P(
    Bits, ModemLineLightsTest,
    ::testing::Values(ModemCase{"None", 0, {}},
                      ModemCase{"RingIndicator", TIOCM_RI, lit({LineLight::Ring})},
                      ModemCase{"DataSetReady", TIOCM_DSR, lit({LineLight::Dsr})},
                      ModemCase{"CarrierDetect", TIOCM_CD, lit({LineLight::Dcd})},
                      ModemCase{"ClearToSend", TIOCM_CTS, lit({LineLight::Cts})},
                      // The lines the station drives itself have no light.
                      ModemCase{"OwnLinesOnly", TIOCM_DTR | TIOCM_RTS | TIOCM_LE, {}},
                      ModemCase{"ModemReady", TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_CD | TIOCM_CTS,
                                lit({LineLight::Dsr, LineLight::Dcd, LineLight::Cts})},
                      ModemCase{"All", TIOCM_RI | TIOCM_DSR | TIOCM_CD | TIOCM_CTS,
                                lit({LineLight::Ring, LineLight::Dsr, LineLight::Dcd, LineLight::Cts})}),
    [](const ::testing::TestParamInfo<ModemCase> &param) { return std::string(param.param.name); });

namespace {

// Two successive readings of the port's event counters, with the lights that the change between
// them should give.
struct CounterCase
{
    const char *name;
    LineCounters before;
    LineCounters after;
    LineLights expected;
};

// All six parameters have one type, so swapped arguments would compile unnoticed. Keep to the
// order ring, frame, overrun, parity, buffer overrun, break when adding a row.
LineCounters counters(quint32 ring, quint32 frame, quint32 overrun, quint32 parity, quint32 bufferOverrun,
                      quint32 brk)
{
    LineCounters c;
    c.ring = ring;
    c.frame = frame;
    c.overrun = overrun;
    c.parity = parity;
    c.bufferOverrun = bufferOverrun;
    c.brk = brk;
    return c;
}

class LineEventLightsTest : public ::testing::TestWithParam<CounterCase> {};

} // namespace

// Only the change counts, not the level: the Unchanged row has six counters above zero and lights
// nothing, while a frame count going from 7 to 8 lights Error.
TEST_P(LineEventLightsTest, LightsWhatRoseBetweenTwoReadings)
{
    EXPECT_EQ(describe(lineEventLights(GetParam().before, GetParam().after)), describe(GetParam().expected));
}

// Frame, overrun, parity and buffer overrun share the Error light, and a rise of two lights it
// just as a rise of one does. In the reset row the counts fall from 4 to 0; an unsigned difference
// would be 4294967292 and look like a rise, so the comparison has to ask for a higher count.
INSTANTIATE_TEST_SUITE_P(
    Counters, LineEventLightsTest,
    ::testing::Values(
        CounterCase{"Unchanged", counters(1, 2, 3, 4, 5, 6), counters(1, 2, 3, 4, 5, 6), {}},
        CounterCase{"FramingError", counters(0, 7, 0, 0, 0, 0), counters(0, 8, 0, 0, 0, 0), lit({LineLight::Error})},
        CounterCase{"Overrun", counters(0, 0, 0, 0, 0, 0), counters(0, 0, 2, 0, 0, 0), lit({LineLight::Error})},
        CounterCase{"ParityError", counters(0, 0, 0, 9, 0, 0), counters(0, 0, 0, 10, 0, 0), lit({LineLight::Error})},
        CounterCase{"BufferLost", counters(0, 0, 0, 0, 0, 0), counters(0, 0, 0, 0, 1, 0), lit({LineLight::Error})},
        CounterCase{"Break", counters(0, 0, 0, 0, 0, 3), counters(0, 0, 0, 0, 0, 4), lit({LineLight::Break})},
        CounterCase{"RingBetweenPolls", counters(5, 0, 0, 0, 0, 0), counters(6, 0, 0, 0, 0, 0), lit({LineLight::Ring})},
        CounterCase{"BreakWithFramingError", counters(0, 0, 0, 0, 0, 0), counters(0, 1, 0, 0, 0, 1),
                    lit({LineLight::Error, LineLight::Break})},
        // A driver that reset its counts shows no event.
        CounterCase{"CountersReset", counters(4, 4, 4, 4, 4, 4), counters(0, 0, 0, 0, 0, 0), {}}),
    [](const ::testing::TestParamInfo<CounterCase> &param) { return std::string(param.param.name); });

namespace {

struct CaptionCase
{
    const char *name;
    LineLight light;
    // UTF-16 literals end in a zero, which QString::fromUtf16 needs here because it is called
    // without a length.
    const char16_t *tr;
    const char16_t *en;
    const char16_t *de;
};

class LineLightCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

} // namespace

// The language index is 0 for Turkish, 1 for English and 2 for German. Index 7 stands for values
// outside that range, which fall back to Turkish.
TEST_P(LineLightCaptionTest, InEachLanguage)
{
    const CaptionCase &c = GetParam();
    EXPECT_EQ(lineLightCaption(c.light, 0), QString::fromUtf16(c.tr));
    EXPECT_EQ(lineLightCaption(c.light, 1), QString::fromUtf16(c.en));
    EXPECT_EQ(lineLightCaption(c.light, 2), QString::fromUtf16(c.de));
    EXPECT_EQ(lineLightCaption(c.light, 7), QString::fromUtf16(c.tr)) << "another index speaks Turkish";
}

// DSR, DCD and CTS read the same in each language, so it is the other rows that would show two
// languages swapped.
INSTANTIATE_TEST_SUITE_P(Lights, LineLightCaptionTest,
                         ::testing::Values(CaptionCase{"Transmit", LineLight::Transmit, u"Gönderim", u"Transmit", u"Senden"},
                                           CaptionCase{"Receive", LineLight::Receive, u"Alım", u"Receive", u"Empfang"},
                                           CaptionCase{"Ring", LineLight::Ring, u"Zil", u"Ring", u"Ruf"},
                                           CaptionCase{"Error", LineLight::Error, u"Hata", u"Error", u"Fehler"},
                                           CaptionCase{"Dsr", LineLight::Dsr, u"DSR", u"DSR", u"DSR"},
                                           CaptionCase{"Dcd", LineLight::Dcd, u"DCD", u"DCD", u"DCD"},
                                           CaptionCase{"Cts", LineLight::Cts, u"CTS", u"CTS", u"CTS"},
                                           CaptionCase{"Break", LineLight::Break, u"Kesme", u"Break", u"Break"}),
                         [](const ::testing::TestParamInfo<CaptionCase> &param) { return std::string(param.param.name); });
