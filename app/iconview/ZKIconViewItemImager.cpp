/*
 * Works out the layout of one icon-grid cell from a few size and style fields, then paints items
 * in it and hit-tests them. Sizes grow from zeroIconRect() and textRects(): itemSize() combines
 * them, rectsForRect() places them in a given cell, and rectsForItem() and drawItem() start from
 * that placement. Icon size and title line height begin at 0, so both must be set before any size
 * is meaningful. Measuring and painting a name share nameTextImager() and its table of made
 * images. Painting and pixel tests share iconForItem() and pictureRect(), so a hit matches what is
 * seen.
 */
#include "ZKIconViewItemImager.h"

#include "QOFoundation.h"
#include "ZKFileMetadata.h"
#include "ZKIconImager.h"
#include "ZKLabelColorMgr.h"
#include "ZKStringImager.h"
#include "ZKViewColorSetMgr.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace {
// The text system's padding at each end of a line of text.
constexpr double kLineFragmentPadding = 5.0;
// Name images kept for the items drawn last (a few pages of the largest icons' cells).
constexpr qsizetype kMaxMadeNames = 4096;

QRectF integral(const QRectF &r)
{
    return QRectF(std::floor(r.x()), std::floor(r.y()), std::floor(r.width()), std::floor(r.height()));
}

// Splits the leftover room evenly; a size larger than the room gives a negative offset and sticks
// out equally on both sides.
QRectF centered(const QSizeF &size, const QRectF &in)
{
    return QRectF(in.x() + (in.width() - size.width()) / 2, in.y() + (in.height() - size.height()) / 2, size.width(),
                  size.height());
}

// Where a picture is drawn in the icon square: a thumbnail keeps its proportions.
QRectF pictureRect(const QPixmap &pixmap, const QRectF &icon)
{
    // Device pixels become view units here: 256 pixels at a ratio of 2 count as 128.
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    // An empty picture cannot be scaled in proportion, and one within half a unit of square simply
    // fills the icon square.
    if (size.width() <= 0 || size.height() <= 0 || std::abs(size.width() - size.height()) <= 0.5)
        return icon;
    // A 200 by 100 picture in a 64 by 64 square becomes 64 by 32, placed 16 below the top.
    return centered(size.scaled(icon.size(), Qt::KeepAspectRatio), icon);
}

// The icon's pixels as an image we can read (kept for the last few icons hit-tested).
QImage readableImage(const QPixmap &pixmap)
{
    // Shared by all imagers. The cache key changes when a pixmap is modified, so an old image is
    // not returned for new contents.
    static QHash<qint64, QImage> images;
    const qint64 key = pixmap.cacheKey();
    auto it = images.constFind(key);
    if (it != images.constEnd())
        return *it;
    // The table is emptied as a whole, so it holds at most 65 images.
    if (images.size() > 64)
        images.clear();
    // This format lets opaqueUnder() read each scan line as an array of QRgb.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    images.insert(key, image);
    return image;
}

// Whether any pixel of the icon drawn into `iconRect` under `area` (view coordinates) is not
// wholly transparent.
bool opaqueUnder(const QPixmap &icon, const QRectF &square, const QRectF &area)
{
    const QRectF iconRect = pictureRect(icon, square);
    // intersects() is false for an area without size; the second test still accepts one whose
    // corner lies on the picture.
    if (!iconRect.intersects(area) && !iconRect.contains(area.topLeft()))
        return false;
    const QImage image = readableImage(icon);
    if (image.isNull() || iconRect.isEmpty())
        return false;
    // Image pixels per view unit, which differ from 1 on dense screens or when the picture is
    // scaled: 128 pixels drawn 64 wide give 2.
    const double sx = image.width() / iconRect.width(), sy = image.height() / iconRect.height();
    const int x0 = std::clamp(int(std::floor((area.left() - iconRect.left()) * sx)), 0, image.width() - 1);
    const int y0 = std::clamp(int(std::floor((area.top() - iconRect.top()) * sy)), 0, image.height() - 1);
    // The far edge is exclusive, hence rounding up and taking one off. With 2 pixels per unit, an
    // area from 10 to 12 reads columns 20 to 23. The lower bound x0 keeps at least one column for
    // a very narrow area.
    const int x1 = std::clamp(int(std::ceil((area.right() - iconRect.left()) * sx)) - 1, x0, image.width() - 1);
    const int y1 = std::clamp(int(std::ceil((area.bottom() - iconRect.top()) * sy)) - 1, y0, image.height() - 1);
    for (int y = y0; y <= y1; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = x0; x <= x1; ++x)
            if (qAlpha(line[x]) > 0)
                return true;
    }
    return false;
}
} // namespace

