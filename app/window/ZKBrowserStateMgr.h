#pragma once
// The browser-state registry as the current-browser hub sees it: told of every browser event of a
// window, so that it can follow folders and selections and publish
// "ZKBrowserStateChangedNotification". The registry itself is set up by the application (install);
// until one is installed the hub tells nobody.

#include <QtGlobal>

class QWidget;

class ZKBrowserStateMgr {
public:
    virtual ~ZKBrowserStateMgr() = default;
    virtual void contentDidChange(QWidget *window, quint16 browserID) = 0;
    virtual void selectionDidChange(QWidget *window, quint16 browserID) = 0;
    virtual void displayedItemsDidChange(QWidget *window, quint16 browserID) = 0;
    virtual void sortOrderDidChange(QWidget *window, quint16 browserID) = 0;

    // The installed registry, or nullptr.
    static ZKBrowserStateMgr *sharedInstance();
    // Not owned; nullptr uninstalls.
    static void install(ZKBrowserStateMgr *registry);
};
