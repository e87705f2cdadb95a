/*
 * Lays widgets out in a row or column with draggable dividers between neighbours. Each item's
 * stored extent is the source of truth: changes to items, size or divider positions edit the
 * extents and end in layoutItems, which spreads any surplus or shortfall through distribute, sets
 * the geometries and then emits didResizeSubviews. A change in the number of items needs
 * syncDividers before layoutItems, so that there is one divider widget per gap. Divider widgets
 * turn mouse events into press, move and release calls, and moves reach the same applyPosition as
 * programmatic positions, with a flag that marks them as the user's. String keys give a second,
 * animatable way to the divider positions.
 */
#include "QOSplitView.h"

#include <limits>

#include "QOGeometry.h"
#include "QOSplitViewController.h"
#include "ZKAnimationContext.h"
#include "ZKColorStore.h"
#include "ZKNotificationCenter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVariantAnimation>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

namespace {
const QString kDividerKeyPrefix = QStringLiteral("dividerPosition");

// A thin divider is one pixel wide; the pointer may grab it this far on either side.
constexpr int kThinDividerGrabMargin = 3;

int thicknessOf(QOSplitView::DividerStyle style)
{
    switch (style) {
    case QOSplitView::DividerStyle::Thick: return 9;
    case QOSplitView::DividerStyle::Thin: return 1;
    case QOSplitView::DividerStyle::PaneSplitter: return 10;
    }
    return 1;
}

// Looks at the stored type and not at convertibility: a string such as "12" is refused although
// QVariant could turn it into a double.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Items

QOSplitViewItem::QOSplitViewItem(QWidget *view, QObject *viewController)
    : m_view(view), m_viewController(viewController)
{
    // The item becomes the controller's QObject parent, so the controller is destroyed with the
    // item.
    if (viewController)
        viewController->setParent(this);
}

QOSplitViewItem::~QOSplitViewItem()
{
    // A view that has a parent is left for that parent to delete. Only a view without one, such as
    // one detached by removeItem, belongs to the item.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

void QOSplitViewItem::setCollapsed(bool collapsed)
{
    // Inside a split view the neighbours must take or give room, so the split view does the work
    // and emits the signal. A free item just flips its flag; insertItem sets its extent to 0 later
    // if it is still collapsed.
    if (m_splitView) {
        m_splitView->setItemCollapsed(this, collapsed);
    } else if (collapsed != m_collapsed) {
        m_collapsed = collapsed;
        Q_EMIT collapsedChanged(collapsed);
    }
}

// ---------------------------------------------------------------------------------------------
// Dividers: one widget per divider, a little wider than a thin divider so that it can be grabbed,
// above the items' views.

class QOSplitView::Divider : public QWidget {
public:
    Divider(QOSplitView *splitView) : QWidget(splitView), m_splitView(splitView) {}
    int index = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // dividerRect is in the split view's coordinates, so it is shifted into this widget's own.
        // A thin divider at x 200 has its widget at x 197, and is painted at x 3.
        m_splitView->drawDivider(painter, m_splitView->dividerRect(index).translated(-pos()), index);
    }
    // The window passes its activation and deactivation down to its visible children.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
            update();
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Positions are passed on in the split view's coordinates, because this widget moves along
        // during the drag and its own coordinates would shift under the pointer.
        if (event->button() == Qt::LeftButton)
            m_splitView->dividerPressed(index, mapTo(m_splitView, event->position()), false);
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Qt sends this event in place of the second press, so it has to start the drag state as
        // well; the flag lets dividerReleased tell the two apart.
        if (event->button() == Qt::LeftButton)
            m_splitView->dividerPressed(index, mapTo(m_splitView, event->position()), true);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A move event has no single button of its own, so the held buttons are tested.
        if (event->buttons() & Qt::LeftButton)
            m_splitView->dividerMoved(mapTo(m_splitView, event->position()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_splitView->dividerReleased(mapTo(m_splitView, event->position()));
    }

private:
    QOSplitView *m_splitView;
};

// ---------------------------------------------------------------------------------------------

QOSplitView::QOSplitView(QWidget *parent) : QWidget(parent)
{
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOColorStoreUpdated, nullptr,
                                                       [this](const ZKNotification &) { updateDividers(); });
}

QOSplitView::~QOSplitView()
{
    // A running animation would go on calling setValueForUndefinedKey on this view.
    for (auto &animation : m_animations)
        if (animation)
            animation->stop();
    // Items that others still hold take their views with them; the rest go with this view.
    for (const auto &item : std::as_const(m_items)) {
        // A surviving item must not reach back into a destroyed split view from setCollapsed.
        item->m_splitView = nullptr;
        // A count of 1 means that only m_items holds the item. Its view stays a child and is
        // deleted by QWidget's destructor; a view detached here is later deleted by its item.
        if (item.use_count() > 1 && item->m_view) {
            item->m_view->hide();
            item->m_view->setParent(nullptr);
        }
    }
}

// The extents are kept as they are and now count along the other axis; layoutItems stretches or
// shrinks them to the new length.
void QOSplitView::setVertical(bool vertical)
{
    if (vertical == m_vertical)
        return;
    m_vertical = vertical;
    syncDividers();
    layoutItems({});
}

void QOSplitView::setDividerStyle(DividerStyle style)
{
    m_dividerStyle = style;
    syncDividers();
    layoutItems({});
}

int QOSplitView::dividerThickness() const
{
    return thicknessOf(m_dividerStyle);
}

void QOSplitView::setDelegate(QOSplitViewDelegate *delegate)
{
    m_delegate = delegate;   // takes effect at the next layout
}

void QOSplitView::insertItem(const QOSplitViewItemPtr &item, int index)
{
    // A null item, or one already in this view, is ignored; inserting again does not move it.
    if (!item || m_items.contains(item))
        return;
    // An item belongs to one split view at a time, so the old one gives it up and closes its gap
    // first.
    if (item->m_splitView)
        item->m_splitView->removeItem(item.get());
    // Out-of-range indices are clamped: a negative one inserts at the front, one past the end
    // appends.
    index = std::clamp(index, 0, int(m_items.size()));
    m_items.insert(index, item);
    item->m_splitView = this;
    if (QWidget *view = item->m_view) {
        view->setParent(this);
        // The size hint is only a starting extent for an item that has none yet. The layout below
        // then fits all extents to the space there is.
        if (!item->m_collapsed && item->m_extent <= 0) {
            const QSize hint = view->sizeHint();
            item->m_extent = qMax(0, m_vertical ? hint.width() : hint.height());
        }
        view->setVisible(!item->m_collapsed);
    }
    // A collapsed item keeps an extent of 0.
    if (item->m_collapsed)
        item->m_extent = 0;
    syncDividers();
    layoutItems({});
}

void QOSplitView::removeItem(QOSplitViewItem *item)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [item](const auto &p) { return p.get() == item; });
    if (it == m_items.end())
        return;
    // The list may hold the last reference, and the raw pointer is still used below. If so, the
    // item dies when this function returns and deletes its view, which has no parent by then.
    const QOSplitViewItemPtr keep = *it;   // the item lives on with whoever else holds it
    m_items.erase(it);
    item->m_splitView = nullptr;
    if (QWidget *view = item->m_view) {
        view->hide();
        view->setParent(nullptr);
    }
    syncDividers();
    layoutItems({});
}

