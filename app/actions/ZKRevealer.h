#pragma once
// The revealer: where the browsers, the desktop and the commands hand items to be opened or shown.
//
// The revealer itself belongs to the commands' layer and is set up by the application
// (setSharedInstance); the class operations below go to that instance, and without one they do
// nothing but log. The behaviour picks the browser that shows a folder (ZKRevealBehavior).
//
// Contract of openItems (binding on every implementation):
// - folders, and packages when the parameters treat packages as folders, are shown in a browser
//   picked by the behaviour: it is given a listing request and the parameters
//   (Browser::setServerRequest);
// - every other item is opened, never run: a document opens with the application its MIME type
//   names in the user's defaults;
// - a program (an executable file or script, or a ".desktop" launcher that is not trusted: not
//   executable, or outside the system's application folders) runs only after the person has
//   confirmed it in an alert on the sheet window. "ignoreGatekeeper" in the parameters has no
//   counterpart on this system and never skips that confirmation;
// - FIFOs, sockets and devices are never opened.
// Main thread.

#include "ZKFileDesc.h"

#include <memory>

class Browser;
class QWidget;
struct ZKRevealParameters;
using ZKRevealParametersPtr = std::shared_ptr<const ZKRevealParameters>;

enum ZKRevealBehavior : int {
    ZKRevealBehaviorThisBrowser = 0,    // the browser that asks
    ZKRevealBehaviorAnyWindow = 1,      // a browser of any window that shows the folder
    ZKRevealBehaviorNewWindow = 2,
    ZKRevealBehaviorTabOrNewTab = 3,    // a tab that shows the folder, or a new tab
    ZKRevealBehaviorNewTab = 4,
};

// User defaults the behaviours read (none registered: they read 0 until set).
inline const QString kCommandClickOpenBehavior = QStringLiteral("kCommandClickOpenBehavior");
inline const QString kDesktopOpenFolderBehavior = QStringLiteral("kDesktopOpenFolderBehavior");
inline const QString kRevealInOmbrixBehaviorPrefKey = QStringLiteral("kRevealInOmbrixBehaviorPrefKey");

// Adopted by the browser window document, so that the revealer tells browser windows from the
// other windows by their delegate (ZKResponderChain::windowDocument), and finds and adds tabs.
class ZKBrowserWindowDocumentKind {
public:
    virtual ~ZKBrowserWindowDocumentKind() = default;
    // The document's window.
    virtual QWidget *window() const = 0;
    // Selects a tab of the active pane that shows the folder and selects the items in it; false
    // when no tab there shows it.
    virtual bool selectTabWithDesc(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs) = 0;
    // Shows the folder with the items selected in a tab of the active pane: with selectExisting a
    // tab that shows it already, else (or when none does) a new tab.
    virtual void showTabWithDesc(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs, bool selectExisting) = 0;
};

class ZKRevealer {
public:
    virtual ~ZKRevealer() = default;

    static std::shared_ptr<ZKRevealer> sharedInstance();
    static void setSharedInstance(std::shared_ptr<ZKRevealer> revealer);

