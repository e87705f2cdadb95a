#pragma once
// One build of a path bar's components, run on a worker. Given the folder to show and what the bar
// shows now, it decides:
//   0  nothing changes (the folder is the selected component already);
//   1  the folder is another shown component: only the selection moves (going up keeps the deeper
//      components, so the user can go back down with one click);
//   2  the components are built anew: the computer, then every folder from "/" down to the folder.
// Shown components that vanished or changed their name force a rebuild. Every component's name
// and attributes are read here, so the main thread never waits for the disk to draw them.

#include "ZKFileDesc.h"

#include <QString>
#include <QStringList>
#include <atomic>

class ZKPathBarThread {
public:
    enum Result { NothingChanged = 0, SelectionChanged = 1, Rebuilt = 2 };
    static constexpr quint64 kNoSelection = ~quint64(0);

    ZKFileDescPtr desc;                        // input: the folder to show
    ZKFileDescList previousPathBarComponents;  // input
    quint64 previousSelectedIndex = kNoSelection;
    int result = NothingChanged;               // outputs
    ZKFileDescList pathBarComponents;
    QStringList displayNames;                  // one per component (result 2)
    quint64 selectedIndex = kNoSelection;

    // Runs on the worker; `stopped` is polled between components.
    void rebuildIfNeeded(const std::atomic<bool> *stopped = nullptr);

    // The name a component is shown with.
    static QString componentName(const ZKFileDescPtr &desc);

private:
    void rebuild(const std::atomic<bool> *stopped);
};
