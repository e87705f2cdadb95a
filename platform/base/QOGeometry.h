#pragma once
// Plain functions on points and rectangles, and QOGeometry's centring.
//
// The arithmetic keeps the convention these helpers were designed in: y grows upward, so a
// rectangle's "top" is its larger y (max y = y + height) and "flipped" means y grows downward.
// Callers that draw with Qt (y downward) convert at the drawing edge (see docs/platform.md).

#include <QList>
#include <QPointF>
#include <QRectF>

class QScreen;

inline double QOMinX(const QRectF &r) { return r.x(); }
inline double QOMaxX(const QRectF &r) { return r.x() + r.width(); }
inline double QOMidX(const QRectF &r) { return r.x() + r.width() * 0.5; }
inline double QOMinY(const QRectF &r) { return r.y(); }
inline double QOMaxY(const QRectF &r) { return r.y() + r.height(); }
inline double QOMidY(const QRectF &r) { return r.y() + r.height() * 0.5; }

QRectF QORectFromPoints(const QPointF &a, const QPointF &b);
// Each of x, y, width and height rounded down on its own (the result may be smaller).
QRectF QOIntegerRect(const QRectF &r);
QPointF QOPointAdjustInRect(const QPointF &p, const QRectF &r);
QPointF QORectCenter(const QRectF &r);
double QOPointsDistance(const QPointF &a, const QPointF &b);
QPointF QORectTopLeftFlipped(const QRectF &r, bool flipped);
QPointF QORectBottomLeftFlipped(const QRectF &r, bool flipped);
QPointF QORectTopRightFlipped(const QRectF &r, bool flipped);
QPointF QORectBottomRightFlipped(const QRectF &r, bool flipped);
QPointF QORectTopMid(const QRectF &r);      // "top" is always the larger y
QPointF QORectBottomMid(const QRectF &r);
QPointF QORectLeftMid(const QRectF &r);
QPointF QORectRightMid(const QRectF &r);

// The point-in-rectangle test: min edges inside, max edges outside.
bool QOPointInRect(const QPointF &p, const QRectF &r);

// The screen that holds a point (global coordinates), else the nearest one (the earlier on ties),
// or null with no screens.
QScreen *QOScreenForPoint(const QPointF &p);
// The same choice over a list of screen frames: the index, or -1 for an empty list.
int QOScreenIndexForPoint(const QList<QRectF> &frames, const QPointF &p);

class QOGeometry {
public:
    QOGeometry() = delete;
    // The inner rectangle's size (its origin is ignored), scaled to fit when asked, centred in the outer.
    static QRectF centeredRect(const QRectF &inner, const QRectF &outer, bool scaleToFit, bool canScaleLarger = false);
};
