#pragma once

#include "comm/line_lights.h"
#include "comm/line_status_reader.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <optional>

class SerialLink;

// Drives the line-state lights of a serial channel from its port while a
// job runs. Transmit and receive light when the channel writes or reads;
// the modem lines (ring, DSR, DCD, CTS) follow the port's status and line
// errors and breaks light when the driver's counters rise. The port is
// asked for both on a timer, but never on the window thread: on a USB
// serial adapter each question is a request to the adapter that can take
// seconds, so a reader thread asks and hands the answer back; while a
// question is out, the next tick asks nothing. A light for an event
// (transmit, receive, error, break, a ring between two polls) stays lit for
// a short lapse so that it can be seen. What the device cannot tell (a
// pseudo-terminal has no modem lines and no counters) stays off without a
// word. Window thread only.
class LineLightsController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineLightsController)

public:
    explicit LineLightsController(const SerialLink &link, QObject *parent = nullptr);

    // On while a job runs; off puts every light out.
    void setActive(bool on);
    bool isActive() const { return m_active; }

    // The channel wrote to the line / read from it.
    void noteTransmit();
    void noteReceive();

    LineLights lights() const { return m_lights; }
    // The question put to the port on the reader thread (tests).
    void setStatusQuery(LineStatusQuery query) { m_reader.setQuery(std::move(query)); }

    // Ticks between two looks at the port, and how long an event's light stays lit.
    static constexpr int kPollTicks = 1;
    static constexpr int kLapseTicks = 3;

Q_SIGNALS:
    void lightsChanged(LineLights lights);

private:
    void poll();
    void takeStatus(quint64 job, const LineStatus &status);
    void takeModemLines(const std::optional<int> &bits);
    void takeCounters(const std::optional<LineCounters> &counters);
    void pulse(LineLights lights);
    void show();

    const SerialLink &m_link;
    QTimer m_pollTimer;
    LineStatusReader m_reader;
    quint64 m_job = 0;             // answers to the questions of an earlier job are dropped
    bool m_active = false;
    bool m_noModemLines = false;   // the device cannot tell them
    bool m_noCounters = false;
    std::optional<LineCounters> m_lastCounters;
    LineLights m_modemLines;
    std::array<quint64, kLineLightCount> m_litUntil {};   // per light, 0 = no event
    LineLights m_lights;
};
