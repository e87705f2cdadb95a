#pragma once
// Cuts a rectangle into cells of one size in the order a desktop fills them: columns from the
// right edge leftwards, each column from the top down (y grows downwards), as desktops have laid
// out their icons since the first ones. Only whole cells are made; what is left over lies at the
// left and the bottom. The n-th cell sits in column n / rows, row n % rows.

#include "ZKRectArray.h"

#include <QSizeF>

class ZKRectSlicer {
public:
    // The cells, in filling order; none when the size is empty or the rectangle is smaller than one cell.
    static ZKRectArray slicedRect(const QRectF &rect, const QSizeF &size);
    // How many whole cells fit across and down (0 and 0 for an empty size).
    static void gridOf(const QRectF &rect, const QSizeF &size, qsizetype *columns, qsizetype *rows);
    // The cell of an index in filling order, for a grid of `rows` rows in `rect`.
    static QRectF cellAt(const QRectF &rect, const QSizeF &size, qsizetype rows, qsizetype index);
};
