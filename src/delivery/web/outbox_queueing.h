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

// Posts being queued in the whole process.
qint64 outboxPostsBeingQueued();

// Waits until no post is being queued, at most `limit`; then, when some are
// left, writes their count on stderr. Returns that count.
qint64 reportPostsLeftUnqueued(std::chrono::milliseconds limit);
