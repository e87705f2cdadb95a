#pragma once
// The images of toolbar items, by identifier: the freedesktop icon theme's icon for the item's
// command (for example "folder-new" for New Folder, "user-trash" for the trash), or a drawn
// stand-in (the label's initials in a rounded frame) when the theme has none. A path identifier
// gets its item's own icon (ZKImageStore). Images are made once per identifier. Main thread only.

#include "ZKSingleton.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

class ZKToolbarImageCache : public ZKSingleton<ZKToolbarImageCache> {
public:
    // The image for an identifier or a path; a null icon for a path that does not exist or an
    // empty identifier.
    QIcon toolBarImage(const QString &identifierOrPath);
    // The theme icon name the cache asks for an identifier ("" when it has none).
    static QString themeIconName(const QString &identifier);
    // The drawn stand-in for a text, at the given size and device pixel ratio.
    static QImage standInImage(const QString &text, int size, qreal devicePixelRatio = 1);
    void clear() { m_images.clear(); }

private:
    friend ZKSingleton;
    ZKToolbarImageCache() = default;
    QHash<QString, QIcon> m_images;
};
