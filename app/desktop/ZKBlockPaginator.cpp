/*
 * Converts between item indexes, cells, points and bands by arithmetic on the area, the cell size
 * and the count; no layout is stored. Column 0 touches the right edge, so x is measured leftward
 * from there and y downward from the top. Indexes are split and joined by rows(), so a new area or
 * cell height moves items to other cells at the next call.
 */
#include "ZKBlockPaginator.h"

#include <algorithm>
#include <cmath>

void ZKBlockPaginator::setCellSize(const QSizeF &size)
{
    // The minimum of 1 keeps the divisions by a cell side away from zero.
    m_cell = QSizeF(std::max(1.0, size.width()), std::max(1.0, size.height()));
}

qsizetype ZKBlockPaginator::rows() const
{
    return std::max<qsizetype>(1, qsizetype(std::floor(m_area.height() / m_cell.height())));
}

QRectF ZKBlockPaginator::rectForIndex(qsizetype index) const
{
    const qsizetype r = rows();
    const qsizetype column = index / r;
    const qsizetype row = index % r;
    const double x = m_area.right() - double(column + 1) * m_cell.width();
    const double y = m_area.top() + double(row) * m_cell.height();
    return QRectF(QPointF(x, y), m_cell);
}

// With the right edge at 200 and cells 50 wide, x 150 gives ceil(1) - 1 = 0, x 149 gives 1 and x
// 200 gives -1.
qsizetype ZKBlockPaginator::columnOfX(double x) const
{
    // A cell holds its left edge, not its right one.
    return qsizetype(std::ceil((m_area.right() - x) / m_cell.width())) - 1;
}

qsizetype ZKBlockPaginator::indexAtPoint(const QPointF &point) const
{
    const double dy = point.y() - m_area.top();
    if (dy < 0 || point.x() >= m_area.right())
        return -1;
    const qsizetype row = qsizetype(std::floor(dy / m_cell.height()));
    const qsizetype column = columnOfX(point.x());
    if (row >= rows() || column < 0)
        return -1;
    const qsizetype index = column * rows() + row;
    return index < m_count ? index : -1;
}

QList<qsizetype> ZKBlockPaginator::indexesInRect(const QRectF &rect) const
{
    QList<qsizetype> found;
    if (m_count == 0 || rect.isEmpty())
        return found;
    const qsizetype r = rows();
    const qsizetype lastColumn = (m_count - 1) / r;
    // Cells touch their neighbours: a band edge exactly on a boundary does not reach past it.
    const qsizetype firstColumn = std::max<qsizetype>(0, qsizetype(std::floor((m_area.right() - rect.right()) / m_cell.width())));
    const qsizetype endColumn = std::min(lastColumn, columnOfX(rect.left()));
    const qsizetype firstRow = std::max<qsizetype>(0, qsizetype(std::floor((rect.top() - m_area.top()) / m_cell.height())));
    // With the top at 0 and cells 20 high, a bottom of 40 ends at row 1; without the 1e-9 it would
    // take in row 2.
    const qsizetype endRow = std::min(r - 1, qsizetype(std::floor((rect.bottom() - 1e-9 - m_area.top()) / m_cell.height())));
    for (qsizetype column = firstColumn; column <= endColumn; ++column)
        for (qsizetype row = firstRow; row <= endRow; ++row)
            if (const qsizetype index = column * r + row; index < m_count)
                found.append(index);
    return found;
}

qsizetype ZKBlockPaginator::neighbour(qsizetype index, Direction direction) const
{
    if (index < 0 || index >= m_count)
        return -1;
    const qsizetype r = rows();
    qsizetype next = -1;
    // Up and Down stop at a column's ends: with 4 rows, Down from 3 gives -1, not 4.
    switch (direction) {
    case Up: next = index % r > 0 ? index - 1 : -1; break;
    case Down: next = index % r < r - 1 ? index + 1 : -1; break;
    case Left: next = index + r; break;    // the column further left
    case Right: next = index - r; break;   // the column further right
    }
    return next >= 0 && next < m_count ? next : -1;
}
