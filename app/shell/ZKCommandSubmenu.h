#pragma once
// A submenu built around one command of the main menu: the command's item stays where it is and
// everything after it (from newTabIndex() + 1) is rebuilt by menuNeedsUpdate() each time the menu
// opens. Main thread only.

#include <QString>

class QMenu;

class ZKCommandSubmenu {
public:
    virtual ~ZKCommandSubmenu() = default;
    // Finds the main menu's item with `action` and takes over the menu it is in; false without one.
    bool installAround(const QString &action);
    QMenu *menu() const { return m_menu; }
    qsizetype newTabIndex() const { return m_newTabIndex; }
    virtual void menuNeedsUpdate() = 0;

protected:
    // Removes every item after the command's.
    void removeTail();

private:
    QMenu *m_menu = nullptr;
    qsizetype m_newTabIndex = 0;
};
