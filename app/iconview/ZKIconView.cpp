/*
 * Shows a list of file items as a vertically scrolling icon grid, with optional titled groups that
 * fold, and handles selecting, renaming, dragging and dropping in it. Items and groups are copied
 * from the source on a reload, the layout turns them into a stack of sections, and painting, hit
 * testing and key movement work out cell positions from those sections. Positions are kept in
 * content coordinates, which differ from viewport coordinates by the scroll bar's value, so event
 * points are converted on the way in and update rectangles on the way out. A left press sets up
 * shared press state, from which later moves and the release decide between a rubber band, a drag,
 * an open and a rename. The selection is a bit array parallel to the item list plus a separate
 * count, and the two have to change together.
 */
#include "ZKIconView.h"

#include "BrowserActions.h"
#include "QOFoundation.h"
#include "BrowserModel.h"
#include "ZKBrowserViewController.h"
#include "ZKClickState.h"
#include "ZKDragDropUtils.h"
#include "ZKFileServerItemSearch.h"
#include "ZKIconInlinePreview.h"
#include "ZKIconViewController.h"
#include "ZKIconViewDataMgr.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKPropertyList.h"
#include "ZKRevealer.h"
#include "ZKRevealParameters.h"
#include "ZKRubberbandSelector.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKStringImager.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

namespace {
// Insets the disclosure button and the rule in a group band; it also widens the strip in which a
// press folds the group.
constexpr double kBandTitleInset = 6;
// These keys are the format shared by encodeIconPositions and decodeIconPositions, so a change
// here makes data written with the old keys unreadable.
const QString kStartPointKey = QStringLiteral("startPoint");
const QString kItemsKey = QStringLiteral("items");
const QString kPathKey = QStringLiteral("path");
const QString kOriginKey = QStringLiteral("origin");
} // namespace

// The cast selects the source constructor, since a bare nullptr would fit both overloads. With a
// null source kept, source() gets its answer from the controller set in the body.
ZKIconView::ZKIconView(ZKIconViewController *controller, QWidget *parent) : ZKIconView(static_cast<ZKIconViewSource *>(nullptr), parent)
{
    m_controller = controller;
}

ZKIconView::ZKIconView(ZKIconViewSource *source, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_source(source)
    , m_renamer(ZKRenamer::renamer(this))
    , m_springLoaded(std::make_unique<ZKSpringLoadedHelper>())
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // relayout fits the columns to the viewport's width, so the view scrolls vertically only, and
    // the point conversions leave x as it is.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, move events arrive only while a button is held, which is when
    // mouseMoveEvent has something to do.
    viewport()->setMouseTracking(false);
    // The viewport fills its own background from the palette that setBackgroundColor changes;
    // paintContents draws no background.
    viewport()->setAutoFillBackground(true);
    connect(m_springLoaded.get(), &ZKSpringLoadedHelper::stageTimerFired, this, &ZKIconView::springStageFired);
    m_previewMgr = ZKPreviewViewMgr::previewMgr(this);
    m_indicator = ZKDragDropIndicatorClient::clientWithDelegate(this);
    // No sender is named in the registration, so previewAskedForMenu itself compares the
    // notification's object with this view's window.
    m_previewMenuObservation = ZKNotificationCenter::defaultCenter().addObserver(
        kZKInlinePreviewContextualMenuNotification, nullptr, [this](const ZKNotification &n) { previewAskedForMenu(n); });
}

// Detaches the view from the helpers that hold it as their delegate before its members go, so that
// none of them calls back into a partly destroyed view.
ZKIconView::~ZKIconView()
{
    m_indicator->clearDelegate();
    m_previewMgr->clearDelegate();
    m_previewMgr.reset();
    m_renamer->clearDelegate();
    m_band.reset();
}

BrowserActions *ZKIconView::browserActions() const { return m_controller ? m_controller->browserActions() : nullptr; }

ZKIconViewController *ZKIconView::viewController() const { return m_controller; }

// Leaves source() returning null. Items already loaded stay in place until the next reloadData,
// which then empties the view.
void ZKIconView::clearViewController()
{
    m_controller = nullptr;
    m_source = nullptr;
}

// The controller wins over a plain source. A view built on a plain source can list, select and
// drag items, but renaming, spring-loading and accepting drops test m_controller and do nothing
// without it.
ZKIconViewSource *ZKIconView::source() const
{
    if (m_controller)
        return m_controller.data();
    return m_source;
}

// ---- Data and layout ---------------------------------------------------------------------------------

void ZKIconView::reloadData()
{
    // Clearing first means that a view without a source ends up empty instead of keeping its old
    // list.
    m_items.clear();
    m_groups.clear();
    if (ZKIconViewSource *from = source()) {
        m_items = from->iconSource_items();
        for (const ZKIconViewGroup &g : from->iconSource_groups())
            m_groups.append({g.title, {g.location, g.length}});
    }
    // The array must match the item count, as other code tests bits by item index. The old
    // selection is dropped without selectionDidChange, so a caller wanting to keep it has to read
    // it before the reload and set it again afterwards.
    m_selected = QBitArray(m_items.size());
    m_selectedCount = 0;
    m_anchor = -1;
    // The drop target is an index into the old list, so it is given up together with its spring
    // timer.
    setDragSelection(-1);
    // Previews belong to the old items (a deleted film stops here).
    ++m_itemsGeneration;
    // Has to come before relayout, which installs previews for the indexes visible in the new
    // list.
    if (m_previewMgr)
        m_previewMgr->checkItemsGeneration();
    relayout();
    viewport()->update();
    Q_EMIT visibleItemsChanged();
}

// An index out of range gives null, so callers can pass on a failed search result unchecked.
ZKFileServerItemPtr ZKIconView::itemAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

// Hands the view options to the imager and then lays out afresh. The layout has to come last,
// because relayout reads the item size from the imager.
void ZKIconView::updateItemSizeWithOptions(const ZKIconViewOptionsModel &options, const QColor &itemInfoColor)
{
    ZKIconViewItemImager &imager = m_imager;
    imager.setDrawsIcon(true);
    imager.setDrawsTitle(options.showText());
    imager.setDrawsItemInfo(options.showItemInfo());
    imager.setDrawsShadow(options.shadowed());
    imager.setIconSize(int(options.iconSize()));
    // The grid spacing option acts as a text width fraction; the margin that relayout puts around
    // a cell stays kIntercellSpacing.
    imager.setTextWidthFraction(options.gridSpacing());
    imager.setLabelPosition(options.labelPosition());
    imager.setItemInfoColor(itemInfoColor);
    const QFont font = options.font();
    imager.updateTitleHeightForFont(font);
    QFont infoFont = QOFont::normalFont(font);
    // A font set in pixels reports a point size of -1 and is therefore left unscaled.
    if (infoFont.pointSizeF() > 0)
        infoFont.setPointSizeF(infoFont.pointSizeF() * kItemInfoFontScale);
    imager.setItemInfoFont(infoFont);
    imager.setInfoLineHeight(QOFont::lineHeight(infoFont));
    imager.setServerSettings(source() ? source()->iconSource_serverSettings() : nullptr);
    updateLayout();
}

void ZKIconView::setBackgroundColor(const QColor &color)
{
    // An invalid colour keeps the present background.
    if (!color.isValid())
        return;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    viewport()->setPalette(palette);
    viewport()->setBackgroundRole(QPalette::Base);
}

void ZKIconView::updateLayout()
{
    relayout();
    viewport()->update();
}

