/*
 * Tests the condition before the deadline on each pass, handling events for up to about 5 ms in
 * between, so a condition that already holds succeeds even with a limit of zero.
 */
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
