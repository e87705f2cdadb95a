/*
 * Lets a browser view answer both menu requests through helper(), which pairs a query object on
 * the model with the view that receives the items. The query object is created on first use, then
 * kept and owned here.
 */
#include "ZKBrowserViewMenus.h"

#include "ZKBrowserViewController.h"
#include "ZKMenuCommandMgr.h"
#include "ZKResponder.h"

#include <QGuiApplication>

ZKBrowserViewMenus::ZKBrowserViewMenus(ZKBrowserViewController *controller, ZKBrowserContextualMenuProtocol *menuDelegate,
                                       ZKResponder *view)
    : m_controller(controller), m_menu(ZKBrowserContextualMenu::menu(menuDelegate))
{
    if (!view)
        return;
    view->registerAction(ZKActionPopUpMenu::kProviderAction, [this](QObject *sender) {
        // The query class has no Q_OBJECT macro, so qobject_cast cannot be used to recognise it.
        auto *query = dynamic_cast<ZKActionPopUpMenuQuery *>(sender);
        QWidget *target = nullptr;
        ZKMenuCommandMgrDelegate *delegate = query ? helper(&target) : nullptr;
        // Leaving query->menu null tells the action menu that there is nothing to show.
        if (!delegate)
            return;
        query->menu = ZKMenuCommandMgr::sharedInstance().contextualMenu(
            delegate, target, QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier, true);
        query->numSelected = delegate->menuCommandMgr_numItemsSelected();
        query->firstSelected = delegate->menuCommandMgr_firstSelectedDesc(false);
    });
}

ZKBrowserViewMenus::~ZKBrowserViewMenus()
{
    if (m_menu) {
        // Must precede the delete, or the menu's destructor warns about a delegate still set.
        m_menu->clearDelegate();
        delete m_menu;
    }
}

ZKMenuCommandMgrDelegate *ZKBrowserViewMenus::helper(QWidget **outTarget)
{
    BrowserModel *model = m_controller ? m_controller->browserModel() : nullptr;
    if (!model)
        return nullptr;
    if (outTarget)
        *outTarget = m_controller->responderView();
    if (!m_queryDelegate)
        m_queryDelegate = ZKMakeBrowserMenuDelegate(model);
    return m_queryDelegate.get();
}
