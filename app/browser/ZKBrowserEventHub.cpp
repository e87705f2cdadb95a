/*
 * Finds a window's hub through the document its responder chain reports, and wraps the
 * notification center for those who observe hub events.
 */
#include "ZKBrowserEventHub.h"

#include "ZKResponder.h"

ZKCBMWindowDelegate *ZKCBMWindowDelegate::forWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // The cast gives nullptr both for a missing document and for one of another type, so callers
    // need a single test.
    return dynamic_cast<ZKCBMWindowDelegate *>(ZKResponderChain::windowDocument(window));
}

ZKBrowserEventHub *ZKBrowserEventHub::hubForWindow(QWidget *window)
{
    ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(window);
    return delegate ? delegate->CBM_currentBrowserMgr() : nullptr;
}

void ZKBrowserEventHub::addObserver(QObject *observer, ZKNotificationCenter::Handler handler)
{
    ZKNotificationCenter::defaultCenter().addObserver(observer, ZKCurrentBrowserNotification, nullptr, std::move(handler));
}

void ZKBrowserEventHub::removeObserver(QObject *observer)
{
    ZKNotificationCenter::defaultCenter().removeObservers(observer, ZKCurrentBrowserNotification);
}
