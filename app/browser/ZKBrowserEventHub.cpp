#include "ZKBrowserEventHub.h"

#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKWindow.h"

ZKCBMWindowDelegate *ZKCBMWindowDelegate::forWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    return dynamic_cast<ZKCBMWindowDelegate *>(ZKResponderChain::windowDocument(window));
}

ZKBrowserEventHub *ZKBrowserEventHub::hubForWindow(QWidget *window)
{
    ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(window);
    return delegate ? delegate->CBM_currentBrowserMgr() : nullptr;
}

Browser *ZKRevealer::activeBrowser(bool browserWindowsOnly)
{
    if (browserWindowsOnly) {
        ZKBrowserWindowDocumentKind *doc = activeBrowserDocument();
        ZKCBMWindowDelegate *delegate = doc ? ZKCBMWindowDelegate::forWindow(doc->window()) : nullptr;
        return delegate ? delegate->CBM_currentBrowser() : nullptr;
    }
    QList<QWidget *> candidates;
    candidates << ZKWindow::keyWindow() << ZKWindow::mainWindow();
    for (ZKWindow *w : ZKWindow::visibleWindows())
        candidates << w;
    for (QWidget *window : std::as_const(candidates))
        if (ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(window))
            if (Browser *browser = delegate->CBM_currentBrowser())
                return browser;
    return nullptr;
}
