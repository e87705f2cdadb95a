/*
 * Draws a row of tabs and turns mouse and drag input into calls on its delegates; it holds only
 * the items, titles and selection last fetched by reloadTabBar(), and changes no tab itself. A
 * press records what was hit, moves decide between sliding the tab and starting a drag, and the
 * release reports a click, a close or a reorder. Tab drags are kept in a process-wide table under
 * a numeric key, and the mime data carries just that key. A dropping bar uses the key to find the
 * description and the source bar, so the entry must exist for as long as the drag loop runs.
 */
#include "ZKTabBarContainer.h"

#include "ZKDragDropUtils.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

// A tab drag of this process: its description and the bar and item it left from.
struct ZKTabBarContainer::TabDrag {
    QVariant dragObject;
    // Becomes null when the bar dies during the drag; lookups then treat the whole drag as void.
    QPointer<ZKTabBarContainer> source;
    // Shared ownership keeps the item valid for the drop even if the source bar reloads its list
    // in the meantime.
    ZKTabBarItemPtr item;
};

namespace {
// The table holds plain pointers. Each entry belongs to the startTabDrag() call that inserted it
// and is removed there before the object goes out of scope.
QHash<quint64, ZKTabBarContainer::TabDrag *> &tabDrags()
{
    static QHash<quint64, ZKTabBarContainer::TabDrag *> drags;
    return drags;
}

// Yields 0 for null data, for another format and for text that is not a number. Real keys start at
// 1, so 0 finds no entry in the table.
quint64 dragKey(const QMimeData *data)
{
    return data && data->hasFormat(kZKTabBarTabMimeType) ? data->data(kZKTabBarTabMimeType).toULongLong() : 0;
}

void postDragEvent(ZKTabBarContainer *bar, bool started)
{
    ZKNotificationCenter::defaultCenter().post(ZKTabBarDragEventNotification, bar, {{kZKTabBarDragEventStartedKey, started}});
}

// Whether a point of the screen lies on a window of this program.
bool isOverOurWindow(const QPoint &globalPos)
{
    // The frame geometry includes the title bar and borders, so letting a tab go over a window's
    // title bar still counts as being over that window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->frameGeometry().contains(globalPos))
            return true;
    return false;
}
} // namespace

ZKTabBarContainer::ZKTabBarContainer(ZKTabBarDelegateMgr *delegateMgr, QWidget *parent)
    : QWidget(parent), m_delegateMgr(delegateMgr)
{
    setAcceptDrops(true);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_springTimer.setSingleShot(true);
    m_springTimer.setInterval(kSpringLoadInterval);
    connect(&m_springTimer, &QTimer::timeout, this, &ZKTabBarContainer::springLoad);
    // A reload request refetches everything. The direct call below covers a delegate that was set
    // before the bar was built.
    if (m_delegateMgr)
        connect(m_delegateMgr, &ZKTabBarDelegateMgr::reloadRequested, this, &ZKTabBarContainer::reloadTabBar);
    reloadTabBar();
}

ZKTabBarContainer::~ZKTabBarContainer()
{
    // Voids drags that started here before the rest of the destruction runs, so that a lookup made
    // meanwhile no longer finds this bar as a source.
    for (auto it = tabDrags().begin(); it != tabDrags().end(); ++it)
        if ((*it)->source == this)
            (*it)->source = nullptr;
}

// Replaces items, selection and titles together, so m_titles stays parallel to m_items. Titles are
// cached here and painting does not ask for them; a changed title shows only after another reload.
// Without a delegate the bar becomes empty.
void ZKTabBarContainer::reloadTabBar()
{
    ZKTabBarDelegateProtocol *delegate = m_delegateMgr ? m_delegateMgr->delegate() : nullptr;
    ZKTabBarItemPtr selected;
    m_items = delegate ? delegate->tabBar_itemArray(&selected) : QList<ZKTabBarItemPtr>{};
    // The match is by pointer, so the selected item must be one of the objects in the returned
    // list. A different object naming the same tab gives -1, and no tab is drawn as selected.
    m_selected = selected ? m_items.indexOf(selected) : -1;
    m_titles.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_titles << (itemDelegate(i) ? itemDelegate(i)->tabbItem_titleForItem(m_items[i].get()) : QString());
    update();
}

