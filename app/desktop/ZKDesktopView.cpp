/*
 * Draws a list of file items as desktop icons and turns mouse, key and drop events into selection,
 * renaming, opening and file operations. Items sit either in an ordered grid or at free places,
 * and the geometry methods hide that choice from painting and hit testing. Selection, drop
 * highlight, rename and drag state are indexes into the current item list, so replacing the list
 * has to reset or translate them. New files reach their place indirectly: an icon-position map is
 * stored when the operation starts, and a later layout pass looks it up. Free placement waits
 * until the view has its screen's size.
 */
#include "ZKDesktopView.h"

#include "ZKActionToken.h"
#include "ZKDesktopOptionsModel.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKPoint.h"
#include "ZKViewOptionsMgr.h"
#include "ZKDragDropUtils.h"
#include "ZKDragInfo.h"
#include "ZKDropHandler.h"
#include "BrowserActions.h"
#include "QOCopyManager.h"
#include "QOFileCreation.h"
#include "ZKFileActions.h"
#include "ZKNotificationCenter.h"
#include "ZKIconImager.h"
#include "ZKIconPositionMap.h"
#include "ZKIconView.h"
#include "ZKIconViewController.h"
#include "ZKOpener.h"
#include "ZKPathUtilities.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKRenamer.h"
#include "QOFoundation.h"

#include <QCursor>
#include <QDrag>
#include <QIcon>
#include <QDropEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

ZKDesktopView::ZKDesktopView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZKDesktopView"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    m_imager.setDrawsIcon(true);
    m_imager.setDrawsTitle(true);
    m_imager.setDrawsShadow(true);
    m_imager.setIconSize(64);
    m_imager.updateTitleHeightForFont(font());
    // A launcher's icon string is either an absolute file path or a theme icon name, told apart by
    // the leading slash. An item without an entry, with an empty string or with an icon that comes
    // out null is drawn from the shared cache instead.
    m_imager.setIconSource([this](const ZKFileServerItem &item, int size) {
        if (!m_launcherIcons.isEmpty() && item.desc())
            if (const auto it = m_launcherIcons.constFind(item.desc()->nativePath()); it != m_launcherIcons.cend() && !it->isEmpty()) {
                const QIcon icon = it->startsWith(QLatin1Char('/')) ? QIcon(*it) : QIcon::fromTheme(*it);
                if (!icon.isNull())
                    return icon.pixmap(size, size);
            }
        return ZKIconImageCache::sharedInstance().icon(item, size);
    });
    relayout();
    // A new item made from a browser showing the Desktop folder goes where the pointer is.
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKNewItemWillBeCreatedNotification, nullptr, [this](const ZKNotification &n) {
        const QString path = n.userInfo.value(kZKNewItemNameKey).toString();
        // The descriptor is built from the path alone, without resolving it. The map stored below
        // is matched by name when the item turns up in a later layout pass. Nothing is recorded
        // for arranged icons or for another folder.
        const ZKFileDescPtr made = ZKFileDesc::descNoResolve(path);
        const ZKFileDescPtr parent = made->parentDesc();
        if (!m_freeform || !m_dropFolder || !parent || parent->nativePath() != m_dropFolder->nativePath())
            return;
        auto map = ZKIconPositionMap::mapWithoutDrag();
        map->addName(made->name());
        map->recordDropPoint(QCursor::pos());
        m_mapStore->addMap(map);
    });
}

// ---- Data and options ---------------------------------------------------------------------------------

void ZKDesktopView::setItems(const ZKFileServerItemList &items)
{
    // The editor belongs to an index of the old list. Left open across the change, it could rename
    // whichever item takes over that index, so the edit is dropped unsaved.
    if (m_editor)
        endRename(false);
    // Selection is carried over by path because indexes shift: if item 2 is selected and a new
    // file sorts in before it, the same path is found again at index 3.
    QSet<QByteArray> selected;
    for (qsizetype i : std::as_const(m_selection))
        if (i < m_items.size() && m_items.at(i)->desc())
            selected.insert(m_items.at(i)->desc()->nativePath());
    m_items = items;
    m_selection.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i)->desc() && selected.contains(m_items.at(i)->desc()->nativePath()))
            m_selection.insert(i);
    m_dropHighlight = -1;
    // Runs before the layout so that positions waiting for newly listed names are already known
    // when the items are placed. The result is not needed here, since the layout follows either
    // way.
    applyImportedIcons();
    relayout();
    // Observers hear of it when the number of paths found again differs from the number
    // remembered. Indexes that merely shifted are not announced.
    if (m_selection.size() != selected.size())
        Q_EMIT selectionDidChange();
}

// Keys are native paths, as the icon source in the constructor looks them up. Repainting is
// enough: the layout takes its sizes from the imager's settings, not from single icons.
void ZKDesktopView::setLauncherIcons(const QHash<QByteArray, QString> &icons)
{
    m_launcherIcons = icons;
    update();
}

// The area is in view coordinates and bounds where icons are laid out. An invalid rectangle makes
// the layout use the whole view.
void ZKDesktopView::setVisibleArea(const QRect &area)
{
    m_area = area;
    relayout();
}

