/*
 * Computes a grid of whole cells with gridOf() and places each one with cellAt(), which
 * slicedRect() calls for every index.
 */
#include "ZKRectSlicer.h"

#include <cmath>

void ZKRectSlicer::gridOf(const QRectF &rect, const QSizeF &size, qsizetype *columns, qsizetype *rows)
{
    *columns = 0;
    *rows = 0;
    // Written as negated tests so that NaN sides are refused along with zero and negative ones;
    // both counts then stay 0.
    if (!(size.width() > 0 && size.height() > 0) || !(rect.width() > 0 && rect.height() > 0))
        return;
    const double across = std::floor(rect.width() / size.width());
    const double down = std::floor(rect.height() / size.height());
    // A rectangle that would make more than a few million cells is not a screen: none.
    if (!std::isfinite(across) || !std::isfinite(down) || across * down > 4e6)
        return;
    *columns = qsizetype(across);
    *rows = qsizetype(down);
}

// With a 1000 by 700 rectangle at the origin, cells of 90 by 100 and 7 rows, index 9 is column 1,
// row 2, so the cell starts at x 820, y 200. There is no upper check on the index: one past the
// grid gives a cell beyond the left edge.
QRectF ZKRectSlicer::cellAt(const QRectF &rect, const QSizeF &size, qsizetype rows, qsizetype index)
{
    if (rows <= 0 || index < 0)
        return {};
    const qsizetype column = index / rows;
    const qsizetype row = index % rows;
    return QRectF(rect.x() + rect.width() - double(column + 1) * size.width(), rect.y() + double(row) * size.height(),
                  size.width(), size.height());
}

ZKRectArray ZKRectSlicer::slicedRect(const QRectF &rect, const QSizeF &size)
{
    qsizetype columns = 0, rows = 0;
    gridOf(rect, size, &columns, &rows);
    QList<QRectF> cells;
    cells.reserve(columns * rows);
    for (qsizetype i = 0; i < columns * rows; ++i)
        cells.append(cellAt(rect, size, rows, i));
    return ZKRectArray(std::move(cells));
}