qsizetype ZKTabBarContainer::selectedIndex() const
{
    return m_selected;
}

QString ZKTabBarContainer::titleAt(qsizetype index) const
{
    return m_titles.value(index);
}

// Null for an index out of range, -1 included, and for an item whose delegate was cleared. Callers
// rely on this and pass the result of tabAt() without checking it; a non-null result also proves
// that m_items[index] exists.
ZKTabBarItemDelegateProtocol *ZKTabBarContainer::itemDelegate(qsizetype index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index]->delegate() : nullptr;
}

bool ZKTabBarContainer::isRemovable(qsizetype index) const
{
    ZKTabBarItemDelegateProtocol *d = itemDelegate(index);
    return d && d->tabbItem_itemIsRemovable(m_items[index].get());
}

QRect ZKTabBarContainer::tabRect(qsizetype index) const
{
    if (index < 0 || index >= m_items.size())
        return {};
    // Tabs share the width equally up to the cap, packed from the left. At a width of 1000, three
    // tabs get 220 each (333 capped) and leave 340 empty, while eight get 125 each.
    const int w = int(qMin<qsizetype>(kMaxTabWidth, width() / qMax<qsizetype>(1, m_items.size())));
    return QRect(int(index) * w, 0, w, height());
}

QRect ZKTabBarContainer::closeButtonRect(qsizetype index) const
{
    const QRect r = tabRect(index);
    if (r.isEmpty() || !isRemovable(index))
        return {};
    // In a 26 high bar the centre is y 12, so the 14 pixel button starts at y 5. An empty
    // rectangle stands for "no button" and contains no point, so hit tests need no separate check.
    return QRect(r.left() + 6, r.center().y() - kCloseButtonSize / 2, kCloseButtonSize, kCloseButtonSize);
}

qsizetype ZKTabBarContainer::tabAt(const QPoint &pos) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (tabRect(i).contains(pos))
            return i;
    return -1;
}

// Returns a gap, not a tab: the first tab whose middle lies right of the point. With three tabs of
// 220 the middles are 109, 329 and 549, so x 150 gives 1 and x 600 gives 3, after the last tab.
// The vertical position plays no part, which lets a tab be moved with the pointer slightly off the
// bar.
qsizetype ZKTabBarContainer::insertIndexAt(const QPoint &pos) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (pos.x() < tabRect(i).center().x())
            return i;
    return m_items.size();
}

bool ZKTabBarContainer::drawsInactive() const
{
    ZKTabBarDelegateProtocol *delegate = m_delegateMgr ? m_delegateMgr->delegate() : nullptr;
    return delegate && delegate->tabBar_buttonBarDrawInactive();
}

QSize ZKTabBarContainer::sizeHint() const
{
    return QSize(kMaxTabWidth * int(qMax<qsizetype>(1, m_items.size())), kTabBarHeight);
}

QSize ZKTabBarContainer::minimumSizeHint() const
{
    // A minimum width of 0 lets the bar shrink with its pane however many tabs it has; tabRect()
    // then narrows the tabs.
    return QSize(0, kTabBarHeight);
}

void ZKTabBarContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const bool inactive = drawsInactive();
    p.fillRect(rect(), pal.color(QPalette::Window).darker(108));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        // Leaves two pixels free above the tab and one column at its right. The outline's
        // one-pixel pen reaches one pixel past the rectangle's size, so it fills that column; its
        // bottom is pulled in by one for the same reason.
        const QRect r = tabRect(i).adjusted(0, 2, -1, 0);
        const bool selected = i == m_selected;
        QColor fill = selected ? pal.color(QPalette::Base) : pal.color(QPalette::Window);
        if (selected && inactive)
            fill = fill.darker(104);
        p.fillRect(r, fill);
        p.setPen(pal.color(QPalette::Mid));
        p.drawRect(r.adjusted(0, 0, 0, -1));
        QColor text = pal.color(QPalette::WindowText);
        // Three strengths: 0.55 for every title of an inactive bar, 0.8 for unselected tabs of an
        // active one, and full for its selected tab.
        if (inactive || !selected)
            text.setAlphaF(inactive ? 0.55f : 0.8f);
        p.setPen(text);
        const QRect close = closeButtonRect(i);
        // The title starts after the close button if there is one. For a 220 wide first tab that
        // is x 25 with a button and 8 without, leaving 185 or 202 pixels to elide the title into.
        const int left = close.isEmpty() ? r.left() + 8 : close.right() + 6;
        const QRect textRect(left, r.top(), r.right() - left - 8, r.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignHCenter,
                   fontMetrics().elidedText(m_titles.value(i), Qt::ElideMiddle, textRect.width()));
        if (!close.isEmpty()) {
            const QRect x = close.adjusted(3, 3, -3, -3);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
        }
    }
    if (m_dropIndicator >= 0) {
        // The indicator is a gap index, so it may equal the number of tabs; it is then drawn at
        // the right edge of the last tab, or at 0 on an empty bar.
        const int x = m_dropIndicator < m_items.size() ? tabRect(m_dropIndicator).left()
                                                      : (m_items.isEmpty() ? 0 : tabRect(m_items.size() - 1).right());
        p.fillRect(QRect(x - 1, 0, 3, height()), pal.color(QPalette::Highlight));
    }
}

void ZKTabBarContainer::mousePressEvent(QMouseEvent *event)
{
    ZKTabBarDelegateProtocol *delegate = m_delegateMgr ? m_delegateMgr->delegate() : nullptr;
    // Comes before the hit test and for every button, so a right or middle press activates the
    // pane too. The tab index is taken afterwards, from the items as they stand once the delegate
    // has reacted.
    if (delegate)
        delegate->tabBar_activateOnMouseDown();
    const QPoint pos = event->position().toPoint();
    const qsizetype index = tabAt(pos);
    if (event->button() == Qt::MiddleButton) {
        if (ZKTabBarItemDelegateProtocol *d = itemDelegate(index); d && isRemovable(index)) {
            // The copy keeps the item alive through the call: the delegate may reload the bar in
            // answer, which replaces m_items. The middle button acts on the press and leaves no
            // pressed state behind.
            const ZKTabBarItemPtr item = m_items[index];
            d->tabbItem_itemWasRemoved(item.get());
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = pos;
    // May be -1 for the empty bar; the move and release handlers then do nothing.
    m_pressedTab = index;
    m_pressOnClose = closeButtonRect(index).contains(pos);
    m_movingTab = false;
}

void ZKTabBarContainer::mouseMoveEvent(QMouseEvent *event)
{
    // A press on the close button never turns into a move, so a slip of the hand there cannot
    // reorder tabs.
    if (!(event->buttons() & Qt::LeftButton) || m_pressedTab < 0 || m_pressOnClose)
        return;
    const QPoint pos = event->position().toPoint();
    // The distance matters only until the move begins. After that the tab follows the pointer even
    // when it comes back to where it was pressed.
    if (!m_movingTab && !ZKDragDropUtils::isDragDistance(m_pressPos, pos))
        return;
    m_movingTab = true;
    // Away from the bar the tab leaves it as a drag; along it the tab moves.
    if (pos.y() < -height() || pos.y() > 2 * height()) {
        const qsizetype index = m_pressedTab;
        m_pressedTab = -1;
        m_dropIndicator = -1;
        update();
        startTabDrag(index);
        return;
    }
    m_dropIndicator = insertIndexAt(pos);
    update();
}

void ZKTabBarContainer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressedTab < 0)
        return;
    const QPoint pos = event->position().toPoint();
    const qsizetype index = m_pressedTab;
    // The state is reset before any delegate is called, since the delegate may reload the bar or
    // bring in further events.
    m_pressedTab = -1;
    m_dropIndicator = -1;
    ZKTabBarItemDelegateProtocol *d = itemDelegate(index);
    const ZKTabBarItemPtr item = index < m_items.size() ? m_items[index] : nullptr;
    if (m_movingTab) {
        m_movingTab = false;
        ZKTabBarDelegateProtocol *delegate = m_delegateMgr ? m_delegateMgr->delegate() : nullptr;
        if (delegate) {
            // The target is a gap counted with the moved tab still in its old place. With 220 wide
            // tabs, tab 0 released at x 350 gives reorder(0, 2), meaning between tabs 1 and 2. The
            // reload fetches the order the delegate settled on.
            delegate->tabBar_reorder(index, insertIndexAt(pos));
            reloadTabBar();
        }
        update();
        return;
    }
    // Letting go over another tab or outside the bar cancels the click, as with ordinary buttons.
    if (!d || tabAt(pos) != index)
        return;
    // A press on the close button must also end on it; ending elsewhere on the same tab neither
    // closes nor selects.
    if (m_pressOnClose) {
        if (closeButtonRect(index).contains(pos) && isRemovable(index))
            d->tabbItem_itemWasRemoved(item.get());
        return;
    }
    d->tabbItem_itemWasClicked(item.get());
}

