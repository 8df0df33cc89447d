#pragma once

#include <QtGlobal>

// The one clock of the serial and socket links. Pauses and timer triggers of
// the reading channels are counted in ticks of 1/18.2 s (about 55 ms); the
// scale lets tests run the same sequences faster without changing a single
// tick count in the engine. Totals of whole operations are plain milliseconds
// of a monotonic counter.
class TickClock
{
public:
    static constexpr double kTicksPerSecond = 18.2;

    // The length of the given ticks in milliseconds at the current scale;
    // at least 1 ms for a positive count, 0 for none.
    static int ticksToMs(int ticks);

    // 1.0 is real time; 0.1 runs every pause ten times faster.
    static double scale();
    static void setScale(double scale);

    // Milliseconds of a monotonic counter that starts near 1 (never 0, which
    // the jobs use for "not started").
    static quint64 nowMs();
};

// Sets a tick scale for the life of a scope (tests and benchmarks).
class ScopedTickScale
{
public:
    explicit ScopedTickScale(double scale) : m_previous(TickClock::scale()) { TickClock::setScale(scale); }
    ~ScopedTickScale() { TickClock::setScale(m_previous); }
    ScopedTickScale(const ScopedTickScale &) = delete;
    ScopedTickScale &operator=(const ScopedTickScale &) = delete;

private:
    double m_previous;
};