ZKIconViewItemImager::ZKIconViewItemImager()
{
    m_itemInfoFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_itemInfoFont.setPointSizeF(10);
    // Measured for this font only: setItemInfoFont() does not measure again, so a different font
    // needs setInfoLineHeight() as well.
    m_infoLineHeight = QOFont::lineHeight(m_itemInfoFont);
    m_itemInfoColor = ZKViewColorSetMgr::sharedInstance().defaultSet().infoTextColor;
}

void ZKIconViewItemImager::updateTitleHeightForFont(const QFont &font)
{
    // Must be called again when the title font changes. A bold line height of 16.4 gives 21.
    m_titleLineHeight = int(QOFont::lineHeight(QOFont::boldFont(font)) + kLineFragmentPadding);
}

QPixmap ZKIconViewItemImager::iconForItem(const ZKFileServerItem &item) const
{
    // A source that is set replaces the cache entirely; if it answers null, the cache is not
    // tried.
    if (m_iconSource)
        return m_iconSource(item, m_iconSize);
    return ZKIconImageCache::sharedInstance().icon(item, m_iconSize);
}

// ---- Derived metrics ----------------------------------------------------------------------------

int ZKIconViewItemImager::iconSelectionBorder() const
{
    // The border is 6 above size 48, 4 from 25 to 48, and 2 below that.
    if (m_iconSize > 48)
        return 6;
    return m_iconSize >= 25 ? 4 : 2;
}

int ZKIconViewItemImager::roundRectRadius() const
{
    if (m_iconSize > 48)
        return 6;
    return m_iconSize >= 24 ? 4 : 2;
}

// With the text below, border and extra width always add up to 16 on each side: 6 + 10 at size 64,
// 2 + 14 at size 16. With the text beside the icon only the border remains.
int ZKIconViewItemImager::extraIconWidth() const { return m_labelPosition == 1 ? 0 : 16 - iconSelectionBorder(); }

ZKTextAlignment ZKIconViewItemImager::alignment() const
{
    return m_labelPosition == 1 ? ZKTextAlignmentLeft : ZKTextAlignmentCentre;
}

QRectF ZKIconViewItemImager::zeroIconRect() const
{
    const int b = iconSelectionBorder();
    // At size 64 this is 96 by 76 with the text below, and 76 by 76 with the text beside.
    return QRectF(0, 0, m_iconSize + 2 * b + 2 * extraIconWidth(), m_iconSize + 2 * b);
}

QRectF ZKIconViewItemImager::iconDrawRect(const QRectF &rect) const
{
    // Takes off the same margins that zeroIconRect() added, leaving a square of m_iconSize. The
    // two must change together.
    const QRectF area = zeroIconRect().translated(rect.topLeft());
    const double dx = iconSelectionBorder() + extraIconWidth(), dy = iconSelectionBorder();
    return area.adjusted(dx, dy, -dx, -dy);
}

int ZKIconViewItemImager::numberOfLinesToDraw() const
{
    if (m_labelPosition != 1)
        return 2;
    // Guards the division below while no title line height has been set.
    if (m_titleLineHeight <= 0)
        return 1;
    // Beside the icon, the name gets the lines that fit next to it once the info line has its
    // share: (76 - 13) / 20 gives 3. One line is kept even when none fits.
    const double room = zeroIconRect().height() - (m_drawsItemInfo ? m_infoLineHeight : 0);
    return std::max(1, int(room / m_titleLineHeight));
}

// ---- Geometry ------------------------------------------------------------------------------------

