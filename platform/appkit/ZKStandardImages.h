#pragma once
// Images the program's controls share, drawn here rather than loaded.
//
// shelfButtonImage(index): a window outline with one side filled, for the shelves control; the
// index names the side: 0 left, 1 right, 2 top, 3 bottom (any other index: a null image). The
// images are templates (black on transparent, the alpha is what counts), 18x14 at the given
// device pixel ratio.

#include <QImage>

class ZKStandardImages {
public:
    static QImage shelfButtonImage(int index, qreal devicePixelRatio = 1);
};