void ZKTabBarContainer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (tabAt(event->position().toPoint()) >= 0) {
        // Qt sends a double click in place of the second press. Handing it on as a press makes two
        // quick clicks on a tab count as two clicks, since the release that follows needs
        // m_pressedTab.
        mousePressEvent(event);
        return;
    }
    if (ZKTabBarDelegateProtocol *delegate = m_delegateMgr ? m_delegateMgr->delegate() : nullptr)
        delegate->tabBar_doubleClickOnBar();
}

void ZKTabBarContainer::contextMenuEvent(QContextMenuEvent *event)
{
    const qsizetype index = tabAt(event->pos());
    ZKTabBarItemDelegateProtocol *d = itemDelegate(index);
    if (!d)
        return;
    // The delegate hands over ownership. exec() returns only once the menu has closed, so it can
    // be deleted at the end of this scope.
    std::unique_ptr<QMenu> menu(d->tabbItem_contextualMenuForItem(m_items[index].get()));
    if (menu)
        menu->exec(event->globalPos());
}

bool ZKTabBarContainer::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const qsizetype index = tabAt(help->pos());
        ZKTabBarItemDelegateProtocol *d = itemDelegate(index);
        const QString tip = d ? d->tabbItem_tooltipForItem(m_items[index].get()) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, tabRect(index));
        return true;
    }
    return QWidget::event(event);
}

Qt::DropAction ZKTabBarContainer::beginDraggingSession(QDrag *drag)
{
    return drag->exec(Qt::MoveAction);
}

// Runs a whole tab drag: registers it, blocks in the drag loop, unregisters it, then handles a
// drop outside the program. An invalid description means the tab cannot be dragged, and no
// notification is posted.
void ZKTabBarContainer::startTabDrag(qsizetype index)
{
    ZKTabBarItemDelegateProtocol *d = itemDelegate(index);
    const QVariant object = d ? d->tabbItem_dragObject(m_items[index].get()) : QVariant();
    if (!object.isValid())
        return;
    static quint64 nextKey = 0;
    const quint64 key = ++nextKey;
    // Lives on this stack frame for exactly as long as the drag loop; dropEvent() reads it through
    // the table while this call is still waiting.
    auto tabDrag = std::make_unique<TabDrag>(TabDrag{object, this, m_items[index]});
    tabDrags().insert(key, tabDrag.get());
    auto *data = new QMimeData;
    data->setData(kZKTabBarTabMimeType, QByteArray::number(key));
    // The rectangle and the picture are taken before the drag, while the tab is still in the bar;
    // a drop may move or remove it.
    const QRect startRect(mapToGlobal(tabRect(index).topLeft()), tabRect(index).size());
    const QPixmap image = grab(tabRect(index));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(image);
    postDragEvent(this, true);
    // The drag loop handles other events, so the bar can be destroyed during it. The table entry
    // is removed before this check because it must go in either case; after it, nothing may touch
    // a deleted bar.
    const QPointer<ZKTabBarContainer> self(this);
    const Qt::DropAction action = beginDraggingSession(drag);
    tabDrags().remove(key);
    if (!self)
        return;
    postDragEvent(this, false);
    // An ignored drop over one of our own windows is a refusal and leaves the tab where it was.
    if (action == Qt::IgnoreAction && !isOverOurWindow(QCursor::pos())) {
        // Dropped outside every window: a new window for the tab.
        QAction sender;
        sender.setData(QVariantMap{{QStringLiteral("dragObject"), object},
                                   {QStringLiteral("image"), image},
                                   {QStringLiteral("startRect"), startRect}});
        // The sender exists only for this call, so the action's handler must read its data at once
        // and not keep the pointer.
        ZKResponderChain::tryToPerform(QStringLiteral("newWindowFromTabDropAction:"), &sender, this);
    }
}

