#pragma once
// Brings a running application forward, or hides it, on X11: its processes are found by the
// program its ".desktop" entry starts (ZKRunningAppManager), their top-level windows by
// "_NET_WM_PID". Raising asks the window manager to make each window active ("_NET_ACTIVE_WINDOW",
// the last one asked ends in front); hiding asks it to iconify each ("WM_CHANGE_STATE"). Other
// window systems let no program raise or hide another's windows: canRaise() is false there and the
// commands that need it are hidden.
// Main thread only.

#include "ZKFileDesc.h"

#include <QList>

struct xcb_connection_t;

class ZKApplicationRaiser {
public:
    static bool canRaise();
    // False when it is not running, has no window, or nothing can be raised here.
    static bool raiseApplication(const ZKFileDescPtr &desktopFile);
    // Minimises every window of the application; false as raiseApplication is.
    static bool hideApplication(const ZKFileDescPtr &desktopFile);
    // The top-level client windows of the processes (X11 only; empty elsewhere).
    static QList<quint32> windowsOfProcesses(const QList<qint64> &pids);
    // The same over a connection of one's own, and asking the window manager of that connection's
    // server to minimise the windows (flushed).
    static QList<quint32> windowsOfProcesses(xcb_connection_t *connection, const QList<qint64> &pids);
    static void minimiseWindows(xcb_connection_t *connection, const QList<quint32> &windows);
};
