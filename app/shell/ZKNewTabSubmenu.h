#pragma once
// File > New Tab: the plain New Tab command, then a tail rebuilt each time the menu opens: the tab
// commands and tab sets (ZKTabBarContainer::appendTabMenuItems, with the item that combines the
// other windows) and "Recently Closed Tabs", a submenu of the active pane's closed tabs whose
// folders still exist, newest first (disabled when there is none). Main thread only.

#include "ZKSingleton.h"

#include <QObject>

class QMenu;

class ZKNewTabSubmenu : public ZKSingleton<ZKNewTabSubmenu> {
public:
    // Finds the main menu's New Tab item and takes over the menu it is in; false without one.
    bool install();
    // The menu taken over, or null before install().
    QMenu *menu() const { return m_menu; }
    qsizetype newTabIndex() const { return m_newTabIndex; }
    // Rebuilds the tail (what opening the menu does).
    void menuNeedsUpdate();

private:
    friend ZKSingleton;
    ZKNewTabSubmenu() = default;
    QMenu *m_menu = nullptr;
    qsizetype m_newTabIndex = 0;
};
