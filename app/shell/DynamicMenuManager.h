#pragma once
// Gives the main menu's placeholder items, found by their tags, their real submenus once, while
// the menu bar is set up: Home (110) and Computer (111) under Go, Compress with Format (444, the
// item replaced by the one the contextual menus show) and Copy Path (3993), Open With (227) and
// Always Open With (228), Labels (3323), Owner (440) and Group (441); the Symbol Table (4444) and Disassemble
// (5555) submenus hold "Selected Items" alone, and Class Dump (3333) is hidden (its format does not
// exist here). A placeholder that is missing is skipped. Then the File menu's delegate and the
// New Tab and New Window submenus are installed, and last the icons of a few fixed items are set.
// Main thread only.

#include <QObject>

class ZKMainMenu;

class DynamicMenuManager : public QObject {
public:
    enum Tag {
        kHomeTag = 110,
        kComputerTag = 111,
        kOpenWithTag = 227,
        kAlwaysOpenWithTag = 228,
        kOwnerTag = 440,
        kGroupTag = 441,
        kCompressTag = 444,
        kLabelsTag = 3323,
        kClassDumpTag = 3333,
        kKopyPathTag = 3993,
        kSymbolTableTag = 4444,
        kDisassembleTag = 5555,
    };
    // Installs the submenus into `menu` (the icons follow on the next turn of the event loop).
    explicit DynamicMenuManager(ZKMainMenu &menu, QObject *parent = nullptr);
    // The application's: the manager, then the File menu's delegate and the New Tab and New
    // Window submenus.
    static DynamicMenuManager *install(ZKMainMenu &menu);

    // The icons of the folder, launcher and window items.
    static void setFixedItemIcons(ZKMainMenu &menu);

private:
    void enabledSpecialSubmenus();
    void installCompressMenu();
    void installKopyPathMenu();
    void installOpenWithMenu();
    void installLabelMenu();
    void installGroupMenu();
    void installOwnerMenu();
    void installFrameworkMenus();
    ZKMainMenu &m_menu;
};
