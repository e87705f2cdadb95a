/*
 * Shows a frame window that grows around the centre of a screen rectangle and then closes. Each
 * animation step calls place(), which moves the window and cuts its mask to an outline. m_zoom
 * tracks the current frame and becomes null by itself once that window is deleted.
 */
#include "ZKAnimations.h"

#include <QPainter>
#include <QRegion>
#include <QVariantAnimation>

namespace {
// The growing frame: a window shaped to a rectangle's outline.
class ZKZoomFrame : public QWidget {
public:
    ZKZoomFrame()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                               | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
    }

    void place(const QRect &rect)
    {
        setGeometry(rect);
        // A 100 by 60 rectangle loses its inner 96 by 56; at 4 pixels or less on a side nothing is
        // cut out and the frame is solid.
        const QRect inner = QRect(QPoint(0, 0), rect.size())
                                .adjusted(ZKAnimations::kZoomLineWidth, ZKAnimations::kZoomLineWidth,
                                          -ZKAnimations::kZoomLineWidth, -ZKAnimations::kZoomLineWidth);
        setMask(QRegion(QRect(QPoint(0, 0), rect.size())).subtracted(inner.isValid() ? QRegion(inner) : QRegion()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Highlight));
    }
};
} // namespace

ZKAnimations &ZKAnimations::sharedInstance()
{
    static ZKAnimations a;
    return a;
}

QWidget *ZKAnimations::zoomIcon(const QRect &screenRect)
{
    if (screenRect.isEmpty())
        return nullptr;
    if (m_zoom)
        m_zoom->close();
    auto *frame = new ZKZoomFrame;
    m_zoom = frame;
    const QRect end(QPoint(0, 0), screenRect.size() * kZoomScale);
    // A 32 by 32 icon ends as 128 by 128 about the same centre.
    const QRect target = end.translated(screenRect.center() - end.center());
    frame->place(screenRect);
    frame->show();
    // The animation is a child of the frame, so closing the window, which deletes it, ends the
    // animation too.
    auto *grow = new QVariantAnimation(frame);
    grow->setDuration(kZoomDuration);
    grow->setStartValue(screenRect);
    grow->setEndValue(target);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(grow, &QVariantAnimation::valueChanged, frame,
                     [frame](const QVariant &v) { frame->place(v.toRect()); });
    QObject::connect(grow, &QVariantAnimation::finished, frame, &QWidget::close);
    grow->start();
    return frame;
}
