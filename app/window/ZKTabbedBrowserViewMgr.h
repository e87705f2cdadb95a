#pragma once
// The tabs of one pane of a browser window.
//
// The pane makes one manager with its browser identifier (every tab carries it), the window's
// options model and the pane's browser area (a QStackedWidget, the tab view: one page per tab, in
// tab order); the manager restores the tabs stored in the options, keeps their titles and tool
// tips for the tab bar (it is the bar's delegate), records each new listing of the selected tab in
// that tab's history, and snapshots closed tabs so that they can be reopened (closed-tab tokens,
// registered with the pane's own undo manager).
//
// Tabs build their browser on first use: restoring builds nothing until the selected tab is asked
// for its browser. The last tab never closes. Main thread only.
//
// Posts "ZKTabBarModifiedNotification" (object: the manager) when the number of tabs may change
// whether tab bars are shown, and "ZKRefreshGradientNotification" (object: the window) when this
// pane becomes the window's current browser.

#include "ZKBrowserOptionsModel.h"
#include "ZKBrowserTabSpec.h"
#include "ZKDropHandler.h"
#include "ZKTabBarDelegateMgr.h"
#include "ZKTabBarItem.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <functional>

class Browser;
class ZKBrowserUndoManager;
class ZKCombiBrowser;
class ZKRecentListRequestManager;
class ZKTabbedBrowserView;
struct ZKNotification;

inline const QString ZKTabBarModifiedNotification = QStringLiteral("ZKTabBarModifiedNotification");
inline const QString ZKRefreshGradientNotification = QStringLiteral("ZKRefreshGradientNotification");
inline const QString ZKFileServerRequestDirectoryUpdatedNotification = QStringLiteral("ZKFileServerRequestDirectoryUpdatedNotification");
// The result dictionary of a closed-tab token.
inline const QString ZKTabUndoActionTabbedViewManager = QStringLiteral("ZKTabUndoActionTabbedViewManager");
inline const QString ZKTabUndoActionTabSpec = QStringLiteral("ZKTabUndoActionTabSpec");
inline const QString ZKTabUndoActionTabIndex = QStringLiteral("ZKTabUndoActionTabIndex");

class ZKTabbedBrowserViewMgr : public QObject, public ZKTabBarDelegateProtocol, public ZKTabBarItemDelegateProtocol {
    Q_OBJECT
public:
    // An index that appends.
    static constexpr qsizetype kAppend = -1;

    // `tabView` is the pane's browser area (the manager makes its own when null; see containingView).
    // With `buildWhenAsked` (a pane its window keeps hidden) even the selected tab builds nothing
    // until its browser is asked for (currentBrowser, buildCurrentBrowser).
    // With no tab in the options, the pane's one tab shows `firstRequest` (the default folder when null).
    ZKTabbedBrowserViewMgr(ZKTabBarDelegateMgr *tabBarMgr, const ZKBrowserOptionsModelPtr &options, quint16 browserID,
                           QStackedWidget *tabView = nullptr, QObject *parent = nullptr, bool buildWhenAsked = false,
                           const ZKFileServerRequestPtr &firstRequest = nullptr);
    ~ZKTabbedBrowserViewMgr() override;

    // What activating the pane does (the window document's setFirstResponderToBrowserID:inWindow:).
    static void setActivatePaneHandler(std::function<void(quint16 browserID, QWidget *window)> handler);

    QStackedWidget *containingView() const { return m_tabView; }
    quint16 browserID() const { return m_browserID; }
    const ZKBrowserOptionsModelPtr &browserOptions() const { return m_browserOptions; }
    ZKTabBarDelegateMgr *tabBarDelegateMgr() const { return m_tabBarDelegateMgr; }
    bool restoring() const { return m_restoring; }
    bool reorderingTabs() const { return m_reorderingTabs; }
    // The undo manager closed tabs are registered with: the one set here, else the one the
    // pane's widgets offer (ZKUndoManagerProvider).
    void setUndoManager(ZKBrowserUndoManager *manager);
    ZKBrowserUndoManager *undoManager() const;

