#pragma once
// The browser-state registry: for every window whose delegate answers ZKBSMWindowDelegate and every
// browser identifier in it, a record of what the browser shows (its listing request, its root
// request, its selection). It turns the hub's reports into "ZKBrowserStateChangedNotification"
// (object: the window; "event": 0 folder, 1 selection, 2 displayed items, 3 sort order;
// "browserID"), each kind coalesced over 0.1 s and posted only when something really changed, and
// watches the recorded folders and selected items on disk. Modules and plug-ins read and change a
// window's browser through it.
//
// - Records are made on the first question about a window or a browser and go when the window
//   goes. Identifier 0 is the window's current browser.
// - A new selection is compared with the recorded one, and its watches worked out, off the main
//   thread; a newer change stops the older comparison, and only the comparison the record holds
//   is heard.
// - When the window record's current browser changes, event 0 then event 1 are posted at once.
// Main thread (but the comparison).

#include "ZKBrowserStateMgr.h"
#include "ZKFileListMonitor.h"

#include <QObject>
#include <map>
#include <memory>

enum ZKBrowserStateEvent : qint64 {
    ZKBrowserStateEventDirectoryChanged = 0,
    ZKBrowserStateEventSelectionChanged = 1,
    ZKBrowserStateEventDisplayedItemsChanged = 2,
    ZKBrowserStateEventSortOrderChanged = 3,
};

class ZKBrowserStateRegistry : public QObject, public ZKBrowserStateMgr {
    Q_OBJECT
public:
    static constexpr double kUpdateDelay = 0.1;   // seconds

    // The registry of the application, made and installed on first use.
    static ZKBrowserStateRegistry &sharedRegistry();
    ZKBrowserStateRegistry();
    ~ZKBrowserStateRegistry() override;

    // Recorded state (null or empty without a target window or before the browser reported).
    ZKFileDescList selection(QWidget *window, quint16 browserID);
    ZKFileDescPtr directory(QWidget *window, quint16 browserID);
    ZKFileDescPtr rootDirectory(QWidget *window, quint16 browserID);

    // Live state, asked of the window's delegate at once.
    static ZKFileServerRequestPtr rootServerRequestFromUI(QWidget *window, quint16 browserID);
    static ZKFileDescList displayedItemsFromUI(QWidget *window, quint16 browserID);

    // Changing the browser.
    static void setSelection(const ZKFileDescList &descs, bool extendSelection, QWidget *window, quint16 browserID);
    static void setDirectory(const ZKFileDescPtr &folder, QWidget *window, quint16 browserID);

    // Reports of the hub.
    void contentDidChange(QWidget *window, quint16 browserID) override;
    void selectionDidChange(QWidget *window, quint16 browserID) override;
    void displayedItemsDidChange(QWidget *window, quint16 browserID) override;
    void sortOrderDidChange(QWidget *window, quint16 browserID) override;

    int windowRecordCount() const { return int(m_windows.size()); }
    // An update is waiting for its delay or a comparison runs.
    bool hasPendingUpdates() const;
    // The watches the record's selection holds (0 without a record).
    int selectionWatchCount(QWidget *window, quint16 browserID);

private:
    struct Comparison;
    struct BrowserState;
    struct WindowState;
    BrowserState *stateForWindow(QWidget *window, quint16 browserID);
    BrowserState *findState(qint64 windowIdentifier, quint16 browserID);
    void scheduleSelection(BrowserState *state);
    void schedule(BrowserState *state, int kind);
    void runDeferred(qint64 windowIdentifier, quint16 browserID, int kind);
    void updateDirectory(BrowserState *state);
    void updateSelection(BrowserState *state);
    void comparisonFinished(qint64 windowIdentifier, quint16 browserID, const std::shared_ptr<Comparison> &comparison);
    void recordSelection(BrowserState *state, const ZKFileListMonitor::LayoutPtr &selection);

    std::map<qint64, std::unique_ptr<WindowState>> m_windows;
};