// Computes cell size, columns and sections from the item list, the groups and the viewport width.
// For example, cells 100 wide in a viewport 450 wide give 4 columns, and the column width becomes
// max(100, floor(450 / 4)) = 112. It must run after a change to any of its inputs, since the hit
// tests and frames use the stored results.
void ZKIconView::relayout()
{
    m_itemSize = m_imager.itemSize();
    m_cellSize = QSizeF(std::ceil(m_itemSize.width()) + 2 * kIntercellSpacing,
                        std::ceil(m_itemSize.height()) + 2 * kIntercellSpacing);
    // The lower bound of 1 covers a viewport that has no width yet, and keeps m_columnWidth at 1
    // or more for the hit tests that divide by it.
    const double width = std::max(1, viewport()->width());
    m_columns = std::max(1, int(width / std::max(1.0, m_cellSize.width())));
    // The room left over is shared among the columns, as far as the view is wide.
    m_columnWidth = std::max(m_cellSize.width(), std::floor(width / m_columns));

    m_sections.clear();
    const qsizetype n = m_items.size();
    // Items ahead of the first group form a section without a band. With 10 items and a first
    // group starting at 3, items 0 to 2 go there; with no groups, the whole list does.
    const qsizetype firstGrouped = m_groups.isEmpty() ? n : std::min(n, m_groups.first().second.first);
    double y = 0;
    // Appends a section directly below the previous one, through the running y. The sections
    // therefore touch and are ordered by top, which the search in sectionAtY relies on.
    auto addSection = [&](qsizetype first, qsizetype count, int group) {
        Section s;
        s.first = first;
        s.count = count;
        s.group = group;
        s.top = y;
        // Folding is remembered by title, so it survives a reload, and groups with the same title
        // fold together.
        s.collapsed = group >= 0 && m_collapsedGroups.contains(m_groups[group].first);
        s.itemsTop = y + (group >= 0 ? kGroupBandHeight : 0);
        // Rounds up, so 10 items in 4 columns give (10 + 3) / 4 = 3 rows. A folded group has no
        // rows, which makes its bottom equal to the end of its band.
        s.rows = s.collapsed ? 0 : int((count + m_columns - 1) / m_columns);
        s.bottom = s.itemsTop + s.rows * m_cellSize.height();
        y = s.bottom;
        m_sections.push_back(s);
    };
    if (firstGrouped > 0)
        addSection(0, firstGrouped, -1);
    // Groups are expected in ascending order of their first item, because sectionOfIndex searches
    // by it. A group without items still gets its band.
    for (int g = 0; g < m_groups.size(); ++g) {
        const qsizetype first = std::clamp<qsizetype>(m_groups[g].second.first, 0, n);
        // Cuts ranges from the source down to the list: with 10 items, a group at 8 of length 5
        // keeps 2, and one starting at 12 becomes first 10, count 0.
        const qsizetype count = std::clamp<qsizetype>(m_groups[g].second.second, 0, n - first);
        addSection(first, count, g);
    }
    m_contentHeight = y;
    // Setting the range can move the bar's value, which calls scrollContentsBy, and can show or
    // hide the bar, which resizes the viewport and enters relayout again. The sections and the
    // content height must be complete by now.
    updateScrollBars();
    updateInlinePreviews();
}

// The range ends where the last page begins: a content height of 1000.4 and a page of 300 give
// 1001 - 300 = 701. Content shorter than the page gives a range of 0 to 0, and the bar hides.
void ZKIconView::updateScrollBars()
{
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    bar->setSingleStep(std::max(1, int(m_cellSize.height() / 4)));
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - page));
}

const ZKIconView::Section *ZKIconView::sectionOfIndex(qsizetype index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // The last section starting at or before the index that holds it.
    auto it = std::upper_bound(m_sections.begin(), m_sections.end(), index,
                               [](qsizetype i, const Section &s) { return i < s.first; });
    // Goes on back past sections that start in time but do not reach the index, such as an empty
    // group. An index lying in a gap between groups belongs to no section and gives null, so that
    // item has no frame.
    while (it != m_sections.begin()) {
        --it;
        if (index >= it->first && index < it->first + it->count)
            return &*it;
    }
    return nullptr;
}

// As sections touch, the last one whose top is at or above y is the sole candidate. A folded group
// is still found while y is inside its band; callers compare with itemsTop to tell the band from
// the items.
const ZKIconView::Section *ZKIconView::sectionAtY(double y) const
{
    auto it = std::upper_bound(m_sections.begin(), m_sections.end(), y, [](double v, const Section &s) { return v < s.top; });
    if (it == m_sections.begin())
        return nullptr;
    --it;
    return y < it->bottom ? &*it : nullptr;
}

// Gives the frame in content coordinates, or an empty rectangle for an item that is folded away or
// out of range, which callers test with isEmpty. With 4 columns, index 9 in a section starting at
// 3 has local position 6, so row 1, column 2.
QRectF ZKIconView::itemFrameAtIndex(qsizetype index) const
{
    const Section *s = sectionOfIndex(index);
    if (!s || s->collapsed)
        return {};
    const qsizetype local = index - s->first;
    const int row = int(local / m_columns), column = int(local % m_columns);
    // Centres the item in its column: with columns 112 wide and items 90 wide, column 2 gives 224
    // + floor(22 / 2) = 235.
    const double x = column * m_columnWidth + std::floor((m_columnWidth - m_itemSize.width()) / 2);
    const double y = s->itemsTop + row * m_cellSize.height() + kIntercellSpacing;
    return QRectF(QPointF(x, y), m_itemSize);
}

// Out rectangles that are not wanted may be null. Out of range, the method returns false and
// leaves them untouched; for a folded item it returns true, having given the imager an empty
// frame.
bool ZKIconView::getRectsForItemAtIndex(qsizetype index, QRectF *iconRect, QRectF *textRect, QRectF *infoRect) const
{
    if (index < 0 || index >= m_items.size())
        return false;
    m_imager.rectsForItem(*m_items.at(index), itemFrameAtIndex(index), iconRect, textRect, infoRect);
    return true;
}

// An index out of range returns a null rectangle and leaves the out parameters as they were, so
// callers should initialise them.
QRect ZKIconView::screenRectOfItem(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    QRectF icon, text;
    if (!getRectsForItemAtIndex(index, &icon, &text, nullptr))
        return {};
    const auto toScreen = [this](const QRectF &r) {
        // An empty part becomes a null rectangle instead of an empty one at some screen position,
        // so a folded item also yields null.
        if (r.isEmpty())
            return QRect();
        const QRect aligned = QRectF(viewportPointForContentPoint(r.topLeft()), r.size()).toAlignedRect();
        return QRect(viewport()->mapToGlobal(aligned.topLeft()), aligned.size());
    };
    if (iconRect)
        *iconRect = toScreen(icon);
    if (textRect)
        *textRect = toScreen(text);
    return toScreen(itemFrameAtIndex(index));
}

// Works out the one cell the point can be in by division, with no search through the items, and
// then checks the frame, so the margins between items count as misses.
qsizetype ZKIconView::indexOfItemAtPoint(const QPointF &point) const
{
    const Section *s = sectionAtY(point.y());
    // The negative x needs its own test, because the conversion to int rounds toward zero and
    // would put x = -5 in column 0.
    if (!s || s->collapsed || point.y() < s->itemsTop || point.x() < 0)
        return kNotFound;
    const int row = int((point.y() - s->itemsTop) / m_cellSize.height());
    const int column = int(point.x() / m_columnWidth);
    // The columns may not use up the width: with 4 columns of 112 in 450, x = 449 gives column 4.
    // Without this test the index would run over to the first item of the next row.
    if (column >= m_columns)
        return kNotFound;
    const qsizetype index = s->first + qsizetype(row) * m_columns + column;
    // Blank cells after a section's last item would otherwise yield the index of an item in the
    // next section.
    if (index >= s->first + s->count)
        return kNotFound;
    return itemFrameAtIndex(index).contains(point) ? index : kNotFound;
}

// Also tells which part was hit; at most one of the flags is set. An index can come back with both
// false, when the point is in the frame but on neither icon nor name, and the mouse and drop
// handlers treat that as empty space.
qsizetype ZKIconView::indexOfItemAtPoint(const QPointF &point, bool *intersectsIcon, bool *intersectsText) const
{
    bool icon = false, text = false;
    const qsizetype index = indexOfItemAtPoint(point);
    if (index != kNotFound) {
        QRectF iconRect, textRect;
        getRectsForItemAtIndex(index, &iconRect, &textRect, nullptr);
        // Inside the icon's rectangle the imager has the last word, and a miss there is not tried
        // against the name.
        if (iconRect.contains(point))
            icon = m_imager.doesPointIntersectIcon(point, iconRect, *m_items.at(index));
        else
            text = textRect.contains(point);
    }
    if (intersectsIcon)
        *intersectsIcon = icon;
    if (intersectsText)
        *intersectsText = text;
    return index;
}

QList<qsizetype> ZKIconView::indexesIntersectingRect(const QRectF &rect) const
{
    QRectF r = rect;
    // A band dragged straight down or across has no width or height, and QRectF::intersects is
    // false for such a rectangle, so it is made one unit thick.
    if (r.width() == 0)
        r.setWidth(1);
    if (r.height() == 0)
        r.setHeight(1);
    QList<qsizetype> out;
    const int firstColumn = std::max(0, int(r.left() / m_columnWidth));
    const int lastColumn = std::min(m_columns - 1, int(r.right() / m_columnWidth));
    if (lastColumn < firstColumn)
        return out;
    for (const Section &s : m_sections) {
        if (s.collapsed || s.bottom <= r.top() || s.itemsTop >= r.bottom())
            continue;
        // A rectangle starting above the section gives a negative row, which is raised to 0; one
        // ending below it is held to the last row. Just the cells in this block are then examined.
        const int firstRow = std::max(0, int((r.top() - s.itemsTop) / m_cellSize.height()));
        const int lastRow = std::min(s.rows - 1, int((r.bottom() - s.itemsTop) / m_cellSize.height()));
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const qsizetype index = s.first + qsizetype(row) * m_columns + column;
                if (index >= s.first + s.count)
                    break;
                // The plain frame test comes first, so that the imager is asked just about items
                // the rectangle really reaches.
                if (!itemFrameAtIndex(index).intersects(r))
                    continue;
                QRectF icon, text;
                getRectsForItemAtIndex(index, &icon, &text, nullptr);
                // Touching the frame is not enough to select: the rectangle has to meet the icon,
                // as the imager judges it, or the name. The item info line does not count.
                if (m_imager.doesRectIntersectIcon(r, icon, *m_items.at(index)) || text.intersects(r))
                    out.append(index);
            }
        }
    }
    return out;
}