// The imager has to get its sizes, fonts and label position before the layout at the end, which
// reads the item size from it. Changing one of them without a new layout would leave the cells at
// their old size.
void ZKDesktopView::applyOptions(const ZKDesktopOptionsModel &options)
{
    m_imager.setDrawsIcon(true);
    m_imager.setDrawsTitle(options.showText());
    m_imager.setDrawsItemInfo(options.showItemInfo());
    m_imager.setDrawsShadow(options.shadowed());
    m_imager.setIconSize(int(options.iconSize()));
    m_imager.setTextWidthFraction(options.gridSpacing());
    m_imager.setLabelPosition(options.labelPosition());
    const QFont font = options.font();
    setFont(font);
    m_imager.updateTitleHeightForFont(font);
    QFont infoFont = QOFont::normalFont(font);
    // A font set in pixels reports a point size of -1 and is left unscaled. Otherwise the info
    // line is four fifths of the name's size: 10 points become 8.
    if (infoFont.pointSizeF() > 0)
        infoFont.setPointSizeF(infoFont.pointSizeF() * 0.8);
    m_imager.setItemInfoFont(infoFont);
    m_imager.setInfoLineHeight(QOFont::lineHeight(infoFont));
    m_snapToGrid = options.snapToGrid();
    m_freeform = !options.keepIconsArranged();
    if (m_freeform)
        m_freeformLayout.setAttributesMgr(&ZKDirectoryAttributesMgr::sharedInstance());
    // An invalid colour in the options keeps the one in use.
    if (options.textColor().isValid())
        m_textColor = options.textColor();
    // The names are drawn in the text colour of the palette.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, m_textColor);
    palette.setColor(QPalette::WindowText, m_textColor);
    setPalette(palette);
    relayout();
}

// The frame is in global coordinates. Its top left converts map positions into view coordinates,
// and its size is what the view must have before free icons are placed.
void ZKDesktopView::setScreenFrame(const QRect &frame)
{
    m_screenFrame = frame;
    relayout();
}

void ZKDesktopView::setKeepIconsArranged(bool arranged)
{
    // The flag kept here is the inverse of the argument, so equal values mean a change and
    // opposite ones mean there is nothing to do.
    if (m_freeform == !arranged)
        return;
    m_freeform = !arranged;
    if (m_freeform)
        m_freeformLayout.setAttributesMgr(&ZKDirectoryAttributesMgr::sharedInstance());
    relayout();
}

// Recomputes where the items go, and has to follow each change to the items, area, item size, mode
// or screen frame. The grid is kept up to date in both modes. A cell is the item plus a margin on
// both sides: with a margin of 4, an item of 100 by 90 gets a cell of 108 by 98.
void ZKDesktopView::relayout()
{
    const QSizeF item = m_imager.itemSize();
    const QRectF area(m_area.isValid() ? m_area : rect());
    m_grid.setArea(area);
    m_grid.setCellSize(QSizeF(item.width() + 2 * kCellMargin, item.height() + 2 * kCellMargin));
    m_grid.setCount(m_items.size());
    // Icons are placed, and new places remembered, only once the view covers its screen: a pass
    // over a window still on its way to its size would remember cells of the wrong screen.
    if (m_freeform && m_screenFrame.isValid() && size() == m_screenFrame.size()) {
        m_freeformLayout.setAreas(ZKRectArray::rectArray(area), ZKRectArray::rectArray(QRectF(rect())), QRectF(m_screenFrame));
        m_freeformLayout.setItemSize(item);
        // Items without a remembered place that an icon-position map knows (view coordinates).
        m_freeformLayout.paginateItems(m_items, [this](const ZKFileDescPtr &desc, const QSizeF &size) {
            if (m_mapStore->maps().isEmpty())
                return ZKInvalidPoint;
            // Maps hold global points while the layout works in view coordinates. On a screen
            // starting at (1920, 0), an origin of (2020, 50) becomes (100, 50). The invalid point
            // is passed on unshifted, otherwise it would no longer be recognised as "no place
            // known".
            const QPointF global = m_mapStore->originForMatchingItem(desc, size);
            return global == ZKInvalidPoint ? global : global - QPointF(m_screenFrame.topLeft());
        });
    }
    update();
}

void ZKDesktopView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // This is also the pass that first places free icons, once the window has reached the size of
    // its screen.
    relayout();
}

// ---- Geometry -----------------------------------------------------------------------------------------

QRectF ZKDesktopView::rectForIndex(qsizetype index) const
{
    // Both modes return the cell including its margin, so callers can strip the same margin
    // without knowing the mode. The free layout stores bare item rectangles, hence the growth
    // below. An item without a place gives an empty rectangle, which callers take as "not shown".
    if (!m_freeform)
        return m_grid.rectForIndex(index);
    const QRectF place = m_freeformLayout.itemRect(index);
    return place.isEmpty() ? QRectF() : place.adjusted(-kCellMargin, -kCellMargin, kCellMargin, kCellMargin);
}

QList<qsizetype> ZKDesktopView::indexesInRect(const QRectF &rect) const
{
    if (!m_freeform)
        return m_grid.indexesInRect(rect);
    // Stored rectangles lack the margin, so the search area is widened by it; otherwise a cell
    // touched just at its margin would be missed and not repainted.
    QList<qsizetype> found = m_freeformLayout.itemsIntersectingRect(rect.adjusted(-kCellMargin, -kCellMargin, kCellMargin, kCellMargin));
    // The free layout is not refreshed while the view has the wrong size, so it may still know
    // indexes beyond the end of a shorter new list.
    found.removeIf([&](qsizetype i) { return i >= m_items.size(); });
    // Ascending order makes higher indexes paint on top, which the hit test relies on.
    std::sort(found.begin(), found.end());
    return found;
}

QRectF ZKDesktopView::iconRectForIndex(qsizetype index) const
{
    if (index < 0 || index >= m_items.size() || rectForIndex(index).isEmpty())
        return {};
    QRectF icon;
    // The imager works on the bare item, so the margin is taken off the cell first. The title's
    // rectangle below is computed the same way.
    m_imager.rectsForItem(*m_items.at(index), rectForIndex(index).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin),
                          &icon, nullptr, nullptr);
    return icon;
}

