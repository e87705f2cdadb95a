#include "ZKIconImager.h"

#include "ZKImageStore.h"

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
    painter->drawPixmap(rect, pm, QRectF(QPointF(0, 0), pm.deviceIndependentSize()));
    painter->setCompositionMode(old);
}

QPixmap ZKIconImager::selectedImage(const QPixmap &image, int size)
{
    if (image.isNull())
        return {};
    QPixmap out = image.deviceIndependentSize() == QSizeF(size, size)
        ? image.copy()
        : image.scaled(QSize(size, size) * image.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(QPointF(0, 0), out.deviceIndependentSize()), QColor(0, 0, 0, int(255 * kSelectedDarkening)));
    return out;
}

// ---- The shared cache ---------------------------------------------------------------------------

ZKIconImageCache &ZKIconImageCache::sharedInstance()
{
    static ZKIconImageCache s;
    return s;
}

void ZKIconImageCache::setSource(Source source)
{
    m_source = std::move(source);
    m_entries.clear();
}

ZKIconImageCache::Entry &ZKIconImageCache::entry(const ZKFileServerItem &item, int size)
{
    Key key{ZKImageStore::iconKey(item.desc()), size};
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        ++m_hits;
        return *it;
    }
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
    Entry &e = entry(item, size);
    if (!e.selectedMade) {
        e.selectedMade = true;
        e.selected = ZKIconImager::selectedImage(e.icon, size);
    }
    return e.selected;
}