// Gives the group whose fold button is under the point, otherwise -1. Just the left strip of the
// band counts; a press on the group's title falls through to the rubber band, like one on empty
// space.
int ZKIconView::groupDisclosureAtPoint(const QPointF &point) const
{
    const Section *s = sectionAtY(point.y());
    if (!s || s->group < 0 || point.y() >= s->itemsTop)
        return -1;
    return point.x() >= 0 && point.x() < kDisclosureWidth + kBandTitleInset ? s->group : -1;
}

QRectF ZKIconView::visibleContentRect() const
{
    return QRectF(0, verticalScrollBar()->value(), viewport()->width(), viewport()->height());
}

// With the bar at 300, viewport y 20 is content y 320.
QPointF ZKIconView::contentPointForViewportPoint(const QPointF &p) const { return p + QPointF(0, verticalScrollBar()->value()); }

QPointF ZKIconView::viewportPointForContentPoint(const QPointF &p) const { return p - QPointF(0, verticalScrollBar()->value()); }

// Scrolls as little as needed. With 400 visible from 100 on, a rectangle ending at 560 moves the
// bar to 560 - 400 = 160, while one starting at 70 moves it to 70. Rounding goes outward, so that
// a part of a pixel is not left hidden.
void ZKIconView::scrollRectToVisible(const QRectF &r)
{
    if (r.isEmpty() && r.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    const double top = bar->value(), bottom = top + viewport()->height();
    if (r.top() < top)
        bar->setValue(int(std::floor(r.top())));
    else if (r.bottom() > bottom)
        bar->setValue(int(std::ceil(r.bottom() - viewport()->height())));
}

// An item in a folded group has no frame, so nothing scrolls and the group stays folded.
void ZKIconView::scrollIndexToVisible(qsizetype index)
{
    const QRectF frame = itemFrameAtIndex(index);
    if (!frame.isEmpty())
        scrollRectToVisible(frame.adjusted(0, -kIntercellSpacing, 0, kIntercellSpacing));
}

// Takes whole rows, so an item counts as visible even if a sliver of its row shows. Width plays no
// part, as the view does not scroll sideways.
QList<qsizetype> ZKIconView::visibleItemIndexes() const
{
    QList<qsizetype> out;
    const QRectF visible = visibleContentRect();
    for (const Section &s : m_sections) {
        if (s.collapsed || s.bottom <= visible.top() || s.itemsTop >= visible.bottom())
            continue;
        const int firstRow = std::max(0, int((visible.top() - s.itemsTop) / m_cellSize.height()));
        const int lastRow = std::min(s.rows - 1, int((visible.bottom() - s.itemsTop) / m_cellSize.height()));
        const qsizetype first = s.first + qsizetype(firstRow) * m_columns;
        // Held to the section's end, for a last row that is not full: first 3, count 10, 4 columns
        // and rows 1 to 2 give the indexes from 7 up to min(13, 15) = 13, exclusive.
        const qsizetype end = std::min(s.first + s.count, s.first + qsizetype(lastRow + 1) * m_columns);
        for (qsizetype i = first; i < end; ++i)
            out.append(i);
    }
    return out;
}

// ---- Groups ---------------------------------------------------------------------------------------

bool ZKIconView::isGroupCollapsed(int group) const
{
    return group >= 0 && group < m_groups.size() && m_collapsedGroups.contains(m_groups[group].first);
}

// Folding leaves the selection alone, so items in a folded group stay selected and are still part
// of a drag or any other use of selectionIndexes.
void ZKIconView::setGroupCollapsed(int group, bool collapsed)
{
    if (group < 0 || group >= m_groups.size() || isGroupCollapsed(group) == collapsed)
        return;
    if (collapsed)
        m_collapsedGroups.insert(m_groups[group].first);
    else
        m_collapsedGroups.remove(m_groups[group].first);
    relayout();
    viewport()->update();
    Q_EMIT visibleItemsChanged();
}

// ---- Selection ----------------------------------------------------------------------------------------

QList<qsizetype> ZKIconView::selectionIndexes() const
{
    QList<qsizetype> out;
    out.reserve(m_selectedCount);
    // Stops as soon as m_selectedCount indexes are found. A count that is too low would silently
    // drop selected items from the result, which is why each change of a bit must update it.
    for (qsizetype i = 0, n = m_selected.size(); i < n && out.size() < m_selectedCount; ++i)
        if (m_selected.testBit(i))
            out.append(i);
    return out;
}

QSet<qint64> ZKIconView::selectionSet() const
{
    QSet<qint64> out;
    for (qsizetype i : selectionIndexes())
        out.insert(i);
    return out;
}

// Replaces the selection, or adds to it when extend is set; indexes out of range are ignored. The
// last index in the list becomes the anchor for key movement, so the order of the list matters.
void ZKIconView::setSelectionIndexes(const QList<qsizetype> &indexes, bool extend)
{
    QBitArray next = extend ? m_selected : QBitArray(m_items.size());
    for (qsizetype i : indexes)
        if (i >= 0 && i < next.size())
            next.setBit(i);
    // An unchanged selection sends no signal, and it leaves the anchor where it was as well.
    if (next == m_selected)
        return;
    m_selected = next;
    m_selectedCount = m_selected.count(true);
    if (!indexes.isEmpty())
        m_anchor = indexes.last();
    selectionChanged();
}

void ZKIconView::setSelectionSet(const QSet<qint64> &indexes)
{
    QList<qsizetype> list(indexes.begin(), indexes.end());
    // A QSet has no defined order; sorting makes the anchor the highest index instead of an
    // arbitrary one.
    std::sort(list.begin(), list.end());
    setSelectionIndexes(list, false);
}

// The test has to come first, as the count is lowered without looking at the bit again.
void ZKIconView::deselectItemAtIndex(qsizetype index)
{
    if (!isSelected(index))
        return;
    m_selected.clearBit(index);
    --m_selectedCount;
    selectionChanged();
}

void ZKIconView::toggleSelections(const QList<qsizetype> &indexes)
{
    bool changed = false;
    for (qsizetype i : indexes) {
        if (i < 0 || i >= m_selected.size())
            continue;
        m_selected.toggleBit(i);
        // The count follows the bit's new state. An index listed twice is flipped back, yet the
        // change signal is still sent.
        m_selectedCount += m_selected.testBit(i) ? 1 : -1;
        changed = true;
    }
    if (changed)
        selectionChanged();
}

// Includes items in folded groups.
void ZKIconView::selectAll()
{
    if (m_selectedCount == m_items.size())
        return;
    m_selected.fill(true);
    m_selectedCount = m_items.size();
    selectionChanged();
}

// Called once the bits and the count agree, since listeners may read the selection from inside the
// signal.
void ZKIconView::selectionChanged()
{
    viewport()->update();
    Q_EMIT selectionDidChange();
}

// Does nothing for an index without a frame, so callers may pass -1 or an item in a folded group.
void ZKIconView::updateItemAtIndex(qsizetype index)
{
    const QRectF frame = itemFrameAtIndex(index);
    if (!frame.isEmpty())
        viewport()->update(QRectF(viewportPointForContentPoint(frame.topLeft()), frame.size()).toAlignedRect().adjusted(-2, -2, 2, 2));
}

// Repaints the picture without the name. paintContents finds the text outside the dirty rectangle
// and skips drawing the title, which makes pictures arriving one by one cheap.
void ZKIconView::updateIconAtIndex(qsizetype index)
{
    const QRectF frame = itemFrameAtIndex(index);
    if (frame.isEmpty())
        return;
    QRectF icon;
    m_imager.rectsForRect(frame, nullptr, nullptr, &icon);
    // The selection's plate around the picture, and a point for antialiasing.
    const double border = m_imager.iconSelectionBorder() + 1;
    icon.adjust(-border, -border, border, border);
    viewport()->update(QRectF(viewportPointForContentPoint(icon.topLeft()), icon.size()).toAlignedRect());
}

// ---- Painting -----------------------------------------------------------------------------------------

void ZKIconView::paintEvent(QPaintEvent *event)
{
    // The listing's settings in force now (a change of options installs new ones).
    if (ZKIconViewSource *from = source())
        m_imager.setServerSettings(from->iconSource_serverSettings());
    // The previews follow what was drawn, once the painting is over.
    if (!m_previewUpdatePosted) {
        // The flag merges the paints that happen before control returns to the event loop into one
        // update. It is cleared before that update runs, so a paint it causes can post the next
        // one. Giving this object as context makes Qt drop the call if the view is destroyed
        // first.
        m_previewUpdatePosted = true;
        QMetaObject::invokeMethod(this, [this] {
            m_previewUpdatePosted = false;
            updateInlinePreviews();
        }, Qt::QueuedConnection);
    }
    QPainter p(viewport());
    const double offset = verticalScrollBar()->value();
    // From here on drawing uses content coordinates, so the dirty rectangles are moved by the same
    // offset below.
    p.translate(0, -offset);
    // Cells updated apart (pictures arriving one here, one there) are drawn apart, not the whole
    // rectangle around them.
    const QRegion &region = event->region();
    // With very many rectangles, one pass over their bounding rectangle replaces the separate
    // passes.
    if (region.rectCount() > kMaxPaintRects) {
        paintContents(&p, QRectF(event->rect()).translated(0, offset));
        return;
    }
    for (const QRect &r : region) {
        // paintContents draws whole items, so an item lying across two rectangles is drawn in both
        // passes. Without the clip its translucent parts would be blended twice.
        p.setClipRect(QRectF(r).translated(0, offset));
        paintContents(&p, QRectF(r).translated(0, offset));
    }
}

// Draws whatever meets the dirty rectangle, which is in content coordinates, as is the painter.
// Bands and items go first, then the drop target and the rubber band, so that these two lie on
// top.
void ZKIconView::paintContents(QPainter *p, const QRectF &dirty)
{
    // The rename editor takes the keyboard focus away from the view, but the selection should go
    // on looking focused meanwhile.
    const bool focused = hasFocus() || (m_renamer->isRenaming());
    const ZKFileServerItemPtr renaming = isRenaming() ? itemInRename() : nullptr;
    const int firstColumn = std::max(0, int(dirty.left() / m_columnWidth));
    const int lastColumn = std::min(m_columns - 1, int(dirty.right() / m_columnWidth));
    for (const Section &s : m_sections) {
        if (s.bottom < dirty.top() && !(s.collapsed && s.top + kGroupBandHeight >= dirty.top()))
            continue;
        // Sections are ordered by top, so the ones after this lie below the dirty area too.
        if (s.top > dirty.bottom())
            break;
        if (s.group >= 0 && s.top < dirty.bottom() && s.itemsTop > dirty.top()) {
            // The group's band: disclosure button, title and a rule under it.
            const QRectF band(0, s.top, viewport()->width(), kGroupBandHeight);
            QStyleOption option;
            option.initFrom(this);
            option.rect = QRect(int(kBandTitleInset), int(s.top + (kGroupBandHeight - 12) / 2), 12, 12);
            option.state = QStyle::State_Children | QStyle::State_Enabled | (s.collapsed ? QStyle::State_None : QStyle::State_Open);
            style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, p, this);
            QFont font = this->font();
            font.setBold(true);
            p->setFont(font);
            p->setPen(palette().color(QPalette::WindowText));
            p->drawText(band.adjusted(kDisclosureWidth + kBandTitleInset, 0, -kBandTitleInset, 0),
                        Qt::AlignVCenter | Qt::AlignLeft, m_groups[s.group].first);
            p->setPen(palette().color(QPalette::Mid));
            p->drawLine(QPointF(kBandTitleInset, band.bottom() - 1), QPointF(band.right() - kBandTitleInset, band.bottom() - 1));
        }
        if (s.collapsed || s.rows == 0)
            continue;
        const int firstRow = std::max(0, int((dirty.top() - s.itemsTop) / m_cellSize.height()));
        const int lastRow = std::min(s.rows - 1, int((dirty.bottom() - s.itemsTop) / m_cellSize.height()));
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const qsizetype index = s.first + qsizetype(row) * m_columns + column;
                if (index >= s.first + s.count)
                    break;
                const ZKFileServerItemPtr &item = m_items.at(index);
                const QRectF frame = itemFrameAtIndex(index);
                // A repaint of the picture alone (one that arrived) lays out and draws no text.
                QRectF title, info;
                m_imager.rectsForRect(frame, &title, &info, nullptr);
                const bool textDirty = dirty.intersects(title.united(info).adjusted(-2, -2, 2, 2));
                // The name being edited is left out, because the editor is placed over it.
                const bool skipTitle = (renaming && renaming == item) || !textDirty;
                m_imager.drawItem(p, *item, frame, m_selected.testBit(index), false, this, focused, skipTitle);
            }
        }
    }
    if (m_dragSelection >= 0) {
        // The drop target: its icon and name in a rounded frame.
        QRectF icon, text, info;
        getRectsForItemAtIndex(m_dragSelection, &icon, &text, &info);
        const QRectF highlight = icon.united(text).united(info).adjusted(-4, 0, 4, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setBrush(QColor::fromRgbF(0.1f, 0.2f, 1.0f, 0.1f));
        p->setPen(QPen(m_drawDragSelectionInverted ? QColor(Qt::white) : QColor::fromRgbF(0.122f, 0.361f, 0.812f, 1.0f), 4));
        p->drawRoundedRect(highlight, 6, 6);
        p->restore();
    }
    // A press on empty space creates the band at once, but nothing of it is drawn until it has
    // moved far enough to select.
    if (m_band && m_band->didSelectWhileDragging()) {
        m_band->drawInRect(p, dirty, true);
        m_band->drawInRect(p, dirty, false);
    }
}

