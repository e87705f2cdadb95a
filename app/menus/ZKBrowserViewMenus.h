#pragma once
// The menus a browser view offers of its selection, shared by the list, column and icon views:
// - its right-click menu (a ZKBrowserContextualMenu whose delegate is the view's controller);
// - the items of the window's action menu: the view answers "currentActionPopUpMenu" (sent
//   through the responder chain to the focused view) with a menu of the same items.
// Both ask the browser's model about the selection and send their items to the view. The view
// controller owns this object and answers contextualMenuHelper through helper(). Main thread only.

#include "ZKBrowserContextualMenu.h"
#include "ZKMenuCommandMgrDelegate.h"

#include <memory>

class QMenu;
class QWidget;
class ZKBrowserViewController;
class ZKResponder;

class ZKBrowserViewMenus {
public:
    // `menuDelegate`: who answers the right-click menu (the controller); `view`: the responder
    // that answers the action menu's query. Neither is owned.
    ZKBrowserViewMenus(ZKBrowserViewController *controller, ZKBrowserContextualMenuProtocol *menuDelegate,
                       ZKResponder *view);
    ~ZKBrowserViewMenus();
    ZKBrowserViewMenus(const ZKBrowserViewMenus &) = delete;
    ZKBrowserViewMenus &operator=(const ZKBrowserViewMenus &) = delete;

    ZKBrowserContextualMenu *contextualMenu() const { return m_menu; }
    QMenu *qmenu() const { return m_menu ? m_menu->qmenu() : nullptr; }
    // The answer to contextualMenuHelper: the browser model's query delegate (null without a
    // model: nothing to show) and, through `outTarget`, the controller's responder view.
    ZKMenuCommandMgrDelegate *helper(QWidget **outTarget);

private:
    ZKBrowserViewController *m_controller;
    ZKBrowserContextualMenu *m_menu = nullptr;
    std::unique_ptr<ZKMenuCommandMgrDelegate> m_queryDelegate;
};
