/*
 * Converts between edge-based and size-based rectangles and centres a frame, with plain arithmetic
 * and no shared state.
 */
#include "ui/jup_rect.h"

QRect convertWynRectToQRect(const wyn::wyn_rect& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

wyn::wyn_rect convertQRectToWynRect(const QRectF& rect)
{
    // The sum is truncated, not the width: x 1.6 and width 2.6 give 1 to 4.
    return wyn::wyn_rect{static_cast<std::int32_t>(rect.x()), static_cast<std::int32_t>(rect.y()),
                         static_cast<std::int32_t>(rect.x() + rect.width()),
                         static_cast<std::int32_t>(rect.y() + rect.height())};
}

QPoint centered_origin(const QSize& size, const QRect& rect)
{
    return QPoint(rect.x() + rect.width() / 2 - size.width() / 2,
                  rect.y() + rect.height() / 2 - size.height() / 2);
}
