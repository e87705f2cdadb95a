#pragma once
// The free places of a freeform desktop: each rectangle of the usable screen area, inset by the
// document margin, is cut into item-sized cells (ZKRectSlicer's order: columns from the right
// edge, each from the top, so new icons land top right), and the manager remembers which cells
// the placed icons take.
//
// A cell is the item size grown by the item margin on every side; an item's rectangle is its cell
// inset by the item margin. The bookkeeping is tolerant: a rectangle is free unless a used
// rectangle reaches into its core (its central fifth across and down), so two icons of one size
// may overlap by up to two fifths and still count as free of each other; a used rectangle takes
// away only the cells that reach into its core, and freeing it gives back those of them that no
// other used rectangle holds.
//
// Every cell keeps the used rectangles that touch it, and the free cells are found by a cursor
// that only moves back when a cell is freed, so taking, freeing and testing a place cost the cells
// under it, and a layout pass stays linear in the number of icons. View coordinates (y down).
// Main thread only.

#include "ZKRectArray.h"

#include <QHash>
#include <QList>
#include <QSizeF>
#include <QVarLengthArray>
#include <vector>

// The cells of one screen rectangle.
class FreeformSpace {
public:
    FreeformSpace(const QRectF &rect, const QSizeF &cellSize);

    const QRectF &rect() const { return m_rect; }
    qsizetype numRects() const { return m_columns * m_rows; }
    QRectF rectAtIndex(qsizetype index) const;
    // The first free cell in filling order; an empty rectangle when none is left.
    QRectF nextFreeRect();
    bool intersectsSpace(const QRectF &rect) const { return rect.intersects(m_rect); }
    bool isRectFree(const QRectF &rect) const;
    void addUsedRect(const QRectF &rect);
    void removeUsedRect(const QRectF &rect);
    // The cell that shares the largest area with the rectangle (the earlier on ties); empty when none does.
    QRectF rectForRect(const QRectF &rect) const;

    // A rectangle's core: inset by width / 2.5 left and right and height / 2.5 top and bottom.
    static QRectF core(const QRectF &rect);

private:
    // The range of cell indexes (in filling order) whose cells may share an area with the rectangle.
    template <typename F>
    void forCellsTouching(const QRectF &rect, F &&f) const;
    bool coreOfCellTaken(qsizetype cell) const;

    QRectF m_rect;
    QSizeF m_cell;
    qsizetype m_columns = 0;
    qsizetype m_rows = 0;
    std::vector<char> m_free;                       // per cell
    std::vector<QVarLengthArray<int, 2>> m_touching; // per cell: used rectangles that touch it
    QHash<int, QRectF> m_used;
    int m_nextID = 0;
    qsizetype m_cursor = 0;                          // no free cell lies before it
};

class ZKFreeformFreespaceMgr {
public:
    static constexpr QSizeF kItemMargin{4.0, 2.0};
    static constexpr QSizeF kDocumentMargin{6.0, 6.0};

    ZKFreeformFreespaceMgr(const ZKRectArray &region, const QSizeF &itemSize);

    QSizeF itemSize() const { return m_itemSize; }
    QSizeF cellSize() const;
    const QList<FreeformSpace> &areas() const { return m_areas; }

    qsizetype numRects() const;
    // A cell inset by the item margin; an empty rectangle past the end.
    QRectF rectAtIndex(qsizetype index) const;
    // The cell that best matches the rectangle among the spaces it touches (a larger area wins,
    // the earlier space on ties), inset by the item margin; empty when it touches no space.
    QRectF rectForRect(const QRectF &rect) const;
    // The first free cell of the first space that has one, inset by the item margin. With every
    // cell taken: the last cell of the last space, so further icons pile up there.
    QRectF nextFreeRect();
    // The first space the rectangle touches answers; NO when it touches none.
    bool isRectFree(const QRectF &rect) const;
    void addUsedRect(const QRectF &rect);
    void removeUsedRect(const QRectF &rect);
    // The item rectangle centred on the point, its corner rounded down to whole points.
    QRectF rectFromCenterPoint(const QPointF &center) const;

private:
    QList<FreeformSpace> m_areas;
    QSizeF m_itemSize;
};
