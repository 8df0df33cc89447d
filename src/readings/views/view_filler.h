#pragma once

#include "db/database.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The fills of a view, off the window thread. A fill runs on a worker thread
// of the filler, on a connection of its own opened from the database source;
// what it read comes back to the window thread by a queued call and is
// applied there unless a later fill has been started since (each fill
// carries a generation number). Fills are coalesced: however many requests
// come, a fill starts at most once per gap of the clock and never while
// another one runs; a request inside the gap is kept and served when the gap
// is over. A fill that throws applies nothing, so the view keeps what it
// showed; its reason goes to `fillFailed`.
//
// What the window thread no longer needs of a fill (the rows a view showed
// before) can be handed back with `discard`: the worker frees it, since
// freeing many values costs as much as reading them.
//
// Window thread only, except the work of a fill. Destroying the filler waits
// for a running fill and drops its result.
class ViewFiller final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewFiller)

public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    // What the window thread does with what a fill read.
    using Apply = std::function<void()>;
    // The fill itself, on the worker, over the filler's connection; throws
    // when the view cannot be read.
    using Work = std::function<Apply(Database &)>;
    // Called on the window thread as a fill starts: takes what the fill
    // needs of the view's state then.
    using Prepare = std::function<Work()>;

    // Without a clock the filler uses the system's monotonic one.
    ViewFiller(ConnectionParams source, qint64 minGapMs, Prepare prepare, QObject *parent = nullptr, Clock clock = {});
    ~ViewFiller() override;

    // Asks for a fill. Nothing happens without a source.
    void request();

    // The handler of the gap timer: starts the fill asked for once its gap
    // is over. Tests on a clock of their own call it after moving the clock.
    void startDueFill();

    // Frees `garbage` on the worker; the caller keeps no other reference
    // to what it holds (implicitly shared values may be shared: their counts
    // are atomic).
    void discard(std::shared_ptr<void> garbage);

    // Fills started so far, and whether a fill runs or waits for its gap.
    int fillsStarted() const { return m_fillsStarted; }
    bool isBusy() const { return m_running || m_pending; }

Q_SIGNALS:
    void fillFailed(const QString &message);

private:
    struct Job
    {
        quint64 generation = 0;
        Work work;
    };
    void loop();
    void finished(quint64 generation, Apply apply, const QString &failure);

    const ConnectionParams m_source;
    const qint64 m_minGapMs;
    const Prepare m_prepare;
    const Clock m_clock;
    QTimer m_gap;
    bool m_pending = false;
    bool m_running = false;
    std::optional<qint64> m_lastStart;
    quint64 m_generation = 0;
    int m_fillsStarted = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_job;
    std::vector<std::shared_ptr<void>> m_discarded;
    bool m_stop = false;
    std::thread m_thread;
};
