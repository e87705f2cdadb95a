/*
 * Draws small pictures in black on a transparent ground, so that their shape lies in the alpha
 * channel. Sizes and coordinates are in logical pixels, and the device pixel ratio scales the
 * backing image. An unknown index or name gives a null image.
 */
#include "ZKStandardImages.h"

#include <QPainter>

namespace {
constexpr int kShelfImageWidth = 18;
constexpr int kShelfImageHeight = 14;
constexpr double kShelfDepth = 5;   // how far the filled side reaches in
} // namespace

QImage ZKStandardImages::shelfButtonImage(int index, qreal devicePixelRatio)
{
    if (index < 0 || index > 3)
        return {};
    // A ratio of 2 gives 36 by 28 real pixels, while the painter still works in 18 by 14.
    QImage image(QSize(kShelfImageWidth, kShelfImageHeight) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0.5, 0.5, kShelfImageWidth - 1, kShelfImageHeight - 1);
    QRectF shelf = frame;
    // Each case moves one edge and keeps the other three: for index 1 the frame's right edge is
    // 17.5, so the filled part runs from 12.5 to 17.5.
    switch (index) {
    case 0: shelf.setWidth(kShelfDepth); break;
    case 1: shelf.setLeft(frame.right() - kShelfDepth); break;
    case 2: shelf.setHeight(kShelfDepth - 1); break;
    case 3: shelf.setTop(frame.bottom() - (kShelfDepth - 1)); break;
    }
    p.fillRect(shelf, Qt::black);
    p.setPen(QPen(Qt::black, 1));
    p.drawRoundedRect(frame, 1.5, 1.5);
    return image;
}

QImage ZKStandardImages::gridImage(bool expanded, qreal devicePixelRatio)
{
    constexpr int kSide = 19;
    QImage image(QSize(kSide, kSide) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(expanded ? QRectF(0, 0, kSide, kSide) : QRectF(3, 3, 13, 13), Qt::black);
    // Clear mode erases what it covers, punching the cells out of the black square so that only
    // the grid lines remain.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    const int cell = expanded ? 5 : 3;
    // The origins leave one-pixel lines: expanded cells cover 1 to 6, 7 to 12 and 13 to 18 of 19,
    // the small ones 4 to 7, 8 to 11 and 12 to 15 within 3 to 16.
    const int origins[] = {expanded ? 1 : 4, expanded ? 7 : 8, expanded ? 13 : 12};
    for (int x : origins)
        for (int y : origins)
            p.fillRect(QRectF(x, y, cell, cell), Qt::transparent);
    return image;
}

QImage ZKStandardImages::imageNamed(const QString &name, qreal devicePixelRatio)
{
    if (name == QLatin1String("ZKCollapsedGridImage"))
        return gridImage(false, devicePixelRatio);
    if (name == QLatin1String("ZKExpandedGridImage"))
        return gridImage(true, devicePixelRatio);
    return {};
}
