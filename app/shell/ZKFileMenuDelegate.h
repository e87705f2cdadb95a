#pragma once
// Moves Ctrl+W between the File menu's closing items. In a browser window with several tabs in its
// active pane Ctrl+W closes the tab and Ctrl+Shift+W the window; otherwise Ctrl+W closes the
// window:
//
//   item              tabs             otherwise
//   Close             Ctrl+Shift+W     Ctrl+W
//   Close All (alt)   Ctrl+Shift+Alt+W Ctrl+Alt+W
//   Close Tab         Ctrl+W           none
//   Close Other (alt) Ctrl+Alt+W       none
//
// Close All stands in for Close, Close Other Tabs for Close Tab, while Alt is held in the open
// menu. The number of tabs comes from the front window's responder chain: the action
// "supportsCloseTabMenuItemMessage:" is sent with a ZKCloseTabQuery, whose "numTabs" the key
// browser window's document fills in; nobody answering means no browser window is in front.
//
// Qt matches shortcuts without opening the menu, so the layout is brought up to date when the
// menu opens, when another window becomes active, when the focus moves (to the other pane, whose
// number of tabs may differ) and when a tab bar changes ("ZKTabBarModifiedNotification"). It also adds "Quick Look" (Ctrl+Y, "quickLookAction:")
// after the summary-info item, or at the top of the File menu without one.
// One per process, never released. Main thread only.

#include "ZKMenuExtensions.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class ZKMainMenu;

class ZKFileMenuDelegate : public QObject {
    Q_OBJECT
public:
    // Makes the one delegate for the menu the first time; later calls answer it unchanged.
    static ZKFileMenuDelegate *install(ZKMainMenu &mainMenu);
    // A delegate of its own (for tests); inert when the menu has no Close item.
    explicit ZKFileMenuDelegate(ZKMainMenu &mainMenu, QObject *parent = nullptr);

    QMenu *fileMenu() const { return m_fileMenu; }
    QAction *closeMenuItem() const { return m_close; }
    QAction *closeAllMenuItem() const { return m_closeAll; }
    QAction *closeTabMenuItem() const { return m_closeTab; }
    QAction *closeOtherTabsMenuItem() const { return m_closeOtherTabs; }
    QAction *quickLookMenuItem() const { return m_quickLook; }

    // Asks the front window for its tab count and applies the matching layout when it changed.
    void menuNeedsUpdate();
    void setupMenu();       // several tabs
    void normalizeMenu();   // anything else
    void clearKeys();

private:
    QPointer<QMenu> m_fileMenu;
    QPointer<QAction> m_close, m_closeAll, m_closeTab, m_closeOtherTabs, m_quickLook;
};
