/*
 * Turns a request to reveal files or folders into a folder to list plus the items to select in it,
 * and picks the browser, tab or new window that shows it. doRevealItem and
 * doRevealParentAndSelectItems settle the folder and selection, then hand over to revealFolder,
 * which checks the folder and acts on the behaviour. doShowParentAndSelectItem goes to a browser
 * directly instead. No state is held here; the target is looked up afresh on each call.
 */
#include "ZKBrowserRevealer.h"

#include "Browser.h"
#include "ZKBrowserEventHub.h"
#include "ZKFileServerRequest.h"
#include "ZKLocalizedString.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKOpener.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"

#include <QHash>
#include <QWidget>

namespace {

bool treatsPackagesAsFolders(const ZKRevealParametersPtr &params)
{
    return params && params->treatPackagesAsFolders;
}

// Shown inside its folder rather than as a folder.
bool isShownInParent(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params)
{
    // Without a parent there is nowhere to select the item, so a top-level folder falls through to
    // the test below and is shown as a folder itself.
    if (params && params->other.value(QStringLiteral("selectFolders")).toBool() && item->parentDesc())
        return true;   // a folder too is shown selected in its parent
    return item->isFile() || (item->isPackage() && !treatsPackagesAsFolders(params));
}

// Null for an item without a parent; callers must check. The parent is resolved again from its
// path instead of being used as the item holds it.
ZKFileDescPtr parentFolder(const ZKFileDescPtr &item)
{
    const ZKFileDescPtr parent = item->parentDesc();
    return parent ? ZKFileDesc::descResolve(parent->nativePath()) : nullptr;
}

ZKFileServerRequestPtr requestFor(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs)
{
    ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithDirectory(folder);
    // With nothing to select the request carries no selection spec at all, rather than an empty
    // one.
    if (!selectDescs.isEmpty())
        request->setSelectionSpec(ZKSelectionSpec::spec(selectDescs));
    return request;
}

} // namespace

Browser *ZKBrowserRevealer::browserForWindow(QWidget *window, const ZKRevealParametersPtr &params, quint16 browserID)
{
    ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(window);
    if (!delegate)
        return nullptr;
    // An ID passed by the caller wins over the one in the parameters. A missing or non-numeric
    // "browserID" converts to 0, which means the window's current browser.
    if (!browserID && params)
        browserID = quint16(params->other.value(QStringLiteral("browserID")).toUInt());
    return browserID ? delegate->CBM_browserWithID(browserID) : delegate->CBM_currentBrowser();
}

void ZKBrowserRevealer::revealFolder(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs, QWidget *window,
                                     const ZKRevealParametersPtr &params, ZKRevealBehavior behavior)
{
    // doRevealItem relies on this test: for a file without a parent it passes a null folder.
    if (!folder || !folder->isValid())
        return;
    if (!folder->canListDirContents()) {
        ZKSimpleAlert::Alert alert;
        alert.message = ZKStringWithFormat(
            ZKLocalizedString(QStringLiteral(
                "The folder \"%@\" cannot be opened because you don't have permission to see its contents.")),
            folder->displayName());
        ZKSimpleAlert::runAlert(alert);
        return;
    }
    const ZKFileServerRequestPtr request = requestFor(folder, selectDescs);

    switch (int(behavior)) {
    case ZKRevealBehaviorThisBrowser:
    case ZKRevealBehaviorAnyWindow: {
        Browser *browser = nullptr;
        if (!window) {
            // The tab search runs only without a window, since a given window already says where
            // to go. The second argument is true for behaviour 0 and keeps the search to the
            // active browser window.
            if (isTabSelected(folder, behavior == ZKRevealBehaviorThisBrowser, selectDescs))
                return;
        } else {
            browser = browserForWindow(window, params);
        }
        // Also reached with a window, when that window has no browser window delegate or no
        // browser with the wanted ID.
        if (!browser)
            browser = activeBrowser(true);
        if (browser) {
            browser->setServerRequest(request, params);
            bringToFront(browser->window());
            return;
        }
        break;
    }
    case ZKRevealBehaviorTabOrNewTab:
    case ZKRevealBehaviorNewTab:
        if (isTabSelected(folder, false, selectDescs))
            return;
        if (ZKBrowserWindowDocumentKind *doc = activeBrowserDocument()) {
            // The tab calls take the folder and selection themselves, not the request built above.
            // The last argument is true for behaviour 3, where a tab of the active pane already
            // showing the folder will do, and false for behaviour 4, which wants a new one.
            doc->showTabWithDesc(folder, selectDescs, behavior == ZKRevealBehaviorTabOrNewTab);
            bringToFront(doc->window());
            return;
        }
        break;
    default:
        break;
    }
    // Reached by behaviour 2, by unknown values, and by the others when they found no browser or
    // document. The second argument is false only for behaviour 2, so that an existing window
    // showing the folder is not used in its place.
    ZKNextRequestInBrowserMgr::sharedInstance().makeDocumentWithRequest(request, behavior != ZKRevealBehaviorNewWindow,
                                                                        true);
}

