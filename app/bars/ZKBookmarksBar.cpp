/*
 * Lays out the bookmark buttons its delegate supplies and passes drops and removals back to it.
 * reloadData() adopts the buttons, and layoutItems() splits them into a visible row and an
 * overflow list, from which the menu of the overflow button is filled. During a drag
 * dropTargetAt() turns the position into either a folder button or an insertion index;
 * dragMoveEvent() uses that for the feedback, the marker and spring loading, and dropEvent() works
 * it out afresh for the drop itself.
 */
#include "ZKBookmarksBar.h"

#include "ZKAppearanceMgr.h"
#include "ZKLocalizedString.h"
#include "ZKSpringLoadedHelper.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

ZKBookmarksBar::ZKBookmarksBar(ZKBookmarksBarDelegateProtocol *delegate, QWidget *parent) : QWidget(parent), m_delegate(delegate)
{
    setObjectName(QStringLiteral("bookmarksBar"));
    setAcceptDrops(true);
    m_overflow = new QToolButton(this);
    m_overflow->setObjectName(QStringLiteral("bookmarksOverflow"));
    m_overflow->setText(QStringLiteral("»"));
    m_overflow->setAutoRaise(true);
    m_overflow->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_overflow);
    // Filling the menu just before it shows keeps its icons and titles in step with the latest
    // layout.
    connect(menu, &QMenu::aboutToShow, this, &ZKBookmarksBar::fillOverflowMenu);
    m_overflow->setMenu(menu);
    m_overflow->hide();
    m_spring = new ZKSpringLoadedHelper(this);
    connect(m_spring, &ZKSpringLoadedHelper::stageTimerFired, this, [this] {
        // Each timer tick moves the helper on; when it reports the last stage, the stages are
        // ended and the button's action is sent.
        if (m_springTarget && m_spring->performSpringLoadedStageForTime() == ZKSpringLoadedHelper::kStageCount) {
            m_spring->end();
            m_springTarget->sendAction(m_springTarget);
        }
    });
}

int ZKBookmarksBar::defaultHeight()
{
    return ZKAppearanceMgr::sharedInstance().barHeight();
}

void ZKBookmarksBar::reloadData()
{
    // Without a delegate the list is empty and the bar clears itself. Dropped buttons go by
    // deleteLater(), so one whose own event led to this reload lives until control is back in the
    // event loop.
    const QList<ZKFileBookmarksBarItem *> items = m_delegate ? m_delegate->bookmarksBar_items(this) : QList<ZKFileBookmarksBarItem *>{};
    // Buttons no longer listed go.
    for (const QPointer<ZKFileBookmarksBarItem> &old : std::as_const(m_items))
        if (old && !items.contains(old.data()))
            old->deleteLater();
    m_items.clear();
    for (ZKFileBookmarksBarItem *item : items) {
        // A button is set up only on its first listing, recognised by its parent. The delegate
        // must therefore not create it as a child of the bar, or it would get no event filter and
        // no layout connection. setParent() also hides the button; layoutItems() shows it again.
        if (item->parentWidget() != this) {
            item->setParent(this);
            item->installEventFilter(this);
            item->setAcceptDrops(false);   // the bar takes drops for its buttons
            connect(item, &ZKFileBookmarksBarItem::attributesChanged, this, &ZKBookmarksBar::layoutItems, Qt::UniqueConnection);
        }
        m_items << item;
    }
    layoutItems();
}

QList<ZKFileBookmarksBarItem *> ZKBookmarksBar::items() const
{
    // Buttons destroyed since the last reload read as null and are left out, so an index counts
    // the living buttons only.
    QList<ZKFileBookmarksBarItem *> out;
    for (const QPointer<ZKFileBookmarksBarItem> &i : m_items)
        if (i)
            out << i;
    return out;
}

QList<ZKFileBookmarksBarItem *> ZKBookmarksBar::overflowItems() const
{
    return m_overflowItems;
}

