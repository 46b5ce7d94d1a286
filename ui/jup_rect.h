// The one place where the core's rectangle meets the desktop's.
//
// The desktop uses Qt's screen coordinates everywhere: the origin is the top-left corner of
// the primary screen and y grows downwards. A `wyn::wyn_rect` is kept in the same
// coordinates, so its top is above its bottom on the screen and top <= bottom as numbers
// (as the main window's rectangle is given to the core).
#pragma once

#include <QRect>
#include <QRectF>

#include "wyn_defs.h"

// x = left, y = top, width = right - left, height = bottom - top.
QRect convertWynRectToQRect(const wyn::wyn_rect& rect);
// left = x, top = y, right = x + width, bottom = y + height, each truncated to an integer.
wyn::wyn_rect convertQRectToWynRect(const QRectF& rect);
// The top-left position that puts the centre of a frame of `size` on the centre of `rect`.
QPoint centered_origin(const QSize& size, const QRect& rect);
