#pragma once

// How long the window thread is held, measured as that thread's own CPU
// time (so that waiting for a lock or other threads on a loaded machine
// does not count, and work done for the window on the thread does).

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>

#include <time.h>

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The application (QCoreApplication or QApplication) with every event the
// window thread handles timed while recording: the longest single hold, the
// CPU time of all of them, their number and the paint events among them.
template <typename Application>
class HoldTimed final : public Application
{
public:
    using Application::Application;

    void record(bool on)
    {
        m_recording = on;
        if (on) {
            m_longest = 0;
            m_total = 0;
            m_events = 0;
            m_paints = 0;
        }
    }
    double longest() const { return m_longest; }
    double total() const { return m_total; }
    int events() const { return m_events; }
    int paints() const { return m_paints; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_recording || QThread::currentThread() != this->thread())
            return Application::notify(receiver, event);
        if (event->type() == QEvent::Paint)
            ++m_paints;
        if (m_depth > 0)
            return Application::notify(receiver, event);
        ++m_depth;
        const double start = threadCpuMs();
        const bool handled = Application::notify(receiver, event);
        const double held = threadCpuMs() - start;
        m_longest = std::max(m_longest, held);
        m_total += held;
        ++m_events;
        --m_depth;
        return handled;
    }

private:
    bool m_recording = false;
    int m_depth = 0;
    double m_longest = 0;
    double m_total = 0;
    int m_events = 0;
    int m_paints = 0;
};
