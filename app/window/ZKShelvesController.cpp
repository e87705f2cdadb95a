/*
 * Manages four collapsible shelves around a window's browser area, using two nested splits: the
 * outer one holds left, the inner split and right, the inner one top, centre and bottom. The calls
 * build on each other: build() makes the splits, loadWindowSettings() finds, converts or creates
 * the record, placeDividers() applies it and restoreModules() fills the shelves once. Later
 * changes flow back into the record, collapsing at once and positions and layouts through a
 * delayed save. Without a record, fallback members hold the shelves' state for this window.
 */
#include "ZKShelvesController.h"
#include "ZKFileBrowserDocument.h"

#include "QOBrowserContainerViewController.h"
#include "QOBrowserWindow.h"
#include "QOModuleViewController.h"
#include "QOPluginSettings.h"
#include "ZKAnimationContext.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuItem.h"
#include "ZKPropertyListNumber.h"
#include "ZKToolbar.h"
#include "ZKToolbarItem.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>

namespace {
using Shelf = QOWindowSettings::Shelf;
// Also used to index arrays by shelf. This order differs from the segments' order below, so a
// segment or tag must go through kShelfOfSegment.
constexpr Shelf kAllShelves[] = {Shelf::Left, Shelf::Right, Shelf::Top, Shelf::Bottom};
// The shelves control's segments and the menu items' tags: 0 left, 1 right, 2 bottom, 3 top.
constexpr Shelf kShelfOfSegment[] = {Shelf::Left, Shelf::Right, Shelf::Bottom, Shelf::Top};
constexpr int kShelfSegmentCount = 4;

// The keys of a split's layout.
const QString kOrientation = QStringLiteral("0");
// One holding priority for each pane of the split.
const QString kPriorities = QStringLiteral("1");
// Running totals of the pane sizes: panes 38 and 300 high give 38 and 338. The dividers' own
// thickness is not counted in.
const QString kTotals = QStringLiteral("2");
// An entry is either a string, the identifier of a module's settings, or a map with these same
// four keys for a nested split.
const QString kEntries = QStringLiteral("3");

// These tests ask for the exact stored type, because QVariant's own conversions would let other
// types through as strings or empty containers.
bool isMap(const QVariant &v) { return v.metaType().id() == QMetaType::QVariantMap; }
bool isString(const QVariant &v) { return v.metaType().id() == QMetaType::QString; }
// Anything but a list reads as an empty one, so a damaged layout yields no entries instead of an
// error.
QVariantList listOf(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

// Any value other than left, bottom or right gives Top, so callers check that the edge is in range
// first.
Shelf shelfOfEdge(QOModulesController::Edge edge)
{
    switch (edge) {
    case QOModulesController::EdgeLeft: return Shelf::Left;
    case QOModulesController::EdgeBottom: return Shelf::Bottom;
    case QOModulesController::EdgeRight: return Shelf::Right;
    default: return Shelf::Top;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

ZKShelvesController::ZKShelvesController(ZKFileBrowserDocument *document) : m_document(document)
{
    // Each start() restarts the running timer, so a burst of changes leads to one save,
    // kSaveDelayMsec after the last of them.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelayMsec);
    connect(&m_timer, &QTimer::timeout, this, &ZKShelvesController::saveShelves);
    registerAction(
        QString::fromLatin1(QOShelfsToggleButton::kToggleShelfAction), [this](QObject *sender) { toggleShelf(sender); },
        [this](QObject *item) {
            // A shelf's menu item is checked while the shelf is open, and offered while the shelf
            // has modules to show.
            auto *action = qobject_cast<QAction *>(item);
            // Items that carry no shelf tag stay enabled and unchecked by this validation.
            if (!action || !ZKMenuItemHasTag(action))
                return true;
            const qint64 tag = ZKMenuItemTag(action);
            if (tag < 0 || tag >= kShelfSegmentCount)
                return true;
            const Shelf shelf = kShelfOfSegment[tag];
            if (m_items[shelf]) {
                action->setCheckable(true);
                action->setChecked(!m_items[shelf]->isCollapsed());
            }
            return shelfHasModules(shelf);
        });
}

ZKShelvesController::~ZKShelvesController()
{
    teardown();
}

void ZKShelvesController::teardown()
{
    // The destructor calls this too, so a teardown done earlier makes the second one a no-op.
    if (m_tornDown)
        return;
    m_tornDown = true;
    // A save still pending is dropped here. To have it written, windowWillClose() must run before
    // teardown.
    m_timer.stop();
    // A split item may outlive this object's use of it; its collapse signals must not reach the
    // record any more.
    for (QOSplitViewItem *item : m_items)
        if (item)
            disconnect(item, nullptr, this, nullptr);
    removeModuleDragView();
}

QOBrowserWindow *ZKShelvesController::browserWindow() const
{
    return m_document->browserWindow();
}

QOPluginHost *ZKShelvesController::pluginHost() const
{
    return m_document->pluginHost();
}

void ZKShelvesController::build(QWidget *centre)
{
    // Each shelf is itself a split whose panes stand one above the other, so it can hold several
    // modules and, through its entries, nested splits.
    auto shelf = [](float priority) {
        auto *controller = new QOSplitViewController;
        controller->splitView()->setVertical(false);
        QOSplitViewItemPtr item = QOSplitViewController::splitViewItemWithViewController(controller);
        item->setHoldingPriority(priority);
        item->setCanCollapse(true);
        return item;
    };

    m_inner = new QOSplitViewController;
    m_inner->splitView()->setVertical(false);
    // The order of adding fixes the divider numbers: divider 0 lies after top and divider 1 before
    // bottom, as dividerOf() assumes. The same holds for left and right in the outer split.
    m_inner->addSplitViewItem(shelf(kShelfPriorityBase - 3));
    m_items[Shelf::Top] = m_inner->splitViewItems().last().get();
    auto centreItem = std::make_shared<QOSplitViewItem>(centre);
    centreItem->setHoldingPriority(kCentrePriority);
    // The centre keeps a minimum in both directions: this one in height, and the one on the inner
    // split's item in width.
    centreItem->setMinimumThickness(kInnerCentreMinimum);
    m_inner->addSplitViewItem(centreItem);
    m_inner->addSplitViewItem(shelf(kShelfPriorityBase - 2));
    m_items[Shelf::Bottom] = m_inner->splitViewItems().last().get();

    QOBrowserWindow *window = browserWindow();
    m_outer = new QOSplitViewController(window);
    m_outer->splitView()->setVertical(true);
    m_outer->addSplitViewItem(shelf(kShelfPriorityBase));
    m_items[Shelf::Left] = m_outer->splitViewItems().last().get();
    QOSplitViewItemPtr inner = QOSplitViewController::splitViewItemWithViewController(m_inner);
    inner->setHoldingPriority(kCentrePriority);
    inner->setMinimumThickness(kOuterCentreMinimum);
    m_outer->addSplitViewItem(inner);
    m_outer->addSplitViewItem(shelf(kShelfPriorityBase - 1));
    m_items[Shelf::Right] = m_outer->splitViewItems().last().get();

    window->setCentralWidget(m_outer->splitView());
    window->setContentViewController(m_outer);

    // From here on each collapse or reopening, whether by a click, a drag or restoring, is written
    // to the record by shelfCollapsedChanged().
    for (Shelf s : kAllShelves)
        connect(m_items[s], &QOSplitViewItem::collapsedChanged, this, [this, s] { shelfCollapsedChanged(s); });
}

void ZKShelvesController::layOutNow(QWidget *widget)
{
    // Qt puts off the resize event of a widget that is not shown yet and marks it with this
    // attribute. Without the event the split's panes would still have their old sizes when
    // positions are worked out.
    if (!widget || !widget->testAttribute(Qt::WA_PendingResizeEvent))
        return;
    QResizeEvent event(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &event);
    // Cleared because the event has now been delivered; otherwise Qt would send it again when the
    // widget is shown.
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
}

void ZKShelvesController::layOutSplitsNow()
{
    // The outer split goes first, since laying it out is what gives the inner split its size.
    layOutNow(outerSplitView());
    layOutNow(innerSplitView());
}

void ZKShelvesController::contentResized()
{
    // A record made for this window holds shares of the content size, so they are worked out again
    // from the new size before the dividers are placed.
    if (m_newWindowSettings)
        placeNewWindowShelves(*m_newWindowSettings);
    placeDividers();
}

void ZKShelvesController::windowWillClose(bool deleting)
{
    // Deleting means something only where there is a record; without one, a pending save still
    // runs.
    deleting = deleting && m_windowSettings;
    // A pending save is carried out now rather than lost with the window. When the record is to be
    // deleted the save is skipped, as it would write to a record about to go.
    if (m_timer.isActive()) {
        m_timer.stop();
        if (!deleting)
            saveShelves();
    }
    if (deleting) {
        m_windowSettings->deleteRecord();
        m_windowSettings.reset();
    }
}

bool ZKShelvesController::shelfHasModules(Shelf shelf) const
{
    // The record is asked first because it can name modules before restoreModules() has made their
    // panes.
    if (m_windowSettings && !m_windowSettings->shelfLayout(shelf).value(kEntries).toList().isEmpty())
        return true;
    // Panes made without a record (no settings store) count as well.
    QOSplitViewController *controller = shelfController(shelf);
    return controller && !controller->splitViewItems().isEmpty();
}

QList<QOModuleViewController *> ZKShelvesController::modulePanesOf(QOSplitViewController *controller)
{
    QList<QOModuleViewController *> out;
    if (!controller)
        return out;
    // Goes down into nested splits where they stand, so the panes come out in layout order.
    // Placeholder panes are included.
    for (const QOSplitViewItemPtr &item : controller->splitViewItems()) {
        if (auto *nested = qobject_cast<QOSplitViewController *>(item->viewController()))
            out << modulePanesOf(nested);
        else if (auto *pane = qobject_cast<QOModuleViewController *>(item->viewController()))
            out << pane;
    }
    return out;
}

QList<QOModuleViewController *> ZKShelvesController::allModulePanes() const
{
    QList<QOModuleViewController *> out;
    for (Shelf s : kAllShelves)
        out << modulePanes(s);
    return out;
}

QList<QOModuleViewController *> ZKShelvesController::modulePanes(Shelf shelf) const
{
    return modulePanesOf(shelfController(shelf));
}

void ZKShelvesController::findShelvesControl(ZKToolbar *bar)
{
    ZKToolbarItem *shelves = bar ? bar->itemWithIdentifier(QOShelfsToolbarItemIdentifier) : nullptr;
    // Without the toolbar item or its view the control becomes null, and validateVisibleItems()
    // then does nothing.
    m_shelvesControl = shelves && shelves->hasView() ? qobject_cast<QOShelfsToggleButton *>(shelves->view()) : nullptr;
    validateVisibleItems();
}

void ZKShelvesController::loadWindowSettings()
{
    QOBrowserWindow *window = browserWindow();
    // The order matters: the window gets its size, its layout passes that on to the central split,
    // and the splits pass it to their panes. Both the conversion and a new record take shares of
    // contentSize(), which would otherwise be out of date.
    layOutNow(window);
    if (QLayout *layout = window->layout())
        layout->activate();
    layOutSplitsNow();

    if (QOWindowSettingsPtr existing = QOWindowSettings::settingsWithIdentifier(m_document->identifier())) {
        m_windowSettings = existing;
        convertWindowSettings(*existing);
    } else {
        createNewWindowSettings();
    }
}

void ZKShelvesController::createNewWindowSettings()
{
    const QSizeF content = contentSize();
    QOPluginSettingsPtr stack = QOPluginSettings::create();
    QOPluginSettingsPtr sidebar = QOPluginSettings::create();
    QOWindowSettingsPtr record = QOWindowSettings::create();
    // One missing record is enough to fall back, since the left shelf's layout has to name both
    // module records.
    if (!stack || !sidebar || !record) {
        // No store: the same shelves, kept for this window only.
        m_fallbackPosition[Shelf::Left] = kNewWindowLeftShelfWidth;
        m_fallbackPosition[Shelf::Right] = 0.7 * content.width();
        m_fallbackPosition[Shelf::Top] = 0.3 * content.height();
        m_fallbackPosition[Shelf::Bottom] = 0.7 * content.height();
        return;
    }
    stack->setBundleIdentifier(kHoldshelfBundle);
    sidebar->setBundleIdentifier(kNavrailBundle);
    record->setIdentifier(m_document->identifier());
    record->setShelfCollapsed(Shelf::Left, false);
    record->setShelfPosition(Shelf::Left, kNewWindowLeftShelfWidth);
    // One total is enough for two entries: it places the divider between them, and the second pane
    // takes the remaining height.
    record->setShelfLayout(Shelf::Left, QVariantMap{{kOrientation, 0},
                                                    {kPriorities, QVariantList{390.0, 380.0}},
                                                    {kTotals, QVariantList{kNewWindowDropStackHeight}},
                                                    {kEntries, QVariantList{stack->identifier(), sidebar->identifier()}}});
    record->setShelfCollapsed(Shelf::Right, true);
    record->setShelfCollapsed(Shelf::Top, true);
    record->setShelfCollapsed(Shelf::Bottom, true);
    // The shelves stored as collapsed still get a position, which is where they stand when first
    // opened.
    placeNewWindowShelves(*record);
    m_windowSettings = record;
    // Remembered a second time so that contentResized() can tell a new window from one with a
    // stored layout.
    m_newWindowSettings = record;
}

void ZKShelvesController::placeNewWindowShelves(QOWindowSettings &record) const
{
    const QSizeF content = contentSize();
    // For a content size of 1000 by 600 this gives right 700, top 180 and bottom 420. Positions
    // are measured from the left or top edge, so 700 leaves the right shelf 300 wide.
    record.setShelfPosition(Shelf::Right, 0.7 * content.width());
    record.setShelfPosition(Shelf::Top, 0.3 * content.height());
    record.setShelfPosition(Shelf::Bottom, 0.7 * content.height());
}

void ZKShelvesController::placeDividers()
{
    QOSplitView *outer = outerSplitView();
    QOSplitView *inner = innerSplitView();
    if (!outer || !inner)
        return;
    // Moving a closed shelf's divider opens it: what the record says is read first.
    bool collapsed[QOWindowSettings::kShelfCount] = {};
    // The copy is needed because opening a shelf reports through shelfCollapsedChanged(), which
    // would overwrite the stored flag before it is used below.
    for (Shelf s : kAllShelves)
        collapsed[s] = shelfCollapsed(s);
    outer->setPosition(shelfPosition(Shelf::Left), 0);
    outer->setPosition(shelfPosition(Shelf::Right) - (shelfCollapsed(Shelf::Left) ? 1 : 0), 1);
    inner->setPosition(shelfPosition(Shelf::Top), 0);
    inner->setPosition(shelfPosition(Shelf::Bottom) - (shelfCollapsed(Shelf::Top) ? 1 : 0), 1);
    // The shelves stored closed close now, before the window is shown: the panes get their width
    // at once, and the divider between two panes is placed in its final room rather than widened
    // when the shelves' modules are made.
    for (Shelf s : kAllShelves)
        if (m_items[s] && collapsed[s])
            m_items[s]->setCollapsed(true);
    // Setting positions and collapsing may leave new resize events waiting. They are delivered at
    // once, the outer split again before the inner.
    layOutNow(outer);
    layOutNow(inner);
}

QOSplitView *ZKShelvesController::outerSplitView() const
{
    return m_outer ? m_outer->splitView() : nullptr;
}

QOSplitView *ZKShelvesController::innerSplitView() const
{
    return m_inner ? m_inner->splitView() : nullptr;
}

QOSplitViewController *ZKShelvesController::shelfController(Shelf shelf) const
{
    // Null before build() and for an item whose content is not a split; callers test for it.
    return m_items[shelf] ? qobject_cast<QOSplitViewController *>(m_items[shelf]->viewController()) : nullptr;
}

QWidget *ZKShelvesController::window() const
{
    return browserWindow();
}

// ---------------------------------------------------------------------------------------------
// Shelves

bool ZKShelvesController::shelfCollapsed(Shelf shelf) const
{
    return m_windowSettings ? m_windowSettings->isShelfCollapsed(shelf) : m_fallbackCollapsed[shelf];
}

double ZKShelvesController::shelfPosition(Shelf shelf) const
{
    return m_windowSettings ? m_windowSettings->shelfPosition(shelf) : m_fallbackPosition[shelf];
}

void ZKShelvesController::setShelfPosition(Shelf shelf, double position)
{
    if (m_windowSettings)
        m_windowSettings->setShelfPosition(shelf, position);
    else
        m_fallbackPosition[shelf] = position;
}

QOSplitView *ZKShelvesController::splitViewOf(Shelf shelf) const
{
    // Together with dividerOf() this locates a shelf's divider: bottom, for instance, is divider 1
    // of the inner split.
    return shelf == Shelf::Left || shelf == Shelf::Right ? outerSplitView() : innerSplitView();
}

int ZKShelvesController::dividerOf(Shelf shelf)
{
    return shelf == Shelf::Left || shelf == Shelf::Top ? 0 : 1;
}

// Left and top close at 0; right and bottom beyond the split's end, at the window's width or height.
double ZKShelvesController::closedPosition(Shelf shelf) const
{
    QOBrowserWindow *window = browserWindow();
    if (!window)
        return 0;
    if (shelf == Shelf::Right)
        return window->frameGeometry().width();
    if (shelf == Shelf::Bottom)
        return window->frameGeometry().height();
    return 0;
}

QSizeF ZKShelvesController::contentSize() const
{
    QOSplitView *content = outerSplitView();
    return content ? QSizeF(content->size()) : QSizeF();
}

void ZKShelvesController::shelfCollapsedChanged(Shelf shelf)
{
    // Only the open or closed state is stored here. The position stays as it was, so that a closed
    // shelf knows where to open again.
    QOSplitViewItem *item = m_items[shelf];
    if (!item)
        return;
    if (m_windowSettings)
        m_windowSettings->setShelfCollapsed(shelf, item->isCollapsed());
    else
        m_fallbackCollapsed[shelf] = item->isCollapsed();
    validateVisibleItems();
}

void ZKShelvesController::validateVisibleItems()
{
    if (!m_shelvesControl)
        return;
    // A selected segment means an open shelf. Segments whose shelf does not exist yet are left as
    // they are.
    for (int segment = 0; segment < kShelfSegmentCount; ++segment)
        if (QOSplitViewItem *item = m_items[kShelfOfSegment[segment]])
            m_shelvesControl->setSelected(!item->isCollapsed(), segment);
}

void ZKShelvesController::toggleShelf(QObject *sender)
{
    // While one toggle is animated others are ignored; the completion handler below clears the
    // flag.
    if (m_togglingShelf)
        return;
    // Stays -1 when no shelf has to move, and the method then ends without setting the flag.
    int target = -1;
    double position = 0;
    auto aim = [&](int segment, bool open) {
        const Shelf shelf = kShelfOfSegment[segment];
        target = segment;
        position = open ? shelfPosition(shelf) : closedPosition(shelf);
    };
    // The control has already changed its own selection, so the clicked segment is the one that
    // disagrees with its shelf. If segment 1 is selected while the right shelf is collapsed, the
    // right shelf opens at its stored position. Should several disagree, the last one is taken.
    if (auto *control = qobject_cast<ZKSegmentedControl *>(sender)) {
        for (int segment = 0; segment < kShelfSegmentCount && segment < control->segmentCount(); ++segment) {
            QOSplitViewItem *item = m_items[kShelfOfSegment[segment]];
            if (!item)
                continue;
            if (control->isSelected(segment) && item->isCollapsed())
                aim(segment, true);
            else if (!control->isSelected(segment) && !item->isCollapsed())
                aim(segment, false);
        }
    } else {
        const auto *action = qobject_cast<const QAction *>(sender);
        // A sender that is not a menu action is asked for a "tag" property. Without that property,
        // or without a sender, the tag is 0 and the left shelf is toggled.
        const qint64 tag = action ? ZKMenuItemTag(action) : (sender ? sender->property("tag").toLongLong() : 0);
        if (tag < 0 || tag >= kShelfSegmentCount) {
            // "-[ZKFileBrowserDocument toggleShelf:] - case should not get here!"
            ZKLog(m_document->metaObject()->className(), "toggleShelf:", QStringLiteral("- case should not get here!"));
            return;
        }
        QOSplitViewItem *item = m_items[kShelfOfSegment[tag]];
        if (!item)
            return;
        // A menu item has no selection to compare, so it simply reverses the shelf's present
        // state.
        aim(int(tag), item->isCollapsed());
    }
    if (target < 0)
        return;
    const Shelf shelf = kShelfOfSegment[target];
    QOSplitView *split = splitViewOf(shelf);
    if (!split)
        return;
    m_togglingShelf = true;
    // The completion may run after this object is gone, hence the guarded pointer instead of a
    // plain capture.
    QPointer<ZKShelvesController> self(this);
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &) { split->setPosition(position, dividerOf(shelf), true); },
                                          [self] {
                                              if (!self)
                                                  return;
                                              // Brings the segments back in step with the shelves,
                                              // including any that were changed while toggles were
                                              // being ignored.
                                              self->validateVisibleItems();
                                              self->m_togglingShelf = false;
                                          });
}

void ZKShelvesController::setAffectedEdge(Edge edge)
{
    // A drag can report the same edge repeatedly; only a change of edge opens or closes anything.
    if (edge == m_affectedEdge)
        return;
    const double outerWidth = outerSplitView() ? outerSplitView()->width() : 0;
    const double innerHeight = innerSplitView() ? innerSplitView()->height() : 0;

    // The shelf to open, its stored position corrected when it would open (nearly) shut.
    bool opening = false;
    Shelf openShelf = Shelf::Left;
    double target = 0;
    // Other values, EdgeNone among them, name no shelf and open nothing.
    if (edge >= EdgeLeft && edge <= EdgeTop) {
        opening = true;
        openShelf = shelfOfEdge(edge);
        const double stored = shelfPosition(openShelf);
        // With an outer width of 1000, a left shelf stored at 3 is moved to 300, and a right one
        // stored at 998, being past 995, to 700. Without this the shelf would open to less than 5
        // pixels and offer no room for a drop.
        switch (openShelf) {
        case Shelf::Left:
            if (stored < 5)
                setShelfPosition(openShelf, 0.3 * outerWidth);
            break;
        case Shelf::Right:
            if (stored > outerWidth - 5)
                setShelfPosition(openShelf, 0.7 * outerWidth);
            break;
        case Shelf::Bottom:
            if (stored > innerHeight - 5)
                setShelfPosition(openShelf, 0.7 * innerHeight);
            break;
        case Shelf::Top:
            if (stored < 5)
                setShelfPosition(openShelf, 0.3 * innerHeight);
            break;
        }
        // Read again, because the switch may just have replaced the stored position.
        target = shelfPosition(openShelf);
    }

    // The shelf this drag opened earlier closes again.
    if (m_uncollapsedEdge >= EdgeLeft && m_uncollapsedEdge <= EdgeTop) {
        // Runs before the new shelf opens and overwrites m_uncollapsedEdge, so moving from one
        // edge to another closes the first shelf and opens the second.
        const Shelf closeShelf = shelfOfEdge(m_uncollapsedEdge);
        QOSplitView *split = splitViewOf(closeShelf);
        // Guarded because the item may be deleted before the animation ends and its completion
        // runs.
        QPointer<QOSplitViewItem> item = m_items[closeShelf];
        const double closed = closeShelf == Shelf::Left || closeShelf == Shelf::Top ? 0 : closedPosition(closeShelf);
        if (split)
            ZKAnimationContext::runAnimationGroup(
                [&](ZKAnimationContext &) { split->setPosition(closed, dividerOf(closeShelf), true); },
                [item] {
                    // Collapsed only after the divider has reached the edge, so that the closing
                    // can be seen.
                    if (item)
                        item->setCollapsed(true);
                });
    }

    if (opening) {
        QOSplitViewItem *item = m_items[openShelf];
        if (item && item->isCollapsed()) {
            if (QOSplitView *split = splitViewOf(openShelf))
                split->setPosition(target, dividerOf(openShelf), true);
            // Remembered so that the next change of edge closes this shelf again.
            m_uncollapsedEdge = edge;
        } else {
            // A shelf the person had open is never closed by a drag.
            m_uncollapsedEdge = EdgeNone;
        }
    }
    // Leaving the edges has already closed the shelf above, so there is nothing more to undo.
    if (edge == EdgeNone)
        m_uncollapsedEdge = EdgeNone;
    m_affectedEdge = edge;
    if (m_dropView)
        m_dropView->update();
}

QRectF ZKShelvesController::targetFrame() const
{
    const QSizeF content = contentSize();
    // A collapsed shelf takes no room, whatever position is stored for it, so the content's own
    // edge stands in for its divider.
    const double left = shelfCollapsed(Shelf::Left) ? 0 : shelfPosition(Shelf::Left);
    const double right = shelfCollapsed(Shelf::Right) ? content.width() : shelfPosition(Shelf::Right);
    const double top = shelfCollapsed(Shelf::Top) ? 0 : shelfPosition(Shelf::Top);
    const double bottom = shelfCollapsed(Shelf::Bottom) ? content.height() : shelfPosition(Shelf::Bottom);
    // y grows upward: the browser area starts above the bottom shelf.
    const double y = shelfCollapsed(Shelf::Bottom) ? 0 : content.height() - shelfPosition(Shelf::Bottom);
    // With content 1000 by 600, left open at 200, bottom open at 420 and the others closed, this
    // is x 200, y 180, width 800, height 420.
    return {left, y, right - left, bottom - top};
}

namespace {
// The overlay sizes itself with its parent.
class QOModuleDropViewSizer : public QObject {
public:
    // Being a child of the overlay, the filter is deleted along with it. The overlay must already
    // have its parent here, as that is the widget watched.
    QOModuleDropViewSizer(QWidget *overlay) : QObject(overlay), m_overlay(overlay) { overlay->parentWidget()->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_overlay->parentWidget())
            m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        // The event is only observed; the parent still handles its own resize.
        return false;
    }

private:
    QWidget *m_overlay;
};
} // namespace

void ZKShelvesController::addModuleDragView()
{
    QOSplitView *content = outerSplitView();
    // There is at most one overlay: starting again while a drag view exists changes nothing.
    if (m_moduleDragViewController || !content)
        return;
    m_dropView = new QOModuleDropView(QRect(), content);
    // The geometry is set by hand once, because the sizer acts only on later resizes of the
    // parent.
    m_dropView->setGeometry(content->rect());
    new QOModuleDropViewSizer(m_dropView);
    m_moduleDragViewController = std::make_unique<QOModuleDragViewController>(this);
    m_moduleDragViewController->setDropView(m_dropView);
    QWidget *view = m_moduleDragViewController->view();
    // The controller's view lies inside the overlay and fills it, with a sizer of its own to
    // follow the overlay's size.
    view->setParent(m_dropView);
    view->setGeometry(m_dropView->rect());
    new QOModuleDropViewSizer(view);
    m_dropView->show();
    view->show();
    // Raised above the split's panes, which would otherwise cover it.
    m_dropView->raise();
}

// Only the overlay goes, and only when there is one: a stray or repeated drag end leaves the
// window's content alone.
void ZKShelvesController::removeModuleDragView()
{
    // Deleting the overlay also deletes its child widgets and sizers. The guarded pointer then
    // clears itself, so a second call skips this.
    if (m_dropView)
        delete m_dropView.data();
    m_moduleDragViewController.reset();
}

// ---------------------------------------------------------------------------------------------
// Persistence

void ZKShelvesController::saveModulesConfiguration()
{
    // After teardown the timer must not start again, as its save would read splits that are being
    // taken down.
    if (!m_tornDown)
        m_timer.start();
}

void ZKShelvesController::saveShelves()
{
    // Only open shelves report a position. A collapsed one has its divider at the edge, and saving
    // that would lose the place to which it should open again.
    for (Shelf s : kAllShelves) {
        QOSplitViewItem *item = m_items[s];
        QOSplitView *split = splitViewOf(s);
        if (item && split && !item->isCollapsed())
            setShelfPosition(s, split->positionOfDividerAtIndex(dividerOf(s)));
    }
    // Without a record the positions just went to the fallback members, and there is nowhere to
    // put layouts.
    if (!m_windowSettings)
        return;
    for (Shelf s : kAllShelves) {
        QOSplitViewController *controller = shelfController(s);
        if (!controller)
            continue;
        // Read from the live panes, so the stored layout is replaced as a whole and not merged
        // with the old one.
        QVariantMap layout;
        getSettingsOfContoller(controller, layout);
        m_windowSettings->setShelfLayout(s, layout);
    }
}

void ZKShelvesController::getSettingsOfContoller(QOSplitViewController *controller, QVariantMap &identifiers)
{
    QOSplitView *split = controller->splitView();
    const bool vertical = split && split->isVertical();
    QVariantList priorities, totals, entries;
    double total = 0;
    for (const QOSplitViewItemPtr &item : controller->splitViewItems()) {
        priorities << double(item->holdingPriority());
        if (QWidget *view = item->view())
            total += item->isCollapsed() ? 0 : (vertical ? view->width() : view->height());
        // A collapsed pane repeats the previous total: panes of 100, a collapsed one and 50 give
        // 100, 100, 150.
        totals << total;
        if (auto *nested = qobject_cast<QOSplitViewController *>(item->viewController())) {
            QVariantMap inner;
            getSettingsOfContoller(nested, inner);
            entries << inner;
        } else if (auto *pane = qobject_cast<QOModuleViewController *>(item->viewController())) {
            // A placeholder stands for an empty split. Leaving it out keeps the entries empty, and
            // restoring then makes a new placeholder by itself.
            if (!pane->isPlaceholder())
                entries << pane->identifier();
        }
    }
    // True means the panes stand side by side and the totals are widths; otherwise they are
    // stacked and the totals are heights.
    identifiers.insert(kOrientation, vertical);
    identifiers.insert(kPriorities, priorities);
    identifiers.insert(kTotals, totals);
    identifiers.insert(kEntries, entries);
}

bool ZKShelvesController::restoreViewController(QOSplitViewController *controller, const QVariant &identifiers)
{
    // Anything but a map counts as an empty layout and leads to a placeholder, which is also how
    // shelves without a record are filled.
    const QVariantMap layout = isMap(identifiers) ? identifiers.toMap() : QVariantMap();
    QOSplitView *split = controller->splitView();
    split->setVertical(layout.value(kOrientation).toBool());
    const QVariantList entries = listOf(layout.value(kEntries));
    const QVariantList priorities = listOf(layout.value(kPriorities));
    const QVariantList totals = listOf(layout.value(kTotals));
    const bool copied = m_windowSettings && m_windowSettings->cloned();

    // Nested splits are collected first and filled only after this level's panes are added and its
    // dividers placed.
    QList<std::pair<QOSplitViewController *, QVariant>> nested;
    bool made = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariant &entry = entries.at(i);
        QOSplitViewItemPtr item;
        if (isMap(entry)) {
            auto *inner = new QOSplitViewController;
            item = QOSplitViewController::splitViewItemWithViewController(inner);
            nested.append({inner, entry});
        } else if (isString(entry)) {
            const QOPluginSettingsPtr settings = QOPluginSettings::settingsWithIdentifier(entry.toString());
            // Settings that no longer exist and bundles on the skip list produce no pane; the loop
            // goes on with the next entry.
            if (settings && !kSkippedModuleBundles.contains(settings->bundleIdentifier())) {
                auto *pane = new QOModuleViewController(settings, pluginHost(), copied);
                pluginHost()->addModulePlugin(pane->plugin());
                item = std::make_shared<QOSplitViewItem>(pane->view(), pane);
            }
        }
        if (item) {
            // A pane's priority stands at its entry's index, whatever was skipped before it.
            if (i < priorities.size() && ZKPropertyListIsNumber(priorities.at(i)))
                item->setHoldingPriority(priorities.at(i).toFloat());
            controller->addSplitViewItem(item);
            made = true;
        }
        // Divider i - 1 lies between entries i - 1 and i, so it can be placed only once entry i
        // has been added. The total after the last entry is not used.
        if (i > 0 && i - 1 < totals.size() && ZKPropertyListIsNumber(totals.at(i - 1))) {
            const int divider = int(i - 1);
            // A divider the split does not have (entries were skipped) is not moved.
            if (divider < split->dividerCount()) {
                const double t = totals.at(i - 1).toDouble();
                // The totals leave out the dividers, each counted as one pixel here, so the
                // divider's own index is added. Totals 38 and 338 put divider 0 at 38 and divider
                // 1 at 339. Each is first set one pixel short and then moved to its place.
                split->setPosition(t + divider - 1, divider);
                split->setPosition(t + divider, divider, true);
            }
        }
    }
    if (!nested.isEmpty()) {
        for (const auto &[inner, innerLayout] : std::as_const(nested))
            restoreViewController(inner, innerLayout);
    } else if (!made) {
        // An empty split gets a placeholder pane, but `made` stays false, and restoreModules()
        // collapses the shelf on that account.
        auto *placeholder = new QOModuleViewController;
        controller->addSplitViewItem(std::make_shared<QOSplitViewItem>(placeholder->view(), placeholder));
    }
    return made;
}

