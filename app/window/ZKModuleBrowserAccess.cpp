/*
 * Answers the modules' questions about a browser window by forwarding them. Layout and current
 * browser come from a window document, found by browserDocument and cast to the interface needed;
 * contents, selection and frames go to the state registry or the state manager with window and ID
 * unchanged. Server requests find their browser in their own way.
 */
#include "ZKModuleBrowserAccess.h"

#include "Browser.h"
#include "QOCompressHelper.h"
#include "ZKUserDefaults.h"
#include "ZKBrowserOptionsModel.h"
#include "ZKFileBrowserDocument.h"
#include "ZKBrowserStateMgr.h"
#include "ZKBrowserStateRegistry.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"

namespace {

// The window's document when it is a browser window's, else the active browser window's.
ZKResponder *browserDocument(QWidget *window)
{
    // The cast doubles as the test for a browser window: it gives null both for a missing document
    // and for one of another kind.
    ZKResponder *document = window ? ZKResponderChain::windowDocument(window) : nullptr;
    if (dynamic_cast<ZKBrowserWindowDocumentKind *>(document))
        return document;
    ZKBrowserWindowDocumentKind *active = ZKRevealer::activeBrowserDocument();
    return active ? ZKResponderChain::windowDocument(active->window()) : nullptr;
}

} // namespace

QOModuleBrowserAccess::DualLayout ZKModuleBrowserAccess::dualLayout(QWidget *window) const
{
    const auto *delegate = dynamic_cast<ZKBrowserOptionsDelegate *>(browserDocument(window));
    // The document may be null here; the cast then yields null too, and the caller gets a default
    // layout.
    const ZKBrowserOptionsModelPtr options = delegate ? delegate->browserOptions() : nullptr;
    if (!options)
        return {};
    return {options->showDualBrowser(), options->verticalDualBrowser(), options->dualBrowserSwapped()};
}

quint16 ZKModuleBrowserAccess::currentBrowserID(QWidget *window) const
{
    const auto *delegate = dynamic_cast<ZKBSMWindowDelegate *>(browserDocument(window));
    // 0 stands for no browser when no document answers.
    return delegate ? delegate->currentStateNofication_browserID() : 0;
}

ZKFileDescList ZKModuleBrowserAccess::selection(QWidget *window, quint16 browserID)
{
    return ZKBrowserStateRegistry::sharedRegistry().selection(window, browserID);
}

ZKFileDescList ZKModuleBrowserAccess::selectionFromUI(QWidget *window, quint16 browserID)
{
    // Goes to the state manager, while selection() asks the shared registry object.
    return ZKBrowserStateMgr::selectionFromUI(window, browserID);
}

ZKFileDescList ZKModuleBrowserAccess::displayedItems(QWidget *window, quint16 browserID)
{
    return ZKBrowserStateRegistry::displayedItemsFromUI(window, browserID);
}

ZKFileDescPtr ZKModuleBrowserAccess::directory(QWidget *window, quint16 browserID)
{
    return ZKBrowserStateRegistry::sharedRegistry().directory(window, browserID);
}

ZKFileDescPtr ZKModuleBrowserAccess::rootDirectory(QWidget *window, quint16 browserID)
{
    return ZKBrowserStateRegistry::sharedRegistry().rootDirectory(window, browserID);
}

void ZKModuleBrowserAccess::setSelection(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID)
{
    ZKBrowserStateRegistry::setSelection(items, extendSelection, window, browserID);
}

bool ZKModuleBrowserAccess::setServerRequest(const ZKFileServerRequestPtr &request, QWidget *window, quint16 browserID)
{
    // Needs the concrete document class to look up a browser, so browserDocument is not used. An
    // ID of 0 picks the document's current browser.
    auto *document = window ? dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(window)) : nullptr;
    Browser *browser = document ? (browserID ? document->browserWithID(browserID) : document->CBM_currentBrowser()) : nullptr;
    // Reached for a null window, a window of another kind, and an ID the document has no browser
    // for; the request then goes to the active browser.
    if (!browser)
        browser = ZKRevealer::activeBrowser(true);
    if (!browser)
        return false;
    // The true that follows means only that a browser took the request, not that the connection
    // succeeded.
    browser->setServerRequest(request);
    return true;
}

void ZKModuleBrowserAccess::compressItems(const ZKFileDescList &items, QWidget *window)
{
    // Read at each call, so a changed default format applies from the next compression on.
    const int format = int(ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ZKDefaultCompressionFormat")));
    QOCompressHelper::compressDescs(items, format, window);
}

QRect ZKModuleBrowserAccess::frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID)
{
    return ZKBrowserStateMgr::frameForItemFromUI(item, window, browserID);
}
