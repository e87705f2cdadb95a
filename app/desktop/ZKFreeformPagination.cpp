/*
 * Finds the items under a point or a rectangle. ZKFreeformPagination hands each item rectangle to
 * one handler per region rectangle, and a handler files it under the quarters it touches. A query
 * gathers the answers of all handlers and drops repeats, since one item may be filed in several
 * places.
 */
#include "ZKFreeformPagination.h"

#include "QOGeometry.h"

#include <QSet>

namespace {
QRectF atLeastOne(QRectF r)
{
    // QRectF::intersects() is false for a rectangle without area, so a band dragged straight
    // sideways, say 40 by 0, would hit nothing; it becomes 40 by 1.
    if (r.height() == 0)
        r.setHeight(1.0);
    if (r.width() == 0)
        r.setWidth(1.0);
    return r;
}

QList<qsizetype> unique(QList<qsizetype> items)
{
    if (items.size() < 2)
        return items;
    QSet<qsizetype> seen;
    seen.reserve(items.size());
    items.removeIf([&](qsizetype i) {
        if (seen.contains(i))
            return true;
        seen.insert(i);
        return false;
    });
    return items;
}
}

ZKFreeformIntersectionHandler::ZKFreeformIntersectionHandler(const QRectF &rect) : m_rect(rect)
{
    // The right and bottom quarters take what the halves leave over, so the four cover the
    // rectangle without a gap.
    const double halfW = rect.width() / 2, halfH = rect.height() / 2;
    m_quadrants[0] = QRectF(rect.x(), rect.y(), halfW, halfH);
    m_quadrants[1] = QRectF(rect.x() + halfW, rect.y(), rect.width() - halfW, halfH);
    m_quadrants[2] = QRectF(rect.x(), rect.y() + halfH, halfW, rect.height() - halfH);
    m_quadrants[3] = QRectF(rect.x() + halfW, rect.y() + halfH, rect.width() - halfW, rect.height() - halfH);
}

void ZKFreeformIntersectionHandler::setRectForItem(const QRectF &rect, qsizetype item)
{
    if (!rect.intersects(m_rect))
        return;
    for (int q = 0; q < 4; ++q)
        if (rect.intersects(m_quadrants[q]))
            m_items[q].insert(item, rect);
}

QList<qsizetype> ZKFreeformIntersectionHandler::itemsIntersectingPoint(const QPointF &point) const
{
    QList<qsizetype> out;
    if (!QOPointInRect(point, m_rect))
        return out;
    for (int q = 0; q < 4; ++q)
        if (QOPointInRect(point, m_quadrants[q])) {
            for (auto it = m_items[q].cbegin(); it != m_items[q].cend(); ++it)
                if (QOPointInRect(point, it.value()))
                    out.append(it.key());
            // Max edges lie outside, so one quarter at most holds the point, and an item holding
            // the point is filed there too.
            break;
        }
    return out;
}

QList<qsizetype> ZKFreeformIntersectionHandler::itemsIntersectingRect(QRectF rect) const
{
    rect = atLeastOne(rect);
    QList<qsizetype> out;
    if (!rect.intersects(m_rect))
        return out;
    for (int q = 0; q < 4; ++q)
        if (rect.intersects(m_quadrants[q]))
            for (auto it = m_items[q].cbegin(); it != m_items[q].cend(); ++it)
                if (it.value().intersects(rect))
                    out.append(it.key());
    // An item across the centre is filed in up to four quarters and found once in each.
    return unique(out);
}

ZKFreeformPagination::ZKFreeformPagination(const ZKRectArray &region) : m_region(region)
{
    for (const QRectF &r : region.rects())
        m_handlers.append(ZKFreeformIntersectionHandler(r));
}

void ZKFreeformPagination::setRectForID(const QRectF &rect, qsizetype item)
{
    // Stored even when no handler takes the rectangle: rectForID() then knows an item that no hit
    // test finds.
    m_itemRects.insert(item, rect);
    for (ZKFreeformIntersectionHandler &h : m_handlers)
        h.setRectForItem(rect, item);
}

QList<qsizetype> ZKFreeformPagination::itemsIntersectingPoint(const QPointF &point) const
{
    QList<qsizetype> out;
    for (const ZKFreeformIntersectionHandler &h : m_handlers)
        out += h.itemsIntersectingPoint(point);
    return unique(out);
}

QList<qsizetype> ZKFreeformPagination::itemsIntersectingRect(QRectF rect) const
{
    QList<qsizetype> out;
    for (const ZKFreeformIntersectionHandler &h : m_handlers)
        out += h.itemsIntersectingRect(rect);
    return unique(out);
}