    // Opens the items (see the contract above); false when there is no revealer.
    static bool openItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                          ZKRevealBehavior behavior);
    // Shows a folder, or any other item inside its folder with the item selected (a package is an
    // item unless the parameters treat packages as folders), in the browser of `window` that the
    // parameters' "browserID" names (the window's current browser for 0); without a window, in a
    // tab of the active window that shows the folder, else in the active browser.
    static void revealItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window);
    // The same in a browser the behaviour picks.
    static void revealItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, ZKRevealBehavior behavior);
    // Shows the item's parent folder with the item selected (a folder is shown itself).
    static void revealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                                          ZKRevealBehavior behavior);
    // Shows the folders of the items with the items selected, one reveal per folder in the order
    // the folders first appear: the first with `behavior`, each later one in a new tab (a new
    // window when the reveal preference asks for windows). A folder in the list is shown without a
    // selection unless items inside it come later.
    static void revealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params,
                                           QWidget *window, ZKRevealBehavior behavior);
    // Gives the browser `browserID` of the window (its current one for 0, the active browser when
    // there is none) the item's parent folder with the item to select.
    static void showParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                        bool selectionOptional);

    // The delegate of the key window when it is a browser window document, else of the main
    // window, else of the first visible browser window; null when there is none.
    static ZKBrowserWindowDocumentKind *activeBrowserDocument();
    // The window's delegate when it is a browser window document.
    static ZKBrowserWindowDocumentKind *documentWithWindow(QWidget *window);
    // Looks for a tab that shows the folder in the active pane of the active browser window, then
    // (unless activeWindowOnly) of every browser window; the first found is selected with the
    // items, and its window brought to the front.
    static bool isTabSelected(const ZKFileDescPtr &folder, bool activeWindowOnly, const ZKFileDescList &selectDescs);
    // Makes the window the key window, in front.
    static void bringToFront(QWidget *window);
    // Brings Ombrix forward: its front window (the key window, else the main one, else the first
    // shown one) becomes the key window; with allWindows every other shown window of ours comes up
    // behind it; with unminimize minimised windows are shown again too (else they stay minimised).
    static void activateAllWindows(bool allWindows, bool unminimize);

    // The windows whose delegate is a browser window document, in the window list's order (most
    // recently active first): with visibleOnly the shown, not minimised ones (a window that is
    // closing is still shown), else all.
    static QList<QWidget *> browserWindows(bool visibleOnly);
    // The delegates of all browser windows, visible or not, in the same order.
    static QList<ZKBrowserWindowDocumentKind *> browserDocuments();

    // Whether the current input asks for a new window: a click with the command key (Ctrl), or
    // with the middle button; never a keystroke (ZKFlagsChangedFilter tells which came last).
    static bool openInNewWindowEvent();
    // The behaviour for the current event: when it asks for a new window, a new window, or a tab
    // when "kCommandClickOpenBehavior" is 1; otherwise `defaultBehavior`.
    static ZKRevealBehavior behaviorForEvent(ZKRevealBehavior defaultBehavior);
    // On the desktop: a tab when "kDesktopOpenFolderBehavior" is 1, else `defaultBehavior`.
    static ZKRevealBehavior behaviorForDesktop(ZKRevealBehavior defaultBehavior);
    // "kRevealInOmbrixBehaviorPrefKey" 0, 1, 2 give 1, 2, 3; anything else 0.
    static ZKRevealBehavior behaviorFromUserDefaults();
    // Where the second and later folders of one request go, so that none replaces the one before:
    // a new window when the reveal preference asks for windows, else a new tab.
    static ZKRevealBehavior behaviorForLaterFolders();

    // The browser commands act on. With browserWindowsOnly: the current browser of
    // activeBrowserDocument(). Without: the current browser of the key window, else of the main
    // window, else of the first visible window (front to back) that shows browsers; null when
    // none does. Which browser a window shows is the window layer's answer (setBrowserLookup).
    static Browser *activeBrowser(bool browserWindowsOnly);
    // The window of activeBrowser(true): activeBrowserDocument()'s window while it shows a
    // current browser, else null.
    static QWidget *activeBrowserWindow();

    // The window layer's answer to "which browser is current in this window" (null for a window
    // that shows none). The window layer installs it when its first window hub is made; until
    // then no window shows a browser. A null lookup removes it.
    using BrowserLookup = Browser *(*)(QWidget *window);
    static void setBrowserLookup(BrowserLookup lookup);
    // The current browser of the window through the installed lookup; null without one.
    static Browser *currentBrowserOfWindow(QWidget *window);

protected:
    // What an implementation carries out. doRevealItem: a folder is shown itself, any other item
    // in its folder with the item selected; `window` set means behaviour 0 in that window, null
    // means the behaviour picks.
    virtual bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                             ZKRevealBehavior behavior) = 0;
    virtual void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                              ZKRevealBehavior behavior) = 0;
    virtual void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &params,
                                              QWidget *window, ZKRevealBehavior behavior) = 0;
    virtual void doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                           bool selectionOptional) = 0;
};