QRectF ZKDesktopView::titleRectForIndex(qsizetype index) const
{
    if (index < 0 || index >= m_items.size() || rectForIndex(index).isEmpty())
        return {};
    QRectF title;
    m_imager.rectsForItem(*m_items.at(index), rectForIndex(index).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin),
                          nullptr, &title, nullptr);
    return title;
}

qsizetype ZKDesktopView::itemAtPoint(const QPointF &point) const
{
    if (m_freeform) {
        // Icons may overlap: the one drawn last (on top) is hit first.
        QList<qsizetype> under = m_freeformLayout.itemsIntersectingPoint(point);
        std::sort(under.begin(), under.end(), std::greater<>());
        for (qsizetype i : under)
            if (i < m_items.size()
                && (titleRectForIndex(i).contains(point) || m_imager.doesPointIntersectIcon(point, iconRectForIndex(i), *m_items.at(i))))
                return i;
        return -1;
    }
    // Being inside a cell does not count as a hit. The point must be on the title or on the icon
    // as the imager judges it, so blank parts of a cell behave as empty desktop and can start a
    // selection band.
    const qsizetype index = m_grid.indexAtPoint(point);
    if (index < 0)
        return -1;
    if (titleRectForIndex(index).contains(point))
        return index;
    return m_imager.doesPointIntersectIcon(point, iconRectForIndex(index), *m_items.at(index)) ? index : -1;
}

// ---- Selection ----------------------------------------------------------------------------------------

void ZKDesktopView::selectIndexes(const QList<qsizetype> &indexes, bool extend)
{
    // Indexes outside the list are dropped without notice. The signal is sent after the new set is
    // stored, and not at all when the set stays the same, so selecting an item again causes no
    // extra work for observers.
    QSet<qsizetype> next = extend ? m_selection : QSet<qsizetype>();
    for (qsizetype i : indexes)
        if (i >= 0 && i < m_items.size())
            next.insert(i);
    if (next == m_selection)
        return;
    m_selection = next;
    update();
    Q_EMIT selectionDidChange();
}

void ZKDesktopView::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    update();
    Q_EMIT selectionDidChange();
}

qsizetype ZKDesktopView::firstSelectedIndex() const
{
    // The result -1 means nothing is selected; keyboard movement tests for it.
    return m_selection.isEmpty() ? -1 : *std::min_element(m_selection.begin(), m_selection.end());
}

qsizetype ZKDesktopView::lastSelectedIndex() const
{
    return m_selection.isEmpty() ? -1 : *std::max_element(m_selection.begin(), m_selection.end());
}

ZKFileDescList ZKDesktopView::selectedDescs() const
{
    // A set has no order of its own, so the indexes are sorted to give the descriptors in list
    // order. Items without a descriptor are left out, and the result can be shorter than the
    // selection.
    QList<qsizetype> indexes(m_selection.begin(), m_selection.end());
    std::sort(indexes.begin(), indexes.end());
    ZKFileDescList descs;
    for (qsizetype i : indexes)
        if (i < m_items.size() && m_items.at(i)->desc())
            descs.append(m_items.at(i)->desc());
    return descs;
}

// Gives the indexes to add so that a selection from first to last reaches the target without gaps.
// With 3 to 5 selected, target 8 adds 6, 7 and 8, and target 1 adds 1 and 2. Without a selection
// the target stands alone, and a negative target adds nothing.
QList<qsizetype> ZKDesktopView::indexesToExtend(qsizetype first, qsizetype last, qsizetype target)
{
    QList<qsizetype> added;
    if (target < 0)
        return added;
    if (first < 0 || last < 0) {
        added.append(target);
        return added;
    }
    if (target < first)
        for (qsizetype i = target; i < first; ++i)
            added.append(i);
    else if (target > last)
        for (qsizetype i = last + 1; i <= target; ++i)
            added.append(i);
    else
        added.append(target);   // inside the selection's span: the target itself, maybe a gap
    return added;
}

qsizetype ZKDesktopView::neighbour(qsizetype index, ZKBlockPaginator::Direction direction) const
{
    return m_freeform ? freeformNeighbour(index, direction) : m_grid.neighbour(index, direction);
}