QOSplitViewItemPtr QOSplitView::addArrangedSubview(QWidget *view)
{
    auto item = std::make_shared<QOSplitViewItem>(view);
    addItem(item);
    return item;
}

int QOSplitView::axisExtent() const
{
    return m_vertical ? width() : height();
}

// Answers from the flags stored by the last layoutItems, without asking the delegate again. A
// divider that has no flag yet counts as visible.
bool QOSplitView::isDividerHidden(int index) const
{
    return index >= 0 && index < m_hidden.size() && m_hidden.at(index);
}

int QOSplitView::visibleThickness(int index) const
{
    return isDividerHidden(index) ? 0 : dividerThickness();
}

// Adds up the open extents and visible dividers before the item. With extents 200 and 300 and a
// thin divider, item 1 starts at 201.
int QOSplitView::itemStart(int index) const
{
    int pos = 0;
    for (int i = 0; i < index && i < m_items.size(); ++i)
        pos += (m_items.at(i)->m_collapsed ? 0 : m_items.at(i)->m_extent) + visibleThickness(i);
    return pos;
}

QRect QOSplitView::dividerRect(int index) const
{
    if (index < 0 || index >= dividerCount() || isDividerHidden(index))
        return {};
    const QOSplitViewItem *before = m_items.at(index).get();
    const int start = itemStart(index) + (before->m_collapsed ? 0 : before->m_extent);
    const int t = dividerThickness();
    return m_vertical ? QRect(start, 0, t, height()) : QRect(0, start, width(), t);
}