QVariant ZKTabBarContainer::dragObjectForMimeData(const QMimeData *data)
{
    // The bar may be null here, and the description is then withheld even though the entry still
    // exists.
    const TabDrag *drag = tabDrags().value(dragKey(data));
    return drag && drag->source ? drag->dragObject : QVariant();
}

void ZKTabBarContainer::dragEnterEvent(QDragEnterEvent *event)
{
    handleFileDragMove(event);
}

void ZKTabBarContainer::dragMoveEvent(QDragMoveEvent *event)
{
    handleFileDragMove(event);
}

void ZKTabBarContainer::dragLeaveEvent(QDragLeaveEvent *)
{
    m_springTimer.stop();
    m_springTab = -1;
    m_dropIndicator = -1;
    update();
}

// Serves both enter and move, and settles the action, the drop indicator and spring loading for
// the current point. Tab drags are tested first; a tab drag whose entry or source has gone is
// refused rather than treated as files.
void ZKTabBarContainer::handleFileDragMove(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(kZKTabBarTabMimeType)) {
        if (!dragObjectForMimeData(data).isValid()) {
            event->ignore();
            return;
        }
        m_dropIndicator = insertIndexAt(pos);
        update();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (!ZKDragDropUtils::hasFileTypes(data)) {
        event->ignore();
        return;
    }
    const qsizetype index = tabAt(pos);
    if (ZKTabBarItemDelegateProtocol *d = itemDelegate(index)) {
        const ZKDragInfoPtr info = ZKDragInfo::dragInfo(data, event->possibleActions(), event->modifiers(), event->source());
        const ZKDragOperation op = d->tabbItem_dragOperation(info, m_items[index].get());
        // The timer is started only on arriving at another tab, so small movements within one do
        // not postpone it. As m_springTab stays set after the timer has fired, the tab is not
        // selected again until the drag leaves it and returns.
        if (index != m_springTab) {
            m_springTab = index;
            m_springTimer.stop();
            if (d->tabbItem_canSpringLoad(info, m_items[index].get()))
                m_springTimer.start();
        }
        m_dropIndicator = -1;
        update();
        // The refusal comes after the timer was armed, so a tab that does not take the files can
        // still open under the drag.
        if (op == ZKDragOperationNone) {
            event->ignore();
            return;
        }
        event->setDropAction(ZKDragDropUtils::dropActionForOperation(op));
        event->accept();
        return;
    }
    // The empty bar: the items open as tabs.
    m_springTimer.stop();
    m_springTab = -1;
    // Marks the gap after the last tab, which is where dropEvent() puts such files by passing -1.
    m_dropIndicator = m_items.size();
    update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZKTabBarContainer::springLoad()
{
    // The tab may have gone since the timer started; itemDelegate() then gives null and nothing
    // happens.
    if (ZKTabBarItemDelegateProtocol *d = itemDelegate(m_springTab))
        d->tabbItem_itemWasClicked(m_items[m_springTab].get());
}

void ZKTabBarContainer::dropEvent(QDropEvent *event)
{
    m_springTimer.stop();
    m_springTab = -1;
    m_dropIndicator = -1;
    update();
    const QPoint pos = event->position().toPoint();
    const QMimeData *data = event->mimeData();
    ZKTabBarDelegateProtocol *delegate = m_delegateMgr ? m_delegateMgr->delegate() : nullptr;
    if (!delegate) {
        event->ignore();
        return;
    }
    if (data->hasFormat(kZKTabBarTabMimeType)) {
        TabDrag *drag = tabDrags().value(dragKey(data));
        // A tab whose bar (or window) has gone meanwhile is ignored.
        if (!drag || !drag->source) {
            event->ignore();
            return;
        }
        const qsizetype to = insertIndexAt(pos);
        if (drag->source == this) {
            // The index is looked up now from the item itself, because the one at the start of the
            // drag may be stale after a reload.
            delegate->tabBar_reorder(m_items.indexOf(drag->item), to);
            reloadTabBar();
        } else {
            // The source's delegate is fetched before the drop, since opening the tab here may
            // change the other bar. The new bar takes the tab first and the old one lets go
            // afterwards. Neither bar is reloaded here; that is left to the owners' reload
            // requests.
            ZKTabBarContainer *source = drag->source;
            ZKTabBarDelegateProtocol *sourceDelegate = source->m_delegateMgr ? source->m_delegateMgr->delegate() : nullptr;
            delegate->tabBar_performDrop(drag->dragObject, to);
            // A move is not a close: the old bar lets the tab go unrecorded, unless it was its last.
            if (sourceDelegate)
                sourceDelegate->tabBar_removeMovedItem(drag->item.get());
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    const ZKFileDescList descs = ZKDragDropUtils::readDescs(data);
    if (descs.isEmpty()) {
        event->ignore();
        return;
    }
    const qsizetype index = tabAt(pos);
    if (ZKTabBarItemDelegateProtocol *d = itemDelegate(index)) {
        const ZKDragInfoPtr info = ZKDragInfo::dragInfo(data, event->possibleActions(), event->modifiers(), event->source());
        d->tabbItem_handleDrop(info, m_items[index].get());
    } else {
        delegate->tabBar_performDrop(descs, qsizetype(-1));
    }
    event->acceptProposedAction();
}

QList<QAction *> ZKTabBarContainer::appendTabMenuItems(QMenu *menu, bool addNewTab, bool addCombine, bool tabSetsOnly, bool smallFont)
{
    QList<QAction *> added;
    const auto item = [&](const QString &title, int tag, const QVariant &data = {}) {
        QAction *a = menu->addAction(title);
        ZKSetMenuItemAction(a, QStringLiteral("changeTabOptions:"));
        ZKSetMenuItemTag(a, tag);
        if (data.isValid())
            a->setData(data);
        added << a;
        return a;
    };
    if (smallFont) {
        QFont font = menu->font();
        font.setPointSize(12);
        menu->setFont(font);
    }
    QStringList names;
    // The post must have reached its observers by the time it returns: they write straight into
    // this local list through the pointer, which is worthless afterwards. With no observer the
    // list stays empty and no set items are added.
    ZKNotificationCenter::defaultCenter().post(kZKTabBarNamesNotificationName, nullptr,
                                               {{kZKTabBarNamesMutableArrayKey, QVariant::fromValue(&names)}});
    if (!tabSetsOnly) {
        if (addNewTab)
            item(ZKLocalizedString(QStringLiteral("New Tab")), 1);
        added << menu->addSeparator();
        item(ZKLocalizedString(QStringLiteral("Save Tabs as Tab Set...")), 2);
        item(ZKLocalizedString(QStringLiteral("Edit Tab Sets...")), 3);
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        item(names.at(i), 4, qlonglong(i));
    if (!tabSetsOnly && addCombine) {
        added << menu->addSeparator();
        item(ZKLocalizedString(QStringLiteral("Combine All Windows into Tabs")), 5);
    }
    return added;
}
