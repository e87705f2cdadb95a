/*
 * Paints a small magnifier in two shades and gives the pair to the cell as its normal and
 * alternate image. The constructor fetches both through normalImage() and selectedImage(), which
 * call createMagnifyImage() once each and keep the result.
 */
#include "ZKMagnifyGlassCell.h"

#include "ZKLog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <exception>

ZKMagnifyGlassCell *ZKMagnifyGlassCell::sharedInstance()
{
    static ZKMagnifyGlassCell *s = new ZKMagnifyGlassCell;   // lives as long as the process
    return s;
}

ZKMagnifyGlassCell::ZKMagnifyGlassCell()
{
    setImage(normalImage());
    setAlternateImage(selectedImage());
}

const QPixmap &ZKMagnifyGlassCell::normalImage()
{
    // Drawn at the first call, which must come after the QGuiApplication exists, as QPixmap needs
    // it. The pixel ratio of that moment stays in the image.
    static const QPixmap pm = createMagnifyImage(false);
    return pm;
}

const QPixmap &ZKMagnifyGlassCell::selectedImage()
{
    static const QPixmap pm = createMagnifyImage(true);
    return pm;
}

QColor ZKMagnifyGlassCell::fillColor(bool selected)
{
    return selected ? QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f) : QColor::fromRgbF(0.604f, 0.62f, 0.647f, 1.0f);
}

QColor ZKMagnifyGlassCell::lineColor(bool)
{
    return QColor::fromRgbF(1, 1, 1, 1);
}

QPixmap ZKMagnifyGlassCell::createMagnifyImage(bool selected)
{
    const QRectF b = buttonRect();
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The size is in device pixels: 28 by 28 at a ratio of 2. Setting the ratio on the pixmap lets
    // the painter go on in points.
    QPixmap pm(b.size().toSize() * dpr);
    if (pm.isNull())
        return {};
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (!p.isActive())
        return {};
    p.setRenderHint(QPainter::Antialiasing);

    // The image is designed with y growing upward; flip it so its numbers stay as designed.
    p.translate(0, b.height());
    p.scale(1, -1);

    const QRectF O = b.adjusted(1, 1, -1, -1);   // the disc, 12 by 12 at (1, 1)
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor(selected));
    p.drawEllipse(O);

    p.save();
    try {
        // The clip is a circle 6 across around (7, 7), so the 14 point line below leaves a handle
        // 6 points long.
        QPainterPath clip;
        clip.addEllipse(O.adjusted(3, 3, -3, -3));
        p.setClipPath(clip);
        const QPointF centre = b.center();
        p.translate(centre);
        p.rotate(-45);   // in the flipped (y-up) space: a quarter turn's half, clockwise
        p.translate(-centre);
        p.setPen(QPen(lineColor(selected), 1.5));
        p.drawLine(QPointF(0, 7), QPointF(14, 7));
    } catch (const std::exception &e) {
        ZKLog("ZKMagnifyGlassCell", "createMagnifyImage:", QString::fromUtf8(e.what()));
    }
    // Drops the clip and the rotation, which would otherwise cut and turn the lens.
    p.restore();

    QRectF L = O.adjusted(3.4, 3.4, -3.4, -3.4);   // 5.2 by 5.2
    L.setWidth(L.width() - 1);
    L.setHeight(L.height() - 1);
    // The lens, now 4.2 square, lands at (4, 5.8), which is the upper left with y growing upward.
    // Drawn last and filled, it covers that end of the handle.
    L.moveTo(O.x() + 3.0, O.height() - L.height() - 2.0);
    p.setBrush(fillColor(selected));
    p.setPen(QPen(lineColor(selected), 1.0));
    p.drawEllipse(L);
    return pm;
}