bool ZKBrowserRevealer::doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params,
                                    QWidget *sheetWindow, ZKRevealBehavior behavior)
{
    ZKOpener::openItems(descs, params, sheetWindow, behavior);
    // True whatever becomes of the items: the opener's outcome is not passed back.
    return true;
}

void ZKBrowserRevealer::doRevealItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                                     ZKRevealBehavior behavior)
{
    if (!item)
        return;
    if (isShownInParent(item, params))
        revealFolder(item->parentDesc(), {item}, window, params, behavior);
    else
        revealFolder(item, {}, window, params, behavior);
}

// Groups the items by the folder that shows them, so that each folder is revealed once with all
// its selected items. Files x and y in folder a, followed by folder b, give the folders a, b and
// the selections a: {x, y}; b has none.
void ZKBrowserRevealer::doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params,
                                                     QWidget *window, ZKRevealBehavior behavior)
{
    ZKFileDescList folders;
    QHash<QString, ZKFileDescList> selections;   // by the folder's dictionaryKey
    // Returns the descriptor already listed for an equal folder, so that every item of one folder
    // is filed under the same dictionaryKey. The folders keep the order in which they were first
    // met.
    const auto addFolder = [&folders](const ZKFileDescPtr &folder) {
        for (const ZKFileDescPtr &known : std::as_const(folders))
            if (known->isEqualToDesc(folder))
                return known;
        folders.append(folder);
        return folder;
    };
    for (const ZKFileDescPtr &item : items) {
        if (!item)
            continue;
        if (isShownInParent(item, params)) {
            const ZKFileDescPtr parent = parentFolder(item);
            if (!parent)
                continue;
            selections[addFolder(parent)->dictionaryKey()].append(item);
        } else {
            // The folder itself was asked for, so the selection gathered for it so far is dropped.
            selections.remove(addFolder(item)->dictionaryKey());
        }
    }
    // Only the first folder takes the caller's behaviour. With a window, behaviour 0 would send
    // every folder to the same browser, one after the other.
    const ZKRevealBehavior later = behaviorForLaterFolders();
    for (qsizetype i = 0; i < folders.size(); ++i)
        revealFolder(folders[i], selections.value(folders[i]->dictionaryKey()), window, params, i == 0 ? behavior : later);
}

void ZKBrowserRevealer::doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                                  bool selectionOptional)
{
    Browser *browser = window ? browserForWindow(window, nullptr, browserID) : nullptr;
    // Unlike revealFolder, this opens no new window: without an active browser either, nothing
    // happens.
    if (!browser)
        browser = activeBrowser(true);
    const ZKFileDescPtr parent = item ? parentFolder(item) : nullptr;
    if (!browser || !parent)
        return;
    ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithDirectory(parent);
    request->setSelectionSpec(ZKSelectionSpec::spec({item}, selectionOptional));
    browser->setServerRequest(request, nullptr);
}
