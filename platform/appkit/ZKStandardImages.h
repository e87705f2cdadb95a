#pragma once
// Images the program's controls share, drawn here rather than loaded.
//
// shelfButtonImage(index): a window outline with one side filled, for the shelves control; the
// index names the side: 0 left, 1 right, 2 top, 3 bottom (any other index: a null image). The
// images are templates (black on transparent, the alpha is what counts), 18x14 at the given
// device pixel ratio.
//
// gridImage(expanded): a grid of nine icons in 1-point lines, 19x19 templates: collapsed, a dense
// 13x13 grid in the middle; expanded, a sparse grid over the whole square. Named
// "ZKCollapsedGridImage" and "ZKExpandedGridImage" where the program asks for them by name.

#include <QImage>

class ZKStandardImages {
public:
    static QImage shelfButtonImage(int index, qreal devicePixelRatio = 1);
    static QImage gridImage(bool expanded, qreal devicePixelRatio = 1);
    // The grid images by name; a null image for any other name.
    static QImage imageNamed(const QString &name, qreal devicePixelRatio = 1);
};
