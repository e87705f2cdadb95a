#include "ZKBrowserEventHub.h"

#include "ZKResponder.h"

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
