/*
 * Turns a reveal into a listing request and hands it to one Browser. Opening a list of items comes
 * down to its first folder, which goes through doRevealItem; the two parent routes list the parent
 * folder and carry the item along as the selection. Except for a new window, the browser is found
 * through browserForWindow, and a reveal that finds none ends quietly. Nothing is kept between
 * calls.
 */
#include "ZKBrowserRevealer.h"

#include "Browser.h"
#include "ZKBrowserEventHub.h"
#include "ZKFileServerRequest.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKRevealParameters.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

namespace {
QWidget *targetWindow(QWidget *window)
{
    // Without a window the behaviour picks one; so far that is the window in front.
    return window ? window : QApplication::activeWindow();
}
} // namespace

Browser *ZKBrowserRevealer::browserForWindow(QWidget *window, const ZKRevealParametersPtr &params, quint16 browserID)
{
    ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(targetWindow(window));
    if (!delegate)
        return nullptr;
    // An explicit ID wins over the one in the parameters, and 0 means none was named. With
    // browserID 0 and an entry of 3, browser 3 is looked up; without an entry toUInt gives 0 and
    // the current browser is taken.
    if (!browserID && params)
        browserID = quint16(params->other.value(QStringLiteral("browserID")).toUInt());
    return browserID ? delegate->CBM_browserWithID(browserID) : delegate->CBM_currentBrowser();
}

bool ZKBrowserRevealer::doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params,
                                    QWidget *sheetWindow, ZKRevealBehavior behavior)
{
    bool opened = false;
    for (const ZKFileDescPtr &desc : descs) {
        if (!desc)
            continue;
        // Without parameters a package counts as an item that is not a folder.
        const bool folder = desc->isDirectory() || (desc->isPackage() && params && params->treatPackagesAsFolders);
        if (!folder) {
            qInfo() << "Not opened (no route for items that are not folders yet):" << desc->path();
            continue;
        }
        doRevealItem(desc, params, sheetWindow, behavior);
        opened = true;
        // One browser shows one folder: the first folder wins.
        break;
    }
    return opened;
}

void ZKBrowserRevealer::doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                                     ZKRevealBehavior behavior)
{
    if (!folder)
        return;
    // A given window wins over the new-window behaviour. This has to be decided before
    // browserForWindow, which would put the active window in place of a null one.
    if (behavior == ZKRevealBehaviorNewWindow && !window) {
        ZKNextRequestInBrowserMgr::sharedInstance().makeDocumentWithRequest(ZKFileServerRequest::requestWithDirectory(folder),
                                                                            false, true);
        return;
    }
    if (Browser *browser = browserForWindow(window, params))
        browser->setServerRequest(ZKFileServerRequest::requestWithDirectory(folder), params);
}

void ZKBrowserRevealer::doRevealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params,
                                                    QWidget *window, ZKRevealBehavior)
{
    if (!item)
        return;
    // A folder is shown itself rather than selected in its parent. Passing ThisBrowser keeps
    // doRevealItem off its new-window branch, even when window is null.
    if (item->isDirectory()) {
        doRevealItem(item, params, window, ZKRevealBehaviorThisBrowser);
        return;
    }
    Browser *browser = browserForWindow(window, params);
    const ZKFileDescPtr parent = item->parentDesc();
    if (!browser || !parent)
        return;
    ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithDirectory(parent);
    request->setSelectionSpec(ZKSelectionSpec::spec({item}));
    browser->setServerRequest(request, params);
}

void ZKBrowserRevealer::doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                                  bool selectionOptional)
{
    // Unlike doRevealParentAndSelectItem, this selects a folder in its parent too, instead of
    // entering it.
    Browser *browser = browserForWindow(window, nullptr, browserID);
    const ZKFileDescPtr parent = item ? item->parentDesc() : nullptr;
    if (!browser || !parent)
        return;
    ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithDirectory(parent);
    request->setSelectionSpec(ZKSelectionSpec::spec({item}, selectionOptional));
    browser->setServerRequest(request, nullptr);
}