// The open items (but `exclude`) take `delta` along the axis: the lowest holding priority first,
// shared alike among equal priorities. Growing first lifts items below their minimum thickness;
// shrinking stops at minimum thicknesses and only then, if it must, goes below them.
void QOSplitView::distribute(int delta, const QOSplitViewItem *exclude)
{
    QList<QOSplitViewItem *> open;
    for (const auto &item : std::as_const(m_items))
        if (!item->m_collapsed && item.get() != exclude)
            open << item.get();
    if (open.isEmpty() || delta == 0)
        return;
    // The sort is stable so that items of equal priority stay in axis order, which decides who
    // gets the odd pixels.
    std::stable_sort(open.begin(), open.end(),
                     [](const QOSplitViewItem *a, const QOSplitViewItem *b) { return a->m_holdingPriority < b->m_holdingPriority; });

    if (delta > 0) {
        for (QOSplitViewItem *item : std::as_const(open)) {
            const int give = std::min(delta, std::max(0, item->m_minimumThickness - item->m_extent));
            item->m_extent += give;
            delta -= give;
        }
        if (delta <= 0)
            return;
        // The lowest priority takes the growth, shared alike, as far as its largest extents allow;
        // then the next priority.
        auto roomOf = [](const QOSplitViewItem *item) {
            // A negative maximum means no limit.
            return item->m_maximumThickness < 0 ? std::numeric_limits<int>::max() : item->m_maximumThickness - item->m_extent;
        };
        for (int first = 0; first < open.size() && delta > 0;) {
            int last = first;
            while (last < open.size() && open.at(last)->m_holdingPriority == open.at(first)->m_holdingPriority)
                ++last;
            // Items that reach their maximum drop out, and the next pass shares what they could
            // not take among the others.
            while (delta > 0) {
                QList<QOSplitViewItem *> room;
                for (int i = first; i < last; ++i)
                    if (roomOf(open.at(i)) > 0)
                        room << open.at(i);
                if (room.isEmpty())
                    break;
                // The remainder goes out one pixel at a time from the front: 10 pixels over three
                // items become 4, 3 and 3.
                const int share = delta / int(room.size());
                int rest = delta % int(room.size());
                for (QOSplitViewItem *item : std::as_const(room)) {
                    const int want = share + (rest > 0 ? 1 : 0);
                    if (rest > 0)
                        --rest;
                    const int give = std::min(want, roomOf(item));
                    item->m_extent += give;
                    delta -= give;
                }
            }
            first = last;
        }
        // With every open item at its maximum, the lowest priority grows past its own, so that the
        // items still fill the axis.
        if (delta > 0)
            open.first()->m_extent += delta;
        return;
    }

    for (int first = 0; first < open.size() && delta < 0;) {
        int last = first;
        while (last < open.size() && open.at(last)->m_holdingPriority == open.at(first)->m_holdingPriority)
            ++last;
        while (delta < 0) {
            QList<QOSplitViewItem *> room;
            for (int i = first; i < last; ++i)
                if (open.at(i)->m_extent > open.at(i)->m_minimumThickness)
                    room << open.at(i);
            if (room.isEmpty())
                break;
            // Integer division rounds towards zero, so -2 over three items would give 0 and the
            // loop would never end. At least one pixel is taken per item until nothing is left to
            // take.
            const int share = std::min(-1, delta / int(room.size()));
            for (QOSplitViewItem *item : std::as_const(room)) {
                // All three values are negative here and the largest is the smallest step: the
                // fair share, the way down to the minimum, or what remains to be taken.
                const int take = std::max({share, item->m_minimumThickness - item->m_extent, delta});
                item->m_extent += take;
                delta -= take;
                if (delta == 0)
                    break;
            }
        }
        first = last;
    }
    // Below the minimums, items give up room in priority order, each down to 0 at most. What
    // nobody can give is dropped, which setItemCollapsed relies on when it measures the room it
    // gained.
    for (QOSplitViewItem *item : std::as_const(open)) {
        if (delta >= 0)
            break;
        const int take = std::max(-item->m_extent, delta);
        item->m_extent += take;
        delta -= take;
    }
}

