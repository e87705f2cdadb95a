/*
 * Builds button icons on first request and keeps them in two tables, one for each Alt state.
 * buttonImage() chooses the source: the slide show icon, the plain toolbar image, or that image
 * run through arrowedImage(), which paints a bitmap for scale 1 and one for scale 2. A null icon
 * is handed back but not stored.
 */
#include "ZKSimpleToolbarButtonCache.h"

#include "ZKToolbarImageCache.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

bool ZKSimpleToolbarButtonCache::altKeyDownNow()
{
    // Queries the window system rather than the last event Qt handled, so the answer holds even
    // when no key event has reached the application.
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

void ZKSimpleToolbarButtonCache::clear()
{
    // Buttons keep the icons they already have; they get new ones when they next ask
    // buttonImage().
    m_images.clear();
    m_alternateImages.clear();
}

QImage ZKSimpleToolbarButtonCache::popupArrowImage(int width, int height)
{
    // At least one pixel each way, because a painter cannot work on a null image.
    QImage arrow(qMax(1, width), qMax(1, height), QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::transparent);
    QPainter p(&arrow);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // For 7x4 the corners are (0,0), (7,0) and (3.5,4), so the point faces down.
    path.moveTo(0, 0);
    path.lineTo(width, 0);
    path.lineTo(width / 2.0, height);
    path.closeSubpath();
    p.fillPath(path, QColor(0, 0, 0, 220));
    return arrow;
}

QImage ZKSimpleToolbarButtonCache::arrowedBitmapRep(const QIcon &image, int m)
{
    if (image.isNull() || m < 1)
        return {};
    const int width = 30 * m, height = 18 * m;
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // At scale 2 the canvas is 60x36, the left part 42 wide, the right part 18 and the arrow 14x8.
    const QRect left(0, 0, 21 * m, height);
    const QRect right(21 * m, 0, width - 21 * m, height);
    const QImage arrow = popupArrowImage(7 * m, 4 * m);
    // The image at its own size (16 points), twice that at scale 2, centred in the left part.
    const int side = 16 * m;
    // Ratio 1.0 makes the requested size mean real pixels, whatever the screen's ratio.
    const QPixmap pm = image.pixmap(QSize(side, side), 1.0);
    if (pm.isNull())
        return {};
    // An icon may return a pixmap smaller than asked for, so it is scaled to fit. An oblong one
    // keeps its shape and is centred by its real size.
    const QImage source = pm.toImage().scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPoint(left.x() + (left.width() - source.width()) / 2, left.y() + (left.height() - source.height()) / 2), source);
    // The arrow at the left edge of the right part, centred vertically, one point lower.
    const int y = qRound((right.height() - arrow.height()) / 2.0) + m;
    // At scale 1, y is (18 - 4) / 2 + 1 = 8; at scale 2 it is (36 - 8) / 2 + 2 = 16, the same 8
    // points.
    p.drawImage(QPoint(right.x(), y), arrow);
    p.end();
    return canvas;
}

QIcon ZKSimpleToolbarButtonCache::arrowedImage(const QIcon &image)
{
    const QImage one = arrowedBitmapRep(image, 1);
    if (one.isNull())
        return {};
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(one));
    QImage two = arrowedBitmapRep(image, 2);
    if (!two.isNull()) {
        // Marks the 60x36 bitmap as 30x18 points, so Qt uses it as the sharper version of the
        // first one and not as a larger icon.
        two.setDevicePixelRatio(2);
        icon.addPixmap(QPixmap::fromImage(two));
    }
    return icon;
}

QIcon ZKSimpleToolbarButtonCache::buttonImage(const QString &identifier, bool altKeyDown)
{
    if (identifier.isEmpty())
        return {};
    // Both tables are filled the same way, so an identifier without an alternate image simply has
    // its normal one in each.
    QHash<QString, QIcon> &cache = altKeyDown ? m_alternateImages : m_images;
    if (auto it = cache.constFind(identifier); it != cache.constEnd())
        return *it;

    ZKToolbarImageCache &images = ZKToolbarImageCache::sharedInstance();
    // These identifiers need the arrow drawn in, since ZKSimpleToolbarPopUp hides the style's own
    // indicator. A new pop-up identifier belongs here as well as in its makers().
    static const QStringList arrowed = {ZKDocumentsToolbarItemIdentifier, ZKApplicationsToolbarItemIdentifier,
                                        ZKPathToolbarItemIdentifier, ZKActionToolbarItemIdentifier,
                                        ZKArrangeToolbarItemIdentifier, ZKSortToolbarItemIdentifier,
                                        ZKTabSetsToolbarItemIdentifier};
    QIcon icon;
    if (identifier == ZKQuickLookToolbarItemIdentifier) {
        // Alt turns the preview into a slide show.
        if (altKeyDown) {
            icon = ZKToolbarImageCache::themeIcon({QStringLiteral("view-presentation"), QStringLiteral("x-office-presentation")});
            if (icon.isNull())
                icon.addPixmap(QPixmap::fromImage(ZKToolbarImageCache::standInImage(QStringLiteral("Slide Show"), 32)));
        } else {
            icon = images.toolBarImage(identifier);
        }
    } else if (arrowed.contains(identifier)) {
        icon = arrowedImage(images.toolBarImage(identifier));
    } else {
        icon = images.toolBarImage(identifier);
    }
    // Storing a null icon would make the lookup above return it until clear() is called.
    if (!icon.isNull())
        cache.insert(identifier, icon);
    return icon;
}
