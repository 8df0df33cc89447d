// Preloaded into the station by the window-thread bench (LD_PRELOAD): a
// heartbeat on the window thread, a precise timer every 2 ms. Each beat
// that comes later than due is a hold of the thread; every hold of at least
// VEMRA_HEARTBEAT_MIN_MS (default 4) is appended to the file named by
// VEMRA_HEARTBEAT_FILE as one line
//   "<start ms> <wall ms> <cpu ms> <wait ms>"
// after a first line "started <ms>" when the beat starts with the event loop.
// start: CLOCK_MONOTONIC at the beat before the hold (the same clock in every
// process, so the bench places it among its own steps); wall: the gap beyond
// the timer's interval; cpu: the window thread's own CPU time in the gap;
// wait: its time on the run queue in the gap (/proc schedstat), waiting for a
// processor while runnable. Without the file name the probe does nothing.

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBeatMs = 2;

double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class Heartbeat final : public QObject
{
public:
    Heartbeat(int out, double minHoldMs, QObject *parent)
        : QObject(parent), m_out(out), m_minHoldMs(minHoldMs)
    {
        m_schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kBeatMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { beat(); });
        // The application is still being made: the beat starts once its
        // event loop runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_last = sample();
                char line[64];
                const int length = std::snprintf(line, sizeof line, "started %.3f\n", m_last.wall);
                if (length > 0)
                    (void)!write(m_out, line, size_t(length));
                m_timer.start();
            },
            Qt::QueuedConnection);
    }
    ~Heartbeat() override
    {
        if (m_schedstat >= 0)
            close(m_schedstat);
        close(m_out);
    }

private:
    struct Sample
    {
        double wall = 0;
        double cpu = 0;
        double wait = 0;
    };

    // Nanoseconds spent runnable but waiting for a processor (the second field).
    double runQueueWaitMs() const
    {
        char text[96];
        if (m_schedstat < 0)
            return 0;
        const ssize_t n = pread(m_schedstat, text, sizeof text - 1, 0);
        if (n <= 0)
            return 0;
        text[n] = '\0';
        unsigned long long onCpu = 0, waiting = 0;
        return std::sscanf(text, "%llu %llu", &onCpu, &waiting) == 2 ? double(waiting) / 1e6 : 0;
    }

    Sample sample() const
    {
        return {clockMs(CLOCK_MONOTONIC), clockMs(CLOCK_THREAD_CPUTIME_ID), runQueueWaitMs()};
    }

    void beat()
    {
        const Sample now = sample();
        const double held = now.wall - m_last.wall - kBeatMs;
        if (held >= m_minHoldMs) {
            char line[128];
            const int length = std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f\n", m_last.wall, held,
                                             now.cpu - m_last.cpu, now.wait - m_last.wait);
            if (length > 0)
                (void)!write(m_out, line, size_t(length));
        }
        m_last = sample(); // the line's own cost is not the next gap's
    }

    int m_out;
    double m_minHoldMs;
    int m_schedstat = -1;
    QTimer m_timer;
    Sample m_last;
};

void startHeartbeat()
{
    const char *path = std::getenv("VEMRA_HEARTBEAT_FILE");
    if (path == nullptr || *path == '\0' || QCoreApplication::instance() == nullptr)
        return;
    const int out = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    const char *minimum = std::getenv("VEMRA_HEARTBEAT_MIN_MS");
    const double minHoldMs = minimum != nullptr ? std::atof(minimum) : 4.0;
    new Heartbeat(out, minHoldMs, QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startHeartbeat)
