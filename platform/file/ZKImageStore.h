#pragma once
// Icons: named icons the interface asks for, and the icon of an item by its MIME type, from the
// freedesktop icon theme, with drawn stand-ins when the theme has none. Pixmaps are cached by
// MIME type (or name) and size. Main thread only (pixmaps belong to it).

#include "ZKFileDesc.h"

#include <QIcon>
#include <QPixmap>

class ZKImageStore {
public:
    enum Name {
        Folder, MiniFolder, GenericDocument, Application, Alias, NoWrite, Backwards, TrashEmpty, TrashFull,
        Find, Spotlight, Computer, Home, Desktop, HardDisk, NetworkVolume, EjectableVolume, Eject,
    };

    static ZKImageStore &sharedInstance();

    QIcon namedIcon(Name name);
    QPixmap namedImage(Name name, int size);
    // The icon for an item: volumes and special folders by kind, the rest by MIME type (by name);
    // a symbolic link shows its target's icon with the link badge (a broken one the badge alone).
    QPixmap iconImage(const ZKFileDescPtr &desc, int size);
    // `icon` with the link badge drawn over its lower left corner.
    QPixmap withLinkBadge(const QPixmap &icon, int size);
    QPixmap iconForMimeType(const QString &mimeType, int size);
    // The key under which an item's icon can be shared by every item that has the same one:
    // "type:<MIME type>" when iconImage() draws it from the item's type alone, "item:<key>" (the
    // descriptor's dictionaryKey) when the item has an icon of its own (the computer, the home and
    // desktop folders, volumes, symbolic links). Reads no more of the disk than the type does.
    static QString iconKey(const ZKFileDescPtr &desc);
    // Whether `name` came from the icon theme (false: drawn stand-in).
    bool themeHasIcon(const QString &iconName) const;

    static QString themeIconName(Name name);
    void clearCache();

private:
    ZKImageStore();
    QPixmap fallback(Name name, int size);
    QHash<QString, QPixmap> m_cache;
};
