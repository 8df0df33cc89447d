#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

// Where a top-level window of `wanted` client size goes on a screen whose
// free area (without panels and task bars) is `available`: never larger than
// that area once its frame (`frame`, the title bar and borders) is added, and
// centred in it. An empty `available` (no screen known) keeps the size.
QRect fitWindowRect(QSize wanted, const QRect &available, const QMargins &frame = {});

// The frame a window manager adds around a window not yet shown (title bar
// and borders), used until the real one is known.
QMargins defaultWindowFrame();