qsizetype ZKDesktopView::freeformNeighbour(qsizetype index, ZKBlockPaginator::Direction direction) const
{
    // The nearest icon whose centre lies that way, a sideways step counting double.
    const QRectF from = rectForIndex(index);
    if (from.isEmpty())
        return -1;
    const QPointF c = from.center();
    qsizetype best = -1;
    double bestScore = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QRectF r = rectForIndex(i);
        if (i == index || r.isEmpty())
            continue;
        // The y axis grows downwards, so moving up means a negative difference. After the switch,
        // "along" is positive for icons lying in the wanted direction.
        const QPointF d = r.center() - c;
        double along = 0, across = 0;
        switch (direction) {
        case ZKBlockPaginator::Up: along = -d.y(); across = d.x(); break;
        case ZKBlockPaginator::Down: along = d.y(); across = d.x(); break;
        case ZKBlockPaginator::Left: along = -d.x(); across = d.y(); break;
        case ZKBlockPaginator::Right: along = d.x(); across = d.y(); break;
        }
        // Icons behind the start or too far to the side are skipped: 50 along allows up to 100
        // across.
        if (along <= 0 || std::abs(across) > along * 2)
            continue;
        // An icon straight ahead at 100 scores 100 and beats one 40 ahead and 40 aside, which
        // scores 120. On equal scores the lower index stays.
        const double score = along + 2 * std::abs(across);
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// Returns whether the key was used, not whether the selection moved. At the edge of the desktop an
// arrow key changes nothing but still counts as used; with no items, or with another key, the
// caller passes the event on.
bool ZKDesktopView::moveSelection(int key, bool extend)
{
    const qsizetype n = m_items.size();
    if (n == 0)
        return false;
    const qsizetype first = firstSelectedIndex();
    const qsizetype last = lastSelectedIndex();
    const bool none = first < 0;
    qsizetype target = -1;
    switch (key) {
    case Qt::Key_End: target = n - 1; break;
    case Qt::Key_Home: target = 0; break;
    // Up and Left start from the lowest selected index, Down and Right from the highest, so with 2
    // and 5 selected Down looks below item 5. Without a selection, Up and Left take the last item,
    // Down and Right the first.
    case Qt::Key_Up: target = none ? n - 1 : neighbour(first, ZKBlockPaginator::Up); break;
    case Qt::Key_Down: target = none ? 0 : neighbour(last, ZKBlockPaginator::Down); break;
    case Qt::Key_Right: target = none ? 0 : neighbour(last, ZKBlockPaginator::Right); break;
    case Qt::Key_Left: target = none ? n - 1 : neighbour(first, ZKBlockPaginator::Left); break;
    default: return false;
    }
    if (target < 0)
        return true;
    // Extending needs a selection to extend from; without one the target is selected by itself.
    if (!extend || none)
        selectIndexes({target}, false);
    else
        selectIndexes(indexesToExtend(first, last, target), true);
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------------------

void ZKDesktopView::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Just the cells touching the damaged area are drawn, in ascending index order.
    const QList<qsizetype> shown = indexesInRect(QRectF(event->rect()));
    const QPalette &palette = this->palette();
    for (qsizetype i : shown) {
        const QRectF cell = rectForIndex(i).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
        // A folder under a drag is drawn like a selected icon, without being part of the
        // selection.
        const bool selected = m_selection.contains(i) || i == m_dropHighlight;
        m_imager.drawItem(&p, *m_items.at(i), cell, selected, false, this, hasFocus(), i == m_renaming);
    }
    // Drawn after the icons so that it lies over them. The band runs from the press point to the
    // pointer and has negative sizes when dragged up or left, hence the normalising.
    if (m_press == Press::Band && !m_band.normalized().isEmpty()) {
        QColor fill = palette.color(QPalette::Highlight);
        fill.setAlpha(60);
        p.setPen(palette.color(QPalette::Highlight));
        p.setBrush(fill);
        p.drawRect(m_band.normalized());
    }
}

// ---- Mouse --------------------------------------------------------------------------------------------

void ZKDesktopView::mousePressEvent(QMouseEvent *event)
{
    // A press outside the editor accepts the name typed so far, before the press changes the
    // selection.
    if (m_editor)
        endRename(true);
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    const bool adding = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    m_pressPoint = point;
    const qsizetype index = itemAtPoint(point);
    if (event->button() != Qt::LeftButton) {
        // Another button on an unselected icon selects that icon alone, while on a selected one
        // the whole selection stays for the menu. On empty desktop the selection is left as it is
        // here; the context menu handler deals with it.
        if (index >= 0 && !m_selection.contains(index))
            selectIndexes({index}, false);
        m_press = Press::None;
        return;
    }
    if (index >= 0) {
        m_press = Press::Item;
        m_toggleOnRelease = -1;
        if (adding && m_selection.contains(index)) {
            // Taken out on release unless a drag starts: Ctrl-dragging a selection copies it.
            m_toggleOnRelease = index;
        } else if (adding) {
            m_selection.insert(index);
            update();
            // A plain press on an icon that is already selected falls through without a change, so
            // that a drag can take the whole selection. If no drag follows, the release reduces it
            // to that icon.
            Q_EMIT selectionDidChange();
        } else if (!m_selection.contains(index)) {
            selectIndexes({index}, false);
        }
        return;
    }
    m_press = Press::Band;
    // With Shift or Ctrl the band toggles icons against the selection kept from the moment of the
    // press; without them it starts from nothing.
    m_bandFlips = adding;
    m_bandStart = adding ? m_selection : QSet<qsizetype>();
    m_band = QRectF(point, QSizeF());
    if (!adding)
        clearSelection();
}

// The selection is worked out anew from the one at the press, not from the last move, so icons the
// band leaves again return to their earlier state. With 1 and 2 selected at the press and a
// toggling band over 2 and 3, the result is 1 and 3.
void ZKDesktopView::updateBand(const QPointF &to)
{
    const QRectF old = m_band.normalized();
    m_band = QRectF(m_pressPoint, to);
    const QRectF band = m_band.normalized();
    QSet<qsizetype> touched;
    for (qsizetype i : indexesInRect(band)) {
        const QRectF title = titleRectForIndex(i);
        if (title.intersects(band) || m_imager.doesRectIntersectIcon(band, iconRectForIndex(i), *m_items.at(i)))
            touched.insert(i);
    }
    QSet<qsizetype> next = m_bandStart;
    for (qsizetype i : std::as_const(touched))
        if (!m_bandFlips || !next.remove(i))
            next.insert(i);
    if (next != m_selection) {
        m_selection = next;
        Q_EMIT selectionDidChange();
    }
    // Old and new band are repainted together, with two pixels more for the outline. The cells
    // they touch are repainted whole, because a changed selection alters parts of an icon outside
    // the band.
    update(old.united(band).toAlignedRect().adjusted(-2, -2, 2, 2));
    for (qsizetype i : indexesInRect(old.united(band)))
        update(rectForIndex(i).toAlignedRect());
}

void ZKDesktopView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF point = event->position();
    if (m_press == Press::Band) {
        updateBand(point);
    } else if (m_press == Press::Item && ZKDragDropUtils::isDragDistance(m_pressPoint, point, kDragSlop)) {
        // The press is closed before the drag begins, since the drag runs until the drop. A
        // leftover toggle would otherwise take the pressed icon out of the selection at a later
        // release.
        m_press = Press::None;
        m_toggleOnRelease = -1;
        startDrag();
    }
}

