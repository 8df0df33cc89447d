#pragma once

#include <QtGlobal>

#include <chrono>

// Posts that a poster has taken for the outbox at the program's stop and not
// yet written. Queueing is local work, not a network wait: the program's end
// waits for it, and names with their count the posts it had to leave.
class OutboxQueueing final
{
public:
    OutboxQueueing() = default;
    // Whatever is still counted is settled: the owner has named it or lost it.
    ~OutboxQueueing();
    OutboxQueueing(const OutboxQueueing &) = delete;
    OutboxQueueing &operator=(const OutboxQueueing &) = delete;

    // One more post taken for the outbox.
    void add();
    // The posts taken so far are written, or named as not queued.
    void settle();

private:
    qint64 m_posts = 0;
};

// A scenario's web step under way, held from its start until its web window
// is saved: the rows it sent or queued and the window that records them go
// together. The program's end waits for it as it waits for the queueing;
// after the stop the step makes no request, so what it still does is local
// work (queueing its rows, saving its window).
class WebWindowHold final
{
public:
    WebWindowHold();
    ~WebWindowHold();
    WebWindowHold(const WebWindowHold &) = delete;
    WebWindowHold &operator=(const WebWindowHold &) = delete;
};

// A pause of the poster once the posts it took at the stop are written:
// none, unless the program was started to try a leaving whose web step
// outlasts the leaving's own wait (VEMRALOK_PAUSE_AFTER_STOP_QUEUEING_MS).
void setPauseAfterStopQueueing(std::chrono::milliseconds pause);
std::chrono::milliseconds pauseAfterStopQueueing();

// Posts being queued in the whole process.
qint64 outboxPostsBeingQueued();
// Web steps that have not yet saved their window, in the whole process.
qint64 webWindowsBeingSaved();

// Waits until no post is being queued and no web step holds its window, at
// most `limit`; then writes on stderr the count of the posts left unwritten
// and of the web windows left unsaved (whose rows the next start may send
// again). Returns the count of posts left.
qint64 reportPostsLeftUnqueued(std::chrono::milliseconds limit);
