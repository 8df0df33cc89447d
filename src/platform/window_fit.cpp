/*
 * Fits a client rectangle into a screen area by taking the frame off first and centring what is
 * left.
 */
#include "platform/window_fit.h"

#include <algorithm>

QRect fitWindowRect(QSize wanted, const QRect &available, const QMargins &frame)
{
    if (!available.isValid() || available.isEmpty())
        return QRect(QPoint(0, 0), wanted);
    const QSize room(std::max(1, available.width() - frame.left() - frame.right()),
                     std::max(1, available.height() - frame.top() - frame.bottom()));
    const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
    // For an area of 1920x1040 at 0,0, margins 4, 32, 4, 4 and 800x600 wanted, room is 1912x1004
    // and the window lands at 560,234.
    const int x = available.left() + frame.left() + (room.width() - size.width()) / 2;
    const int y = available.top() + frame.top() + (room.height() - size.height()) / 2;
    return QRect(QPoint(x, y), size);
}

QMargins defaultWindowFrame()
{
    return QMargins(4, 32, 4, 4);
}
