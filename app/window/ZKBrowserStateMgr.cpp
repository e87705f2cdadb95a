/*
 * Keeps the pointer to the installed registry and answers questions about a window's browser by
 * asking that window's delegate on the spot. Each query settles on a target window, looks up its
 * delegate and passes the browser identifier on unchanged. Without a delegate the answer is an
 * empty list, an empty rectangle or null.
 */
#include "ZKBrowserStateMgr.h"

#include "ZKResponder.h"
#include "ZKUserWindow.h"

namespace {
ZKBrowserStateMgr *g_registry = nullptr;
}

ZKBrowserStateMgr *ZKBrowserStateMgr::sharedInstance()
{
    return g_registry;
}

void ZKBrowserStateMgr::install(ZKBrowserStateMgr *registry)
{
    g_registry = registry;
}

ZKBSMWindowDelegate *ZKBSMWindowDelegate::forWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // The cast looks for the protocol at run time, so a null document, or one that does not adopt
    // it, gives nullptr.
    return dynamic_cast<ZKBSMWindowDelegate *>(ZKResponderChain::windowDocument(window));
}

namespace {
bool isValidTarget(QWidget *window)
{
    // A null window fails this cast, so targetWindow() can pass in its candidates unchecked.
    auto *userWindow = qobject_cast<ZKUserWindow *>(window);
    return userWindow && userWindow->isBrowserStateMgrCompatible();
}
} // namespace

QWidget *ZKBrowserStateMgr::targetWindow(QWidget *window)
{
    if (isValidTarget(window))
        return window;
    if (QWidget *key = ZKWindow::keyWindow(); isValidTarget(key))
        return key;
    if (QWidget *main = ZKWindow::mainWindow(); isValidTarget(main))
        return main;
    for (ZKWindow *w : ZKWindow::visibleWindows())
        if (isValidTarget(w))
            return w;
    return nullptr;
}

ZKFileDescList ZKBrowserStateMgr::selectionFromUI(QWidget *window, quint16 browserID)
{
    ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window));
    return delegate ? delegate->currentStateNofication_selection(browserID) : ZKFileDescList();
}

ZKSelectionHandOver ZKBrowserStateMgr::selectionHandOverFromUI(QWidget *window, quint16 browserID)
{
    ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window));
    return delegate ? delegate->currentStateNofication_selectionHandOver(browserID) : ZKSelectionHandOver();
}

ZKFileServerRequestPtr ZKBrowserStateMgr::serverRequestFromUI(QWidget *window, quint16 browserID)
{
    ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window));
    return delegate ? delegate->currentStateNofication_fileServerRequest(browserID) : nullptr;
}

QRect ZKBrowserStateMgr::frameForItemFromUI(const ZKFileDescPtr &item, QWidget *window, quint16 browserID)
{
    ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window));
    // A null item gives the empty rectangle without the delegate being asked.
    return delegate && item ? delegate->currentStateNofication_frameForDesc(browserID, item) : QRect();
}
