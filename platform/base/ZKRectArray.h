#pragma once
// Lists of rectangles: the areas of a screen where icons go, and the cells a layout fills.
// ZKRectArray answers questions about the list; ZKMutableRectArray can change it.
//
// "Intersects" means the two rectangles share an area (touching edges do not count), as
// QRectF::intersects says; an empty rectangle intersects nothing.

#include <QList>
#include <QRectF>

class ZKRectArray {
public:
    ZKRectArray() = default;
    explicit ZKRectArray(QList<QRectF> rects) : m_rects(std::move(rects)) {}
    static ZKRectArray rectArray(const QRectF &rect) { return ZKRectArray(QList<QRectF>{rect}); }

    qsizetype count() const { return m_rects.size(); }
    QRectF rectAtIndex(qsizetype index) const { return index >= 0 && index < m_rects.size() ? m_rects.at(index) : QRectF(); }
    const QList<QRectF> &rects() const { return m_rects; }

    // Whether some rectangle of the list shares an area with the rectangle.
    bool intersectsRect(const QRectF &rect) const;
    // The rectangle of the list that shares the largest area with the rectangle (the earlier one on
    // ties); an empty rectangle when none shares any.
    QRectF bestIntersection(const QRectF &rect) const;
    // The part of the rectangle inside the listed rectangles, as one rectangle (the bounds of its
    // overlaps with each); empty when it lies outside all of them.
    QRectF intersection(const QRectF &rect) const;

protected:
    QList<QRectF> m_rects;
};

class ZKMutableRectArray : public ZKRectArray {
public:
    ZKMutableRectArray() = default;
    explicit ZKMutableRectArray(const ZKRectArray &other) : ZKRectArray(other.rects()) {}

    // Appends the rectangle at the end of the list.
    void addRect(const QRectF &rect) { m_rects.append(rect); }
    // Removes the first rectangle equal to the given one; false when there is none.
    bool removeRect(const QRectF &rect);
    // Removes every rectangle that shares an area with the given one; answers how many went.
    qsizetype removeRectsIntersectingRect(const QRectF &rect);
};