    quint64 addBrowser(const ZKBrowserTabSpecPtr &spec = nullptr);
    quint64 insertBrowser(qsizetype index, const ZKBrowserTabSpecPtr &spec);
    // Closes the tab (undoable); nothing for the last tab or an unknown identifier.
    void removeBrowser(quint64 identifier);
    // The item's tab, else the selected one.
    void closeTabItem(const ZKTabBarItemPtr &item);
    void closeOtherTabsItem(const ZKTabBarItemPtr &item);
    void selectNextTab();
    void selectPreviousTab();
    void selectTabAtIndex(qsizetype index);
    // Selects a tab showing the folder; false when none does.
    bool selectBrowser(const ZKFileDescPtr &folder);
    qsizetype numberOfTabs() const;
    // Whether the pane shows its tab bar: with more than one tab, or always when the user default
    // "hideTabBarForSingleTab" is off. Panes ask again on "ZKTabBarModifiedNotification".
    bool tabBarShouldShow() const;
    qsizetype selectedIndex() const;
    QList<quint64> tabIdentifiers() const;
    ZKTabbedBrowserView *tabbedBrowserView(quint64 identifier) const { return m_views.value(identifier); }
    ZKTabbedBrowserView *tabAtIndex(qsizetype index) const;
    qsizetype indexOfTab(quint64 identifier) const;
    ZKTabbedBrowserView *currentTabbedBrowserView() const;
    // The selected tab's browser (built when needed).
    ZKCombiBrowser *currentBrowser() const;
    // The selected tab's browser when it is built, else null (builds nothing).
    ZKCombiBrowser *currentBuiltBrowser() const;
    // The pane is shown: the selected tab builds its browser, and later selections build theirs.
    ZKCombiBrowser *buildCurrentBrowser();
    ZKRecentListRequestManager *recentRequestManager() const;
    // In tab order, the browsers of the tabs that show a folder (this builds them).
    QList<Browser *> browsers() const;
    // The tabs to store; *selectedIndex gets the selected tab's index among all tabs.
    QList<ZKBrowserTabModelPtr> browserTabModels(qint64 *selectedIndex) const;
    void restoreFromTabModels(const QList<ZKBrowserTabModelPtr> &models, qint64 selectIndex);
    void updateForSelectedTab();
    ZKFileDescPtr directoryForItem(const ZKTabBarItem *item) const;
    QList<ZKTabBarItemPtr> buttonBarItems() const { return m_buttonBarItems; }
    void setButtonBarItems(const QList<ZKTabBarItemPtr> &items);
    void reloadTabBar();
    const std::shared_ptr<ZKDropHandler> &dropHandler() const { return m_dropHandler; }

    // The menu command's tab item (a menu item's data), or null.
    static ZKTabBarItemPtr tabBarItemFromSender(QObject *sender);

    // ---- ZKTabBarDelegateProtocol ----
    QList<ZKTabBarItemPtr> tabBar_itemArray(ZKTabBarItemPtr *selected) override;
    void tabBar_performDrop(const ZKFileDescList &descs, qsizetype insertIndex) override;
    void tabBar_performDrop(const QVariant &dragObject, qsizetype insertIndex) override;
    void tabBar_doubleClickOnBar() override { addBrowser(); }
    void tabBar_activateOnMouseDown() override;
    void tabBar_reorder(qsizetype from, qsizetype toIndex) override;
    void tabBar_removeMovedItem(ZKTabBarItem *item) override;
    bool tabBar_buttonBarDrawInactive() override;

    // ---- ZKTabBarItemDelegateProtocol ----
    void tabbItem_itemWasClicked(ZKTabBarItem *item) override;
    bool tabbItem_itemIsRemovable(ZKTabBarItem *) override { return numberOfTabs() > 1; }
    void tabbItem_itemWasRemoved(ZKTabBarItem *item) override;
    void tabbItem_removedOtherItems(ZKTabBarItem *item) override;
    QString tabbItem_titleForItem(ZKTabBarItem *item) override;
    QString tabbItem_tooltipForItem(ZKTabBarItem *item) override;
    QMenu *tabbItem_contextualMenuForItem(ZKTabBarItem *item) override;
    ZKDragOperation tabbItem_dragOperation(const ZKDragInfoPtr &drag, ZKTabBarItem *item) override;
    void tabbItem_handleDrop(const ZKDragInfoPtr &drag, ZKTabBarItem *item) override;
    bool tabbItem_canSpringLoad(const ZKDragInfoPtr &drag, ZKTabBarItem *item) override;
    QVariant tabbItem_dragObject(ZKTabBarItem *item) override;

    // The title of a tab showing `request`: the folder's name, "----" for none or a vanished one.
    static QString titleForRequest(const ZKFileServerRequestPtr &request);

Q_SIGNALS:
    // Before the selected tab changes (an edit of the path bar should end).
    void willSelectTab();

private:
    void tabViewDidSelect(int index);
    void CBMNotification(const ZKNotification &n);
    void serverRequestUpdatedNotification(const ZKNotification &n);
    // Where the tab menu's commands start (made at the first menu).
    QWidget *tabMenuTarget();
    void postTabBarModified();
    // Takes the tab out; with `recordUndo` it is a close that Undo reverts.
    void removeTab(quint64 identifier, bool recordUndo);

    QList<ZKTabBarItemPtr> m_buttonBarItems;
    bool m_restoring = false;
    bool m_buildWhenAsked = false;
    ZKFileServerRequestPtr m_firstRequest;   // for the tab made while constructing, then null
    bool m_reorderingTabs = false;
    quint16 m_browserID;
    QPointer<ZKTabBarDelegateMgr> m_tabBarDelegateMgr;
    QHash<quint64, ZKTabbedBrowserView *> m_views;
    ZKBrowserOptionsModelPtr m_browserOptions;
    QPointer<QStackedWidget> m_tabView;
    QPointer<QWidget> m_tabMenuTarget;
    bool m_ownsTabView = false;
    std::shared_ptr<ZKDropHandler> m_dropHandler;
    QPointer<ZKBrowserUndoManager> m_undoManager;
};

