/*
 * Places a top-level window on its screen. The screen's free area and the frame's margins go to
 * fitWindowRect, and the client rectangle that comes back first caps the window's minimum size and
 * then becomes its geometry.
 */
#include "platform/ui/screen_fit.h"

#include "platform/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QScreen *screenOf(const QWidget *window)
{
    if (window) {
        if (QScreen *own = window->screen())
            return own;
        if (const QWidget *parent = window->parentWidget())
            return parent->screen();
    }
    return QGuiApplication::primaryScreen();
}

} // namespace

QRect availableScreenArea(const QWidget *window)
{
    const QScreen *screen = screenOf(window);
    return screen ? screen->availableGeometry() : QRect();
}

void fitToScreen(QWidget *window, QSize wanted)
{
    if (!window)
        return;
    const QRect available = availableScreenArea(window);
    QMargins frame = defaultWindowFrame();
    // The real frame can be measured only on a visible window; before that the default margins
    // stand in.
    if (window->isVisible()) {
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect place = fitWindowRect(wanted, available, frame);
    // A layout that asks for more than the screen gives would hold the
    // window larger than the screen: its minimum is capped to what fits.
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    // Differs only when the minimum exceeds the place in width or height, and only that side is
    // lowered: 900x1200 in 1000x800 becomes 900x800.
    if (least.boundedTo(place.size()) != least)
        window->setMinimumSize(least.boundedTo(place.size()));
    window->setGeometry(place);
}
