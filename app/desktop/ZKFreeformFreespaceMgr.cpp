/*
 * Tracks which cells of an icon grid are free, over a region of several rectangles. The manager
 * makes one FreeformSpace per rectangle, inset by the document margin, and passes each used
 * rectangle to all of them; cells are larger than items by the item margin, which is taken off
 * again before a cell is answered. A space records under an id each used rectangle that meets it,
 * lists the ids touching each cell, and flags the cells not covered by any used rectangle's core.
 * Adding and removing must keep these tables in step, and a removal must name a rectangle equal to
 * the one added.
 */
#include "ZKFreeformFreespaceMgr.h"

#include "QOGeometry.h"
#include "ZKRectSlicer.h"

#include <algorithm>
#include <cmath>

namespace {
double area(const QRectF &r)
{
    // The test for empty matters: insetBy() can make both sides negative, and their product would
    // look like a real area.
    return r.isEmpty() ? 0.0 : r.width() * r.height();
}

QRectF insetBy(const QRectF &r, const QSizeF &margin)
{
    return r.adjusted(margin.width(), margin.height(), -margin.width(), -margin.height());
}
}

// ---- FreeformSpace ----------------------------------------------------------------------------------

FreeformSpace::FreeformSpace(const QRectF &rect, const QSizeF &cellSize) : m_rect(rect), m_cell(cellSize)
{
    ZKRectSlicer::gridOf(rect, cellSize, &m_columns, &m_rows);
    m_free.assign(size_t(numRects()), 1);
    m_touching.resize(size_t(numRects()));
}

QRectF FreeformSpace::rectAtIndex(qsizetype index) const
{
    if (index < 0 || index >= numRects())
        return {};
    return ZKRectSlicer::cellAt(m_rect, m_cell, m_rows, index);
}

// Cuts two fifths off each side and leaves the middle fifth: a width of 100 loses 40 left and
// right and keeps 20. Icons may thus overlap at their edges without counting as being in each
// other's place.
QRectF FreeformSpace::core(const QRectF &rect)
{
    const double dx = rect.width() / 2.5, dy = rect.height() / 2.5;
    return rect.adjusted(dx, dy, -dx, -dy);
}

// Works out a range of columns and rows, widened by one on each side against rounding, and lets
// the exact intersection decide. With the right edge at 1000 and cells 100 wide, a rectangle from
// x = 750 to 850 gives columns 0 to 3, of which 1 and 2 pass.
template <typename F>
void FreeformSpace::forCellsTouching(const QRectF &rect, F &&f) const
{
    if (numRects() == 0 || !rect.intersects(m_rect))
        return;
    // Column c spans [right − (c + 1)·w, right − c·w]; row r spans [top + r·h, top + (r + 1)·h].
    const double right = m_rect.x() + m_rect.width();
    const double top = m_rect.y();
    // Clamped while still a double, since converting a value too large for qsizetype is undefined.
    auto clampTo = [](double v, qsizetype hi) { return qsizetype(std::clamp(v, 0.0, double(hi))); };
    const qsizetype c0 = clampTo(std::floor((right - (rect.x() + rect.width())) / m_cell.width()) - 1, m_columns - 1);
    const qsizetype c1 = clampTo(std::floor((right - rect.x()) / m_cell.width()) + 1, m_columns - 1);
    const qsizetype r0 = clampTo(std::floor((rect.y() - top) / m_cell.height()) - 1, m_rows - 1);
    const qsizetype r1 = clampTo(std::floor((rect.y() + rect.height() - top) / m_cell.height()) + 1, m_rows - 1);
    for (qsizetype c = c0; c <= c1; ++c)
        for (qsizetype r = r0; r <= r1; ++r) {
            // Cells are numbered down each column, starting from the rightmost: with 5 rows,
            // column 2 and row 3 make index 13.
            const qsizetype index = c * m_rows + r;
            if (rectAtIndex(index).intersects(rect))
                f(index);
        }
}

// Takes nothing: the same cell is answered until addUsedRect() marks it. The cursor relies on no
// cell before it being free, so a full grid is not scanned from the start each time.
QRectF FreeformSpace::nextFreeRect()
{
    while (m_cursor < numRects() && !m_free[size_t(m_cursor)])
        ++m_cursor;
    return m_cursor < numRects() ? rectAtIndex(m_cursor) : QRectF();
}

// Sets the core of the asked rectangle against the whole of each used one. On the same row, with a
// width of 100 at x = 0 the core spans 40 to 60: a used rectangle starting at 70 leaves it free,
// one starting at 50 does not.
bool FreeformSpace::isRectFree(const QRectF &rect) const
{
    if (!intersectsSpace(rect))
        return false;
    const QRectF c = core(rect);
    bool free = true;
    forCellsTouching(c, [&](qsizetype cell) {
        for (int id : m_touching[size_t(cell)])
            if (m_used.value(id).intersects(c))
                free = false;
    });
    return free;
}

void FreeformSpace::addUsedRect(const QRectF &rect)
{
    if (!intersectsSpace(rect))
        return;
    const int id = m_nextID++;
    m_used.insert(id, rect);
    // The id goes to every cell the whole rectangle touches, but only cells under its core stop
    // being free.
    forCellsTouching(rect, [&](qsizetype cell) { m_touching[size_t(cell)].append(id); });
    forCellsTouching(core(rect), [&](qsizetype cell) { m_free[size_t(cell)] = 0; });
}

// Looking through this cell's own list is enough, because a core lies inside its rectangle, which
// was listed in every cell it touches.
bool FreeformSpace::coreOfCellTaken(qsizetype cell) const
{
    const QRectF r = rectAtIndex(cell);
    for (int id : m_touching[size_t(cell)])
        if (core(m_used.value(id)).intersects(r))
            return true;
    return false;
}