void ZKIconView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_indicator->update();
    // Kept from before relayout, which overwrites m_columns.
    const int columns = m_columns;
    relayout();
    if (columns != m_columns)
        viewport()->update();
    Q_EMIT visibleItemsChanged();
}

void ZKIconView::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    // Inline previews are placed in the viewport at positions that include the scroll value, so
    // they have to be placed again after a scroll.
    updateInlinePreviews();
    Q_EMIT visibleItemsChanged();
}

// ---- Inline previews -------------------------------------------------------------------------------

void ZKIconView::updateInlinePreviews()
{
    // There is no manager before the constructor has made it, nor after the destructor has dropped
    // it.
    if (!m_previewMgr)
        return;
    ZKIconViewSource *from = source();
    // Losing the source or switching the option off takes down previews that are already showing.
    if (!from || !from->iconSource_showsInlinePreviews()) {
        m_previewMgr->removeAllPreviews();
        return;
    }
    m_previewMgr->installPreviewsForIndexes(visibleItemIndexes(), m_imager.iconSize(), from->iconSource_browserID());
}

QWidget *ZKIconView::previewMgrView(ZKPreviewViewMgr *) { return viewport(); }

// Answers in viewport coordinates, unlike itemFrameAtIndex, because the viewport is the widget
// that previewMgrView offers.
QRectF ZKIconView::previewMgr_rectForPosition(ZKPreviewViewMgr *, qsizetype index, QRectF *iconRect)
{
    const QPointF offset(0, -verticalScrollBar()->value());
    if (iconRect) {
        QRectF text, info;
        getRectsForItemAtIndex(index, iconRect, &text, &info);
        iconRect->translate(offset);
    }
    return itemFrameAtIndex(index).translated(offset);
}

ZKFileServerItemList ZKIconView::previewMgrItems(ZKPreviewViewMgr *) { return m_items; }

const ZKIconViewItemImager *ZKIconView::previewMgrImager(ZKPreviewViewMgr *) { return &m_imager; }

// ---- Mouse --------------------------------------------------------------------------------------------

void ZKIconView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only for a right click (the press chose the selection the menu is about).
    if (!m_menu || event->reason() != QContextMenuEvent::Mouse) {
        // An ignored event goes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    m_menu->popup(event->globalPos());
}

// With 2, 5 and 7 selected, a click on 5 keeps the three for the menu, while a click on 9 leaves
// just 9.
void ZKIconView::selectForContextualClick(qsizetype index)
{
    if (index != kNotFound) {
        if (!isSelected(index))
            setSelectionIndexes({index}, false);
    } else {
        clearSelection();
    }
}