void ZKDesktopView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_press == Press::Band) {
        // A movement shorter than the slop is a click on empty desktop, even if the tiny band
        // touched an icon on the way, so it ends with nothing selected.
        if (!ZKDragDropUtils::isDragDistance(m_pressPoint, event->position(), kDragSlop) && !m_bandFlips)
            clearSelection();
        m_press = Press::None;
        m_band = QRectF();
        update();
        return;
    }
    // No drag came of the press, so the Shift or Ctrl click on a selected icon now takes it out.
    if (m_press == Press::Item && m_toggleOnRelease >= 0) {
        QSet<qsizetype> next = m_selection;
        next.remove(m_toggleOnRelease);
        m_toggleOnRelease = -1;
        m_selection = next;
        update();
        Q_EMIT selectionDidChange();
    } else if (m_press == Press::Item && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // A plain click on one icon of a selection leaves that icon alone selected.
        const qsizetype index = itemAtPoint(event->position());
        if (index >= 0 && m_selection.size() > 1)
            selectIndexes({index}, false);
    }
    m_press = Press::None;
}

void ZKDesktopView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype index = itemAtPoint(event->position());
    if (index < 0)
        return;
    // With Shift or Ctrl the icon joins the selection, and everything selected is opened. That
    // also puts back an icon the first click of the pair had toggled out.
    selectIndexes({index}, event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    // Another release follows a double click; with the press closed it changes nothing.
    m_press = Press::None;
    openSelection();
}

void ZKDesktopView::openSelection()
{
    const ZKFileDescList descs = selectedDescs();
    if (!descs.isEmpty())
        ZKOpener::openItems(descs, ZKRevealParameters::params(false), window(), ZKRevealer::behaviorFromUserDefaults());
}

// ---- Right-click menu ---------------------------------------------------------------------------------

QMenu *ZKDesktopView::contextMenu(bool onItem)
{
    // The menu deletes itself when it closes, so callers show it and keep no pointer beyond that.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ZKDesktopMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (onItem) {
        // Showing the folder and moving to the trash act on this copy, taken when the menu is
        // built, while opening, renaming and duplicating read the selection when chosen. One
        // volume among the items disables everything except opening.
        const ZKFileDescList descs = selectedDescs();
        const bool volumes = std::any_of(descs.begin(), descs.end(), [](const ZKFileDescPtr &d) { return d->isVolume(); });
        menu->addAction(tr("Open"), this, &ZKDesktopView::openSelection)->setEnabled(!descs.isEmpty());
        QAction *reveal = menu->addAction(tr("Show in Enclosing Folder"), this, [descs] {
            if (!descs.isEmpty())
                ZKRevealer::revealItem(descs.first(), ZKRevealParameters::params(false), ZKRevealer::behaviorFromUserDefaults());
        });
        reveal->setEnabled(descs.size() == 1 && !volumes);
        menu->addSeparator();
        QAction *rename = menu->addAction(tr("Rename"), this, &ZKDesktopView::beginRename);
        rename->setEnabled(descs.size() == 1 && !volumes && !descs.first()->isReadOnly());
        QAction *duplicate = menu->addAction(tr("Duplicate"), this, &ZKDesktopView::duplicateSelection);
        duplicate->setEnabled(!descs.isEmpty() && !volumes);
        QAction *trash = menu->addAction(tr("Move to Trash"), this, [descs] { ZKDropHandler().dropInTrash(descs); });
        trash->setEnabled(!descs.isEmpty() && !volumes);
        return menu;
    }
    // Folder and click point are copied into the actions, so a later change of the members does
    // not redirect an open menu.
    const ZKFileDescPtr folder = m_dropFolder;
    const QPoint where = m_menuPoint;
    menu->addAction(tr("New Folder"), this, [this, where] { newFolderAt(where); })->setEnabled(folder != nullptr);
    menu->addAction(tr("Open Desktop Folder"), this, [folder] {
        if (folder)
            ZKRevealer::revealItem(folder, ZKRevealParameters::params(false), ZKRevealer::behaviorFromUserDefaults());
    })->setEnabled(folder != nullptr);
    menu->addSeparator();
    menu->addAction(tr("Hide Ombrix Desktop"), this, [] {
        // Just the option is switched off; taking the windows down is left to whoever follows the
        // options.
        if (const auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions())
            options->setShowDesktop(false);
    });
    return menu;
}

void ZKDesktopView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_editor)
        endRename(true);
    // A menu asked for by keyboard has no meaningful pointer position and applies to the first
    // selected icon, or to the desktop when nothing is selected.
    const qsizetype index = event->reason() == QContextMenuEvent::Mouse ? itemAtPoint(event->pos()) : firstSelectedIndex();
    if (index >= 0 && !m_selection.contains(index))
        selectIndexes({index}, false);
    if (index < 0 && event->reason() == QContextMenuEvent::Mouse)
        clearSelection();
    // Has to be set before the menu is built, which copies it as the place for a new folder.
    m_menuPoint = event->globalPos();
    contextMenu(index >= 0)->popup(event->globalPos());
}

void ZKDesktopView::duplicateSelection()
{
    QList<qsizetype> indexes(m_selection.begin(), m_selection.end());
    std::sort(indexes.begin(), indexes.end());
    // The map holds the global top-left corner of each original, without the cell margin, so that
    // the copies can be placed in relation to them.
    auto map = ZKIconPositionMap::mapWithoutDrag();
    for (qsizetype i : indexes)
        if (const ZKFileDescPtr desc = i < m_items.size() ? m_items.at(i)->desc() : nullptr) {
            const QRectF place = rectForIndex(i).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
            map->addDesc(desc, mapToGlobal(place.topLeft()).toPoint());
        }
    duplicate(indexes, map);
}

