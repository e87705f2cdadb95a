#pragma once
// The rectangles a freeform layout pass gave the desktop's items (by their index in the view's
// item list), with a hit-test index: one ZKFreeformIntersectionHandler per screen rectangle, each
// filing every item under the quarters of its rectangle that the item touches, so that a point
// looks at one quarter's items and a band only at the quarters it touches. View coordinates (y
// down). Main thread only.

#include "ZKRectArray.h"

#include <QHash>
#include <QList>

class ZKFreeformIntersectionHandler {
public:
    explicit ZKFreeformIntersectionHandler(const QRectF &rect);

    const QRectF &rect() const { return m_rect; }
    // rect1 left top, rect2 right top, rect3 left bottom, rect4 right bottom.
    QRectF quadrant(int n) const { return m_quadrants[n - 1]; }

    // Files the item under every quarter it touches; ignored when it does not touch the rectangle.
    void setRectForItem(const QRectF &rect, qsizetype item);
    // The items whose rectangles hold the point (min edges inside, max edges outside).
    QList<qsizetype> itemsIntersectingPoint(const QPointF &point) const;
    // The items whose rectangles share an area with the rectangle; a zero height, then a zero
    // width, counts as 1.
    QList<qsizetype> itemsIntersectingRect(QRectF rect) const;

private:
    QRectF m_rect;
    QRectF m_quadrants[4];
    QHash<qsizetype, QRectF> m_items[4];
};

class ZKFreeformPagination {
public:
    explicit ZKFreeformPagination(const ZKRectArray &region);

    void setRectForID(const QRectF &rect, qsizetype item);
    // The stored rectangle; an empty one for an item without one.
    QRectF rectForID(qsizetype item) const { return m_itemRects.value(item); }
    // In no particular order, each item once.
    QList<qsizetype> itemsIntersectingPoint(const QPointF &point) const;
    QList<qsizetype> itemsIntersectingRect(QRectF rect) const;
    qsizetype count() const { return m_itemRects.size(); }

private:
    ZKRectArray m_region;
    QHash<qsizetype, QRectF> m_itemRects;
    QList<ZKFreeformIntersectionHandler> m_handlers;
};
