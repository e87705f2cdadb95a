#pragma once
// File > New Tab: the plain New Tab command, then a tail rebuilt each time the menu opens: the tab
// commands and tab sets (ZKTabBarContainer::appendTabMenuItems, with the item that combines the
// other windows) and "Recently Closed Tabs", a submenu of the active pane's closed tabs whose
// folders still exist, newest first (disabled when there is none). Main thread only.

#include "ZKCommandSubmenu.h"
#include "ZKSingleton.h"

#include <QString>

class QMenu;

class ZKNewTabSubmenu : public ZKCommandSubmenu, public ZKSingleton<ZKNewTabSubmenu> {
public:
    bool install() { return installAround(QStringLiteral("createNewTab:")); }
    // Rebuilds the tail (what opening the menu does).
    void menuNeedsUpdate() override;

private:
    friend ZKSingleton;
    ZKNewTabSubmenu() = default;
};
