#pragma once
// A point that may be missing: ZKInvalidPoint stands for "no position" wherever positions are
// passed around (remembered icon places, icon-position maps). No real position takes it: both
// coordinates are the largest finite double. ZKIsValidPoint also refuses NaN and infinities, so a
// point read from a file or a map is checked with it before it is used.

#include <QPointF>
#include <cmath>
#include <limits>

inline const QPointF ZKInvalidPoint(std::numeric_limits<double>::max(), std::numeric_limits<double>::max());

// A point that stands for a position: finite, within ±1e9 on both axes (no screen is wider), and
// not ZKInvalidPoint.
inline bool ZKIsValidPoint(const QPointF &p)
{
    constexpr double kLimit = 1e9;
    return std::isfinite(p.x()) && std::isfinite(p.y()) && std::fabs(p.x()) <= kLimit && std::fabs(p.y()) <= kLimit;
}
