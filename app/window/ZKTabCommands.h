#pragma once
// The commands of a browser window's tabs, made and owned by its document, which hands them every
// action they carry: a new tab (on the sender's folder), closing a tab or the others, stepping
// through the tabs, reopening a recently closed tab, Undo (Undo Close Tab) and Redo, the
// New Tab submenu's items (changeTabOptions:: a new tab, saving, editing and opening tab sets,
// combining the other windows' tabs into this one), browser sets, and the File menu's question
// how many tabs the window shows. The commands act on the active pane's tabs; each is registered
// with the rule that enables it. Main thread only.

#include "ZKResponder.h"

#include <QObject>

class QAction;
class QOBrowserContainerViewController;
class QOBrowserWindow;
class ZKFileBrowserDocument;

class ZKTabCommands : public QObject, public ZKResponder {
    Q_OBJECT
public:
    // Registers the commands; the document outlives it.
    explicit ZKTabCommands(ZKFileBrowserDocument *document);
    ~ZKTabCommands() override;

    // Opens the sender's folder (a menu item's or the list's middle click) in a new tab of the
    // active pane; without one, a default tab.
    void createNewTab(QObject *sender);
    // The New Tab submenu's items by their tag: a new tab, tab sets (2 to 4), combining windows.
    void changeTabOptions(QObject *sender);
    // Tab sets: tag 2 saves the active pane's tabs as a set, 3 edits the sets, 4 opens the set
    // whose index the sender carries; what the tags do and whether they are enabled. Tags 1 and 5
    // are not handled here (validateTabOptionsSets answers NO).
    void changeTabOptionsSets(int tag, QObject *sender);
    bool validateTabOptionsSets(int tag, QObject *sender) const;
    // The other browser windows' tabs, both panes', become tabs of this window's active pane;
    // those windows close without asking.
    void combineWindows();
    // Answers a ZKCloseTabQuery with the number of tabs while the window is the active one.
    void supportsCloseTabMenuItemMessage(QObject *sender);

private:
    void registerSetActions();
    bool validateTabSetOptions(QAction *item) const;
    QOBrowserWindow *window() const;
    QOBrowserContainerViewController *container() const;

    ZKFileBrowserDocument *m_document;   // not owned; owns this
};