void ZKBookmarksBar::layoutItems()
{
    m_overflowItems.clear();
    const QList<ZKFileBookmarksBarItem *> all = items();
    const int overflowWidth = m_overflow->sizeHint().width();
    int x = kSpacing;
    int total = kSpacing;
    for (ZKFileBookmarksBarItem *item : all)
        total += item->sizeHint().width() + kSpacing;
    // Space for the overflow button is set aside only when the whole row does not fit. If kSpacing
    // were 4, three buttons of 100 would need 316; in a bar 300 wide with an overflow button of
    // 20, room is 276, so two are shown and the third, ending at 312, overflows.
    const int room = total > width() ? width() - overflowWidth - kSpacing : width();
    for (ZKFileBookmarksBarItem *item : all) {
        const QSize hint = item->sizeHint();
        // The loop goes on after a button that does not fit, so a narrower one further along can
        // still be placed.
        if (x + hint.width() > room) {
            item->hide();
            m_overflowItems << item;
            continue;
        }
        item->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
        item->show();
        x += hint.width() + kSpacing;
    }
    m_overflow->setVisible(!m_overflowItems.isEmpty());
    m_overflow->setGeometry(width() - overflowWidth - kSpacing, (height() - m_overflow->sizeHint().height()) / 2, overflowWidth,
                            m_overflow->sizeHint().height());
}

void ZKBookmarksBar::fillOverflowMenu()
{
    QMenu *menu = m_overflow->menu();
    menu->clear();
    for (ZKFileBookmarksBarItem *item : std::as_const(m_overflowItems)) {
        QAction *a = menu->addAction(item->icon(), item->text());
        a->setData(QVariant::fromValue(item->desc()));
        // A reload can delete the button while the menu is open; the entry then does nothing.
        QPointer<ZKFileBookmarksBarItem> target(item);
        connect(a, &QAction::triggered, this, [target, a] {
            if (target)
                target->sendAction(a);
        });
    }
}

void ZKBookmarksBar::resizeEvent(QResizeEvent *)
{
    layoutItems();
}

void ZKBookmarksBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    if (m_insertMarker >= 0) {
        const QList<ZKFileBookmarksBarItem *> shown = items();
        int x = kSpacing / 2;
        // The marker stands before the button at the index. If that button is hidden in the
        // overflow, or the index is past the end, the marker goes after the last visible button.
        if (m_insertMarker < shown.size() && shown[m_insertMarker]->isVisible())
            x = shown[m_insertMarker]->x() - kSpacing / 2 - 1;
        else if (!shown.isEmpty()) {
            for (ZKFileBookmarksBarItem *i : shown)
                if (i->isVisible())
                    x = i->geometry().right() + kSpacing / 2;
        }
        p.fillRect(QRect(x, 3, 2, height() - 6), palette().highlight());
    }
}

// Answers the folder button under the position, or null with the insertion index set. Only the
// horizontal position counts, and hidden buttons are skipped. An index of -1 together with null
// means the position is past the last visible button.
ZKFileBookmarksBarItem *ZKBookmarksBar::dropTargetAt(const QPoint &pos, int *insertIndex) const
{
    const QList<ZKFileBookmarksBarItem *> all = items();
    *insertIndex = -1;
    for (int i = 0; i < all.size(); ++i) {
        ZKFileBookmarksBarItem *item = all[i];
        if (!item->isVisible())
            continue;
        const QRect r = item->geometry();
        if (pos.x() < r.left()) {
            *insertIndex = i;
            return nullptr;
        }
        if (pos.x() <= r.right()) {
            // The outer strips of a folder button count as the gaps beside it, so files can be
            // inserted between two adjoining folders. Any other button is split at its centre:
            // with left edge 100 and width 80 the centre is 139, so 120 inserts before it and 139
            // after it.
            const int margin = int(r.width() * kBetweenMargin);
            const bool folder = item->isFolder();
            if (folder && pos.x() >= r.left() + margin && pos.x() <= r.right() - margin)
                return item;
            *insertIndex = pos.x() < r.center().x() ? i : i + 1;
            return nullptr;
        }
    }
    return nullptr;
}

