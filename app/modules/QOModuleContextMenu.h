#pragma once
// The context-menu items a module host gives for a module's row (QOPluginHost::
// contextualMenuItemsForItem), and the commands behind them. What a row gets depends on what it
// shows:
// - a running application: Get Info, Show Original, Show Package Contents (packages), the folder's
//   contents (local folders), Path, Reports, Sample, New Instance, Launch as Root (where a program
//   can be run as root here), Hide (X11), Quit and Force Quit of the application;
// - any other item: Open in Tab (folders), Show Original, Show in New Window, Get Info, Rename…
//   (items that can be renamed), Eject (removable and network volumes), Path, the folder's contents
//   (local folders), Show Package Contents (packages), lsof (volumes);
// - nothing: no items.
// Get Info shows disabled until an inspector is installed; Reports, Sample and lsof show disabled:
// nothing here makes those reports yet. Items act on the host's window (or, without one, the active
// window); "Open in Tab" and the Path submenu's folders travel up the responder chain. Each item
// is named (objectName) after its command ("getInfo:", "quit:"…).
// The application installs the maker (install()); without it a host gives no items.
// Main thread only.

#include "QOModuleItem.h"

#include <QList>

class QAction;
class QOPluginHost;
class QWidget;

class QOModuleContextMenu {
public:
    // Makes QOPluginHost give these items.
    static void install();
    static QList<QAction *> itemsForRow(QOPluginHost &host, const QOModuleItem &row);

    // Whether the running application stands for this process (its Quit is the application's own
    // quit command).
    static bool isThisApplication(const ZKFileDescPtr &application);
    // The window a command of the host shows its sheets over: the host's window, else the active
    // window; none when that window is borderless.
    static QWidget *sheetWindow(const QOPluginHost &host);

    // The commands (each does nothing without its item or application).
    static void askRename(QOPluginHost &host, const ZKFileDescPtr &item);
    static void quit(const ZKFileDescPtr &application);
    static void forceQuit(QOPluginHost &host, const ZKFileDescPtr &application);
    static void eject(const ZKFileDescPtr &volume);
};
