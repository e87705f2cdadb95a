#pragma once
// The little cloud that shows where a dragged row was thrown away: a borderless window at the
// point that fades out over kDuration and then goes away. Main thread only.

#include <QPoint>

class ZKPoofAnimation {
public:
    static constexpr int kDuration = 300;   // ms
    static void showAtPoint(QPoint globalPoint);
};
