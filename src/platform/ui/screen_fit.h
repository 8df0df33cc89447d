#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// The free area of the screen a window is on (or will open on: its parent's,
// else the primary screen); empty when there is no screen.
QRect availableScreenArea(const QWidget *window);

// Gives a top-level window the size it asks for, or less: it never opens
// larger than the free area of its screen, and it is centred there. The
// window's minimum size is lowered to fit as well, so its layout shrinks (or
// its scroll areas scroll) instead of spilling off the screen.
void fitToScreen(QWidget *window, QSize wanted);
