/*
 * Converts ticks to milliseconds through one process-wide atomic scale, and reads elapsed time
 * from a timer started on first use.
 */
#include "comm/tick_clock.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>

namespace {

std::atomic<double> g_scale{1.0};

const QElapsedTimer &monotonic()
{
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}

} // namespace

int TickClock::ticksToMs(int ticks)
{
    if (ticks <= 0)
        return 0;
    // At scale 1.0, 2 ticks give 2 * 1000 / 18.2 = 109.9, rounded to 110.
    const double ms = ticks * 1000.0 / kTicksPerSecond * g_scale.load();
    return qMax(1, int(std::lround(ms)));
}

double TickClock::scale()
{
    return g_scale.load();
}

void TickClock::setScale(double scale)
{
    g_scale.store(scale > 0 ? scale : 1.0);
}

quint64 TickClock::nowMs()
{
    return quint64(monotonic().elapsed()) + 1;
}
