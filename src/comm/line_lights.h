#pragma once

#include <QString>
#include <QtGlobal>

// The line-state lights of a serial channel, in the order of their row.
enum class LineLight { Transmit, Receive, Ring, Error, Dsr, Dcd, Cts, Break };
inline constexpr int kLineLightCount = 8;

// Which lights are lit.
class LineLights
{
public:
    constexpr LineLights() = default;

    constexpr bool isOn(LineLight light) const { return (m_bits & mask(light)) != 0; }
    constexpr void set(LineLight light, bool on)
    {
        m_bits = on ? quint8(m_bits | mask(light)) : quint8(m_bits & ~mask(light));
    }
    constexpr bool any() const { return m_bits != 0; }
    constexpr LineLights operator|(LineLights other) const { return LineLights(quint8(m_bits | other.m_bits)); }
    constexpr bool operator==(const LineLights &) const = default;

private:
    constexpr explicit LineLights(quint8 bits) : m_bits(bits) {}
    static constexpr quint8 mask(LineLight light) { return quint8(1u << int(light)); }

    quint8 m_bits = 0;
};

// The driver's running counts of line events (TIOCGICOUNT), as far as the
// lights need them.
struct LineCounters
{
    quint32 ring = 0;
    quint32 frame = 0;
    quint32 overrun = 0;
    quint32 parity = 0;
    quint32 bufferOverrun = 0;
    quint32 brk = 0;
};

// The modem lines that are up, from the bits of TIOCMGET: ring indicator,
// DSR, carrier detect and CTS. The lines the station drives itself (DTR,
// RTS) have no light.
LineLights modemLineLights(int modemBits);

// The events between two readings of the counters: a line error (framing,
// overrun, parity or a lost buffer), a break, or a ring that came and went
// between the readings. A counter that went back (the driver reset it)
// shows nothing.
LineLights lineEventLights(const LineCounters &before, const LineCounters &after);

// The caption under a light, in Turkish, English or German by the language
// index (0, 1, 2; any other index gives Turkish).
QString lineLightCaption(LineLight light, int dil);
