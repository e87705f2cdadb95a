#pragma once
// For the icon view's tests: every item's icon is an opaque disc with transparent corners, so
// that points on the icon and beside it can be told apart.

#include "ZKIconImager.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

struct DiscIcons {
    DiscIcons()
    {
        ZKIconImageCache::sharedInstance().clear();
        ZKIconImageCache::sharedInstance().setSource([](const ZKFileServerItem &, int size) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::darkBlue);
            p.drawEllipse(QRectF(0, 0, size, size));
            p.end();
            return QPixmap::fromImage(image);
        });
    }
    ~DiscIcons()
    {
        ZKIconImageCache::sharedInstance().setSource({});
        ZKIconImageCache::sharedInstance().clear();
    }
    DiscIcons(const DiscIcons &) = delete;
    DiscIcons &operator=(const DiscIcons &) = delete;
};
