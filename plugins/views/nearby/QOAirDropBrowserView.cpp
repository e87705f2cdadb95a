/*
 * Computes and paints the radar and places the receivers' views on it. layoutGeometry() derives
 * centre and radius from the widget's size, and both arranging and painting call it first, so they
 * agree on the same picture. placement() and frameAt() work with y upwards; m_center is kept in
 * widget coordinates and is flipped where the two meet. The ripple is a property driven by an
 * animation, and each new value causes a repaint.
 */
#include "QOAirDropBrowserView.h"

#include "QOAirDropServiceView.h"

#include <QIcon>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

namespace {
constexpr int kIconSide = 72;
constexpr int kRings = 19;
constexpr int kRippleDuration = 900;   // ms

const QPixmap &radarIcon()
{
    // Made once for the process.
    static const QPixmap icon = QIcon::fromTheme(QStringLiteral("network-wireless"), QIcon::fromTheme(QStringLiteral("network-workgroup")))
                                    .pixmap(kIconSide, kIconSide);
    return icon;
}
} // namespace

QOAirDropBrowserView::QOAirDropBrowserView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nearbyRadar"));
    setFocusPolicy(Qt::StrongFocus);
}

QString QOAirDropBrowserView::caption() const
{
    return tr("Nearby Sharing lets you share instantly with people nearby.");
}

// Constant for low views, then rising in a straight line, then 24 % of the height: 400 gives 110,
// 710 gives ceil(63.5) + 110 = 174, and 1000 gives 240.
int QOAirDropBrowserView::centerHeight(int h)
{
    if (h <= 465)
        return 110;
    if (h <= 955)
        return int(std::ceil((h - 465) * 127.0 / 490.0)) + 110;
    return int(std::ceil(0.24 * h));
}

int QOAirDropBrowserView::ringSpacing(int w, int h)
{
    if (w <= 490 || h <= 335)
        return 60;
    if (w >= 940 && h >= 595)
        return 128;
    // The tighter dimension decides. For 715 × 400 the width allows 34 and the height 17, so the
    // spacing is 17 + 60 = 77. At least one dimension is below its upper bound here, so the result
    // does not exceed 128.
    return std::min(int(std::ceil((w - 490) * 68.0 / 450.0)), int(std::ceil((h - 335) * 68.0 / 260.0))) + 60;
}

QPointF QOAirDropBrowserView::placement(int k, int n, QPointF center, double radius)
{
    // Dividing by n + 1 leaves both ends of the half circle free. One receiver stands straight
    // above the centre; three stand at 45, 90 and 135 degrees, from left to right because the
    // cosine is subtracted.
    const double theta = k * M_PI / (n + 1);
    return QPointF(center.x() - radius * std::cos(theta), center.y() + radius * std::sin(theta));
}

// Flips the axis: for p = (300, 400) and h = 700 the frame starts at x 257 and y 700 − 428 = 272.
QRect QOAirDropBrowserView::frameAt(QPointF p, int h)
{
    // (p.x − 43, p.y − 70, 82, 98) with y upwards: its top edge stands 28 above p.
    return QRect(int(std::lround(p.x() - 43)), int(std::lround(h - (p.y() + 28))), 82, 98);
}

void QOAirDropBrowserView::layoutGeometry()
{
    const int w = width(), h = height();
    m_center = QPointF(std::ceil(w / 2.0), h - centerHeight(h));
    // Three spacings, so the receivers stand on the third ring that paintEvent() draws.
    m_radius = 3.0 * ringSpacing(w, h);
}

QList<QOAirDropServiceView *> QOAirDropBrowserView::serviceViews() const
{
    QList<QOAirDropServiceView *> out;
    for (QObject *child : children())
        if (auto *view = qobject_cast<QOAirDropServiceView *>(child); view && !view->isLeaving())
            out << view;
    return out;
}

void QOAirDropBrowserView::arrangeSubviews(const QList<QOAirDropServiceView *> &views, bool animate)
{
    layoutGeometry();
    const int n = int(views.size());
    // m_center counts from the top edge, while placement() needs the height above the bottom.
    const QPointF upCenter(m_center.x(), height() - m_center.y());
    for (int k = 1; k <= n; ++k) {
        QOAirDropServiceView *view = views.at(k - 1);
        const QRect frame = frameAt(placement(k, n, upCenter, m_radius), height());
        view->moveTo(frame, animate && view->shouldAnimate());
    }
}

void QOAirDropBrowserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without animation, so the views keep up with the rings while the window is being resized.
    arrangeSubviews(serviceViews(), false);
}

void QOAirDropBrowserView::rippleAt(QPoint point)
{
    m_rippleOrigin = point;
    // The name has to match the Q_PROPERTY, through which the animation calls setRipple().
    auto *animation = new QPropertyAnimation(this, "ripple", this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kRippleDuration);
    // −1 is outside the animated range and makes paintEvent() leave the ripple out.
    connect(animation, &QPropertyAnimation::finished, this, [this] { setRipple(-1); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QOAirDropBrowserView::setRipple(qreal value)
{
    m_ripple = value;
    update();
}

void QOAirDropBrowserView::paintEvent(QPaintEvent *)
{
    layoutGeometry();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int cx = int(m_center.x()), cy = int(m_center.y());
    p.drawPixmap(cx - kIconSide / 2, cy - kIconSide / 2, radarIcon());

    const QFont font = [this] {
        QFont f = this->font();
        f.setPointSizeF(11);
        return f;
    }();
    p.setFont(font);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font);
    const QString text = caption();
    const int tw = metrics.horizontalAdvance(text);
    // The caption's top is 42 below the centre; drawText() takes the baseline, hence the added
    // ascent.
    p.drawText(QPointF(cx - std::ceil(tw / 2.0), cy + 42 + metrics.ascent()), text);

    const int m = ringSpacing(width(), height());
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QColor ring = QColor::fromRgbF(dark ? 0.369 : 0.631, dark ? 0.369 : 0.631, dark ? 0.369 : 0.631, 0.3);
    p.setPen(QPen(ring, 0.5));
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= kRings; ++i)
        p.drawEllipse(m_center, double(i * m), double(i * m));

    if (m_ripple >= 0) {
        QColor wave = palette().color(QPalette::Highlight);
        // The wave fades as it grows: halfway its opacity is 0.3 and its radius 56, and at the end
        // it is invisible at 80.
        wave.setAlphaF(0.6 * (1 - m_ripple));
        p.setPen(QPen(wave, 2));
        const double r = 32 + m_ripple * 48;
        p.drawEllipse(QPointF(m_rippleOrigin), r, r);
    }
}
