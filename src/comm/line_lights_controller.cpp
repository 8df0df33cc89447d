/*
 * Combines two sources into one set of lights: modem levels from the latest answer, and events
 * held as an expiry time per light. The poll timer hands a duplicate descriptor to the reader; its
 * answer returns through takeStatus, which updates both sources. Each path ends in show, which
 * merges them and signals only a change. Nothing lights until setActive(true) opens a job.
 */
#include "comm/line_lights_controller.h"

#include "comm/serial_link.h"
#include "comm/tick_clock.h"

LineLightsController::LineLightsController(const SerialLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    connect(&m_pollTimer, &QTimer::timeout, this, &LineLightsController::poll);
    connect(&m_reader, &LineStatusReader::lineStatusRead, this, &LineLightsController::takeStatus);
}

void LineLightsController::setActive(bool on)
{
    if (on == m_active)
        return;
    m_active = on;
    // Raised on both start and stop, so an answer still out from before the switch no longer
    // matches in takeStatus.
    ++m_job;
    m_noModemLines = false;
    m_noCounters = false;
    m_lastCounters.reset();
    m_modemLines = {};
    m_litUntil.fill(0);
    if (on) {
        m_pollTimer.start(TickClock::ticksToMs(kPollTicks));
        poll();
    } else {
        m_pollTimer.stop();
        // With the levels and expiry times cleared above, this computes an empty set and signals
        // it if any light was lit.
        show();
    }
}

void LineLightsController::noteTransmit()
{
    LineLights lights;
    lights.set(LineLight::Transmit, true);
    pulse(lights);
}

void LineLightsController::noteReceive()
{
    LineLights lights;
    lights.set(LineLight::Receive, true);
    pulse(lights);
}

void LineLightsController::poll()
{
    if (!m_active)
        return;
    if (!m_link.isOpen()) {
        m_modemLines = {};
        // Dropping the base makes the first reading after a reopen a new base, so counts from
        // before the gap raise no events.
        m_lastCounters.reset();
        show();
        return;
    }
    // Asking stops only when both kinds are known to be unavailable; one that still answers keeps
    // the questions going.
    if (!(m_noModemLines && m_noCounters) && !m_reader.asking()) {
        const int fd = m_link.duplicateDescriptor();
        if (fd >= 0)
            m_reader.ask(fd, m_job);
    }
    // Needed on every tick even when nothing is asked, since this is where lapsed event lights go
    // out.
    show();
}

void LineLightsController::takeStatus(quint64 job, const LineStatus &status)
{
    if (!m_active || job != m_job || !m_link.isOpen())
        return;
    takeModemLines(status.modemBits);
    takeCounters(status.counters);
    show();
}

void LineLightsController::takeModemLines(const std::optional<int> &bits)
{
    if (m_noModemLines)
        return;
    if (!bits) {
        // Asked once per job: a device without modem lines keeps them dark.
        m_noModemLines = true;
        m_modemLines = {};
        return;
    }
    m_modemLines = modemLineLights(*bits);
}

void LineLightsController::takeCounters(const std::optional<LineCounters> &counters)
{
    if (m_noCounters)
        return;
    if (!counters) {
        m_noCounters = true;
        m_lastCounters.reset();
        return;
    }
    // The first reading of a job is the base its events are counted from.
    if (m_lastCounters)
        pulse(lineEventLights(*m_lastCounters, *counters));
    // Becomes the base for the next comparison, so each rise is reported once.
    m_lastCounters = counters;
}

void LineLightsController::pulse(LineLights lights)
{
    if (!m_active || !lights.any())
        return;
    // A repeated event moves the expiry forward, so steady traffic keeps its light lit without
    // flicker.
    const quint64 until = TickClock::nowMs() + quint64(TickClock::ticksToMs(kLapseTicks));
    for (int i = 0; i < kLineLightCount; ++i) {
        if (lights.isOn(LineLight(i)))
            m_litUntil[size_t(i)] = until;
    }
    show();
}

void LineLightsController::show()
{
    // Starts from the levels, so a ring line that is still up stays lit after its event has
    // lapsed.
    LineLights lit = m_modemLines;
    const quint64 now = TickClock::nowMs();
    for (int i = 0; i < kLineLightCount; ++i) {
        quint64 &until = m_litUntil[size_t(i)];
        if (until > now)
            lit.set(LineLight(i), true);
        else
            until = 0;
    }
    if (lit == m_lights)
        return;
    m_lights = lit;
    Q_EMIT lightsChanged(lit);
}