QRectF ZKIconViewItemImager::textRects(QRectF *titleRect, QRectF *infoRect) const
{
    QRectF result, title, info;
    if (m_drawsTitle || m_drawsItemInfo) {
        int minWidth, maxWidth;
        if (m_labelPosition == 1) {
            minWidth = 50;
            maxWidth = 250;
        } else {
            // Text below is at least as wide as the icon area, and never narrower than 30, which
            // also keeps the division below away from zero.
            minWidth = std::max(30, int(zeroIconRect().width()));
            maxWidth = 768;
        }
        // Limits the range for small icons: a minimum of 96 brings the maximum from 768 down to
        // 480. The 50 to 250 range is exactly five times and stays.
        if (maxWidth / minWidth > 5)
            maxWidth = 5 * minWidth;
        // A fraction of 0.25 between 96 and 480 gives 192. The fraction is not clamped here.
        const int width = int(minWidth + (maxWidth - minWidth) * m_textWidthFraction);
        result = QRectF(0, 0, width, 0);
        if (m_drawsTitle)
            title = QRectF(0, 0, width, numberOfLinesToDraw() * m_titleLineHeight);
        // An undrawn title has height 0, so the info line then starts at the top.
        if (m_drawsItemInfo)
            info = QRectF(0, title.height(), width, m_infoLineHeight);
        result.setHeight(title.height() + info.height());
    }
    if (titleRect)
        *titleRect = title;
    if (infoRect)
        *infoRect = info;
    return result;
}

QSizeF ZKIconViewItemImager::itemSize() const
{
    const QSizeF icon = m_drawsIcon ? zeroIconRect().size() : QSizeF(0, 0);
    const QSizeF text = textRects(nullptr, nullptr).size();
    // Beside, widths add and the taller part sets the height; below, it is the other way round. An
    // icon area of 96 by 76 over text of 192 by 53 makes a cell of 192 by 129.
    if (m_labelPosition == 1)
        return QSizeF(icon.width() + text.width(), std::max(icon.height(), text.height()));
    return QSizeF(std::max(icon.width(), text.width()), icon.height() + text.height());
}

void ZKIconViewItemImager::rectsForRect(const QRectF &rect, QRectF *titleRect, QRectF *infoRect, QRectF *iconRect) const
{
    QRectF area, icon;
    if (m_drawsIcon) {
        // Only the size matters here; the position comes from centring in the icon area further
        // down.
        icon = QRectF(rect.topLeft(), iconDrawRect(rect).size());
        area = QRectF(rect.topLeft(), zeroIconRect().size());
    }
    QRectF title, info;
    textRects(&title, &info);
    // The text takes the width of the actual cell, which may differ from the one textRects()
    // worked out.
    title.setWidth(rect.width());
    info.setWidth(rect.width());
    title.translate(rect.topLeft());
    info.translate(rect.topLeft());
    if (m_labelPosition == 1) {
        // The icon area is stretched to the cell's height, so the icon is centred vertically, and
        // the text starts at the area's right edge.
        area.setHeight(rect.height());
        icon = centered(icon.size(), area);
        title.adjust(area.width(), 0, 0, 0);
        info.adjust(area.width(), 0, 0, 0);
        title.setHeight(rect.height() - info.height());
    } else {
        // The icon area is stretched to the cell's width, so the icon is centred horizontally, and
        // the text moves down beneath it.
        area.setWidth(rect.width());
        title.translate(0, area.height());
        info.translate(0, area.height());
        icon = centered(icon.size(), area);
    }
    // Centring can leave halves; whole coordinates keep the icon on the grid, so an offset of 10.5
    // becomes 10.
    icon = integral(icon);
    if (titleRect)
        *titleRect = title;
    if (infoRect)
        *infoRect = info;
    if (iconRect)
        *iconRect = icon;
}

void ZKIconViewItemImager::rectsForItem(const ZKFileServerItem &item, const QRectF &rect, QRectF *iconRect,
                                        QRectF *titleRect, QRectF *infoRect) const
{
    QRectF icon, title, info;
    rectsForRect(rect, &title, &info, &icon);
    if (m_drawsTitle) {
        // These arguments match those drawItem() uses for an unselected item that is not dragged,
        // so measuring and painting can share one made image.
        const auto name = itemNameTextImager(item, QColor(), numberOfLinesToDraw(), m_drawsShadow, false);
        title = name->textRectForRect(title, true);
        if (m_drawsItemInfo) {
            const auto infoText = itemInfoTextImager(item);
            info = infoText->textRectForRect(info, true);
            // The name may need fewer lines than were reserved; the info line follows its real
            // end, as it does in drawItem().
            info.moveTop(title.y() + title.height());
        }
    }
    if (!m_drawsIcon)
        icon = QRectF();
    if (!m_drawsTitle)
        title = QRectF();
    if (!m_drawsItemInfo)
        info = QRectF();
    if (iconRect)
        *iconRect = icon;
    if (titleRect)
        *titleRect = title;
    if (infoRect)
        *infoRect = info;
}

