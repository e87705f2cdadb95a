/*
 * Answers overlap questions by walking the list in order and testing each rectangle with
 * QRectF::intersects; the mutable class edits the same list.
 */
#include "ZKRectArray.h"

namespace {
double area(const QRectF &r)
{
    return r.isEmpty() ? 0.0 : r.width() * r.height();
}
}

bool ZKRectArray::intersectsRect(const QRectF &rect) const
{
    for (const QRectF &r : m_rects)
        if (r.intersects(rect))
            return true;
    return false;
}

QRectF ZKRectArray::bestIntersection(const QRectF &rect) const
{
    QRectF best;
    double bestArea = 0;
    for (const QRectF &r : m_rects) {
        if (!r.intersects(rect))
            continue;
        const double a = area(r.intersected(rect));
        // The strict comparison keeps the earlier rectangle when a later one shares an equal area.
        if (a > bestArea) {
            bestArea = a;
            best = r;
        }
    }
    return best;
}

// The bounds can cover gaps: with 0 to 10 and 20 to 30 listed across, a query from 5 to 25 gives 5
// to 25.
QRectF ZKRectArray::intersection(const QRectF &rect) const
{
    QRectF out;
    for (const QRectF &r : m_rects)
        if (r.intersects(rect))
            out = out.isEmpty() ? r.intersected(rect) : out.united(r.intersected(rect));
    return out;
}

bool ZKMutableRectArray::removeRect(const QRectF &rect)
{
    for (qsizetype i = 0; i < m_rects.size(); ++i)
        if (m_rects.at(i) == rect) {
            m_rects.removeAt(i);
            return true;
        }
    return false;
}

qsizetype ZKMutableRectArray::removeRectsIntersectingRect(const QRectF &rect)
{
    return m_rects.removeIf([&](const QRectF &r) { return r.intersects(rect); });
}
