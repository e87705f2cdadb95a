/*
 * Forwards requests to open or show items to the one installed ZKRevealer, and works out what they
 * depend on: which browser window is active and which behaviour the input and the user defaults
 * ask for. The static entry points fetch the instance through revealerOrLog and call the matching
 * protected virtual. A window counts as a browser window when its document casts to
 * ZKBrowserWindowDocumentKind, while the browser inside it is known only through the installed
 * lookup. Instance and lookup are process-wide and have to be set before these calls can have an
 * effect.
 */
#include "ZKRevealer.h"

#include "ZKFlagsChangedFilter.h"
#include "ZKResponder.h"
#include "ZKWindow.h"

#include "ZKLog.h"
#include "ZKUserDefaults.h"

#include <QGuiApplication>

namespace {
// Created on first use, so installing a revealer early does not depend on the order in which
// static objects are initialised.
std::shared_ptr<ZKRevealer> &slot()
{
    static std::shared_ptr<ZKRevealer> s;
    return s;
}

// The result is a borrowed pointer for immediate use, as it does not keep the instance alive. The
// method name only labels the log entry.
ZKRevealer *revealerOrLog(const char *method)
{
    ZKRevealer *r = slot().get();
    if (!r)
        ZKLog("ZKRevealer", method, QStringLiteral("no revealer"));
    return r;
}

ZKRevealer::BrowserLookup &browserLookup()
{
    static ZKRevealer::BrowserLookup lookup = nullptr;
    return lookup;
}

} // namespace

std::shared_ptr<ZKRevealer> ZKRevealer::sharedInstance() { return slot(); }
void ZKRevealer::setSharedInstance(std::shared_ptr<ZKRevealer> revealer) { slot() = std::move(revealer); }

bool ZKRevealer::openItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                           ZKRevealBehavior behavior)
{
    ZKRevealer *r = revealerOrLog("openItems");
    // False can also come from the implementation itself, so it does not prove that no revealer is
    // installed.
    return r && r->doOpenItems(descs, params, sheetWindow, behavior);
}

void ZKRevealer::revealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window)
{
    if (ZKRevealer *r = revealerOrLog("revealItem"))
        r->doRevealItem(folder, params, window, ZKRevealBehaviorThisBrowser);
}

void ZKRevealer::revealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, ZKRevealBehavior behavior)
{
    if (ZKRevealer *r = revealerOrLog("revealItem"))
        r->doRevealItem(folder, params, nullptr, behavior);
}

void ZKRevealer::revealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                                           ZKRevealBehavior behavior)
{
    // A null item is dropped here, because a list holding one null would pass the emptiness test
    // of the list version.
    if (item)
        revealParentAndSelectItems({item}, params, window, behavior);
}

void ZKRevealer::revealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params,
                                            QWidget *window, ZKRevealBehavior behavior)
{
    // Returns before the instance is fetched, so an empty request logs nothing even without a
    // revealer.
    if (items.isEmpty())
        return;
    if (ZKRevealer *r = revealerOrLog("revealParentAndSelectItems"))
        r->doRevealParentAndSelectItems(items, params, window, behavior);
}

void ZKRevealer::showParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                         bool selectionOptional)
{
    if (ZKRevealer *r = revealerOrLog("showParentAndSelectItem"))
        r->doShowParentAndSelectItem(item, browserID, window, selectionOptional);
}