void ZKDesktopView::duplicate(const QList<qsizetype> &indexes, const ZKIconPositionMapPtr &map)
{
    // The two lists run in parallel: the folder at a position is the destination of the source at
    // the same position, so each copy lands beside its original. Volumes and items without a
    // parent are skipped in both.
    QList<QUrl> sources, folders;
    for (qsizetype i : indexes) {
        const ZKFileDescPtr desc = i < m_items.size() ? m_items.at(i)->desc() : nullptr;
        const ZKFileDescPtr parent = desc ? desc->parentDesc() : nullptr;
        if (!desc || desc->isVolume() || !parent)
            continue;
        sources << desc->URL();
        folders << parent->URL();
    }
    if (sources.isEmpty())
        return;
    // Stored before the copy starts, so the positions are known by the time the copies are listed.
    // When there is nothing to copy, no map is left behind.
    m_mapStore->addMap(map);
    QOCopyManager::sharedManager().kopyWithActionToken(ZKActionToken::duplicate(), true, sources, folders, {}, true, false);
}

void ZKDesktopView::placeImportedIcons(const QHash<QString, QPoint> &topLeftByName)
{
    if (!m_freeform || !m_dropFolder)
        return;
    // New positions are merged with those still waiting; a name given again gets its newer
    // position.
    m_pendingImports.insert(topLeftByName);
    if (applyImportedIcons())
        relayout();
}

bool ZKDesktopView::applyImportedIcons()
{
    if (m_pendingImports.isEmpty() || !m_dropFolder)
        return false;
    // Each name once: the icons listed now; the others when they show up.
    const QSizeF size = m_imager.itemSize();
    QHash<QByteArray, QPointF> byPath;
    for (const ZKFileServerItemPtr &item : std::as_const(m_items)) {
        const ZKFileDescPtr desc = item->desc();
        const ZKFileDescPtr parent = desc ? desc->parentDesc() : nullptr;
        if (!parent || parent->nativePath() != m_dropFolder->nativePath())
            continue;
        const auto found = m_pendingImports.constFind(desc->name());
        if (found == m_pendingImports.cend())
            continue;
        // The free layout takes centres, while imports give top-left corners: an item of 96 by 80
        // at (100, 40) is stored as (148, 80).
        byPath.insert(desc->nativePath(), QRectF(QPointF(*found), size).center());
        // Taken out once used, so that the next listing does not pull the icon back after the user
        // has moved it.
        m_pendingImports.remove(desc->name());
    }
    if (byPath.isEmpty())
        return false;
    m_freeformLayout.updateImportedPositions(byPath);
    return true;
}

void ZKDesktopView::newFolderAt(const QPoint &globalPoint)
{
    if (!m_dropFolder)
        return;
    auto map = ZKIconPositionMap::mapWithoutDrag();
    // The folder does not exist yet, so the map is filed under the untitled name expected for it.
    // It is stored before the folder is requested, to be ready when the new item is listed.
    map->addName(QOFileCreation::untitledFolderName());
    map->recordDropPoint(globalPoint);
    m_mapStore->addMap(map);
    ZKFileActions::newFolder(m_dropFolder, ZKActionToken::createNewFolder());
}

// ---- Keys and renaming ---------------------------------------------------------------------------------

void ZKDesktopView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        beginRename();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openSelection();
        return;
    case Qt::Key_Escape:
        clearSelection();
        return;
    default:
        break;
    }
    // Arrow keys, Home and End end here even if nothing moved. Other keys go on to the base class.
    if (moveSelection(event->key(), event->modifiers() & Qt::ShiftModifier))
        return;
    QWidget::keyPressEvent(event);
}

void ZKDesktopView::beginRename()
{
    // Needs exactly one selected item and no open editor. The index can be used directly because
    // replacing the items rebuilds the selection with valid indexes.
    if (m_editor || m_selection.size() != 1)
        return;
    const qsizetype index = *m_selection.begin();
    const ZKFileDescPtr desc = m_items.at(index)->desc();
    if (!desc || desc->isVolume() || desc->isReadOnly())
        return;
    m_renaming = index;
    auto *editor = new QLineEdit(this);
    editor->setObjectName(QStringLiteral("ZKDesktopRenameEditor"));
    editor->setFont(font());
    editor->setText(desc->displayNameForRename());
    const QRectF cell = rectForIndex(index);
    const QRectF title = titleRectForIndex(index);
    const int height = editor->sizeHint().height();
    // The editor covers the full width of the cell from the top of the title, with the height the
    // line edit asks for.
    editor->setGeometry(QRect(int(cell.left()), int(title.top()), int(cell.width()), height));
    // The name without its extension is selected, as in the browsers.
    const QString name = editor->text();
    const QString stem = ZKPathUtilities::strictStringByDeletingPathExtension(name);
    // For a file named "report.pdf" the first six characters are selected, so typing keeps the
    // extension. Folders have their whole name selected, as a dot there starts no extension.
    editor->setSelection(0, desc->isDirectory() ? int(name.size()) : int(stem.size()));
    editor->installEventFilter(this);
    m_editor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    update();
}

