#pragma once
// The browser-event hub of one window (a browser window or a desktop window).
//
// Browsers report their events (content, selection, displayed items, sort order) here; the hub
// tells the browser-state registry and posts "ZKCurrentBrowser" with no object and the userInfo
// {"ZKCurrentBrowserEventID": event, "ZKCurrentBrowserBrowserID": identifier,
//  "ZKCurrentBrowserWindow": the window (a QObject pointer)}. Every observer gets the events of
// every window and compares the window and identifier with its own.
//
// Focus changes ("ZKWindowDidChangeFirstResponderNotification" with the window as object) are
// collected and sent once per browser identifier on the next turn of the event loop as event 0;
// all other events go out at once. Main thread only.

#include "ZKBrowserEventHub.h"
#include "ZKNotificationCenter.h"
#include "ZKWindow.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>

class ZKCurrentBrowserMgr : public QObject, public ZKBrowserEventHub {
    Q_OBJECT
public:
    // A new hub for the window; the window's controller keeps it for the window's life.
    static std::unique_ptr<ZKCurrentBrowserMgr> browserMgr(QWidget *window);
    // The hub of a window (through its document's CBM_currentBrowserMgr), or nullptr.
    static ZKCurrentBrowserMgr *CBM(QWidget *window);
    // (Observers subscribe with ZKBrowserEventHub::addObserver.)

    ~ZKCurrentBrowserMgr() override;

    // The current browser: the cached one, else the window delegate's answer (then cached).
    Browser *browser() override;
    Browser *browserWithID(quint16 browserID) const override;
    QWidget *window() const { return m_window; }

    void browserEventType(int event, quint16 browserID) override { browserEventType(event, browserID, false); }
    void browserEventType(int event, quint16 browserID, bool delayed);

private:
    explicit ZKCurrentBrowserMgr(QWidget *window);
    void sendBrowserEvent(int event, quint16 browserID);
    void delayedBrowserEvent();
    void firstResponderDidChangeNotification(const ZKNotification &n);

    QPointer<QWidget> m_window;
    Browser *m_cachedBrowser = nullptr;
    // Waiting focus events: identifier → event numbers; a send is pending while it is not empty.
    QMap<quint16, QSet<int>> m_browserEvents;
};