void ZKIconView::previewAskedForMenu(const ZKNotification &n)
{
    // A right click on an inline preview is a right click on its item's icon.
    if (!m_menu || n.object != window())
        return;
    // The position arrives in screen coordinates. The sender is known to be in the same window,
    // but not to be in this view, so a point outside the viewport is left alone.
    const QPoint global = n.userInfo.value(kZKInlinePreviewContextualMenuEvent).toPointF().toPoint();
    const QPoint local = viewport()->mapFromGlobal(global);
    if (!viewport()->rect().contains(local))
        return;
    bool onIcon = false, onText = false;
    const qsizetype index = indexOfItemAtPoint(contentPointForViewportPoint(local), &onIcon, &onText);
    selectForContextualClick(index != kNotFound && (onIcon || onText) ? index : kNotFound);
    m_menu->popup(global);
}

// Starts from a clean slate: leftovers of an earlier press, such as a band whose release did not
// arrive, are cleared before the button is looked at. Right, middle and disclosure presses return
// with m_tracking still false, so later moves and the release ignore them.
void ZKIconView::mousePressEvent(QMouseEvent *event)
{
    m_clickState = ZKClickState::clickState(event, viewport());
    m_renamer->endRename(true);
    m_band.reset();
    m_tracking = false;
    m_pressIndex = kNotFound;
    m_pressViewportPoint = event->position();
    m_previewMgr->stopAllPreviews();
    setFocus(Qt::MouseFocusReason);

    // Hit testing waits until the rename has ended, as that calls back into the view and its
    // controller, and the index has to fit the list as it is afterwards.
    const QPointF point = contentPointForViewportPoint(event->position());
    bool onIcon = false, onText = false;
    const qsizetype index = indexOfItemAtPoint(point, &onIcon, &onText);

    if (event->button() == Qt::RightButton) {
        // The item under the pointer alone becomes the selection unless it is selected already;
        // a click beside every item empties it.
        m_clickState->setHandled(true);
        selectForContextualClick(index != kNotFound && (onIcon || onText) ? index : kNotFound);
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // A folder opens in a new tab, which the window makes; other items do nothing.
        const ZKFileServerItemPtr item = index != kNotFound && (onIcon || onText) ? m_items.at(index) : nullptr;
        const ZKFileDescPtr folder = item ? item->resolvedDesc() : nullptr;
        if (folder && folder->isDirectory()) {
            // The action exists just for this call and carries the folder in its data, so a
            // handler must copy the folder before it returns.
            QAction sender;
            sender.setData(QVariant::fromValue(folder));
            ZKResponderChain::tryToPerform(kCreateNewTabAction, &sender, this);
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Tested ahead of the items and the band, so a press on the button neither selects nor starts
    // a rubber band.
    if (const int group = groupDisclosureAtPoint(point); group >= 0) {
        m_clickState->setHandled(true);
        setGroupCollapsed(group, !isGroupCollapsed(group));
        return;
    }
    m_tracking = true;
    if (index != kNotFound && (onIcon || onText)) {
        mouseDownOnItem(index, onIcon, onText);
        return;
    }
    // The band is given the selection as it was at the press, which a toggling band needs to work
    // out its result while it grows and shrinks.
    m_band = ZKRubberbandSelector::rubberbandWithView(viewport(), *m_clickState, point, selectionSet());
}

void ZKIconView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The click state counts the clicks; the second press is handled as any other.
    mousePressEvent(event);
}

// Applies the press to the selection and notes a possible rename, which performMouseUp starts if
// the button comes up on the same name. The second press of a double click changes nothing here;
// releasedWithoutDrag deals with it.
void ZKIconView::mouseDownOnItem(qsizetype index, bool onIcon, bool onText)
{
    m_pressIndex = index;
    m_pressOnIcon = onIcon;
    m_pressOnText = onText;
    ZKClickState &click = *m_clickState;
    // Has to look at the selection before it is changed below. A first click on an unselected name
    // just selects the item; a later single click finds it the sole selected one and arms the
    // rename. The option key arms it at once.
    if (onText && click.isSingleClick() && (click.optionKey() || (m_selectedCount == 1 && isSelected(index)))
        && isActiveWindow() && hasFocus())
        click.setRenameIndex(index);
    if (click.isSingleClick()) {
        const bool modify = click.shiftKey() || click.commandKey();
        // A plain press on an item already selected changes nothing, so a drag from it takes the
        // whole selection along. With shift or command, the press adds or removes this one item.
        if (isSelected(index)) {
            if (modify)
                deselectItemAtIndex(index);
        } else {
            setSelectionIndexes({index}, modify);
        }
    }
}

void ZKIconView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking || !(event->buttons() & Qt::LeftButton))
        return;
    if (m_band) {
        if (!m_band->isAutoscrolling()) {
            // Until the band is started, the pointer has to travel the drag distance, so a
            // slightly shaky click does not turn into a selection by band.
            if (!ZKDragDropUtils::isDragDistance(m_pressViewportPoint, event->position(), kDragSlop))
                return;
            connect(m_band.get(), &ZKRubberbandSelector::autoscrollTimerFired, this, &ZKIconView::autoscrollBand);
            m_band->start();
        }
        updateRubberband(event->position());
        return;
    }
    if (m_pressIndex != kNotFound && ZKDragDropUtils::isDragDistance(m_pressViewportPoint, event->position(), kDragSlop)) {
        // Cleared before the drag, which runs its own event loop, so that a release arriving later
        // is not taken for a click on the item.
        m_tracking = false;
        performDrag();
    }
}

// Grows the band to the pointer and selects what lies under it. It is called from mouse moves and,
// with the last point again, from the autoscroll timer.
void ZKIconView::updateRubberband(const QPointF &viewportPoint)
{
    if (!m_band)
        return;
    m_lastBandViewportPoint = viewportPoint;
    // The old rectangle is needed for the repaint below, which has to wipe the band where it
    // shrank as well as draw it where it grew.
    const QRectF before = m_band->rect();
    m_band->updateMousePoint(contentPointForViewportPoint(viewportPoint));
    if (!m_band->pointChanged())
        return;
    // Tells endRubberband that this was a drag and not a click, and lets paintContents draw the
    // band.
    m_band->setDidSelectWhileDragging(true);
    const QList<qsizetype> under = indexesIntersectingRect(m_band->selectionRect());
    // A toggling band combines the items under it with the selection it was given at the press.
    // Otherwise the items under it replace the selection, so those the band has left are
    // deselected again.
    if (m_band->togglesSelection()) {
        QSet<qint64> underSet;
        for (qsizetype i : under)
            underSet.insert(i);
        setSelectionSet(m_band->selectionForItemsUnderBand(underSet));
    } else {
        setSelectionIndexes(under, false);
    }
    const QRectF dirty = before.united(m_band->rect()).adjusted(-2, -2, 2, 2);
    viewport()->update(QRectF(viewportPointForContentPoint(dirty.topLeft()), dirty.size()).toAlignedRect());
}

// Scrolls while the pointer is above or below the viewport, a quarter of a cell per tick: 30 for
// cells 120 high.
void ZKIconView::autoscrollBand()
{
    if (!m_band)
        return;
    const QPointF p = m_lastBandViewportPoint;
    QScrollBar *bar = verticalScrollBar();
    const int step = std::max(1, int(m_cellSize.height() / 4));
    if (p.y() < 0)
        bar->setValue(bar->value() - step);
    else if (p.y() > viewport()->height())
        bar->setValue(bar->value() + step);
    else
        return;
    // The pointer may be still, but the content point under it has moved with the scroll, so the
    // band has to be extended.
    updateRubberband(p);
}

void ZKIconView::endRubberband()
{
    if (!m_band)
        return;
    const QRectF r = m_band->rect();
    if (!r.isEmpty())
        viewport()->update(QRectF(viewportPointForContentPoint(r.topLeft()), r.size()).toAlignedRect().adjusted(-2, -2, 2, 2));
    // A press and release on empty space without a drag is a click, which empties the selection.
    if (!m_band->didSelectWhileDragging())
        clearSelection();
    m_band->stop();
    m_band.reset();
}

void ZKIconView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_tracking) {
        m_tracking = false;
        return;
    }
    m_tracking = false;
    if (m_band) {
        endRubberband();
        return;
    }
    // Comes before performMouseUp: an open marks the click as handled, and that keeps a rename
    // from starting on the same release.
    if (m_pressIndex != kNotFound)
        releasedWithoutDrag();
    performMouseUp(event);
}