void ZKDesktopView::endRename(bool accept)
{
    QLineEdit *editor = m_editor;
    if (!editor)
        return;
    const qsizetype index = m_renaming;
    const QString name = editor->text();
    // The members are reset and the filter removed before the editor is hidden, because hiding it
    // moves the focus. A second call, for instance one queued on loss of focus, finds no editor
    // and returns.
    m_editor = nullptr;
    m_renaming = -1;
    editor->removeEventFilter(this);
    editor->hide();
    // The call may come from the editor's own event, passed through the filter, so it must not be
    // destroyed before that event is finished.
    editor->deleteLater();
    setFocus(Qt::OtherFocusReason);
    update();
    if (!accept || index < 0 || index >= m_items.size())
        return;
    const ZKFileDescPtr desc = m_items.at(index)->desc();
    // An empty or unchanged name ends the edit quietly, with no file operation and no alert.
    if (!desc || name.isEmpty() || name == desc->displayNameForRename())
        return;
    // One component in the item's own folder: never a path that moves it elsewhere.
    if (!ZKPathUtilities::isValidFileName(name)) {
        ZKSimpleAlert::infoSheet(nullptr, tr("The name \"%1\" can't be used.").arg(name), ZKRenamer::refusedNameExplanation());
        return;
    }
    ZKFileActions::rename(desc, name, ZKActionToken::rename());
}