// Without a settings store a new window still gets its left shelf: the drop stack 38 high over
// the sidebar, neither of them saved.
bool ZKShelvesController::makeUnsavedNewWindowShelf(QOSplitViewController *controller)
{
    controller->splitView()->setVertical(false);
    // The same two bundles and priorities as createNewWindowSettings() stores, so a window looks
    // alike with and without a settings store; keep the two in step.
    const std::pair<QString, float> panes[] = {{kHoldshelfBundle, 390}, {kNavrailBundle, 380}};
    for (const auto &[bundle, priority] : panes) {
        auto *pane = new QOModuleViewController(bundle, pluginHost());
        pluginHost()->addModulePlugin(pane->plugin());
        auto item = std::make_shared<QOSplitViewItem>(pane->view(), pane);
        item->setHoldingPriority(priority);
        controller->addSplitViewItem(item);
    }
    controller->splitView()->setPosition(kNewWindowDropStackHeight, 0);
    return true;
}

void ZKShelvesController::restoreModules()
{
    // Runs once for a window, since a second run would add all panes again beside the first ones.
    if (m_updated || m_tornDown)
        return;
    bool made[QOWindowSettings::kShelfCount] = {};
    for (Shelf s : kAllShelves) {
        QOSplitViewController *controller = shelfController(s);
        if (!controller)
            continue;
        // Without a record the left shelf gets its standard modules, while the other three get an
        // empty layout and therefore end up collapsed.
        if (m_windowSettings)
            made[s] = restoreViewController(controller, m_windowSettings->shelfLayout(s));
        else if (s == Shelf::Left)
            made[s] = makeUnsavedNewWindowShelf(controller);
        else
            made[s] = restoreViewController(controller, QVariant());
    }
    bool changed = false;
    for (Shelf s : kAllShelves)
        if (QOSplitViewItem *item = m_items[s]) {
            // A shelf without modules is closed even if the record says open. Setting the state
            // reports back, so the record then says closed as well.
            const bool collapsed = shelfCollapsed(s) || !made[s];
            // Compared before the state is set, as afterwards the two would agree.
            changed = changed || collapsed != item->isCollapsed();
            item->setCollapsed(collapsed);
        }
    // Opening or closing a shelf changes the room left to the browser panes, so the divider
    // between them has to be placed anew.
    if (changed)
        if (QOBrowserContainerViewController *container = m_document->container())
            container->placeDividerAgain();
    m_updated = true;
    validateVisibleItems();
    // Panes restored as copies name new module records: the layout is written with them.
    if (m_windowSettings && m_windowSettings->cloned())
        saveModulesConfiguration();
}