// ---- Text images -----------------------------------------------------------------------------------

std::shared_ptr<ZKStringImager> ZKIconViewItemImager::itemNameTextImager(const ZKFileServerItem &item,
                                                                         const QColor &textColor, int lines,
                                                                         bool shadow, bool dragging) const
{
    return nameTextImager(item, item.attributesForID(ZKAttributeName, alignment(), m_settings.get()), textColor, lines,
                          shadow, dragging);
}

std::shared_ptr<ZKStringImager> ZKIconViewItemImager::nameTextImager(const ZKFileServerItem &item,
                                                                     const ZKTextAttributes &attributes,
                                                                     const QColor &textColor, int lines, bool shadow,
                                                                     bool dragging) const
{
    QColor color = textColor;
    QList<QColor> tags;
    if (dragging) {
        // A drag replaces the colour passed in and leaves the tag list empty.
        color = QApplication::palette().color(QPalette::WindowText);
    } else if (item.desc()) {
        // The item's tags, read in the background (the view is told when they come), never the
        // file's attributes in the middle of a paint.
        for (int label : QOTags::labelsInTags(item.valueForAttributeID(ZKAttributeTags).toStringList()))
            tags << ZKLabelColorMgr::sharedInstance()->fillColor(label);
    }
    const QString name = item.textForAttributeID(ZKAttributeName);
    // There is one entry per item, so a selected and an unselected form replace each other instead
    // of being kept side by side.
    auto made = m_madeNames.find(&item);
    // The same address may hold another item once the first is gone: the weak pointer tells.
    if (made != m_madeNames.end() && made->item.lock().get() == &item && made->name == name && made->textColor == color
        && made->lines == lines && made->shadow == shadow && made->dragging == dragging && made->tags == tags
        && made->attributes.font == attributes.font && made->attributes.color == attributes.color
        && made->attributes.alignment == attributes.alignment && made->attributes.dimmed == attributes.dimmed
        && made->attributes.hideExtension == attributes.hideExtension)
        return made->image;
    auto image = item.textImageForAttributeID(ZKAttributeName, color, tags, true, shadow, m_labelPosition == 1, lines,
                                              alignment(), true, attributes);
    // Replacing an entry does not enlarge the table, so only a new item can cause it to be
    // emptied.
    if (made == m_madeNames.end() && m_madeNames.size() >= kMaxMadeNames)
        m_madeNames.clear();
    // The weak pointer does not keep the item alive. For an item not held by a shared pointer it
    // is empty, so the entry never matches and the image is made anew each time.
    m_madeNames.insert(&item, MadeName{item.weak_from_this(), name, attributes, tags, color, lines, shadow, dragging, image});
    return image;
}

std::shared_ptr<ZKStringImager> ZKIconViewItemImager::itemInfoTextImager(const ZKFileServerItem &item) const
{
    ZKTextAttributes attributes = item.attributesForID(ZKAttributeItemInfo, alignment(), m_settings.get());
    // The info line has its own font and colour, whatever the settings give. Unlike names, its
    // image is not kept by this class.
    attributes.font = m_itemInfoFont;
    attributes.color = m_itemInfoColor;
    return item.textImageForAttributeID(ZKAttributeItemInfo, QColor(), {}, true, m_drawsShadow, m_labelPosition == 1, 1,
                                        alignment(), false, attributes);
}

// ---- Drawing -----------------------------------------------------------------------------------------

