/*
 * Paints the arrow-in-a-disc button from two pixmaps, one plain and one darker, which are each
 * made by createImage() the first time they are needed and then kept for every later drawing,
 * while doDrawWithFrame() picks one by `highlight` and centres it in the frame.
 */
#include "ZKHotspotCell.h"

#include "QOGeometry.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

ZKHotspotCell *ZKHotspotCell::sharedInstance()
{
    static ZKHotspotCell *s = new ZKHotspotCell;   // lives as long as the process
    return s;
}

QColor ZKHotspotCell::tintColor()
{
    return QColor::fromRgbF(0.604f, 0.62f, 0.647f, 1.0f);
}

const QPixmap &ZKHotspotCell::normalImage()
{
    if (m_normal.isNull())
        m_normal = createImage(false);
    return m_normal;
}

const QPixmap &ZKHotspotCell::highlightedImage()
{
    if (m_highlighted.isNull())
        m_highlighted = createImage(true);
    return m_highlighted;
}

QPixmap ZKHotspotCell::createImage(bool highlight)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap has kImageSize points at the application's pixel ratio: 28 by 28 pixels at ratio
    // 2. Once the ratio is set on it, everything below is drawn in points.
    QPixmap pm(QSize(kImageSize, kImageSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(0, 0, kImageSize, kImageSize).adjusted(kContentInset, kContentInset, -kContentInset, -kContentInset);
    p.setPen(Qt::NoPen);
    p.setBrush(highlight ? tintColor().darker(140) : tintColor());
    p.drawEllipse(disc);
    // The arrow: a shaft and a head pointing right, knocked out of the disc.
    const QPointF c = disc.center();
    // The arrow is measured in twelfths of the disc, so it grows with it. Here the disc is 14 - 2
    // = 12 points wide and u is 1 point.
    const qreal u = disc.width() / 12;
    QPainterPath arrow;
    arrow.moveTo(c + QPointF(-3.5 * u, -1.0 * u));
    arrow.lineTo(c + QPointF(0.5 * u, -1.0 * u));
    arrow.lineTo(c + QPointF(0.5 * u, -3.0 * u));
    arrow.lineTo(c + QPointF(4.0 * u, 0));
    arrow.lineTo(c + QPointF(0.5 * u, 3.0 * u));
    arrow.lineTo(c + QPointF(0.5 * u, 1.0 * u));
    arrow.lineTo(c + QPointF(-3.5 * u, 1.0 * u));
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    return pm;
}

void ZKHotspotCell::doDrawWithFrame(QPainter *painter, const QRectF &frame, QWidget *, bool highlight)
{
    const QPixmap &pm = highlight ? highlightedImage() : normalImage();
    const QRectF r = QOGeometry::centeredRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), frame, false);
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The target is in points, but the source rectangle counts the pixmap's own pixels, hence
    // size() here.
    painter->drawPixmap(r, pm, QRectF(QPointF(0, 0), pm.size()));
    painter->restore();
}