void ZKIconView::releasedWithoutDrag()
{
    ZKClickState &click = *m_clickState;
    ZKIconViewSource *from = source();
    if (!from)
        return;
    // With this preference a single click on the icon opens the item. The item has to be selected
    // still, so a modified click that has just deselected it opens nothing.
    if (!click.handled() && click.isSingleClick() && m_pressOnIcon
        && ZKUserDefaults::standardUserDefaults().boolForKey(kDoubleClickWhenClickingIcon)
        && isSelected(m_pressIndex)) {
        from->iconSource_doubleClick();
        click.setHandled(true);
    }
    if (!click.handled() && click.isDoubleClick()) {
        // The first press of a command double click deselects an item that was selected; this puts
        // it back before the selection is opened.
        if (click.commandKey() && !isSelected(m_pressIndex))
            setSelectionIndexes({m_pressIndex}, true);
        if (m_selectedCount > 0) {
            from->iconSource_doubleClick();
            click.setHandled(true);
        }
    }
}

// Starts the rename armed by mouseDownOnItem, if the release is on the same item's name and
// nothing else has used the click.
void ZKIconView::performMouseUp(QMouseEvent *event)
{
    if (!m_clickState || m_clickState->handled() || m_clickState->renameIndex() < 0)
        return;
    const qsizetype index = m_clickState->renameIndex();
    bool onText = false;
    if (indexOfItemAtPoint(contentPointForViewportPoint(event->position()), nullptr, &onText) != index || !onText)
        return;
    if (!window() || !hasFocus())
        return;
    // Keys held at the press count as well as those at the release, so letting go of a modifier
    // early does not turn the click into a plain one.
    const Qt::KeyboardModifiers keys = event->modifiers() | m_clickState->modifierFlags();
    if (keys & (Qt::ControlModifier | Qt::MetaModifier))
        return;
    // With the option key the rename is asked for without delay. A plain click asks for it with
    // delay, and needs the item to be the sole selected one still.
    if (keys & Qt::AltModifier)
        renameAtIndex(index, false);
    else if (m_selectedCount == 1 && isSelected(index))
        renameAtIndex(index, true);
}

// ---- Keys and focus -------------------------------------------------------------------------------------

void ZKIconView::keyPressEvent(QKeyEvent *event)
{
    // The source sees keys first, and a key it takes goes no further.
    if (ZKIconViewSource *from = source(); from && from->iconSource_keyDown(event))
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // These keys are dealt with here because the base class would scroll the view for them
        // instead of moving the selection.
        moveSelectionWithKey(event->key(), extend);
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

// Finds where a key leads from the given index, without changing anything. It gives kNotFound for
// an empty list or when no shown item lies that way, and returns the start itself when Up or Down
// finds nothing further.
qsizetype ZKIconView::indexInDirection(qsizetype from, int key) const
{
    const qsizetype n = m_items.size();
    if (n == 0)
        return kNotFound;
    // Shown items only: those of folded groups are passed over.
    auto shown = [this](qsizetype i) { const Section *s = sectionOfIndex(i); return s && !s->collapsed; };
    auto firstShown = [&](qsizetype i, int step) {
        for (; i >= 0 && i < n; i += step)
            if (shown(i))
                return i;
        return kNotFound;
    };
    if (key == Qt::Key_Home)
        return firstShown(0, 1);
    if (key == Qt::Key_End)
        return firstShown(n - 1, -1);
    // Without a usable start, keys going back enter at the last shown item and keys going forward
    // at the first.
    if (from < 0 || from >= n || !shown(from))
        return firstShown(key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_PageUp ? n - 1 : 0,
                          key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_PageUp ? -1 : 1);
    if (key == Qt::Key_Left)
        return from > 0 ? firstShown(from - 1, -1) : from;
    if (key == Qt::Key_Right)
        return from + 1 < n ? firstShown(from + 1, 1) : from;
    // Up and down go to the nearest cell in the row above or below, across group bands.
    const QRectF frame = itemFrameAtIndex(from);
    // A page is the viewport less one cell, so a row stays in sight for orientation, and at least
    // one cell: 500 high with cells of 120 moves by 380.
    const double page = std::max(m_cellSize.height(), viewport()->height() - m_cellSize.height());
    const double step = key == Qt::Key_Up ? -m_cellSize.height()
                        : key == Qt::Key_Down ? m_cellSize.height()
                        : key == Qt::Key_PageUp ? -page : page;
    const double x = frame.center().x();
    // Begins one full step away from the item's centre and then goes on by half cells, until a
    // point lands among the items of an unfolded section. Half cells let it cross bands and folded
    // groups without jumping over a row.
    for (double y = frame.center().y() + step; y >= 0 && y < m_contentHeight; y += (step > 0 ? 1 : -1) * m_cellSize.height() / 2) {
        const Section *s = sectionAtY(y);
        if (!s || s->collapsed || y < s->itemsTop)
            continue;
        const int row = int((y - s->itemsTop) / m_cellSize.height());
        int column = std::min(m_columns - 1, int(x / m_columnWidth));
        qsizetype index = s->first + qsizetype(row) * m_columns + column;
        // With 10 items in 4 columns, Down from 7 aims at 11, beyond the end, and lands on 9.
        if (index >= s->first + s->count)
            index = s->first + s->count - 1;   // the last row is shorter
        if (index != from && index >= s->first)
            return index;
    }
    // Past the end: the first or the last item.
    return step > 0 ? (key == Qt::Key_Down ? from : firstShown(n - 1, -1)) : (key == Qt::Key_Up ? from : firstShown(0, 1));
}

void ZKIconView::moveSelectionWithKey(int key, bool extend)
{
    const QList<qsizetype> selected = selectionIndexes();
    // The anchor counts while it is still selected. Otherwise movement starts at the end of the
    // selection that faces the direction of the key.
    qsizetype from = m_anchor >= 0 && isSelected(m_anchor) ? m_anchor : kNotFound;
    if (from == kNotFound && !selected.isEmpty())
        from = (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_PageUp) ? selected.first() : selected.last();
    const qsizetype target = indexInDirection(from, key);
    if (target == kNotFound)
        return;
    // Extending adds the target and removes nothing, so going back with shift held does not shrink
    // the selection.
    setSelectionIndexes({target}, extend);
    // Set here as well, because setSelectionIndexes leaves the anchor alone when the target was
    // already selected.
    m_anchor = target;
    scrollIndexToVisible(target);
}

void ZKIconView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Items are drawn differently with and without focus, so the viewport is repainted.
    viewport()->update();
    // A window being activated or a popup closing gives focus back without the user having moved
    // it to this view, so the controller is not told. focusOutEvent makes the same exception,
    // which keeps the two calls in pairs.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason && m_controller)
        m_controller->viewBecomesFirstResponder();
}

void ZKIconView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Focus going to the rename editor belongs to the rename; ending it here would close the
    // editor as it opens.
    if (m_renamer->ownsWidget(QApplication::focusWidget()))
        return;
    m_renamer->endRename(true);
    if (m_controller)
        m_controller->viewResignsFirstResponder();
}

// ---- Renaming -------------------------------------------------------------------------------------------

bool ZKIconView::renameSelection()
{
    const QList<qsizetype> selected = selectionIndexes();
    if (selected.isEmpty())
        return false;
    // Scrolls first, since the editor is placed from the item's position on the screen at that
    // moment. The result says that something was selected, not that the item allowed a rename.
    scrollIndexToVisible(selected.first());
    renameAtIndex(selected.first(), false);
    return true;
}

// Silently refuses items without a valid, writable description. The index goes along as the
// rename's context and the item as its identity, which renameIndex later uses together to find the
// item again.
void ZKIconView::renameAtIndex(qsizetype index, bool delay)
{
    const ZKFileServerItemPtr item = itemAtIndex(index);
    const ZKFileDescPtr desc = item ? item->desc() : nullptr;
    if (!desc || !desc->isValid() || desc->isReadOnly())
        return;
    // Names are renamed in a browser only.
    if (!m_controller)
        return;
    const ZKTextAlignment alignment = m_imager.alignment();
    ZKTextAttributes attributes = item->attributesForID(ZKAttributeName, alignment,
                                                        m_controller->dataMgr()
                                                            ? m_controller->dataMgr()->serverSettings().get()
                                                            : nullptr);
    m_renamer->rename(item, qint64(index), desc->displayNameForRename(), !(desc->isFile() || desc->isPackage()), window(),
                      attributes, alignment == ZKTextAlignmentCentre, delay);
}

ZKFileServerItemPtr ZKIconView::itemInRename() const
{
    // The renamer keeps its item as an untyped const pointer. The cast back relies on
    // renameAtIndex handing it nothing but listed items, so another kind of item must not be
    // passed there.
    return std::static_pointer_cast<ZKFileServerItem>(std::const_pointer_cast<void>(m_renamer->item()));
}