void QOSplitView::layoutItems(const QOSplitViewResize &report)
{
    // The hidden flags come first, because the thickness of each divider enters both the available
    // space and the positions below.
    m_hidden.resize(dividerCount());
    for (int i = 0; i < dividerCount(); ++i)
        m_hidden[i] = m_delegate && m_delegate->shouldHideDividerAtIndex(this, i);

    int available = axisExtent();
    int used = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            available -= visibleThickness(i - 1);
        if (!m_items.at(i)->m_collapsed)
            used += m_items.at(i)->m_extent;
    }
    // In a width of 800 with two thin dividers, 798 is available; items of 200, 300 and 200 use
    // 700, so 98 is shared out. The lower bound of 0 covers a view smaller than its dividers.
    distribute(std::max(0, available) - used, nullptr);

    const int cross = m_vertical ? height() : width();
    int pos = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            pos += visibleThickness(i - 1);
        QOSplitViewItem *item = m_items.at(i).get();
        const int extent = item->m_collapsed ? 0 : item->m_extent;
        if (QWidget *view = item->m_view) {
            view->setGeometry(m_vertical ? QRect(pos, 0, extent, cross) : QRect(0, pos, cross, extent));
            view->setVisible(!item->m_collapsed);
        }
        pos += extent;
    }
    placeDividers();
    // Sent last, when geometries and dividers are final, since a receiver may open or collapse
    // items and so start another layout from here.
    Q_EMIT didResizeSubviews(report);
}

// Each divider's widget over its divider, widened so that a thin one can be grabbed.
void QOSplitView::placeDividers()
{
    for (int i = 0; i < m_dividers.size(); ++i) {
        Divider *divider = m_dividers.at(i);
        QRect r = dividerRect(i);
        int margin = m_dividerStyle == DividerStyle::Thin ? kThinDividerGrabMargin : 0;
        if (r.isEmpty() && i == m_dragIndex) {
            // Hidden while the user drags it: its widget stays, without thickness, so that the
            // release still comes to it.
            const QOSplitViewItem *before = m_items.at(i).get();
            const int at = itemStart(i) + (before->m_collapsed ? 0 : before->m_extent);
            r = m_vertical ? QRect(at, 0, 0, height()) : QRect(0, at, width(), 0);
            // A margin of at least 1 keeps the widget from becoming empty and being hidden, even
            // at the view's edge, where the clipping below leaves one pixel.
            margin = std::max(margin, 1);
        }
        const QRect grab = (m_vertical ? r.adjusted(-margin, 0, margin, 0) : r.adjusted(0, -margin, 0, margin)) & rect();
        divider->setGeometry(grab);
        divider->setVisible(!grab.isEmpty() && (!r.isEmpty() || i == m_dragIndex));
        // Views inserted later would otherwise lie on top and cover the grab margin.
        divider->raise();
        divider->update();
    }
}

