#pragma once
// The grid of a desktop: equal cells in columns that start at the right edge of the visible area
// and fill from the top down, the next column to the left of the one before, as desktops have
// laid out their icons since the first ones. Index i sits in column i / rows, row i % rows. Items
// that do not fit go on in further columns past the left edge (off the screen, still counted).
//
// Pure geometry: the view's coordinates (y down), no widget. Hit tests are arithmetic over the
// cells under the point or band, so they cost the same for five items or five thousand.

#include <QList>
#include <QRectF>
#include <QSizeF>

class ZKBlockPaginator {
public:
    enum Direction { Up = 0, Down = 1, Left = 2, Right = 3 };

    // The visible area (the screen's work area in the view's coordinates), the cell size and the
    // number of items. A cell never gets smaller than 1 × 1.
    void setArea(const QRectF &area) { m_area = area; }
    void setCellSize(const QSizeF &size);
    void setCount(qsizetype count) { m_count = count < 0 ? 0 : count; }

    const QRectF &area() const { return m_area; }
    QSizeF cellSize() const { return m_cell; }
    qsizetype count() const { return m_count; }
    // Cells in a column: as many as the area's height holds, at least one.
    qsizetype rows() const;

    // The cell of an index (also for an index past the count: where it would go).
    QRectF rectForIndex(qsizetype index) const;
    // The item whose cell holds the point; -1 when none does.
    qsizetype indexAtPoint(const QPointF &point) const;
    // The items whose cells meet the rectangle, in index order.
    QList<qsizetype> indexesInRect(const QRectF &rect) const;
    // The item next to an index in a direction as the person sees it; -1 when there is none.
    qsizetype neighbour(qsizetype index, Direction direction) const;

private:
    qsizetype columnOfX(double x) const;   // may be out of range
    QRectF m_area;
    QSizeF m_cell{1, 1};
    qsizetype m_count = 0;
};