namespace {
// The index of the item being renamed: its context, unless the list changed since.
qsizetype renameIndex(const ZKIconView *view, const ZKRenamerItem &item, const ZKRenamerContext &context)
{
    // No context means that no index is known, and -1 makes the callers do nothing.
    if (!context)
        return -1;
    if (!item || view->itemAtIndex(*context) == item)
        return *context;
    // The list has changed since, so the item is looked for by pointer. A reload that made new
    // item objects finds nothing and gives -1.
    for (qsizetype i = 0; i < view->numberOfItems(); ++i)
        if (view->itemAtIndex(i) == item)
            return i;
    return -1;
}
} // namespace

// Gives a null rectangle when the item has left the list or its group is folded.
QRect ZKIconView::renamerDelegate_screenRectForText()
{
    QRectF text;
    if (!getRectsForItemAtIndex(renameIndex(this, m_renamer->item(), m_renamer->context()), nullptr, &text, nullptr) || text.isEmpty())
        return {};
    const QRect r = text.translated(0, -verticalScrollBar()->value()).toAlignedRect();
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

QRect ZKIconView::renamerDelegate_screenRectForEditor()
{
    const qsizetype index = renameIndex(this, m_renamer->item(), m_renamer->context());
    if (index < 0 || index >= m_items.size())
        return {};
    QRectF title;
    m_imager.rectsForRect(itemFrameAtIndex(index), &title, nullptr, nullptr);
    const auto name = m_imager.itemNameTextImager(*m_items.at(index), QColor(), 1, false, false);
    const qreal caps = name->endcapWidth();
    // The drawn name has an end cap on either side of its text; taking both off lines the editor's
    // text up with the name.
    title.adjust(caps, 0, -caps, 0);
    // The editor is one line high, whatever height the title area has: a line height of 14 gives
    // 18. Without a known line height it fills the title area.
    title.setHeight(m_imager.titleLineHeight() > 0 ? m_imager.titleLineHeight() + 4 : title.height());
    const QRect r = title.translated(0, -verticalScrollBar()->value()).toAlignedRect();
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

void ZKIconView::renamerDelegate_renameDidEnd()
{
    if (m_controller)
        m_controller->renameDidEnd();
    // Brings back the name that painting left out during the rename.
    viewport()->update();
}

void ZKIconView::renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context, const QString &newName)
{
    if (!m_controller || !item)
        return;
    auto listed = std::static_pointer_cast<ZKFileServerItem>(std::const_pointer_cast<void>(item));
    m_controller->browserModel()->renameItem(listed, newName);
    updateItemAtIndex(renameIndex(this, item, context));
}

// Picks the neighbour to rename next, wrapping at the ends: among 5 items, forward from 4 gives 0
// and backward from 0 gives 4. It returns the file and not its index, as the finished rename may
// reorder the list before renamerDelegate_renameNext runs.
std::optional<ZKFileRep> ZKIconView::renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                         const ZKRenamerContext &context)
{
    const qsizetype index = renameIndex(this, item, context);
    const qsizetype n = m_items.size();
    if (index < 0 || n == 0)
        return std::nullopt;
    const qsizetype next = backwards ? (index == 0 ? n - 1 : index - 1) : (index >= n - 1 ? 0 : index + 1);
    const ZKFileServerItemPtr nextItem = itemAtIndex(next);
    if (!nextItem || !nextItem->desc())
        return std::nullopt;
    return ZKFileRep::rep(nextItem->desc());
}

void ZKIconView::renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &, const ZKRenamerContext &)
{
    // Looks the file up afresh in the list as it is now; if it has gone, the chain of renames just
    // ends.
    const qsizetype index = ZKFileServerItemSearch::search(m_items)->indexWithFileRep(next);
    if (index == ZKFileServerItemSearch::kNotFound)
        return;
    scrollIndexToVisible(index);
    renameAtIndex(index, false);
}

// ---- Drags from the view -----------------------------------------------------------------------------------

ZKIconPositionMapPtr ZKIconView::iconPositionMapForSelection(const QPoint &globalStartPoint) const
{
    const QList<qsizetype> selected = selectionIndexes();
    if (selected.isEmpty())
        return nullptr;
    auto map = ZKIconPositionMap::map(globalStartPoint);
    for (qsizetype i : selected) {
        const ZKFileServerItemPtr &item = m_items.at(i);
        if (!item->desc())
            continue;
        // The frame's top-left corner, as the desktop places items by it.
        const QRectF frame = itemFrameAtIndex(i);
        const QPointF corner = viewportPointForContentPoint(frame.topLeft());
        map->addDesc(item->desc(), viewport()->mapToGlobal(corner.toPoint()));
    }
    return map;
}

// Writes a property list with the start point as [x, y] and an array of entries, each with a path
// and an origin. decodeIconPositions has to be changed along with this.
QByteArray ZKIconView::encodeIconPositions(const ZKIconPositionMap &map)
{
    QVariantList items;
    for (const ZKIconPositionMap::Position &p : map.positions()) {
        if (!p.desc)
            continue;
        items << QVariantMap{{kPathKey, p.desc->nativePath()},
                             {kOriginKey, QVariantList{p.origin.x(), p.origin.y()}}};
    }
    const QVariantMap root{{kStartPointKey, QVariantList{map.startPoint().x(), map.startPoint().y()}}, {kItemsKey, items}};
    return ZKPropertyList::toData(root);
}

// Reads what encodeIconPositions writes and gives null for data of another shape. A missing or
// empty item list is accepted and yields a map without positions.
ZKIconPositionMapPtr ZKIconView::decodeIconPositions(const QByteArray &data)
{
    const QVariant v = ZKPropertyList::fromData(data);
    if (v.metaType().id() != QMetaType::QVariantMap)
        return nullptr;
    const QVariantMap root = v.toMap();
    auto point = [](const QVariant &value, bool *ok) {
        const QVariantList xy = value.toList();
        *ok = value.metaType().id() == QMetaType::QVariantList && xy.size() == 2;
        return *ok ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
    };
    bool ok = false;
    const QPoint start = point(root.value(kStartPointKey), &ok);
    if (!ok)
        return nullptr;
    auto map = ZKIconPositionMap::map(start);
    for (const QVariant &entry : root.value(kItemsKey).toList()) {
        const QVariantMap m = entry.toMap();
        const QVariant path = m.value(kPathKey);
        const QPoint origin = point(m.value(kOriginKey), &ok);
        // One bad entry discards the whole map, so a caller does not get a partial arrangement.
        // The path has to be a byte array, not a string.
        if (!ok || path.metaType().id() != QMetaType::QByteArray || path.toByteArray().isEmpty())
            return nullptr;
        map->addDesc(ZKFileDesc::descNoResolve(QFile::decodeName(path.toByteArray())), origin);
    }
    return map;
}

// Covers the whole selection, including items scrolled out of sight or folded away. The caller
// owns the result, which is null when no selected item has a description.
QMimeData *ZKIconView::mimeDataForSelection(const QPoint &globalStartPoint) const
{
    ZKFileDescList descs;
    for (qsizetype i : selectionIndexes())
        if (m_items.at(i)->desc())
            descs << m_items.at(i)->desc();
    if (descs.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    ZKDragDropUtils::writeDragDescs(descs, data);
    if (const ZKIconPositionMapPtr map = iconPositionMapForSelection(globalStartPoint))
        data->setData(kZKIconPositionsMimeType, encodeIconPositions(*map));
    return data;
}

// Draws just the selected items that are in view, which bounds the picture's size. topLeft
// receives the content position of the picture's corner, from which performDrag works out the hot
// spot.
QPixmap ZKIconView::imageForSelection(qreal dpr, QPointF *topLeft) const
{
    QRectF bounds;
    QList<qsizetype> drawn;
    for (qsizetype i : visibleItemIndexes()) {
        if (!isSelected(i))
            continue;
        drawn << i;
        bounds = bounds.united(itemFrameAtIndex(i));
    }
    if (topLeft)
        *topLeft = bounds.topLeft();
    if (bounds.isEmpty())
        return {};
    // Sized in device pixels: bounds of 200 by 100 at a ratio of 2 make 400 by 200. The ratio set
    // on the pixmap lets the drawing below keep to logical units.
    QPixmap image((bounds.size() * dpr).toSize());
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setOpacity(0.7);
    for (qsizetype i : drawn)
        m_imager.drawItem(&p, *m_items.at(i), itemFrameAtIndex(i).translated(-bounds.topLeft()), false, true, nullptr);
    p.end();
    return image;
}

// Runs a drag of the selection from start to end. It gives up before telling the source if there
// is nothing to carry or no selected item in view to draw.
void ZKIconView::performDrag()
{
    m_renamer->endRename(true);
    if (!source() || m_selectedCount == 0)
        return;
    const QPoint globalStart = viewport()->mapToGlobal(m_pressViewportPoint.toPoint());
    QMimeData *data = mimeDataForSelection(globalStart);
    if (!data)
        return;
    QPointF topLeft;
    const QPixmap image = imageForSelection(devicePixelRatioF() > 1 ? 2.0 : 1.0, &topLeft);
    if (image.isNull()) {
        // No drag has taken the data over yet, so it has to be freed here; after setMimeData it
        // belongs to the drag.
        delete data;
        return;
    }
    source()->iconSource_dragWillBegin();

    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(image);
    // Keeps the picture exactly over the items it shows. A press at (150, 80) with the corner at
    // content (100, 340) and the bar at 300 gives (150, 80) - (100, 40) = (50, 40).
    drag->setHotSpot((m_pressViewportPoint - viewportPointForContentPoint(topLeft)).toPoint());
    // The drag runs an event loop, in which the view can be destroyed; the guard is tested before
    // members are used again.
    QPointer<ZKIconView> self(this);
    const Qt::DropAction action = m_dragRunner ? m_dragRunner(drag, ZKDragDropUtils::sourceDropActions())
                                               : drag->exec(ZKDragDropUtils::sourceDropActions());
    if (m_dragRunner)
        drag->deleteLater();
    if (!self)
        return;
    // Asked for again, since the controller may have been detached while the drag was running.
    if (ZKIconViewSource *from = source())
        from->iconSource_dragEnded(action);
}

// ---- Drops onto the view ------------------------------------------------------------------------------------

ZKDragInfoPtr ZKIconView::dragInfoForEvent(const QDropEvent *event) const
{
    return ZKDragInfo::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers(), event->source());
}

