#pragma once

#include "db/database.h"
#include "readings/views/watch_screen.h"

#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The fills of the watch screen, off the window thread. A fill runs on a
// worker thread of the refresher, on a connection of its own opened from the
// database source; its cells come back to the window thread by a queued call
// and are handed on by `filled` unless a later fill has been started since
// (each fill carries a generation number). Fills are coalesced: however many
// requests come, a fill starts at most once per `kMinGapMs` of the clock and
// never while another one runs; a request inside the gap is kept and served
// when the gap is over. A fill whose meter or code list cannot be read hands
// no cells on, so the screen keeps what it showed; its reason goes to
// `fillFailed` for whoever listens (the screen itself shows no message).
//
// Window thread only, except the fill itself. Destroying the refresher waits
// for a running fill and drops its result.
class WatchScreenRefresher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WatchScreenRefresher)

public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kMinGapMs = 500;

    // Without a clock the refresher uses the system's monotonic one.
    explicit WatchScreenRefresher(ConnectionParams source, QObject *parent = nullptr, Clock clock = {});
    ~WatchScreenRefresher() override;

    // `RefreshEkranGrid`: asks for a fill. Nothing happens without a source.
    void request();

    // The handler of the gap timer: starts the fill asked for once its gap
    // is over. Tests on a clock of their own call it after moving the clock.
    void startDueFill();

    // Fills started so far, and whether a fill runs or waits for its gap.
    int fillsStarted() const { return m_fillsStarted; }
    bool isBusy() const { return m_running || m_pending; }

Q_SIGNALS:
    // The cells of the newest fill, on the window thread.
    void filled(const WatchScreenCells &cells);
    void fillFailed(const QString &message);

private:
    struct Job
    {
        quint64 generation = 0;
        int lang = 0;
        QLocale locale;
    };
    void loop();
    void finished(quint64 generation, std::optional<WatchScreenCells> cells, const QString &failure);

    const ConnectionParams m_source;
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
    bool m_stop = false;
    std::thread m_thread;
};
