#pragma once
// What a browser asks of the window it is shown in: the window's browser-event hub, and the
// window-delegate protocol by which a window offers its hub and its browsers.
//
// The hub itself (ZKCurrentBrowserMgr) belongs to the window layer; browsers see it only through
// ZKBrowserEventHub, so the browser code does not depend on the window code. A window takes part
// when its document (ZKResponderChain::windowDocument) adopts ZKCBMWindowDelegate; reports for any
// other window (the find window, a browser not in a window yet) are dropped.

#include <QtGlobal>

class Browser;
class QWidget;

// The events of a browser, as the hub posts them under "ZKCurrentBrowserEventID".
enum ZKCurrentBrowserEvent : int {
    ZKCurrentBrowserEventBrowserChanged = 0,
    ZKCurrentBrowserEventContentChanged = 1,
    ZKCurrentBrowserEventSelectionChanged = 2,
    ZKCurrentBrowserEventDisplayedItemsChanged = 3,
    ZKCurrentBrowserEventSortOrderChanged = 4,
};

class ZKBrowserEventHub {
public:
    virtual ~ZKBrowserEventHub() = default;
    // Relays one event of the browser with that identifier at once.
    virtual void browserEventType(int event, quint16 browserID) = 0;

    // The hub of a window: nullptr for nullptr, or when the window's document does not adopt
    // ZKCBMWindowDelegate.
    static ZKBrowserEventHub *hubForWindow(QWidget *window);
};

class ZKCBMWindowDelegate {
public:
    virtual ~ZKCBMWindowDelegate() = default;
    virtual ZKBrowserEventHub *CBM_currentBrowserMgr() const = 0;
    // The window's current browser (the one holding the keyboard focus), or nullptr.
    virtual Browser *CBM_currentBrowser() const = 0;
    virtual Browser *CBM_browserWithID(quint16 browserID) const = 0;

    // The delegate of a window, or nullptr when the window has none that adopts this protocol.
    static ZKCBMWindowDelegate *forWindow(QWidget *window);
};
