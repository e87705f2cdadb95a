#pragma once
// Brings a running application forward, with all its windows unminimised, on X11: its processes
// are found by the program its ".desktop" entry starts (ZKRunningAppManager), their top-level
// windows by "_NET_WM_PID", and each is asked of the window manager to become active
// ("_NET_ACTIVE_WINDOW", the last one asked ends in front). Other window systems let no program
// raise another's windows: canRaise() is false there and the running-applications menus are hidden.
// Main thread only.

#include "ZKFileDesc.h"

#include <QList>

class ZKApplicationRaiser {
public:
    static bool canRaise();
    // False when it is not running, has no window, or nothing can be raised here.
    static bool raiseApplication(const ZKFileDescPtr &desktopFile);
    // The top-level client windows of the processes (X11 only; empty elsewhere).
    static QList<quint32> windowsOfProcesses(const QList<qint64> &pids);
};
