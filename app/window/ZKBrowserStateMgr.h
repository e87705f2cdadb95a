#pragma once
// The browser-state registry as the current-browser hub sees it: told of every browser event of a
// window, so that it can follow folders and selections and publish
// "ZKBrowserStateChangedNotification". The registry itself is set up by the application (install);
// until one is installed the hub tells nobody.

#include "ZKFileDesc.h"
#include "ZKFileServerRequest.h"
#include "ZKSelectionHandOver.h"

#include <QRect>

class QWidget;

// What the registry asks of a window's delegate. Every identifier is a browser identifier; 0 asks
// for the window's current browser.
class ZKBSMWindowDelegate {
public:
    virtual ~ZKBSMWindowDelegate() = default;
    virtual quint16 currentStateNofication_browserID() const = 0;
    virtual ZKFileDescList currentStateNofication_selection(quint16 browserID) const = 0;
    // The same selection for another thread, without a pass over the rows where the view can.
    virtual ZKSelectionHandOver currentStateNofication_selectionHandOver(quint16 browserID) const
    {
        return ZKSelectionHandOver::of(currentStateNofication_selection(browserID));
    }
    virtual ZKFileServerRequestPtr currentStateNofication_fileServerRequest(quint16 browserID) const = 0;
    virtual ZKFileServerRequestPtr currentStateNofication_rootFileServerRequest(quint16 browserID) const = 0;
    // The item's rectangle on screen; an empty rectangle when it is not shown.
    virtual QRect currentStateNofication_frameForDesc(quint16 browserID, const ZKFileDescPtr &desc) const = 0;
    virtual ZKFileDescList currentStateNofication_displayedItems(quint16 browserID) const = 0;
    virtual void currentStateNofication_setSelection(quint16 browserID, const ZKFileDescList &descs, bool extendSelection) = 0;
    virtual void currentStateNofication_setFileServerRequest(quint16 browserID, const ZKFileServerRequestPtr &request) = 0;

    // The delegate of a window, or nullptr when its delegate does not adopt this protocol.
    static ZKBSMWindowDelegate *forWindow(QWidget *window);
};

class ZKBrowserStateMgr {
public:
    virtual ~ZKBrowserStateMgr() = default;
    virtual void contentDidChange(QWidget *window, quint16 browserID) = 0;
    virtual void selectionDidChange(QWidget *window, quint16 browserID) = 0;
    virtual void displayedItemsDidChange(QWidget *window, quint16 browserID) = 0;
    virtual void sortOrderDidChange(QWidget *window, quint16 browserID) = 0;

    // The window the registry addresses for `window`: `window` itself when its delegate adopts
    // ZKBSMWindowDelegate, else the key window, else the main window, else the first such window
    // of the visible windows front to back; nullptr when there is none.
    static QWidget *targetWindow(QWidget *window);
    // The live state of a browser, asked of the target window's delegate at once (no record).
    static ZKFileDescList selectionFromUI(QWidget *window, quint16 browserID);
    static ZKSelectionHandOver selectionHandOverFromUI(QWidget *window, quint16 browserID);
    static ZKFileServerRequestPtr serverRequestFromUI(QWidget *window, quint16 browserID);
    static QRect frameForItemFromUI(const ZKFileDescPtr &item, QWidget *window, quint16 browserID);

    // The installed registry, or nullptr.
    static ZKBrowserStateMgr *sharedInstance();
    // Not owned; nullptr uninstalls.
    static void install(ZKBrowserStateMgr *registry);
};