void ZKIconViewItemImager::drawItem(QPainter *p, const ZKFileServerItem &item, const QRectF &rect, bool selected,
                                    bool dragging, const QWidget *view, bool focused, bool skipTitle) const
{
    QRectF icon, title, info;
    rectsForRect(rect, &title, &info, &icon);
    // Fetched once, since both the dimming of the icon and the name need it.
    const ZKTextAttributes nameAttributes = item.attributesForID(ZKAttributeName, alignment(), m_settings.get());
    if (m_drawsIcon) {
        if (selected) {
            const int border = iconSelectionBorder();
            // The plate reaches exactly as far as the border that zeroIconRect() reserved around
            // the icon.
            const QRectF plate = icon.adjusted(-border, -border, border, border);
            const double radius = roundRectRadius();
            p->save();
            QPainterPath clip;
            clip.addRoundedRect(plate, radius, radius);
            // Intersecting keeps the clip the caller has already set.
            p->setClipPath(clip, Qt::IntersectClip);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(QColor(255, 255, 255, 102), 2));
            p->setBrush(QColor(0, 0, 0, 51));
            // Drawn one unit further in, so the outline, two units wide, lies wholly inside the
            // clip.
            p->drawRoundedRect(plate.adjusted(1, 1, -1, -1), radius, radius);
            p->restore();
        }
        const QPixmap pixmap = iconForItem(item);
        if (!pixmap.isNull()) {
            const double opacity = p->opacity();
            // Multiplied rather than set, so a painter that is already half transparent draws a
            // dimmed icon at a quarter.
            if (nameAttributes.dimmed)
                p->setOpacity(opacity * 0.5);
            const QRectF target = pictureRect(pixmap, icon);
            const QSizeF own = pixmap.deviceIndependentSize();
            if (std::abs(own.width() - target.width()) < 0.01 && std::abs(own.height() - target.height()) < 0.01) {
                // Already made at the drawn size: copied as it is, at whole points (no filtering).
                p->drawPixmap(QPointF(std::round(target.x()), std::round(target.y())), pixmap);
            } else {
                p->save();
                p->setRenderHint(QPainter::SmoothPixmapTransform);
                p->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
                p->restore();
            }
            // Put back before the name is drawn, which is not dimmed through the painter's
            // opacity.
            p->setOpacity(opacity);
        }
    }
    // Skipping the title skips the info line too, as that is placed by the name's height.
    if (m_drawsTitle && !skipTitle) {
        QColor textColor, backColor;
        bool shadow = m_drawsShadow;
        if (selected) {
            // A selected name has no shadow; its colours come from the view's own palette when
            // there is a view.
            shadow = false;
            const QPalette palette = view ? view->palette() : QApplication::palette();
            const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
            backColor = palette.color(group, QPalette::Highlight);
            textColor = palette.color(group, QPalette::HighlightedText);
        }
        const auto name = nameTextImager(item, nameAttributes, textColor, numberOfLinesToDraw(), shadow, dragging);
        if (m_drawsItemInfo && !dragging) {
            const QRectF covered = name->textRectForRect(title);
            // Moved up to the end of the lines the name really covers.
            info.moveTop(covered.y() + covered.height());
            itemInfoTextImager(item)->drawInRect(p, info);
        }
        name->drawInRect(p, title, textColor, backColor, dragging, shadow);
    }
}

// ---- Hit tests ---------------------------------------------------------------------------------------

bool ZKIconViewItemImager::doesRectIntersectIcon(const QRectF &rect, const QRectF &iconRect, const ZKFileServerItem &item) const
{
    const QRectF common = rect.intersected(iconRect);
    if (common.isEmpty())
        return false;
    if (common == iconRect)
        return true;
    // More than half in both directions counts as a hit without reading pixels: for a 64-unit icon
    // an overlap of 33 by 40 is enough, while 32 by 64 goes on to the pixel test.
    if (common.width() > iconRect.width() / 2 && common.height() > iconRect.height() / 2)
        return true;
    const QPixmap icon = iconForItem(item);
    return !icon.isNull() && opaqueUnder(icon, iconRect, common);
}

bool ZKIconViewItemImager::doesPointIntersectIcon(const QPointF &point, const QRectF &iconRect, const ZKFileServerItem &item) const
{
    const QPixmap icon = iconForItem(item);
    if (icon.isNull() || !iconRect.contains(point))
        return false;
    // A point has no size, so it becomes a tiny area that covers the pixel under it.
    return opaqueUnder(icon, iconRect, QRectF(point, QSizeF(0.01, 0.01)));
}