// ---------------------------------------------------------------------------------------------
// Conversion of whole-window layouts of earlier versions

namespace {
// What the conversion finds out about one shelf, in the terms in which a record stores it. Without
// further facts a shelf is collapsed and empty.
struct ShelfState {
    bool collapsed = true;
    double position = 0;
    QVariantMap layout;
};

// One level of the path to the browser's marker.
struct Level {
    QVariantMap layout;
    bool sideBySide = false;
    QVariantList priorities, totals, entries;
    int k = 0;   // the position of the entry leading to the marker
    int count() const { return int(entries.size()); }
    // The last running total is the extent of the whole level, from which default positions are
    // taken as shares.
    double last() const { return totals.isEmpty() ? 0 : totals.last().toDouble(); }
};

// Searches depth first and returns the entry indexes from the outermost level inward. For entries
// A and a nested split of B and the marker, the path is 1, 1. Without a match `path` is left
// untouched.
bool findMarker(const QVariantMap &layout, const QString &marker, QList<int> &path)
{
    const QVariantList entries = listOf(layout.value(kEntries));
    for (int k = 0; k < entries.size(); ++k) {
        const QVariant &entry = entries.at(k);
        if (isMap(entry)) {
            QList<int> sub;
            if (findMarker(entry.toMap(), marker, sub)) {
                path = QList<int>{k} + sub;
                return true;
            }
        } else if (isString(entry) && entry.toString() == marker) {
            path = {k};
            return true;
        }
    }
    return false;
}

QVariantMap preIdentifiers(const Level &l)
{
    // A single nested split before the marker becomes the shelf's layout itself; wrapping it would
    // add a level with only one entry. Otherwise the entries before the marker are cut out
    // together with their priorities and totals.
    if (l.k == 1 && isMap(l.entries.value(0)))
        return l.entries.value(0).toMap();
    return {{kOrientation, l.sideBySide}, {kPriorities, l.priorities.mid(0, l.k)}, {kTotals, l.totals.mid(0, l.k)},
            {kEntries, l.entries.mid(0, l.k)}};
}

QVariantMap postIdentifiers(const Level &l)
{
    // A count of k + 2 means that exactly one entry follows the marker, and a nested split there
    // is again used directly.
    if (l.count() == l.k + 2 && isMap(l.entries.value(l.count() - 1)))
        return l.entries.value(l.count() - 1).toMap();
    return {{kOrientation, l.sideBySide}, {kPriorities, l.priorities.mid(l.k + 1)}, {kTotals, l.totals.mid(l.k + 1)},
            {kEntries, l.entries.mid(l.k + 1)}};
}

ShelfState before(const Level &l)
{
    // The total before the marker is where the browser area begins. With totals 200, 900, 1200 and
    // the marker at 1 the shelf is open at 200; with the marker at 0 it is collapsed at 0.3 of
    // 1200, which is 360.
    if (l.k > 0)
        return {false, l.totals.at(l.k - 1).toDouble(), preIdentifiers(l)};
    return {true, 0.3 * l.last(), {}};
}

ShelfState after(const Level &l)
{
    // The marker's own total is where the browser area ends: 900 for the marker at 1 in that
    // example. If the marker is the last entry, nothing follows it and the shelf is collapsed at
    // 0.7 of the extent.
    if (l.k == l.count() - 1)
        return {true, 0.7 * l.last(), {}};
    return {false, l.totals.at(l.k).toDouble(), postIdentifiers(l)};
}

// Level j+1 of a deeper pair: opens the collapsed ones of (first, second) from it.
void readDeeper(const Level &l, ShelfState &first, ShelfState &second)
{
    // Only a shelf still collapsed is filled from here; what an outer level has given is kept.
    if (first.collapsed && l.k > 0)
        first = {false, l.totals.at(l.k - 1).toDouble(), preIdentifiers(l)};
    if (second.collapsed && l.k != l.count() - 1)
        second = {false, l.totals.at(l.k).toDouble() + (first.collapsed ? 0 : first.position), postIdentifiers(l)};
}
} // namespace

