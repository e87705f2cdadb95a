#pragma once
// Short animations of the file views. The opening of an item: a frame that grows from the item's
// rectangle on the screen and is gone after kZoomDuration, drawn as a shaped window of its own so
// it needs no compositing and never takes the pointer or the focus. Main thread only.

#include <QPointer>
#include <QRect>
#include <QWidget>

class ZKAnimations {
public:
    static ZKAnimations &sharedInstance();

    // How long the frame grows (ms), and how many times its starting size it ends at.
    static constexpr int kZoomDuration = 220;
    static constexpr int kZoomScale = 4;
    // The width of the frame's line.
    static constexpr int kZoomLineWidth = 2;

    // Plays the opening animation from `screenRect` (global coordinates); nothing for an empty
    // rectangle. A new one replaces one still playing. Answers the frame's window, null when
    // nothing plays.
    QWidget *zoomIcon(const QRect &screenRect);
    // The frame still playing, null when none.
    QWidget *currentZoom() const { return m_zoom; }

private:
    ZKAnimations() = default;
    QPointer<QWidget> m_zoom;
};
