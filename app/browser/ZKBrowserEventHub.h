#pragma once
// What a browser asks of the window it is shown in: the window's browser-event hub, and the
// window-delegate protocol by which a window offers its hub and its browsers.
//
// The hub itself (ZKCurrentBrowserMgr) belongs to the window layer; browsers see it only through
// ZKBrowserEventHub, so the browser code does not depend on the window code. A window takes part
// when its document (ZKResponderChain::windowDocument) adopts ZKCBMWindowDelegate; reports for any
// other window (the find window, a browser not in a window yet) are dropped.

#include "ZKNotificationCenter.h"

#include <QtGlobal>

class Browser;
class QObject;
class QWidget;

// What a hub posts: no object, and the userInfo {"ZKCurrentBrowserEventID": event,
// "ZKCurrentBrowserBrowserID": identifier, "ZKCurrentBrowserWindow": the window (a QObject pointer)}.
inline const QString ZKCurrentBrowserNotification = QStringLiteral("ZKCurrentBrowser");
inline const QString ZKCurrentBrowserEventIDKey = QStringLiteral("ZKCurrentBrowserEventID");
inline const QString ZKCurrentBrowserBrowserIDKey = QStringLiteral("ZKCurrentBrowserBrowserID");
inline const QString ZKCurrentBrowserWindowKey = QStringLiteral("ZKCurrentBrowserWindow");
// What the window's browser-state registry posts when a browser's recorded state changes. Object:
// the window; user info {"event": what changed, "browserID": the browser's identifier}.
inline const QString kZKBrowserStateChangedNotification = QStringLiteral("ZKBrowserStateChangedNotification");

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
    // The window's current browser as the hub knows it, and its browser with an identifier;
    // nullptr from a hub that keeps no browsers.
    virtual Browser *browser() { return nullptr; }
    virtual Browser *browserWithID(quint16 browserID) const { return nullptr; }

    // The hub of a window: nullptr for nullptr, or when the window's document does not adopt
    // ZKCBMWindowDelegate.
    static ZKBrowserEventHub *hubForWindow(QWidget *window);
    // Subscribes `handler` (the observer's CBMNotification) to "ZKCurrentBrowser" of every
    // window until the observer goes away or removeObserver.
    static void addObserver(QObject *observer, ZKNotificationCenter::Handler handler);
    static void removeObserver(QObject *observer);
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
