#pragma once
// The images of toolbar items, by identifier: the freedesktop icon theme's icon for the item's
// command (for example "folder-new" for New Folder, "user-trash" for the trash; the GNOME theme's
// name where the common one is not in it), or, only without any icon theme, a drawn stand-in (the
// label's initials in a rounded frame). A path identifier gets its item's own icon (ZKImageStore).
// Images are made once per identifier. Main thread only.

#include "ZKSingleton.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

class ZKToolbarImageCache : public ZKSingleton<ZKToolbarImageCache> {
public:
    // The image for an identifier or a path; a null icon for a path that does not exist or an
    // empty identifier.
    QIcon toolBarImage(const QString &identifierOrPath);
    // The theme icon names the cache tries for an identifier, in order (none for an unknown one).
    static QStringList themeIconNames(const QString &identifier);
    // The first of the names the icon theme has; a null icon when it has none of them.
    static QIcon themeIcon(const QStringList &names);
    // The drawn stand-in for a text, at the given size and device pixel ratio.
    static QImage standInImage(const QString &text, int size, qreal devicePixelRatio = 1);
    void clear() { m_images.clear(); }

private:
    friend ZKSingleton;
    ZKToolbarImageCache() = default;
    QHash<QString, QIcon> m_images;
};
