#pragma once
// The magnifier button of the find results' name cells: a disc with a lens and a handle, 14 by 14
// points. One shared cell serves every row; the selected image shows while pressed.
// Main thread only.

#include "ZKBaseCell.h"

#include <QColor>

class ZKMagnifyGlassCell : public ZKBaseCell {
public:
    static ZKMagnifyGlassCell *sharedInstance();
    ZKMagnifyGlassCell();

    static QRectF buttonRect() { return QRectF(0, 0, 14, 14); }
    static const QPixmap &normalImage();
    static const QPixmap &selectedImage();
    static QColor fillColor(bool selected);
    static QColor lineColor(bool selected);
    // The image; null when it cannot be drawn.
    static QPixmap createMagnifyImage(bool selected);
};