void QOSplitView::syncDividers()
{
    // Widgets are added and removed only at the end, so each one's index stays equal to its place
    // in the list.
    while (m_dividers.size() > dividerCount())
        delete m_dividers.takeLast();
    while (m_dividers.size() < dividerCount()) {
        auto *divider = new Divider(this);
        divider->index = int(m_dividers.size());
        m_dividers << divider;
    }
    for (Divider *divider : std::as_const(m_dividers))
        divider->setCursor(m_vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
}

void QOSplitView::updateDividers()
{
    for (Divider *divider : std::as_const(m_dividers))
        divider->update();
}

void QOSplitView::setItemCollapsed(QOSplitViewItem *item, bool collapsed)
{
    if (item->m_collapsed == collapsed)
        return;
    if (collapsed) {
        // Remembered so that opening the item again restores this size.
        if (item->m_extent > 0)
            item->m_openExtent = item->m_extent;
        const int freed = item->m_extent;
        item->m_extent = 0;
        item->m_collapsed = true;
        distribute(freed, item);
    } else {
        int want = std::max(item->m_openExtent, item->m_minimumThickness);
        if (want <= 0 && item->m_view)
            want = std::max(0, m_vertical ? item->m_view->sizeHint().width() : item->m_view->sizeHint().height());
        // The others may be unable to give all that is wanted, so the item gets what they really
        // lost: wanting 250 from neighbours that hold 200 in total gives 200. Any mismatch left
        // over is evened out by layoutItems.
        int before = 0, after = 0;
        for (const auto &other : std::as_const(m_items))
            before += other->m_collapsed ? 0 : other->m_extent;
        distribute(-want, item);
        for (const auto &other : std::as_const(m_items))
            after += other->m_collapsed ? 0 : other->m_extent;
        item->m_collapsed = false;
        item->m_extent = before - after;
        // Tells dividerMoved that its step was applied before this item was open.
        if (m_dragIndex >= 0)
            m_reopenedDuringDrag = true;
    }
    layoutItems({});
    Q_EMIT item->collapsedChanged(collapsed);
}

void QOSplitView::setPosition(double position, int dividerIndex)
{
    applyPosition(position, dividerIndex, false);
}

void QOSplitView::setPosition(double position, int dividerIndex, bool animate)
{
    // Goes through the divider's key; animateValueForKey sets the position at once for dividers
    // that cannot be animated.
    if (animate)
        animateValueForKey(dividerKey(dividerIndex), position);
    else
        setPosition(position, dividerIndex);
}

// Moves divider `index` between the two items beside it. Moving it onto an item's edge collapses a
// collapsible item; moving it off the edge of a collapsed one opens it, unless the user is
// dragging (then the divider stays at the edge and the controller decides).
void QOSplitView::applyPosition(double position, int index, bool byUser)
{
    if (index < 0 || index >= dividerCount() || std::isnan(position))
        return;
    QOSplitViewItem *a = m_items.at(index).get();
    QOSplitViewItem *b = m_items.at(index + 1).get();
    const int leading = itemStart(index);
    const int trailing = itemStart(index + 1) + (b->m_collapsed ? 0 : b->m_extent);
    // The room the two neighbours share without the divider. With 200 and 300 around a thin one,
    // trailing is 501 and total 500; position 120 then gives 120 and 380.
    const int total = std::max(0, trailing - visibleThickness(index) - leading);
    const int p = int(std::lround(std::clamp(position, double(leading), double(leading + total))));
    int ea = p - leading;
    int eb = total - ea;

    // The limit is half the minimum: an item with a minimum of 200 collapses at 100 or less. An
    // already collapsed item stays so throughout a user's move, but a programmatic move past that
    // limit opens it.
    auto collapses = [byUser](const QOSplitViewItem *item, int extent) {
        if (item->m_collapsed)
            return byUser || extent <= item->m_minimumThickness / 2.0;
        return item->m_canCollapse && extent <= item->m_minimumThickness / 2.0;
    };
    bool aCollapsed = collapses(a, ea);
    bool bCollapsed = collapses(b, eb);
    if (aCollapsed && bCollapsed && !(a->m_collapsed && b->m_collapsed)) {
        // Only one side can give up its room: the one already collapsed, else the smaller.
        if (a->m_collapsed != b->m_collapsed)
            (a->m_collapsed ? bCollapsed : aCollapsed) = false;
        else
            (ea <= eb ? bCollapsed : aCollapsed) = false;
    }
    if (aCollapsed && bCollapsed) {
        ea = eb = 0;
    } else if (aCollapsed) {
        ea = 0;
        eb = total;
    } else if (bCollapsed) {
        eb = 0;
        ea = total;
    } else {
        // The leading item's minimum wins when both do not fit. With minimums 100 and 150 in a
        // total of 500, ea lies between 100 and 350; in a total of 200 it is 100, and the trailing
        // item falls below its minimum.
        ea = std::clamp(ea, std::min(a->m_minimumThickness, total), std::max(std::min(a->m_minimumThickness, total), total - b->m_minimumThickness));
        if (a->m_maximumThickness >= 0)
            ea = std::min(ea, std::max(a->m_maximumThickness, std::min(a->m_minimumThickness, total)));
        // Applied after the leading item's maximum and so stronger: with a total of 500 and
        // maximums 150 and 200, ea ends at 300.
        if (b->m_maximumThickness >= 0)
            ea = std::max(ea, total - std::max(b->m_maximumThickness, b->m_minimumThickness));
        ea = std::clamp(ea, 0, total);
        eb = total - ea;
    }

    QList<QOSplitViewItem *> changed;
    auto apply = [&](QOSplitViewItem *item, bool collapsed, int extent, int dragStartExtent) {
        if (collapsed && !item->m_collapsed) {
            // A drag shrinks the item step by step before it collapses, so the extent from the
            // start of the drag is remembered instead of the last, small one.
            const int before = byUser && m_dragIndex >= 0 ? dragStartExtent : item->m_extent;
            if (before > 0)
                item->m_openExtent = before;
        }
        if (collapsed != item->m_collapsed)
            changed << item;
        item->m_collapsed = collapsed;
        item->m_extent = collapsed ? 0 : extent;
    };
    apply(a, aCollapsed, ea, m_dragStartExtents.first);
    apply(b, bCollapsed, eb, m_dragStartExtents.second);
    layoutItems({index, byUser});
    // Only after the layout, so that receivers see the final geometry.
    for (QOSplitViewItem *item : std::as_const(changed))
        Q_EMIT item->collapsedChanged(item->m_collapsed);
}

double QOSplitView::positionOfDividerAtIndex(int dividerIndex) const
{
    if (dividerIndex < 0 || dividerIndex >= dividerCount())
        return 0;
    // With a controller the position comes from the extents, and each earlier divider counts with
    // its full thickness even when hidden, unlike in itemStart.
    if (dynamic_cast<QOSplitViewController *>(m_delegate)) {
        double sum = 0;
        for (int i = 0; i <= dividerIndex; ++i)
            sum += m_items.at(i)->m_collapsed ? 0 : m_items.at(i)->m_extent;
        return sum + double(dividerIndex) * dividerThickness();
    }
    // Without a controller: the trailing edge of the subview before the divider.
    const QWidget *view = m_items.at(dividerIndex)->m_view;
    if (!view)
        return itemStart(dividerIndex);
    const QRectF frame = view->geometry();
    return m_vertical ? QOMaxX(frame) : QOMaxY(frame);
}

// ---------------------------------------------------------------------------------------------
// Divider keys

QString QOSplitView::dividerKey(int dividerIndex)
{
    return kDividerKeyPrefix + QString::number(dividerIndex);
}

// Any key with the prefix is accepted: a bare prefix gives 0 and "dividerPosition-2x" gives -2, so
// callers must check the range themselves.
bool QOSplitView::parseDividerIndex(int *dividerIndex, const QString &key)
{
    if (!key.startsWith(kDividerKeyPrefix))
        return false;
    // The integer value of the rest: leading blanks, a sign, the leading digits; saturated.
    const QString rest = key.mid(kDividerKeyPrefix.size());
    int i = 0;
    while (i < rest.size() && rest.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < rest.size() && (rest.at(i) == u'-' || rest.at(i) == u'+'))
        negative = rest.at(i++) == u'-';
    qint64 value = 0;
    // Capped at one above INT_MAX, so that long digit runs cannot overflow while a negative number
    // can still reach INT_MIN.
    for (; i < rest.size() && rest.at(i) >= u'0' && rest.at(i) <= u'9'; ++i)
        value = std::min<qint64>(qint64(INT_MAX) + 1, value * 10 + (rest.at(i).unicode() - u'0'));
    if (dividerIndex)
        *dividerIndex = int(std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX));
    return true;
}

