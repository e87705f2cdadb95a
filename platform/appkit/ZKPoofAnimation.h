#pragma once
// The little cloud that shows where a dragged row was thrown away: a borderless window at the
// point that fades out over kDuration and then goes away; or the dragged thing's own image, faded
// over the time given. Main thread only.

#include <QPixmap>
#include <QPoint>

class ZKPoofAnimation {
public:
    static constexpr int kDuration = 300;   // ms
    static void showAtPoint(QPoint globalPoint);
    static void showImageAtPoint(const QPixmap &image, QPoint globalPoint, int durationMsec);
};