void ZKShelvesController::convertWindowSettings(QOWindowSettings &settings)
{
    // A record without an orientation has no old layout, or had it converted before, since a
    // finished conversion empties this map.
    const QVariantMap old = settings.moduleIdentifiers();
    if (!old.contains(kOrientation))
        return;
    // Each use comes before the first setter is called, so a layout that cannot be converted
    // leaves the record unchanged.
    auto giveUp = [&](const QString &why) {
        ZKLog("ZKFileBrowserDocument", "convertWindowSettings:",
              ZKStringWithFormat(QStringLiteral("old window layout of %@ left as it is: %@"), settings.identifier(), why));
    };
    QList<int> path;
    if (!findMarker(old, QOModuleViewController::placeholderIdentifier(), path))
        return giveUp(QStringLiteral("it does not say where the browser is"));

    QList<Level> levels;
    QVariantMap layout = old;
    for (int j = 0; j < path.size(); ++j) {
        Level l;
        l.layout = layout;
        l.sideBySide = layout.value(kOrientation).toBool();
        l.priorities = listOf(layout.value(kPriorities));
        l.totals = listOf(layout.value(kTotals));
        l.entries = listOf(layout.value(kEntries));
        l.k = path.at(j);
        // This check is what allows before(), after() and the other helpers to index the arrays by
        // entry without testing again.
        if (l.totals.size() < l.entries.size() || l.priorities.size() < l.entries.size())
            return giveUp(QStringLiteral("its arrays are shorter than its entries"));
        for (const QVariant &t : std::as_const(l.totals))
            if (!ZKPropertyListIsNumber(t))
                return giveUp(QStringLiteral("a running total is not a number"));
        levels.append(l);
        // An entry on the path that is not its end is certainly a map, because findMarker() went
        // down through it.
        if (j + 1 < path.size())
            layout = l.entries.at(l.k).toMap();
    }

    const QSizeF content = contentSize();
    ShelfState left, right, top, bottom;
    const bool sideBySide = levels.first().sideBySide;
    // Levels 0 and 2 give the pair along the whole layout's axis, levels 1 and 3 the other pair.
    ShelfState &a1 = sideBySide ? left : top, &a2 = sideBySide ? right : bottom;
    ShelfState &b1 = sideBySide ? top : left, &b2 = sideBySide ? bottom : right;
    // Used only when the layout has a single level, which says nothing about the other axis; the
    // window's present size then supplies the extent.
    const double across = sideBySide ? content.height() : content.width();
    a1 = before(levels.at(0));
    a2 = after(levels.at(0));
    if (levels.size() < 2) {
        // The layout has no modules on this axis, so both shelves start closed and empty. At an
        // extent of 600 they would open at 180 and 420.
        b1 = {true, 0.3 * across, {}};
        b2 = {true, 0.7 * across, {}};
    } else {
        b1 = before(levels.at(1));
        b2 = after(levels.at(1));
        // Deeper levels are consulted only for a shelf that is still closed, and the fourth only
        // after the third has been read. Levels beyond the fourth add nothing.
        if ((a1.collapsed || a2.collapsed) && levels.size() >= 3) {
            readDeeper(levels.at(2), a1, a2);
            if ((b1.collapsed || b2.collapsed) && levels.size() >= 4)
                readDeeper(levels.at(3), b1, b2);
        }
    }

    const std::pair<Shelf, ShelfState *> results[] = {{Shelf::Left, &left}, {Shelf::Right, &right}, {Shelf::Top, &top}, {Shelf::Bottom, &bottom}};
    // Everything has been worked out by now, so the three values of each of the four shelves are
    // written together.
    for (const auto &[shelf, state] : results) {
        settings.setShelfCollapsed(shelf, state->collapsed);
        settings.setShelfPosition(shelf, state->position);
        settings.setShelfLayout(shelf, state->layout);
    }
    // Emptied last, which marks the record as converted: the next load finds no orientation key
    // and keeps the shelves as stored.
    settings.setModuleIdentifiers(QVariantMap());
}
