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
// other windows by their delegate (ZKResponderChain::windowDocument).
class ZKBrowserWindowDocumentKind {
public:
    virtual ~ZKBrowserWindowDocumentKind() = default;
};

class ZKRevealer {
public:
    virtual ~ZKRevealer() = default;

    static std::shared_ptr<ZKRevealer> sharedInstance();
    static void setSharedInstance(std::shared_ptr<ZKRevealer> revealer);

    // Opens the items (see the contract above); false when there is no revealer.
    static bool openItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                          ZKRevealBehavior behavior);
    // Shows the folder in the browser of `window` that the parameters' "browserID" names (the
    // window's current browser for 0).
    static void revealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window);
    // Shows the folder in a browser the behaviour picks.
    static void revealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, ZKRevealBehavior behavior);
    // Shows the item's parent folder with the item selected (a folder is shown itself).
    static void revealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params, QWidget *window,
                                          ZKRevealBehavior behavior);
    // Gives the browser `browserID` of the window (its current one for 0, the active browser when
    // there is none) the item's parent folder with the item to select.
    static void showParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                        bool selectionOptional);

    // The windows whose delegate is a browser window document, in the window list's order (most
    // recently active first): with visibleOnly the shown, not minimised ones (a window that is
    // closing is still shown), else all.
    static QList<QWidget *> browserWindows(bool visibleOnly);
    // The delegates of all browser windows, visible or not, in the same order.
    static QList<ZKBrowserWindowDocumentKind *> browserDocuments();

    // The behaviour for the current event: a click with the command key (Ctrl) asks for a new
    // window, a tab when "kCommandClickOpenBehavior" is 1; otherwise `defaultBehavior`.
    static ZKRevealBehavior behaviorForEvent(ZKRevealBehavior defaultBehavior);
    // On the desktop: a tab when "kDesktopOpenFolderBehavior" is 1, else `defaultBehavior`.
    static ZKRevealBehavior behaviorForDesktop(ZKRevealBehavior defaultBehavior);
    // "kRevealInOmbrixBehaviorPrefKey" 0, 1, 2 give 1, 2, 3; anything else 0.
    static ZKRevealBehavior behaviorFromUserDefaults();

    // The browser commands act on: the current browser of the key window, else of the main window,
    // else of the first visible window (front to back) that has one; null when none has.
    // `browserWindowsOnly` asks for browser windows' browsers only; so far every window that offers
    // browsers is a browser window. (Defined with the browsers' window protocol, in the browser layer.)
    static Browser *activeBrowser(bool browserWindowsOnly);

protected:
    // What an implementation carries out. doRevealItem: `window` set means behaviour 0 in that
    // window; null means the behaviour picks.
    virtual bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                             ZKRevealBehavior behavior) = 0;
    virtual void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &params, QWidget *window,
                              ZKRevealBehavior behavior) = 0;
    virtual void doRevealParentAndSelectItem(const ZKFileDescPtr &item, const ZKRevealParametersPtr &params,
                                             QWidget *window, ZKRevealBehavior behavior) = 0;
    virtual void doShowParentAndSelectItem(const ZKFileDescPtr &item, quint16 browserID, QWidget *window,
                                           bool selectionOptional) = 0;
};
