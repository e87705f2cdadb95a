#pragma once
// The follow-link button of a list's name cell: an arrow in a disc, drawn at its own size
// (14 points) in the middle of the button's frame, darker while pressed. One shared cell serves
// every row. Main thread only.

#include "ZKBaseCell.h"

class ZKHotspotCell : public ZKBaseCell {
public:
    static constexpr int kImageSize = 14;
    static constexpr double kContentInset = 1.0;

    static ZKHotspotCell *sharedInstance();

    const QPixmap &normalImage();
    const QPixmap &highlightedImage();
    // The follow-link image in the button colour; `highlight` darker, for the pressed state.
    static QPixmap createImage(bool highlight);
    static QColor tintColor();

    void doDrawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view, bool highlight) override;

private:
    QPixmap m_normal, m_highlighted;
};
