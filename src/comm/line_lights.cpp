/*
 * Translates raw serial line state into sets of lights and supplies their captions. Levels and
 * events are kept apart: modem bits give lights that hold as long as the line is up, while two
 * counter readings are compared to find what happened between them. Neither conversion keeps
 * state, so the caller holds the earlier reading.
 */
#include "comm/line_lights.h"

#include "util/lang_res.h"

#include <sys/ioctl.h>

#include <array>

namespace {

struct Caption
{
    const char16_t *tr;
    const char16_t *en;
    const char16_t *de;
};

// In the order of LineLight. The error light is captioned with the
// channel's error word of the interface text table.
constexpr std::array<Caption, kLineLightCount> kCaptions = {{
    {u"Gönderim", u"Transmit", u"Senden"},
    {u"Alım", u"Receive", u"Empfang"},
    {u"Zil", u"Ring", u"Ruf"},
    {nullptr, nullptr, nullptr},
    {u"DSR", u"DSR", u"DSR"},
    {u"DCD", u"DCD", u"DCD"},
    {u"CTS", u"CTS", u"CTS"},
    {u"Kesme", u"Break", u"Break"},
}};

constexpr quint16 kErrorTextId = 243;

// Strictly greater: 5 to 7 is an event, while 5 to 5 or a reset from 5 to 0 is none.
bool rose(quint32 before, quint32 after)
{
    return after > before;
}

} // namespace

LineLights modemLineLights(int modemBits)
{
    LineLights lights;
    lights.set(LineLight::Ring, (modemBits & TIOCM_RI) != 0);
    lights.set(LineLight::Dsr, (modemBits & TIOCM_DSR) != 0);
    lights.set(LineLight::Dcd, (modemBits & TIOCM_CD) != 0);
    lights.set(LineLight::Cts, (modemBits & TIOCM_CTS) != 0);
    return lights;
}

LineLights lineEventLights(const LineCounters &before, const LineCounters &after)
{
    LineLights lights;
    lights.set(LineLight::Error, rose(before.frame, after.frame) || rose(before.overrun, after.overrun)
                                     || rose(before.parity, after.parity)
                                     || rose(before.bufferOverrun, after.bufferOverrun));
    lights.set(LineLight::Break, rose(before.brk, after.brk));
    lights.set(LineLight::Ring, rose(before.ring, after.ring));
    return lights;
}

QString lineLightCaption(LineLight light, int dil)
{
    // Must come before the table lookup, because the Error row holds only null pointers and serves
    // to keep the later rows aligned with LineLight.
    if (light == LineLight::Error)
        return langResText(kErrorTextId, dil);
    const Caption &c = kCaptions.at(size_t(light));
    switch (langResColumn(dil)) {
    case 1:
        return QString::fromUtf16(c.en);
    case 2:
        return QString::fromUtf16(c.de);
    default:
        return QString::fromUtf16(c.tr);
    }
}