bool ZKRevealer::openInNewWindowEvent()
{
    // The command key of a click is Ctrl here. A keystroke never asks for a new window: the Ctrl
    // held for Ctrl+O is the command's own key.
    if (ZKFlagsChangedFilter::currentEventIsKeyDown())
        return false;
    // Qt reports the state as of the latest input it handled, so ask before an alert or another
    // event loop runs. ZKOpener::startOpenItems does so for this reason.
    return (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
           || (QGuiApplication::mouseButtons() & Qt::MiddleButton);
}

ZKRevealBehavior ZKRevealer::behaviorForEvent(ZKRevealBehavior defaultBehavior)
{
    // Only the value 1 chooses a tab. An unset preference reads 0 and gives a new window.
    if (openInNewWindowEvent())
        return ZKUserDefaults::standardUserDefaults().integerForKey(kCommandClickOpenBehavior) == 1
                   ? ZKRevealBehaviorTabOrNewTab : ZKRevealBehaviorNewWindow;
    return defaultBehavior;
}

ZKRevealBehavior ZKRevealer::behaviorForDesktop(ZKRevealBehavior defaultBehavior)
{
    return ZKUserDefaults::standardUserDefaults().integerForKey(kDesktopOpenFolderBehavior) == 1
               ? ZKRevealBehaviorTabOrNewTab : defaultBehavior;
}

ZKRevealBehavior ZKRevealer::behaviorFromUserDefaults()
{
    // The stored numbers are not the enum's values: a stored 1 means NewWindow, which is 2 in the
    // enum, so a plain cast would be wrong. Unset reads 0 and gives AnyWindow, while 3 or -1 gives
    // ThisBrowser.
    switch (ZKUserDefaults::standardUserDefaults().integerForKey(kRevealInOmbrixBehaviorPrefKey)) {
    case 0: return ZKRevealBehaviorAnyWindow;
    case 1: return ZKRevealBehaviorNewWindow;
    case 2: return ZKRevealBehaviorTabOrNewTab;
    default: return ZKRevealBehaviorThisBrowser;
    }
}

ZKBrowserWindowDocumentKind *ZKRevealer::documentWithWindow(QWidget *window)
{
    // The cast yields null for a window whose document is of another kind, and callers use that as
    // the test for a browser window.
    return window ? dynamic_cast<ZKBrowserWindowDocumentKind *>(ZKResponderChain::windowDocument(window)) : nullptr;
}

ZKBrowserWindowDocumentKind *ZKRevealer::activeBrowserDocument()
{
    // The key window can be one without a browser document, in which case the main window and then
    // the visible ones are tried.
    if (ZKBrowserWindowDocumentKind *doc = documentWithWindow(ZKWindow::keyWindow()))
        return doc;
    if (ZKBrowserWindowDocumentKind *doc = documentWithWindow(ZKWindow::mainWindow()))
        return doc;
    const QList<QWidget *> visible = browserWindows(true);
    return visible.isEmpty() ? nullptr : documentWithWindow(visible.first());
}

void ZKRevealer::setBrowserLookup(BrowserLookup lookup) { browserLookup() = lookup; }

Browser *ZKRevealer::currentBrowserOfWindow(QWidget *window)
{
    const BrowserLookup lookup = browserLookup();
    return window && lookup ? lookup(window) : nullptr;
}

Browser *ZKRevealer::activeBrowser(bool browserWindowsOnly)
{
    if (browserWindowsOnly) {
        ZKBrowserWindowDocumentKind *doc = activeBrowserDocument();
        // There is no fallback here: if the active document's window shows no browser, the answer
        // is null even when another window has one.
        return doc ? currentBrowserOfWindow(doc->window()) : nullptr;
    }
    QList<QWidget *> candidates;
    // Either entry may be null, and the same windows may come again from the visible list.
    // currentBrowserOfWindow answers null for a null window, and a repeat costs only another
    // lookup.
    candidates << ZKWindow::keyWindow() << ZKWindow::mainWindow();
    for (ZKWindow *w : ZKWindow::visibleWindows())
        candidates << w;
    for (QWidget *window : std::as_const(candidates))
        if (Browser *browser = currentBrowserOfWindow(window))
            return browser;
    return nullptr;
}

QWidget *ZKRevealer::activeBrowserWindow()
{
    ZKBrowserWindowDocumentKind *doc = activeBrowserDocument();
    QWidget *window = doc ? doc->window() : nullptr;
    // Also covers the case of no active document, since the lookup of a null window is null.
    return currentBrowserOfWindow(window) ? window : nullptr;
}

void ZKRevealer::bringToFront(QWidget *window)
{
    if (!window)
        return;
    // The caller may pass any widget, and its top-level window is the one raised.
    window = window->window();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void ZKRevealer::activateAllWindows(bool allWindows, bool unminimize)
{
    // A copy taken before anything is raised, so the loop below keeps to the order found at the
    // start.
    const QList<ZKWindow *> windows = ZKWindow::orderedWindows();
    ZKWindow *front = ZKWindow::keyWindow();
    if (!front)
        front = ZKWindow::mainWindow();
    // A minimised front window is passed over when it has to stay minimised, and the first shown
    // window takes its place.
    if (!front || (front->isMinimized() && !unminimize)) {
        const QList<ZKWindow *> shown = ZKWindow::visibleWindows();
        front = shown.isEmpty() ? nullptr : shown.first();
    }
    if (allWindows) {
        // Back to front, so that the most recently used ones end up nearest the front.
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            ZKWindow *window = *it;
            // The front window is left for last, so that it ends up above the others.
            if (window == front || !window->isVisible())
                continue;
            // Qt counts a minimised window as visible, so the isVisible() test above does not
            // filter it out.
            if (window->isMinimized()) {
                if (!unminimize)
                    continue;
                window->showNormal();
            }
            window->raise();
        }
    }
    if (front) {
        if (front->isMinimized())
            front->showNormal();
        front->raise();
        front->activateWindow();
    }
}

bool ZKRevealer::isTabSelected(const ZKFileDescPtr &folder, bool activeWindowOnly, const ZKFileDescList &selectDescs)
{
    // A successful search also acts: the tab is selected and its window comes to the front. The
    // active window is asked first, so its tab wins over one in a window behind.
    ZKBrowserWindowDocumentKind *active = activeBrowserDocument();
    if (active && active->selectTabWithDesc(folder, selectDescs)) {
        bringToFront(active->window());
        return true;
    }
    if (activeWindowOnly)
        return false;
    for (ZKBrowserWindowDocumentKind *doc : browserDocuments()) {
        if (doc && doc->selectTabWithDesc(folder, selectDescs)) {
            bringToFront(doc->window());
            return true;
        }
    }
    return false;
}

ZKRevealBehavior ZKRevealer::behaviorForLaterFolders()
{
    // A stored preference of 1 gives a new window, and 0, 2, 3 or any other number gives a new
    // tab. TabOrNewTab is not passed on, as it could settle on an existing tab.
    return behaviorFromUserDefaults() == ZKRevealBehaviorNewWindow ? ZKRevealBehaviorNewWindow : ZKRevealBehaviorNewTab;
}

QList<QWidget *> ZKRevealer::browserWindows(bool visibleOnly)
{
    QList<QWidget *> out;
    for (ZKWindow *window : visibleOnly ? ZKWindow::visibleWindows() : ZKWindow::orderedWindows())
        if (dynamic_cast<ZKBrowserWindowDocumentKind *>(ZKResponderChain::windowDocument(window)))
            out.append(window);
    return out;
}

QList<ZKBrowserWindowDocumentKind *> ZKRevealer::browserDocuments()
{
    QList<ZKBrowserWindowDocumentKind *> out;
    // browserWindows has already made the same cast on these windows and kept those where it
    // succeeded.
    for (QWidget *window : browserWindows(false))
        out.append(dynamic_cast<ZKBrowserWindowDocumentKind *>(ZKResponderChain::windowDocument(window)));
    return out;
}