QRect ZKIconView::dragDropIndicatorRect() const
{
    const QRect visible = viewport()->rect();
    return QRect(viewport()->mapToGlobal(visible.topLeft()), visible.size());
}

// A point in a cell but on neither icon nor name gives -1, so a drop there goes to the view as a
// whole.
qsizetype ZKIconView::dropIndexAtPoint(const QPointF &contentPoint) const
{
    bool onIcon = false, onText = false;
    const qsizetype index = indexOfItemAtPoint(contentPoint, &onIcon, &onText);
    return index != kNotFound && (onIcon || onText) ? index : -1;
}

// Moves the drop highlight and its spring timer to another item, or takes both away for -1.
void ZKIconView::setDragSelection(qsizetype index)
{
    // Returning early keeps the timer running while the pointer moves about over one item;
    // restarting it with each move would put off the opening of the folder.
    if (index == m_dragSelection)
        return;
    if (m_dragSelection >= 0) {
        updateItemAtIndex(m_dragSelection);
        m_springLoaded->end();
    }
    m_dragSelection = index;
    m_drawDragSelectionInverted = false;
    if (index >= 0) {
        m_springLoaded->start();
        updateItemAtIndex(index);
    }
}

// Decides what is under the drag, highlights it and answers the event with an operation. An item
// is a target if it takes the drop or could be opened by waiting; otherwise the drop is meant for
// the view as a whole.
void ZKIconView::updateDrag(const QPointF &viewportPoint, const ZKDragInfoPtr &info, QDragMoveEvent *event)
{
    m_lastDragInfo = info;
    // springStageFired needs the latest point, as the timer that also calls it brings none.
    m_lastDragPoint = viewportPoint;
    ZKDragOperation op = ZKDragOperationNone;
    BrowserModel *model = m_controller ? m_controller->browserModel() : nullptr;
    if (!model || !info) {
        if (event)
            event->ignore();
        return;
    }
    const QPoint global = viewport()->mapToGlobal(viewportPoint.toPoint());
    qsizetype target = -1;
    // After a folder has sprung open, its mouse position is recorded. While the helper still
    // rejects the pointer on that account, items are not considered, which keeps an item that
    // lands under a resting pointer from opening in turn.
    if (m_springLoaded->isSpringLoadedMousePositionValid(global)) {
        const qsizetype index = dropIndexAtPoint(contentPointForViewportPoint(viewportPoint));
        const ZKFileDescPtr desc = index >= 0 ? m_items.at(index)->desc() : nullptr;
        // Files being dragged cannot be dropped onto one of themselves.
        const bool dragged = desc && info->hasFileData() && info->containsDesc(desc);
        if (desc && !dragged) {
            op = model->validateDrop(info, desc);
            // A folder that refuses the drop but can be opened is highlighted all the same. The
            // operation stays none, so the event is ignored while the spring timer runs.
            if (op != ZKDragOperationNone || model->validateSpringLoad(info, desc))
                target = index;
        }
    }
    if (target >= 0) {
        // Moves over the same item advance the stages as well as the timer does.
        if (target == m_dragSelection)
            springStageFired();
        else
            setDragSelection(target);
    } else {
        setDragSelection(-1);
        // A drag from this view over its own empty space is accepted without asking the model.
        op = info->draggingSource() == this ? ZKDragOperation(ZKDragOperationEvery) : model->validateDrop(info, nullptr);
    }
    // The whole-view frame, once on, stays until the drag leaves or drops.
    if (!m_indicator->drawDragDropIndicator())
        m_indicator->setDrawDragDropIndicator(model->validateDrop(info, nullptr) != ZKDragOperationNone);
    if (!event)
        return;
    const ZKDragOperation decided = ZKDragDropUtils::decodeDragFlags(op);
    if (decided == ZKDragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(ZKDragDropUtils::dropActionForEvent(event, decided));
    event->accept();
}

// Takes the spring-loading on by one stage: 3 inverts the highlight and 4 opens the folder. It is
// reached from the timer and from drag moves, so it can be called with no target left and then
// does nothing.
void ZKIconView::springStageFired()
{
    if (m_dragSelection < 0 || !m_controller)
        return;
    const int stage = m_springLoaded->performSpringLoadedStageForTime();
    if (stage == 3) {
        m_drawDragSelectionInverted = true;
        updateItemAtIndex(m_dragSelection);
    } else if (stage == 4) {
        // The folder is fetched first, because clearing the target below loses its index.
        const ZKFileServerItemPtr item = itemAtIndex(m_dragSelection);
        const ZKFileDescPtr folder = item ? item->resolvedDesc() : nullptr;
        m_springLoaded->recordSpringLoadedMousePosition(viewport()->mapToGlobal(m_lastDragPoint.toPoint()));
        // The target is cleared before the folder opens, as opening may replace the list that the
        // index refers to.
        setDragSelection(-1);
        if (folder)
            m_controller->browserModel()->springLoadFolder(folder);
    }
}

void ZKIconView::dragEnterEvent(QDragEnterEvent *event)
{
    const ZKDragInfoPtr info = dragInfoForEvent(event);
    if (!info || !m_controller) {
        event->ignore();
        return;
    }
    event->accept();
    updateDrag(event->position(), info, event);
    // The view keeps taking the drag even where it refuses a drop, so that it hears of the moves.
    event->accept();
}

void ZKIconView::dragMoveEvent(QDragMoveEvent *event)
{
    updateDrag(event->position(), dragInfoForEvent(event), event);
}

void ZKIconView::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Takes back what updateDrag showed; the target's highlight and spring timer go with the
    // second call.
    m_indicator->setDrawDragDropIndicator(false);
    setDragSelection(-1);
    m_lastDragInfo.reset();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void ZKIconView::dropEvent(QDropEvent *event)
{
    const ZKDragInfoPtr info = dragInfoForEvent(event);
    // Feedback is removed before anything can fail or return, so a refused drop leaves no
    // highlight behind.
    m_indicator->setDrawDragDropIndicator(false);
    setDragSelection(-1);
    m_springLoaded->forgetSpringLoadedMousePosition();
    if (!m_controller || !info) {
        ZKDragDropUtils::concludeDrop(event, ZKDragOperationNone);
        return;
    }
    BrowserModel *model = m_controller->browserModel();
    // Found again from the drop point, since the highlighted target has just been cleared.
    const qsizetype index = dropIndexAtPoint(contentPointForViewportPoint(event->position()));
    ZKFileDescPtr destination = index >= 0 ? m_items.at(index)->desc() : nullptr;
    // An item that refuses the files, such as one highlighted just for spring-loading, hands the
    // drop on to the view as a whole, which a null destination stands for.
    if (destination && model->validateDrop(info, destination) == ZKDragOperationNone)
        destination = nullptr;
    // The source learns what the drop handler really started: a drop that did nothing is not
    // reported as done, so a source that moves by deleting keeps its files.
    const ZKDropResult result = model->acceptDrop(info, destination);
    ZKDragDropUtils::concludeDrop(event, result.operation);
}
