/*
 * Keeps one window's bookmark buttons in a list that is built at the first request and dropped
 * when the shared list is refreshed. A removal or a drop between buttons edits this list first,
 * stores it through the manager, and then reloads the bar, which asks for the buttons again. A
 * click goes to the responder chain before the revealer is tried, and drops onto a button are
 * judged and carried out by the drop handler.
 */
#include "ZKBookmarksBarDelegate.h"

#include "ZKBookmarksBarItemMgr.h"
#include "ZKDropHandler.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"

#include <QAction>

ZKBookmarksBarDelegate::ZKBookmarksBarDelegate(QObject *parent) : QObject(parent), m_dropHandler(ZKDropHandler::dropHandler())
{
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKBookmarksBarItemMgrNeedsRefresh, &ZKBookmarksBarItemMgr::sharedInstance(),
                                                      [this](const ZKNotification &) { bookmarksNeedRefresh(); });
}

ZKBookmarksBarDelegate::~ZKBookmarksBarDelegate()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // The bar may outlive this object or be gone already, when the QPointer is null. A living bar
    // must lose its pointer here, or it would call a deleted delegate.
    if (m_bookmarksBar)
        m_bookmarksBar->clearDelegate();
}

ZKFileBookmarksBarItem *ZKBookmarksBarDelegate::bookmarksBarItemWithAlias(const ZKAliasPtr &alias)
{
    ZKFileBookmarksBarItem *item = ZKFileBookmarksBarItem::itemWithAlias(alias);
    // The action captures this object, and its sender is what bookmarksBarAction takes the place
    // from.
    if (item)
        item->setAction([this](QObject *sender) { bookmarksBarAction(sender); });
    return item;
}

QList<ZKFileBookmarksBarItem *> ZKBookmarksBarDelegate::bookmarksBar_items(ZKBookmarksBar *)
{
    // An unset list means "not built yet"; a set but empty one means there are no bookmarks, and
    // is not built again.
    if (!m_bookmarks) {
        m_bookmarks.emplace();
        for (const ZKAliasPtr &alias : ZKBookmarksBarItemMgr::sharedInstance().bookmarksBarItems())
            if (ZKFileBookmarksBarItem *item = bookmarksBarItemWithAlias(alias))
                *m_bookmarks << item;
    }
    // A button deleted elsewhere leaves a null QPointer in the list. It is skipped, so the result
    // can be shorter than m_bookmarks.
    QList<ZKFileBookmarksBarItem *> out;
    for (const QPointer<ZKFileBookmarksBarItem> &i : std::as_const(*m_bookmarks))
        if (i)
            out << i;
    return out;
}

void ZKBookmarksBarDelegate::bookmarksBarAction(QObject *sender)
{
    ZKFileDescPtr desc;
    // A button knows its place itself; a menu choice carries it in the action's data.
    if (auto *item = qobject_cast<ZKFileBookmarksBarItem *>(sender))
        desc = item->desc();
    else if (auto *menuItem = qobject_cast<QAction *>(sender))
        desc = menuItem->data().value<ZKFileDescPtr>();
    // A bookmark whose place is gone does nothing.
    if (!desc || !desc->freshDesc()->isValid())
        return;
    desc = desc->freshDesc();
    // The place is handed on as the data of a temporary action, the same form a menu choice has.
    // It lives on the stack, so it lasts only for this call.
    QAction menuItem;
    menuItem.setData(QVariant::fromValue(desc));
    QWidget *start = m_bookmarksBar;
    // Once a target is found the click counts as handled, whatever tryToPerform does; the revealer
    // is for a chain without a target.
    if (ZKResponderChain::targetForAction(QStringLiteral("fileMenuAction:"), start)) {
        ZKResponderChain::tryToPerform(QStringLiteral("fileMenuAction:"), &menuItem, start);
        return;
    }
    ZKRevealer::openItems({desc}, ZKRevealParameters::params(false), m_bookmarksBar ? m_bookmarksBar->window() : nullptr,
                          ZKRevealer::behaviorForEvent(ZKRevealBehaviorThisBrowser));
}

void ZKBookmarksBarDelegate::saveToPrefs()
{
    ZKAliasList aliases;
    for (ZKFileBookmarksBarItem *item : bookmarksBar_items(m_bookmarksBar))
        if (item->alias())
            aliases << item->alias();
    ZKBookmarksBarItemMgr::sharedInstance().setBookmarksBarItems(aliases);
}

void ZKBookmarksBarDelegate::bookmarksBar_removeItem(ZKFileBookmarksBarItem *item)
{
    if (!m_bookmarks)
        return;
    m_bookmarks->removeIf([item](const QPointer<ZKFileBookmarksBarItem> &i) { return i == item; });
    saveToPrefs();
    if (m_bookmarksBar)
        m_bookmarksBar->reloadData();
}

bool ZKBookmarksBarDelegate::bookmarksBar_droppedOnBar(const ZKDragInfoPtr &info, int insertIndex)
{
    QList<ZKFileBookmarksBarItem *> items;
    for (const ZKFileDescPtr &d : info->descs())
        if (ZKFileBookmarksBarItem *item = bookmarksBarItemWithAlias(ZKAlias::aliasWithDesc(d)))
            items << item;
    // Nothing usable in the drag: refused before the list is built or changed.
    if (items.isEmpty())
        return false;
    bookmarksBar_items(m_bookmarksBar);   // builds the list when needed
    // With three buttons, -1 or 9 gives 3, the end. Index 1 with two items puts them at 1 and 2
    // and moves the old second button to 3, so the dropped order is kept.
    qsizetype at = insertIndex < 0 || insertIndex > m_bookmarks->size() ? m_bookmarks->size() : insertIndex;
    for (ZKFileBookmarksBarItem *item : std::as_const(items))
        m_bookmarks->insert(at++, item);
    // One write for the whole drop.
    saveToPrefs();
    if (m_bookmarksBar)
        m_bookmarksBar->reloadData();
    return true;
}

ZKDragOperation ZKBookmarksBarDelegate::bookmarksBar_validateDrop(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item)
{
    // Promised files are not taken: a drag without files is refused.
    if (!item || !info || !info->hasFileData())
        return ZKDragOperationNone;
    return m_dropHandler->validateDrop(info, item->desc(), false);
}

bool ZKBookmarksBarDelegate::bookmarksBar_validateSpringLoad(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item)
{
    // The same tests as for a drop, so a drag refused there for want of files does not spring a
    // button open either.
    if (!item || !info || !info->hasFileData())
        return false;
    return m_dropHandler->validateSpringLoad(info, item->desc(), false);
}

void ZKBookmarksBarDelegate::bookmarksBar_droppedOn(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item)
{
    if (item)
        m_dropHandler->acceptDrop(info, item->desc(), m_bookmarksBar ? m_bookmarksBar->window() : nullptr, false);
}

void ZKBookmarksBarDelegate::bookmarksNeedRefresh()
{
    // A button with a parent is left to that parent. One without has no owner and is deleted here,
    // before the reset loses the last pointer to it.
    if (m_bookmarks)
        for (const QPointer<ZKFileBookmarksBarItem> &i : std::as_const(*m_bookmarks))
            if (i && !i->parentWidget())
                delete i;
    // Must come before the reload: with the list unset, bookmarksBar_items reads the manager again
    // instead of handing out the old buttons.
    m_bookmarks.reset();
    if (m_bookmarksBar)
        m_bookmarksBar->reloadData();
}