QVariant QOSplitView::valueForKey(const QString &key) const
{
    // Declared Qt properties go first; only unknown names are tried as divider keys.
    const QByteArray name = key.toUtf8();
    if (!key.isEmpty() && metaObject()->indexOfProperty(name.constData()) >= 0)
        return property(name.constData());
    return valueForUndefinedKey(key);
}

void QOSplitView::setValueForKey(const QString &key, const QVariant &value)
{
    const QByteArray name = key.toUtf8();
    if (!key.isEmpty() && metaObject()->indexOfProperty(name.constData()) >= 0)
        setProperty(name.constData(), value);
    else
        setValueForUndefinedKey(key, value);
}

QVariant QOSplitView::valueForUndefinedKey(const QString &key) const
{
    int index = 0;
    if (!parseDividerIndex(&index, key) || index < 0 || index >= dividerCount())
        return {};
    return positionOfDividerAtIndex(index);
}

void QOSplitView::setValueForUndefinedKey(const QString &key, const QVariant &value)
{
    int index = 0;
    // The index range is left to applyPosition, which ignores dividers that do not exist.
    if (!parseDividerIndex(&index, key) || !isNumber(value))
        return;
    setPosition(float(value.toDouble()), index);
}

bool QOSplitView::hasAnimationForKey(const QString &key) const
{
    int index = 0;
    // The comparison demands the exact spelling: "dividerPosition01" parses as 1 but is not an
    // animated key.
    return parseDividerIndex(&index, key) && index >= 0 && index < kAnimatedDividerKeys && key == dividerKey(index);
}