bool ZKDesktopView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                endRename(key != Qt::Key_Escape);
                // Consumed here, so the same Return does not also open the item and the same
                // Escape does not clear the selection.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Loss of focus accepts the name, but from the event loop, once the focus change is
            // complete. If the editor was closed in the meantime, the call does nothing.
            QMetaObject::invokeMethod(this, [this] { endRename(true); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Drag and drop ------------------------------------------------------------------------------------

void ZKDesktopView::startDrag()
{
    // The positions are tied to the point of the press, not to where the pointer is once the slop
    // has been passed. Without anything to drag, no drag starts.
    QMimeData *data = mimeDataForSelection(mapToGlobal(m_pressPoint.toPoint()));
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const qsizetype index = itemAtPoint(m_pressPoint);
    if (index >= 0) {
        const QPixmap icon = ZKIconImageCache::sharedInstance().icon(*m_items.at(index), m_imager.iconSize());
        if (!icon.isNull()) {
            drag->setPixmap(icon);
            drag->setHotSpot(QPoint(icon.width() / 2, icon.height() / 2));
        }
    }
    QList<qsizetype> dragged(m_selection.begin(), m_selection.end());
    std::sort(dragged.begin(), dragged.end());
    // Filled just while the drag runs, which blocks until the drop. Together with the drag's
    // source it tells the drop handlers that the icons are this view's own.
    m_dragged = dragged;
    drag->exec(ZKDragDropUtils::sourceDropActions());
    m_dragged.clear();
}

// The caller owns the result, and gets null when no selected item has a descriptor or the
// descriptors cannot be written. The positions are added as a further format beside the files.
QMimeData *ZKDesktopView::mimeDataForSelection(const QPoint &globalStartPoint) const
{
    QList<qsizetype> indexes(m_selection.begin(), m_selection.end());
    std::sort(indexes.begin(), indexes.end());
    ZKFileDescList descs;
    const auto positions = ZKIconPositionMap::map(globalStartPoint);
    for (qsizetype i : indexes) {
        const ZKFileDescPtr desc = i < m_items.size() ? m_items.at(i)->desc() : nullptr;
        if (!desc)
            continue;
        descs.append(desc);
        // The icon's top-left corner, as every map's reader places it.
        const QRectF cell = rectForIndex(i).adjusted(kCellMargin, kCellMargin, -kCellMargin, -kCellMargin);
        positions->addDesc(desc, mapToGlobal(cell.topLeft()).toPoint());
    }
    if (descs.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    if (!ZKDragDropUtils::writeDragDescs(descs, data)) {
        delete data;
        return nullptr;
    }
    data->setData(kZKIconPositionsMimeType, ZKIconView::encodeIconPositions(*positions));
    return data;
}

// The index is 0 or more just when the target is a folder's or volume's own icon. Over anything
// else, plain files included, it is -1 and the target is the desktop's folder, which may be null.
ZKFileDescPtr ZKDesktopView::dropTargetAt(const QPointF &point, qsizetype *index) const
{
    *index = itemAtPoint(point);
    if (*index >= 0) {
        const ZKFileDescPtr desc = m_items.at(*index)->desc();
        if (desc && (desc->isDirectory() || desc->isVolume()))
            return desc;
    }
    *index = -1;
    return m_dropFolder;
}

void ZKDesktopView::setDropHighlight(qsizetype index)
{
    if (index == m_dropHighlight)
        return;
    // Just the two cells involved are repainted, the one losing the highlight and the one gaining
    // it.
    if (m_dropHighlight >= 0)
        update(rectForIndex(m_dropHighlight).toAlignedRect());
    m_dropHighlight = index;
    if (index >= 0)
        update(rectForIndex(index).toAlignedRect());
}

void ZKDesktopView::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
    // The view takes the drag even where it refuses a drop (over the dragged icons themselves), so
    // that it hears of the moves that reach a folder's icon.
    event->accept();
}

bool ZKDesktopView::isDropOfOwnIcons(QDropEvent *event) const
{
    // The source is null for a drag from another program, so such drags fail here. Dropping on the
    // icon of a plain file that is not being dragged counts as empty desktop.
    if (event->source() != this || m_dragged.isEmpty())
        return false;
    // Over the empty desktop or over the dragged icons themselves; a folder's icon takes the drop.
    const qsizetype over = itemAtPoint(event->position());
    if (over >= 0 && !m_dragged.contains(over)) {
        const ZKFileDescPtr desc = m_items.at(over)->desc();
        if (desc && (desc->isDirectory() || desc->isVolume()))
            return false;
    }
    return true;
}

// Moves places, not files. An icon at (100, 100), pressed at (120, 110) and dropped at (170, 150),
// moves by (50, 40) to (150, 140).
void ZKDesktopView::moveIconsBy(const QList<qsizetype> &indexes, const QPointF &delta)
{
    if (!m_freeform)
        return;
    QHash<ZKNodeID, QPointF> byNode;
    QHash<QByteArray, QPointF> byPath;
    QList<QPair<qsizetype, QRectF>> moved;
    for (qsizetype i : indexes) {
        const QRectF place = m_freeformLayout.itemRect(i);
        if (i >= m_items.size() || place.isEmpty())
            continue;
        // The old places of the whole group are released before the second loop claims new ones.
        // In a single loop, an icon would be set down while the old place of a later one still
        // counted as used.
        m_freeformLayout.removeUsedRect(place);
        moved.append({i, place.translated(delta)});
    }
    for (auto &[i, place] : moved) {
        // Each icon snaps by itself, so distances within the group may change a little.
        if (m_snapToGrid)
            place.moveTopLeft(m_freeformLayout.snapPointToGrid(place.topLeft()));
        m_freeformLayout.addUsedRect(place);
        const ZKFileDescPtr desc = m_items.at(i)->desc();
        if (!desc)
            continue;
        // The new centre is filed under the node ID where there is a valid one, otherwise under
        // the path. The layout at the end then reads these positions.
        const ZKNodeID node = desc->nodeID();
        if (node.isValid())
            byNode.insert(node, place.center());
        else
            byPath.insert(desc->nativePath(), place.center());
    }
    m_freeformLayout.updateDragPositions(byNode, byPath);
    relayout();
}

bool ZKDesktopView::isMoveOfOwnIcons(QDropEvent *event) const
{
    // Ctrl copies (as everywhere in the drag layer).
    return m_freeform && !(event->modifiers() & Qt::ControlModifier) && isDropOfOwnIcons(event);
}

bool ZKDesktopView::isCopyOfOwnIcons(QDropEvent *event) const
{
    // Holds for arranged icons too, unlike the move: copies make sense there, while a new place
    // for an icon does not.
    return (event->modifiers() & Qt::ControlModifier) && isDropOfOwnIcons(event);
}

void ZKDesktopView::dragMoveEvent(QDragMoveEvent *event)
{
    // The view's own icons are settled before the general path, which would treat them as files
    // dropped into a folder.
    if (isMoveOfOwnIcons(event) || isCopyOfOwnIcons(event)) {
        setDropHighlight(-1);
        event->setDropAction(isMoveOfOwnIcons(event) ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
        return;
    }
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers(), event->source());
    qsizetype index = -1;
    ZKFileDescPtr target = info ? dropTargetAt(event->position(), &index) : nullptr;
    // An icon dragged over itself (or any of the dragged items) takes nothing.
    if (target && index >= 0 && info->containsDesc(target)) {
        index = -1;
        target = m_dropFolder;
    }
    const ZKDragOperation op = target ? ZKDropHandler().validateDrop(info, target, false) : ZKDragOperationNone;
    const ZKDragOperation decided = ZKDragDropUtils::decodeDragFlags(op);
    // The highlight shows just where a drop would be taken, so a folder that refuses the items is
    // not marked.
    setDropHighlight(decided != ZKDragOperationNone ? index : -1);
    if (decided == ZKDragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(ZKDragDropUtils::dropActionForOperation(decided));
    event->accept();
}

void ZKDesktopView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropHighlight(-1);
    QWidget::dragLeaveEvent(event);
}

void ZKDesktopView::dropEvent(QDropEvent *event)
{
    setDropHighlight(-1);
    if (isMoveOfOwnIcons(event)) {
        // The icons move; no file does.
        moveIconsBy(m_dragged, event->position() - m_pressPoint);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (isCopyOfOwnIcons(event)) {
        // Copies of the dragged icons in their own folder, placed where they were dropped.
        ZKIconPositionMapPtr map = ZKIconView::decodeIconPositions(event->mimeData()->data(kZKIconPositionsMimeType));
        if (!map)
            map = ZKIconPositionMap::mapWithoutDrag();
        map->recordDropPoint(mapToGlobal(event->position()).toPoint());
        duplicate(m_dragged, map);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers(), event->source());
    qsizetype index = -1;
    ZKFileDescPtr target = info ? dropTargetAt(event->position(), &index) : nullptr;
    if (target && index >= 0 && info->containsDesc(target))
        target = m_dropFolder;
    ZKDropHandler handler;
    // Checked again at the drop instead of relying on the last move. A refusal is reported to the
    // source as no operation.
    if (!target || handler.validateDrop(info, target, false) == ZKDragOperationNone) {
        ZKDragDropUtils::concludeDrop(event, ZKDragOperationNone);
        return;
    }
    // The source learns what was really started: a refused drop is not reported as done.
    const ZKDropResult result = handler.acceptDrop(info, target, window(), false);
    // Places are recorded for items landing on the desktop itself, not for those dropped into a
    // folder's icon, and not while icons are kept arranged.
    if (result.operation != ZKDragOperationNone && index < 0 && m_freeform) {
        // The items arrive later: they go where they were dropped. A map in the drag is read only
        // when a view of this process started it; another program's files go under the pointer.
        ZKIconPositionMapPtr map;
        if (event->source() && event->mimeData()->hasFormat(kZKIconPositionsMimeType))
            map = ZKIconView::decodeIconPositions(event->mimeData()->data(kZKIconPositionsMimeType));
        if (!map) {
            map = ZKIconPositionMap::mapWithoutDrag();
            // Without usable positions the items are filed by name alone and placed from the drop
            // point.
            for (const ZKFileDescPtr &desc : info->descs())
                map->addName(desc->name());
        }
        map->recordDropPoint(mapToGlobal(event->position()).toPoint());
        m_mapStore->addMap(map);
    }
    ZKDragDropUtils::concludeDrop(event, result.operation);
}
