/*
 * Opens a browser window for a request, or brings forward one that already shows its folder, and
 * works out the default folder. The reuse search runs before the maker is called, so a match means
 * that no window is made.
 */
#include "ZKNextRequestInBrowserMgr.h"

#include "Browser.h"
#include "ZKBrowserEventHub.h"
#include "ZKDefaultDirectory.h"
#include "ZKUserDefaults.h"
#include "ZKWindow.h"

#include <QDir>

ZKNextRequestInBrowserMgr &ZKNextRequestInBrowserMgr::sharedInstance()
{
    static ZKNextRequestInBrowserMgr mgr;
    return mgr;
}

QWidget *ZKNextRequestInBrowserMgr::makeDocumentWithRequest(const ZKFileServerRequestPtr &request,
                                                            bool selectExistingWindow, bool showWindow,
                                                            const QRect &customWindowFrame)
{
    if (!request)
        return nullptr;
    if (selectExistingWindow && selectWindowWithListRequest(request))
        return nullptr;
    return m_maker ? m_maker(request, showWindow, customWindowFrame) : nullptr;
}

ZKFileServerRequestPtr ZKNextRequestInBrowserMgr::defaultListRequest()
{
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kZKDefaultTabPath);
    // An unset default gives the home path. One that is set but empty, or that names a plain file,
    // falls through to ZKDefaultDirectory::home() below.
    const QString path = stored.isValid() ? stored.toString() : QDir::homePath();
    ZKFileDescPtr dir = path.isEmpty() ? nullptr : ZKFileDesc::descResolve(path);
    if (!dir || !dir->isValid() || !dir->isDirectory())
        dir = ZKDefaultDirectory::home();
    return ZKFileServerRequest::requestWithDirectory(dir);
}

bool ZKNextRequestInBrowserMgr::selectWindowWithListRequest(const ZKFileServerRequestPtr &request)
{
    if (!request)
        return false;
    for (ZKWindow *window : ZKWindow::visibleWindows()) {
        ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(window);
        Browser *browser = delegate ? delegate->CBM_currentBrowser() : nullptr;
        const ZKFileServerRequestPtr shown = browser ? browser->serverRequest() : nullptr;
        // Windows without a delegate or a current browser end up with a null request and are
        // passed over here.
        if (!shown || !shown->isLocationEqual(request))
            continue;
        // Without a selection in the request, the browser's own selection is left as it is.
        if (request->selectionSpec())
            browser->selectDescs(request->selectionSpec()->selection(), false, true);
        window->raise();
        window->activateWindow();
        return true;
    }
    return false;
}