void QOSplitView::animateValueForKey(const QString &key, const QVariant &value)
{
    if (!hasAnimationForKey(key)) {
        setValueForKey(key, value);
        return;
    }
    // The start is the position at this moment, so an animation that replaces a running one
    // continues from where the divider is. A divider that does not exist gives an invalid value,
    // and nothing starts.
    const QVariant from = valueForKey(key);
    if (!from.isValid() || !isNumber(value) || std::isnan(value.toDouble()))
        return;
    if (QVariantAnimation *running = m_animations.value(key))
        running->stop();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from.toDouble());
    animation->setEndValue(value.toDouble());
    // Each step is an ordinary programmatic move, so items can collapse or open on the way.
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, key](const QVariant &step) { setValueForUndefinedKey(key, step); });
    m_animations.insert(key, animation);
    ZKAnimationContext::startAnimation(animation);
}

// ---------------------------------------------------------------------------------------------
// Drawing and events

void QOSplitView::drawDivider(QPainter &painter, const QRect &rect, int)
{
    if (m_dividerStyle == DividerStyle::Thin) {
        // The colour depends on whether the window is active, which is why the divider widgets
        // repaint on activation changes.
        painter.fillRect(rect, ZKColorStore::sharedInstance().dividerColor(!isActiveWindow()));
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    option.rect = rect;
    // Qt calls a splitter horizontal when its panes lie side by side, which is m_vertical here.
    option.state = m_vertical ? QStyle::State_Horizontal : QStyle::State_None;
    if (isEnabled())
        option.state |= QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

void QOSplitView::resizeEvent(QResizeEvent *)
{
    layoutItems({});
}

void QOSplitView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        updateDividers();
    QWidget::changeEvent(event);
}

void QOSplitView::dividerPressed(int index, const QPointF &location, bool doubleClick)
{
    if (index < 0 || index >= dividerCount())
        return;
    m_currentEventLocation = location;
    m_dragIndex = index;
    m_dragIsDoubleClick = doubleClick;
    const QOSplitViewItem *before = m_items.at(index).get();
    // Keeps the distance between pointer and divider, so that it does not jump when grabbed off
    // centre: pressed at 202 on a divider at 200, the offset is 2.
    m_dragOffset = axisOf(location) - (itemStart(index) + (before->m_collapsed ? 0 : before->m_extent));
    m_dragStartExtents = {before->m_extent, m_items.at(index + 1)->m_extent};
}

void QOSplitView::dividerMoved(const QPointF &location)
{
    if (m_dragIndex < 0 || m_dragIndex >= dividerCount())
        return;
    m_currentEventLocation = location;
    double proposed = axisOf(location) - m_dragOffset;
    if (m_delegate)
        proposed = m_delegate->constrainSplitPosition(this, proposed, m_dragIndex);
    // Cleared first, so that only an item opened within this step causes the second pass.
    m_reopenedDuringDrag = false;
    applyPosition(proposed, m_dragIndex, true);
    // The controller opened an item while it heard of this step: the divider follows the pointer.
    if (m_reopenedDuringDrag && m_dragIndex >= 0) {
        m_reopenedDuringDrag = false;
        applyPosition(proposed, m_dragIndex, true);
    }
}

void QOSplitView::dividerReleased(const QPointF &location)
{
    if (m_dragIndex < 0)
        return;
    m_currentEventLocation = location;
    // Must be reset before placeDividers, which keeps a hidden divider's widget alive as long as
    // it is the dragged one.
    m_dragIndex = -1;
    placeDividers();   // a divider that hid during the drag goes now
    // A double click ends without the notification; a plain press and release posts it even if the
    // divider never moved.
    if (m_dragIsDoubleClick)
        return;
    update();
    updateDividers();
    ZKNotificationCenter::defaultCenter().post(kQOSplitViewFinishedDraggingDivider, this);
}
