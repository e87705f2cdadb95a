#pragma once
// The tab bar's items and the two protocols by which the bar asks its owner about tabs.
//
// A ZKTabBarItem names one tab (its identifier) and holds the owner as a non-owning delegate that
// the owner clears (clearDelegate) when it hands the bar new items or goes away; an item without a
// delegate answers nothing. The bar's owner adopts ZKTabBarDelegateProtocol through the bar's
// ZKTabBarDelegateMgr. Main thread only.

#include "ZKDragDropUtils.h"
#include "ZKDragInfo.h"
#include "ZKFileDesc.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

class QMenu;
class ZKTabBarItem;
using ZKTabBarItemPtr = std::shared_ptr<ZKTabBarItem>;

class ZKTabBarItemDelegateProtocol {
public:
    virtual ~ZKTabBarItemDelegateProtocol() = default;
    virtual void tabbItem_itemWasClicked(ZKTabBarItem *item) = 0;
    virtual bool tabbItem_itemIsRemovable(ZKTabBarItem *item) = 0;
    virtual void tabbItem_itemWasRemoved(ZKTabBarItem *item) = 0;
    virtual void tabbItem_removedOtherItems(ZKTabBarItem *item) = 0;
    virtual QString tabbItem_titleForItem(ZKTabBarItem *item) = 0;
    virtual QString tabbItem_tooltipForItem(ZKTabBarItem *item) = 0;
    // A new menu the caller owns, or null.
    virtual QMenu *tabbItem_contextualMenuForItem(ZKTabBarItem *item) = 0;
    virtual ZKDragOperation tabbItem_dragOperation(const ZKDragInfoPtr &drag, ZKTabBarItem *item) = 0;
    virtual void tabbItem_handleDrop(const ZKDragInfoPtr &drag, ZKTabBarItem *item) = 0;
    virtual bool tabbItem_canSpringLoad(const ZKDragInfoPtr &drag, ZKTabBarItem *item) = 0;
    // What a drag of the tab carries (the tab's description), or an invalid value.
    virtual QVariant tabbItem_dragObject(ZKTabBarItem *item) = 0;
};

class ZKTabBarDelegateProtocol {
public:
    virtual ~ZKTabBarDelegateProtocol() = default;
    // One item per tab in tab order; the selected tab's item goes to *selected.
    virtual QList<ZKTabBarItemPtr> tabBar_itemArray(ZKTabBarItemPtr *selected) = 0;
    // Items dropped on the bar (not on a tab) at `insertIndex` (-1: at the end).
    virtual void tabBar_performDrop(const ZKFileDescList &descs, qsizetype insertIndex) = 0;
    // A tab dragged from a bar of this process.
    virtual void tabBar_performDrop(const QVariant &dragObject, qsizetype insertIndex) = 0;
    virtual void tabBar_doubleClickOnBar() = 0;
    virtual void tabBar_activateOnMouseDown() = 0;
    virtual void tabBar_reorder(qsizetype from, qsizetype toIndex) = 0;
    // The item's tab was dragged onto another bar: it leaves this one unless it is the last, and is
    // not recorded as closed.
    virtual void tabBar_removeMovedItem(ZKTabBarItem *item) = 0;
    virtual bool tabBar_buttonBarDrawInactive() = 0;
};

class ZKTabBarItem {
public:
    static ZKTabBarItemPtr itemWithIdentifier(quint64 identifier, ZKTabBarItemDelegateProtocol *delegate)
    {
        auto item = std::make_shared<ZKTabBarItem>();
        item->m_identifier = identifier;
        item->m_delegate = delegate;
        return item;
    }
    quint64 identifier() const { return m_identifier; }
    ZKTabBarItemDelegateProtocol *delegate() const { return m_delegate; }
    void clearDelegate() { m_delegate = nullptr; }

private:
    quint64 m_identifier = 0;
    ZKTabBarItemDelegateProtocol *m_delegate = nullptr;
};

Q_DECLARE_METATYPE(ZKTabBarItemPtr)
