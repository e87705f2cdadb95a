#pragma once
// The icon of one listed item at one size, in its normal and its selected rendition.
//
// An imager is made each time a cell is prepared for display and dropped after it drew, so a
// changed item or size always gets a new imager; each rendition is fetched at most once per
// imager (a missing icon too: it is not asked for again).
//
// The renditions themselves come from ZKIconImageCache, shared by every imager of the process:
// icons are kept by the item's icon key (its MIME type, or the item itself when it has an icon of
// its own, see ZKImageStore::iconKey) and size, so scrolling a list of ten thousand documents of
// five types renders five icons. Main thread only.

#include "ZKFileServerItem.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

class ZKIconImager {
    struct Private {};

public:
    static std::shared_ptr<ZKIconImager> iconImager(ZKFileServerItemPtr item, int iconSize);
    ZKIconImager(Private, ZKFileServerItemPtr item, int iconSize);

    const ZKFileServerItemPtr &item() const { return m_item; }
    int iconSize() const { return m_iconSize; }

    // Null pixmaps when the item has no icon.
    const QPixmap &icon();
    const QPixmap &selectedIcon();

    // Draws the selected or the normal rendition scaled into `rect`; nothing without an icon.
    // `view` is not used.
    void drawInRect(QPainter *painter, const QRectF &rect, bool selected, QWidget *view = nullptr);

    // The selected rendition of an image at a size: the image darkened, its transparency kept.
    static QPixmap selectedImage(const QPixmap &image, int size);

    // An icon for a menu item of the item at `desc`, drawn through an imager of the listed item at
    // the size it is painted at, made when it is first painted: menus show what the views show.
    static QIcon menuIcon(ZKFileDescPtr desc);

private:
    ZKFileServerItemPtr m_item;
    int m_iconSize;
    QPixmap m_icon, m_selectedIcon;
    bool m_iconInitialized = false;
    bool m_selectedIconInitialized = false;
};

using ZKIconImagerPtr = std::shared_ptr<ZKIconImager>;

// The icons the imagers share, by icon key and size. Counts its lookups so a benchmark can tell
// how often a display found its icon ready. Main thread only.
class ZKIconImageCache {
public:
    // Pixmaps kept before the cache starts over (a list shows a few dozen types at most).
    static constexpr int kMaxEntries = 4096;
    // Items whose icon key is remembered before that memory starts over.
    static constexpr int kMaxKnownItems = 16384;

    static ZKIconImageCache &sharedInstance();

    // The item's icon at the size; null when the item has none.
    QPixmap icon(const ZKFileServerItem &item, int size);
    // The selected rendition of that icon (made once from it).
    QPixmap selectedIcon(const ZKFileServerItem &item, int size);

    qint64 hits() const { return m_hits; }
    qint64 misses() const { return m_misses; }
    void resetStatistics() { m_hits = m_misses = 0; }
    void clear()
    {
        m_entries.clear();
        m_keys.clear();
    }
    int count() const { return int(m_entries.size()); }

    // Where icons come from (default: the item's iconWithSize). For tests.
    using Source = std::function<QPixmap(const ZKFileServerItem &, int)>;
    void setSource(Source source);

private:
    struct Key {
        QString iconKey;
        int size = 0;
        friend bool operator==(const Key &a, const Key &b) { return a.size == b.size && a.iconKey == b.iconKey; }
        friend size_t qHash(const Key &k, size_t seed = 0) { return qHashMulti(seed, k.iconKey, k.size); }
    };
    struct Entry {
        QPixmap icon;
        QPixmap selected;
        bool selectedMade = false;
    };
    Entry &entry(const ZKFileServerItem &item, int size);
    // The item's icon key, remembered per item: finding a MIME type by name costs about 10 µs.
    const QString &iconKey(const ZKFileServerItem &item);

    QHash<Key, Entry> m_entries;
    struct KnownKey {
        std::weak_ptr<const ZKFileServerItem> item;
        QString key;
    };
    QHash<const ZKFileServerItem *, KnownKey> m_keys;
    Source m_source;
    qint64 m_hits = 0;
    qint64 m_misses = 0;
};
