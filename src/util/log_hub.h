#pragma once

#include "util/log_lines.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <deque>

// What shows the log memos: the main window's panels. The hub tells it what
// changed in each memo; it holds no logic of its own.
class LogMemoSink
{
public:
    virtual ~LogMemoSink() = default;
    // The memo now holds exactly `lines` (its start-up line, a clear, or a
    // batch larger than what the memo keeps).
    virtual void resetMemo(LogMemo memo, const QStringList &lines) = 0;
    // One batch: `appended` goes to the end, then the first `droppedFromTop`
    // lines are removed; the memo scrolls to its last line.
    virtual void appendToMemo(LogMemo memo, const QStringList &appended, int droppedFromTop) = 0;
};

// The log lines of the station: stamps, classifies and filters the lines of
// the automatic-reading log, routes post-action lines by tag, masks secrets,
// and queues every line (at most 4000, the oldest dropped) for a batched
// write to the memos every 300 ms, after which each memo keeps its newest
// 500 lines (1000 for the automatic-reading log).
//
// The hub lives on the window thread. Other threads reach it through the
// free functions below, which hand their lines over by queued calls.
class LogHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogHub)

public:
    static constexpr qsizetype kMaxPendingLines = 4000;
    static constexpr int kFlushIntervalMs = 300;

    explicit LogHub(QObject *parent = nullptr);
    ~LogHub() override;

    // Makes this hub the target of the process-wide functions below.
    void makeProcessHub();
    static LogHub *processHub();

    void setSink(LogMemoSink *sink) { m_sink = sink; }
    // `DebugLogs`: show detail lines at log level 1. Set once at start-up.
    void setShowDebugLogs(bool show) { m_showDebugLogs = show; }
    bool showDebugLogs() const { return m_showDebugLogs; }

    // Stamps the message with the current time, classifies and filters it.
    void AddOtoLog(const QString &msg);
    // Filters an already stamped line by its level and queues it for the
    // automatic-reading log, an error line marked " [WARN]".
    void AddOtoLogLine(const QString &line, int level);
    // Queues a line for any memo, without a filter (secrets are masked when
    // the batch is written).
    void QueueMemoLine(LogMemo memo, const QString &line);
    // A post-action line, routed by its tag; window thread.
    void postActionLog(const QString &tag, const QString &msg);

    // Writes the queued lines to the memos (the flush timer's tick).
    void OtoLogFlushTimerTimer();

    // Sets a memo's lines (the start-up line) or clears it.
    void resetMemo(LogMemo memo, const QStringList &lines);
    void clearMemo(LogMemo memo) { resetMemo(memo, {}); }
    // The clear command of the automatic-reading log: empties its memo and
    // drops its lines that wait for the next batch (those of the other memos
    // stay queued).
    void clearOtoLog();

    // The level menu's choice: sets `LogLevel`, stores it in the settings and
    // logs "Log seviyesi: " with the caption (without its accelerator mark).
    void OtoLogLevelClick(int level, const QString &caption);

    // What the memo holds now, and what waits for the next batch.
    const QStringList &memoLines(LogMemo memo) const;
    qsizetype pendingCount() const { return static_cast<qsizetype>(m_pending.size()); }
    bool flushScheduled() const { return m_flushTimer.isActive(); }

private:
    struct PendingLine
    {
        LogMemo memo;
        QString line;
    };

    std::deque<PendingLine> m_pending;
    QTimer m_flushTimer;
    std::array<QStringList, kLogMemoCount> m_lines;
    LogMemoSink *m_sink = nullptr;
    bool m_showDebugLogs = false;
};

// The captions of the level menu (tags 0, 1, 2) and its clear item; the same
// in every language.
QString logLevelCaption(int level);
QString clearLogCaption();

// Process-wide entries, for every layer. `AddOtoLog`, `AddOtoLogLine` and
// `QueueMemoLine` belong to the window thread but are handed over when called
// from another; `PostActionLogToUi` is made for any thread (it stamps the line
// on the calling thread and does not wait). Without a hub (tools, tests of
// lower layers) the lines go to the debug output.
void AddOtoLog(const QString &msg);
void AddOtoLogLine(const QString &line, int level);
void QueueMemoLine(LogMemo memo, const QString &line);
void PostActionLogToUi(const QString &tag, const QString &msg);