void FreeformSpace::removeUsedRect(const QRectF &rect)
{
    if (!intersectsSpace(rect))
        return;
    // One used rectangle equal to it goes (two icons may share a place).
    int found = -1;
    forCellsTouching(rect, [&](qsizetype cell) {
        // The walk over the cells cannot be broken off, so the calls after a hit return at once.
        if (found >= 0)
            return;
        for (int id : m_touching[size_t(cell)])
            if (m_used.value(id) == rect) {
                found = id;
                return;
            }
    });
    if (found < 0)
        return;
    m_used.remove(found);
    forCellsTouching(rect, [&](qsizetype cell) {
        auto &ids = m_touching[size_t(cell)];
        ids.erase(std::remove(ids.begin(), ids.end(), found), ids.end());
    });
    // Runs after the id is gone from both tables, so only the remaining rectangles can keep a cell
    // taken.
    forCellsTouching(core(rect), [&](qsizetype cell) {
        if (!coreOfCellTaken(cell)) {
            m_free[size_t(cell)] = 1;
            // Moves the cursor back to the freed cell; otherwise nextFreeRect() would pass it
            // over.
            m_cursor = std::min(m_cursor, cell);
        }
    });
}

// Picks the cell with the largest overlap, whether free or not; of equal overlaps the lower index
// wins, so a rectangle lying evenly over two columns goes to the right-hand one.
QRectF FreeformSpace::rectForRect(const QRectF &rect) const
{
    QRectF best;
    qsizetype bestIndex = -1;
    double bestArea = 0;
    forCellsTouching(rect, [&](qsizetype cell) {
        const QRectF r = rectAtIndex(cell);
        const double a = area(r.intersected(rect));
        if (a > bestArea || (a == bestArea && a > 0 && cell < bestIndex)) {
            bestArea = a;
            bestIndex = cell;
            best = r;
        }
    });
    return best;
}

// ---- ZKFreeformFreespaceMgr -------------------------------------------------------------------------

ZKFreeformFreespaceMgr::ZKFreeformFreespaceMgr(const ZKRectArray &region, const QSizeF &itemSize) : m_itemSize(itemSize)
{
    for (const QRectF &r : region.rects())
        m_areas.append(FreeformSpace(insetBy(r, kDocumentMargin), cellSize()));
}

QSizeF ZKFreeformFreespaceMgr::cellSize() const
{
    return QSizeF(m_itemSize.width() + 2 * kItemMargin.width(), m_itemSize.height() + 2 * kItemMargin.height());
}

qsizetype ZKFreeformFreespaceMgr::numRects() const
{
    qsizetype n = 0;
    for (const FreeformSpace &s : m_areas)
        n += s.numRects();
    return n;
}

QRectF ZKFreeformFreespaceMgr::rectAtIndex(qsizetype index) const
{
    if (index < 0)
        return {};
    // Indexes run on from one area to the next: with areas of 10 and 6 cells, index 12 is cell 2
    // of the second.
    for (const FreeformSpace &s : m_areas) {
        if (index < s.numRects())
            return insetBy(s.rectAtIndex(index), kItemMargin);
        index -= s.numRects();
    }
    return {};
}

QRectF ZKFreeformFreespaceMgr::rectForRect(const QRectF &rect) const
{
    QRectF kept;
    for (const FreeformSpace &s : m_areas) {
        if (!s.intersectsSpace(rect))
            continue;
        const QRectF r = s.rectForRect(rect);
        if (area(r) > area(kept))
            kept = r;
    }
    return kept.isEmpty() ? QRectF() : insetBy(kept, kItemMargin);
}

QRectF ZKFreeformFreespaceMgr::nextFreeRect()
{
    for (FreeformSpace &s : m_areas) {
        const QRectF r = s.nextFreeRect();
        if (!r.isEmpty())
            return insetBy(r, kItemMargin);
    }
    // With every cell taken, the last cell of the last area that has any is answered, so further
    // icons pile up there; the result is empty only when there are no cells at all.
    for (auto it = m_areas.crbegin(); it != m_areas.crend(); ++it)
        if (it->numRects() > 0)
            return insetBy(it->rectAtIndex(it->numRects() - 1), kItemMargin);
    return {};
}

bool ZKFreeformFreespaceMgr::isRectFree(const QRectF &rect) const
{
    // The first area that the rectangle meets decides alone; a rectangle outside all areas is not
    // free.
    for (const FreeformSpace &s : m_areas)
        if (s.intersectsSpace(rect))
            return s.isRectFree(rect);
    return false;
}

void ZKFreeformFreespaceMgr::addUsedRect(const QRectF &rect)
{
    // A rectangle across two areas is recorded in both, which is why removal goes through all
    // areas too.
    for (FreeformSpace &s : m_areas)
        s.addUsedRect(rect);
}

void ZKFreeformFreespaceMgr::removeUsedRect(const QRectF &rect)
{
    for (FreeformSpace &s : m_areas)
        s.removeUsedRect(rect);
}

QRectF ZKFreeformFreespaceMgr::rectFromCenterPoint(const QPointF &center) const
{
    // The corner rounded down (the size stays the item's, so that every icon is drawn alike), but a centre computed from a rectangle of a fractional size (an item height
    // from font metrics) may come back a hair below the corner it was made from: that corner.
    constexpr double kSlack = 1e-6;
    // For a height of 90.3 and a corner at y = 20 the centre is 65.15; if the subtraction gives
    // 19.99999999, floor() alone would answer 19, and the slack keeps it at 20.
    return QRectF(std::floor(center.x() - m_itemSize.width() / 2 + kSlack), std::floor(center.y() - m_itemSize.height() / 2 + kSlack),
                  m_itemSize.width(), m_itemSize.height());
}