void ZKBookmarksBar::dragEnterEvent(QDragEnterEvent *e)
{
    e->acceptProposedAction();
    // The first position gets its answer from the same code as later moves, which can turn the
    // acceptance above into a refusal.
    dragMoveEvent(e);
}

void ZKBookmarksBar::dragMoveEvent(QDragMoveEvent *e)
{
    int index = -1;
    ZKFileBookmarksBarItem *item = dropTargetAt(e->position().toPoint(), &index);
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(e->mimeData(), e->possibleActions(), e->modifiers(), e->source());
    // Spring loading restarts only when the target changes, so moving about within one folder does
    // not reset its stages. A folder the delegate declines is remembered as well and is not asked
    // about again until the drag leaves it.
    if (item != m_springTarget) {
        m_spring->end();
        m_springTarget = item;
        if (item && m_delegate && m_delegate->bookmarksBar_validateSpringLoad(info, item))
            m_spring->start();
    }
    if (item) {
        m_insertMarker = -1;
        const ZKDragOperation op = m_delegate ? m_delegate->bookmarksBar_validateDrop(info, item) : ZKDragOperationNone;
        if (op == ZKDragOperationNone) {
            e->ignore();
        } else {
            e->setDropAction(ZKDragDropUtils::dropActionForOperation(op));
            e->accept();
        }
    } else if (info->hasFileData()) {
        // Past the last button the marker index becomes the button count, since -1 would mean no
        // marker.
        m_insertMarker = index < 0 ? int(items().size()) : index;
        e->setDropAction(Qt::LinkAction);
        e->accept();
    } else {
        m_insertMarker = -1;
        e->ignore();
    }
    update();
}

void ZKBookmarksBar::dragLeaveEvent(QDragLeaveEvent *)
{
    m_spring->end();
    m_springTarget = nullptr;
    m_insertMarker = -1;
    update();
}

void ZKBookmarksBar::dropEvent(QDropEvent *e)
{
    // Qt sends no leave event after a drop, so the drag state is cleared here, ahead of every
    // early return.
    m_spring->end();
    m_springTarget = nullptr;
    m_insertMarker = -1;
    update();
    if (!m_delegate)
        return;
    int index = -1;
    ZKFileBookmarksBarItem *item = dropTargetAt(e->position().toPoint(), &index);
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(e->mimeData(), e->possibleActions(), e->modifiers(), e->source());
    if (item) {
        // The drop is validated again, because its position and modifiers may differ from those of
        // the last move.
        const ZKDragOperation op = m_delegate->bookmarksBar_validateDrop(info, item);
        if (op == ZKDragOperationNone)
            return;
        m_delegate->bookmarksBar_droppedOn(info, item);
        e->setDropAction(ZKDragDropUtils::dropActionForOperation(op));
        e->accept();
        return;
    }
    // Unlike the marker, the index is passed on unconverted: -1 tells the delegate that the drop
    // was past the last visible button.
    if (m_delegate->bookmarksBar_droppedOnBar(info, index)) {
        e->setDropAction(Qt::LinkAction);
        e->accept();
    }
}

bool ZKBookmarksBar::eventFilter(QObject *watched, QEvent *event)
{
    // reloadData() installs this filter on the buttons. Answering true keeps the event from the
    // button, so only the bar's menu opens.
    if (event->type() == QEvent::ContextMenu)
        if (auto *item = qobject_cast<ZKFileBookmarksBarItem *>(watched)) {
            showItemMenu(item, static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    return QWidget::eventFilter(watched, event);
}

void ZKBookmarksBar::showItemMenu(ZKFileBookmarksBarItem *item, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the button may be gone by the time the entry is chosen; the
    // guarded pointer then reads null.
    QPointer<ZKFileBookmarksBarItem> target(item);
    menu->addAction(ZKLocalizedString(QStringLiteral("Remove")), this, [this, target] {
        if (target && m_delegate)
            m_delegate->bookmarksBar_removeItem(target);
    });
    menu->popup(globalPos);
}
