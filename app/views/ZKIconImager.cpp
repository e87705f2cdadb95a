/*
 * Supplies item icons in a normal and a darkened selected form and paints them into list cells and
 * menus. An imager asks the shared cache for a rendition on first use and keeps the pixmap; the
 * cache turns the item into an icon key, looks up key and size, and renders only on a miss. The
 * selected form is derived from the cached normal one. Menu icons take the same path through an
 * icon engine that holds one imager per painted size.
 */
#include "ZKIconImager.h"

#include "ZKImageStore.h"

#include <QIconEngine>
#include <QPainter>

namespace {
// How much darker a selected icon is drawn: the share of black laid over its opaque parts.
constexpr qreal kSelectedDarkening = 0.33;
} // namespace

std::shared_ptr<ZKIconImager> ZKIconImager::iconImager(ZKFileServerItemPtr item, int iconSize)
{
    return std::make_shared<ZKIconImager>(Private{}, std::move(item), iconSize);
}

ZKIconImager::ZKIconImager(Private, ZKFileServerItemPtr item, int iconSize)
    : m_item(std::move(item)), m_iconSize(iconSize)
{
}

const QPixmap &ZKIconImager::icon()
{
    if (!m_iconInitialized) {
        m_iconInitialized = true;
        if (m_item)
            m_icon = ZKIconImageCache::sharedInstance().icon(*m_item, m_iconSize);
    }
    return m_icon;
}

const QPixmap &ZKIconImager::selectedIcon()
{
    if (!m_selectedIconInitialized) {
        m_selectedIconInitialized = true;
        // Going through icon() first means an item without a normal icon never reaches the cache
        // for a selected one.
        if (m_item && !icon().isNull())
            m_selectedIcon = ZKIconImageCache::sharedInstance().selectedIcon(*m_item, m_iconSize);
    }
    return m_selectedIcon;
}

void ZKIconImager::drawInRect(QPainter *painter, const QRectF &rect, bool selected, QWidget *)
{
    if (icon().isNull())
        return;
    const QPixmap &pm = selected ? selectedIcon() : icon();
    if (pm.isNull())
        return;
    const QPainter::CompositionMode old = painter->compositionMode();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The source rectangle is in the pixmap's own pixels: a high-density icon has more of them.
    painter->drawPixmap(rect, pm, QRectF(pm.rect()));
    painter->setCompositionMode(old);
}

QPixmap ZKIconImager::selectedImage(const QPixmap &image, int size)
{
    if (image.isNull())
        return {};
    // The comparison is in device-independent units: a 64x64 pixel image at ratio 2 counts as
    // 32x32, so size 32 copies it and size 16 scales it to 32x32 pixels. A non-square image keeps
    // its proportions and fits inside the square.
    QPixmap out = image.deviceIndependentSize() == QSizeF(size, size)
        ? image.copy()
        : image.scaled(QSize(size, size) * image.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Must be set before the painter opens, since the fill below is measured in device-independent
    // units.
    out.setDevicePixelRatio(image.devicePixelRatio());
    QPainter p(&out);
    // SourceAtop keeps the destination's alpha, so transparent pixels stay transparent. The fill's
    // alpha is int(255 * 0.33) = 84, which takes a white channel from 255 to about 171.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(QPointF(0, 0), out.deviceIndependentSize()), QColor(0, 0, 0, int(255 * kSelectedDarkening)));
    return out;
}

namespace {

// Paints through an imager made on the first paint at each size; the item is made then too.
class ZKImagerIconEngine final : public QIconEngine {
public:
    explicit ZKImagerIconEngine(ZKFileDescPtr desc) : m_desc(std::move(desc)) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        if (!m_desc)
            return;
        // The icon is the largest centred square: a 20x16 rectangle gives size 16, shifted right
        // by 2.
        const int size = std::min(rect.width(), rect.height());
        ZKIconImagerPtr &imager = m_imagers[size];
        if (!imager) {
            if (!m_item)
                m_item = ZKFileServerItem::item(m_desc);
            imager = ZKIconImager::iconImager(m_item, size);
        }
        imager->drawInRect(painter, QRectF(rect.x() + (rect.width() - size) / 2.0, rect.y() + (rect.height() - size) / 2.0,
                                           size, size),
                           false);
    }
    // Only the descriptor is passed on; the clone makes its own item and imagers when it first
    // paints.
    QIconEngine *clone() const override { return new ZKImagerIconEngine(m_desc); }
    QString key() const override { return QStringLiteral("ZKImagerIconEngine"); }

private:
    ZKFileDescPtr m_desc;
    ZKFileServerItemPtr m_item;
    QHash<int, ZKIconImagerPtr> m_imagers;
};

} // namespace

QIcon ZKIconImager::menuIcon(ZKFileDescPtr desc)
{
    // QIcon takes ownership of the engine.
    return desc ? QIcon(new ZKImagerIconEngine(std::move(desc))) : QIcon();
}

// ---- The shared cache ---------------------------------------------------------------------------

ZKIconImageCache &ZKIconImageCache::sharedInstance()
{
    static ZKIconImageCache s;
    return s;
}

void ZKIconImageCache::setSource(Source source)
{
    // Pixmaps from the previous source must not be served again, hence the clear.
    m_source = std::move(source);
    clear();
}

const QString &ZKIconImageCache::iconKey(const ZKFileServerItem &item)
{
    auto it = m_keys.find(&item);
    // The same address may hold another item once the first is gone: the weak pointer tells.
    if (it != m_keys.end() && it->item.lock().get() == &item)
        return it->key;
    // Emptied before the insertion, so the reference returned below stays valid until the table
    // next changes.
    if (m_keys.size() >= kMaxKnownItems)
        m_keys.clear();
    return m_keys.insert(&item, KnownKey{item.weak_from_this(), ZKImageStore::iconKey(item.desc())})->key;
}

ZKIconImageCache::Entry &ZKIconImageCache::entry(const ZKFileServerItem &item, int size)
{
    Key key{iconKey(item), size};
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        ++m_hits;
        return *it;
    }
    // A null pixmap is stored like any other, so a missing icon is a hit the next time.
    ++m_misses;
    if (m_entries.size() >= kMaxEntries)
        m_entries.clear();
    Entry e;
    e.icon = m_source ? m_source(item, size) : item.iconWithSize(size);
    return *m_entries.insert(std::move(key), std::move(e));
}

QPixmap ZKIconImageCache::icon(const ZKFileServerItem &item, int size)
{
    if (item.isGroupHeader())
        return {};
    return entry(item, size).icon;
}

QPixmap ZKIconImageCache::selectedIcon(const ZKFileServerItem &item, int size)
{
    if (item.isGroupHeader())
        return {};
    // This lookup is counted too: the first selected draw of a new key and size records one miss
    // for the normal icon, then one hit here.
    Entry &e = entry(item, size);
    if (!e.selectedMade) {
        e.selectedMade = true;
        e.selected = ZKIconImager::selectedImage(e.icon, size);
    }
    return e.selected;
}
