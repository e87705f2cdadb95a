/*
 * Builds the application's main menu from a table of rows, each giving a menu, a title, an action
 * name, a tag, a shortcut and a placeholder flag, and routes chosen items to the active window.
 * The constructor turns rows into menus and then rearranges a few of them: alternates, extra tab
 * keys, and the New Window and New Tab submenus. Validation and performing both start at
 * chainStart(), looked up at the time of the call, so one set of menus serves whichever window is
 * active. The menus belong to this object; menu bars merely show them. Items are found again later
 * by tag or action name.
 */
#include "ZKMainMenu.h"

#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QMenuBar>

namespace {
QWidget *chainStart();

// A keystroke of an item whose command nobody in the active window's chain answers yet goes to
// the focused widget as a plain key press (F2, Delete or Ctrl+A keep working in the views and
// text fields that handle them themselves).
class UnansweredKeyFilter : public QObject {
public:
    // QObject takes a non-const parent, hence the cast. The menu owns the filter, so m_menu stays
    // valid for as long as the filter exists.
    explicit UnansweredKeyFilter(const ZKMainMenu *menu) : QObject(const_cast<ZKMainMenu *>(menu)), m_menu(menu) {}

protected:
    // Qt sends ShortcutOverride before it matches shortcuts; accepting it makes Qt deliver the key
    // as an ordinary press instead. With F2, find() gives the Rename item; if the chain has no
    // target for renameAction:, the event is accepted and the focused widget gets F2 itself. If a
    // target exists, the event is left alone and the menu shortcut fires.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sits on the application, so it sees events for objects of many kinds, windows
        // that are not widgets among them. Those are passed over, and the key is judged when it
        // reaches a widget.
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        auto *e = static_cast<QKeyEvent *>(event);
        // An event already accepted is going to be a plain key press anyway, and an unknown key
        // cannot match an item's shortcut.
        if (e->isAccepted() || e->key() == Qt::Key_unknown)
            return false;
        // The sequence holds the one key with its modifiers and is compared for equality, so
        // Ctrl+Shift+Z finds Redo and not Undo.
        const QKeySequence key(e->keyCombination());
        QAction *item = nullptr;
        for (QMenu *menu : m_menu->menus())
            if ((item = find(menu, key)))
                break;
        if (!item)
            return false;
        // Without an active window there is no chain to ask, and the event is left as it came.
        QWidget *start = chainStart();
        // This asks whether a target exists, not whether the command is enabled at the moment. A
        // command that has a target but is disabled therefore keeps its key, and the key does not
        // fall through to the widget.
        if (start && !ZKResponderChain::targetForAction(ZKMainMenu::action(item), start))
            e->accept();
        // False even after accepting: returning true would stop the event here, and the widget
        // could not handle the override itself.
        return false;
    }

private:
    // Depth first in menu order, so the first item holding the key wins. An item that opens a
    // submenu is searched through and not matched itself, and an item without an action name is
    // skipped, since there would be nothing to ask the chain about. Comparing with shortcuts()
    // instead of shortcut() also finds second keys such as Ctrl+Tab.
    static QAction *find(const QMenu *menu, const QKeySequence &key)
    {
        for (QAction *a : menu->actions()) {
            if (a->menu()) {
                if (QAction *found = find(a->menu(), key))
                    return found;
            } else if (!ZKMainMenu::action(a).isEmpty() && a->shortcuts().contains(key)) {
                return a;
            }
        }
        return nullptr;
    }
    const ZKMainMenu *m_menu;
};

// Where the chain starts: the active window's focused widget, else the window itself.
QWidget *chainStart()
{
    // A window remembers its focus widget, so the chain begins at the innermost place and climbs
    // from there. Null means that no window of the application is active, and callers must check
    // for it.
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    return window->focusWidget() ? window->focusWidget() : window;
}
} // namespace

ZKMainMenu &ZKMainMenu::sharedInstance()
{
    // Made at the first call, which must come after the QApplication exists because qApp receives
    // the filter. The static is a plain pointer, so no destructor runs for the menu at exit, when
    // the widgets' application may already be gone.
    static ZKMainMenu *menu = [] {
        auto *m = new ZKMainMenu(standardItems());
        qApp->installEventFilter(new UnansweredKeyFilter(m));
        return m;
    }();
    return *menu;
}

// The order of the rows is the order on screen: a top-level menu is created when its first row is
// met, so File comes first and Help last. In a row, {} for the shortcut means no key, and a final
// true marks a placeholder, which has a tag for its installer to find it by and no action. Tags
// need not be unique; many rows use 0.
QList<ZKMainMenu::Item> ZKMainMenu::standardItems()
{
    // These strings are also the menus' identity: menuNamed() compares them with existing titles,
    // ampersand included. A row naming a menu in any other spelling would start a second menu, so
    // use these constants.
    const QString file = QObject::tr("&File"), edit = QObject::tr("&Edit"), view = QObject::tr("&View"),
                  go = QObject::tr("&Go"), window = QObject::tr("&Window"), help = QObject::tr("&Help");
    // The slash makes Reports a submenu of Window. It takes its place where its first row stands,
    // after the separator above it and before Plug-ins.
    const QString reports = window + QLatin1Char('/') + QObject::tr("Reports");
    const QString sep; // a separator: an item with no title
    auto key = [](QKeyCombination k) { return QKeySequence(k); };
    return {
        // ---- File ------------------------------------------------------------------------------
        // New Window and New Tab become submenus of their own title (see the constructor).
        {file, QObject::tr("New Window"), QStringLiteral("newFileWindowAction:"), kNewWindowTag, key(Qt::CTRL | Qt::Key_N)},
        {file, QObject::tr("New Tab"), QStringLiteral("createNewTab:"), 0, key(Qt::CTRL | Qt::Key_T)},
        {file, QObject::tr("New Folder"), QStringLiteral("newFolderAction:"), 0, key(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {file, QObject::tr("New Folder with Selection"), QStringLiteral("newFolderWithSelectionAction:"), 0, {}},
        {file, QObject::tr("New File..."), QStringLiteral("newFileAction:"), 0, {}},
        {file, QObject::tr("New Text File"), QStringLiteral("newTextFileAction:"), 0, {}},
        {file, sep, {}, 0, {}},
        {file, QObject::tr("Open"), QStringLiteral("openDocument:"), 0, key(Qt::CTRL | Qt::Key_O)},
        {file, QObject::tr("Open With"), {}, kOpenWithTag, {}, true},
        {file, QObject::tr("Always Open With"), {}, kAlwaysOpenWithTag, {}, true},
        {file, QObject::tr("Open in Tab"), QStringLiteral("openInTabAction:"), 0, {}},
        {file, QObject::tr("Show in New Window"), QStringLiteral("openInNewWindowAction:"), 0, {}},
        {file, QObject::tr("Show Original"), QStringLiteral("showOriginalAction:"), 0, {}},
        {file, QObject::tr("Add to Sidebar"), QStringLiteral("addToSidebar:"), 0, {}},
        {file, sep, {}, 0, {}},
        {file, QObject::tr("Get Info"), QStringLiteral("showGetInfoPanelAction:"), 0, key(Qt::CTRL | Qt::Key_I)},
        {file, QObject::tr("Get Summary Info"), QStringLiteral("showGetSummaryInfoPanelAction:"), 0, key(Qt::CTRL | Qt::ALT | Qt::Key_I)},
        {file, QObject::tr("Show Inspector"), QStringLiteral("toggleGetInfoInspectorPanel:"), 0, {}},
        {file, QObject::tr("Tags and Rating…"), {}, kTagsTag, {}, true},
        {file, QObject::tr("Labels"), {}, kLabelsTag, {}, true},
        {file, sep, {}, 0, {}},
        {file, QObject::tr("Rename..."), QStringLiteral("renameAction:"), 0, key(Qt::Key_F2)},
        {file, QObject::tr("Duplicate"), QStringLiteral("duplicateAction:"), 0, key(Qt::CTRL | Qt::Key_D)},
        {file, QObject::tr("Make Symbolic Link"), QStringLiteral("makeSymbolicLinkAction:"), 0, {}},
        {file, QObject::tr("Compress"), QStringLiteral("compress:"), 0, {}},
        {file, QObject::tr("Compress with Format"), {}, kCompressTag, {}, true},
        {file, QObject::tr("Decompress"), QStringLiteral("decompress:"), 0, {}},
        {file, QObject::tr("Copy Path"), {}, kCopyPathTag, {}, true},
        {file, QObject::tr("Share"), {}, kShareTag, {}, true},
        {file, QObject::tr("Touch"), QStringLiteral("touchAction:"), 0, {}},
        {file, sep, {}, 0, {}},
        {file, QObject::tr("Put Back"), QStringLiteral("putBackAction:"), 0, {}},
        {file, QObject::tr("Move to Trash"), QStringLiteral("moveToTrashAction:"), 0, key(Qt::Key_Delete)},
        {file, QObject::tr("Delete..."), QStringLiteral("deleteAction:"), 0, key(Qt::SHIFT | Qt::Key_Delete)},
        {file, QObject::tr("Eject"), QStringLiteral("ejectAction:"), 0, key(Qt::CTRL | Qt::Key_E)},
        {file, sep, {}, 0, {}},
        {file, QObject::tr("Find..."), QStringLiteral("findFilePanelAction:"), 0, key(Qt::CTRL | Qt::Key_F)},
        // The toolbar's search field of the window takes the keyboard.
        {file, QObject::tr("Search in Window"), QStringLiteral("findInBrowser:"), 0, key(Qt::CTRL | Qt::ALT | Qt::Key_F)},
        {file, sep, {}, 0, {}},
        // Window commands: closing (the File menu's delegate moves Ctrl+W between Close Tab and
        // Close), printing.
        {file, QObject::tr("Close Tab"), QStringLiteral("closeTab:"), 0, key(Qt::CTRL | Qt::Key_W)},
        {file, QObject::tr("Close Other Tabs"), QStringLiteral("closeOtherTabs:"), 0, {}},
        {file, QObject::tr("Close"), QStringLiteral("performClose:"), 0, {}},
        {file, QObject::tr("Close All"), QStringLiteral("closeAllAction:"), 0, {}},
        {file, QObject::tr("Print…"), QStringLiteral("printDocument:"), 0, key(Qt::CTRL | Qt::Key_P)},
        {file, sep, {}, 0, {}},
        // Asks first, and is refused while file operations run: answered by the application delegate.
        {file, QObject::tr("Quit"), QStringLiteral("terminateAction:"), 0, key(Qt::CTRL | Qt::Key_Q)},

        // ---- Edit ------------------------------------------------------------------------------
        // Tabs and closed-tab undo: answered by the window's document.
        {edit, QObject::tr("Undo"), QStringLiteral("undo:"), 0, key(Qt::CTRL | Qt::Key_Z)},
        {edit, QObject::tr("Redo"), QStringLiteral("redo:"), 0, key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {edit, sep, {}, 0, {}},
        {edit, QObject::tr("Cut"), QStringLiteral("cut:"), 0, key(Qt::CTRL | Qt::Key_X)},
        {edit, QObject::tr("Copy"), QStringLiteral("copy:"), 0, key(Qt::CTRL | Qt::Key_C)},
        {edit, QObject::tr("Paste"), QStringLiteral("paste:"), 0, key(Qt::CTRL | Qt::Key_V)},
        {edit, QObject::tr("Select All"), QStringLiteral("selectAll:"), 0, key(Qt::CTRL | Qt::Key_A)},
        {edit, QObject::tr("Select Items…"), QStringLiteral("selectionPanelAction:"), 0, {}},
        {edit, sep, {}, 0, {}},
        {edit, QObject::tr("Copy to..."), QStringLiteral("copyAction:"), 0, {}},
        {edit, QObject::tr("Move to..."), QStringLiteral("moveAction:"), 0, {}},
        {edit, QObject::tr("Copy to Other Pane"), QStringLiteral("copyToOtherPane:"), 0, key(Qt::Key_F5)},
        {edit, QObject::tr("Move to Other Pane"), QStringLiteral("moveToOtherPane:"), 0, key(Qt::Key_F6)},
        {edit, QObject::tr("Compress to Other Pane"), QStringLiteral("compressToOtherPane:"), 0, {}},
        {edit, QObject::tr("Decompress to Other Pane"), QStringLiteral("decompressToOtherPane:"), 0, {}},
        {edit, QObject::tr("Compare Panes"), QStringLiteral("compareInPanes:"), 0, {}},
        {edit, QObject::tr("Sync Panes"), QStringLiteral("syncInPanes:"), 0, {}},
        {edit, sep, {}, 0, {}},
        {edit, QObject::tr("Owner"), {}, kOwnerTag, {}, true},
        {edit, QObject::tr("Group"), {}, kGroupTag, {}, true},
        {edit, sep, {}, 0, {}},
        {edit, QObject::tr("Preferences..."), QStringLiteral("showPreferencesPanel:"), 0, key(Qt::CTRL | Qt::Key_Comma)},

        // ---- View ------------------------------------------------------------------------------
        {view, QObject::tr("as Icons"), QStringLiteral("showIconsView:"), kAsIconsTag, key(Qt::CTRL | Qt::Key_1)},
        {view, QObject::tr("as List"), QStringLiteral("showListView:"), kAsListTag, key(Qt::CTRL | Qt::Key_2)},
        {view, QObject::tr("as Columns"), QStringLiteral("showColumnsView:"), kAsColumnsTag, key(Qt::CTRL | Qt::Key_3)},
        {view, sep, {}, 0, {}},
        {view, QObject::tr("Arrange By"), {}, kArrangeByTag, {}, true},
        {view, QObject::tr("Sort By"), {}, kSortByTag, {}, true},
        {view, QObject::tr("Show View Options"), QStringLiteral("showViewOptionsAction:"), 0, key(Qt::CTRL | Qt::Key_J)},
        {view, sep, {}, 0, {}},
        // Two panes: shown or not, swapped, side by side (tag 0) or stacked (tag 1).
        {view, QObject::tr("Two Panes"), QStringLiteral("toggleDualBrowser:"), 0, {}},
        {view, QObject::tr("Swap Panes"), QStringLiteral("swapPanes:"), 0, {}},
        {view, QObject::tr("Side by Side"), QStringLiteral("changeDualBrowserLayout:"), kSideBySideTag, {}},
        {view, QObject::tr("Stacked"), QStringLiteral("changeDualBrowserLayout:"), kStackedTag, {}},
        {view, QObject::tr("Browse in Other Pane"), QStringLiteral("browseInNextPane:"), 0, {}},
        {view, QObject::tr("Switch Pane"), QStringLiteral("switchFirstResponder:"), 0, {}},
        {view, QObject::tr("Preserve Collapsed Pane"), QStringLiteral("togglePreserveCollapsedPane:"), 0, {}},
        {view, QObject::tr("Show Two-Pane Command Arrows"), QStringLiteral("toggleShowDualPaneCommand:"), 0, {}},
        {view, sep, {}, 0, {}},
        // Windows and their shelves: the shelf items are tagged 0 left, 1 right, 2 bottom, 3 top.
        {view, QObject::tr("Left Shelf"), QStringLiteral("toggleShelf:"), 0, {}},
        {view, QObject::tr("Right Shelf"), QStringLiteral("toggleShelf:"), 1, {}},
        {view, QObject::tr("Bottom Shelf"), QStringLiteral("toggleShelf:"), 2, {}},
        {view, QObject::tr("Top Shelf"), QStringLiteral("toggleShelf:"), 3, {}},
        {view, sep, {}, 0, {}},
        {view, QObject::tr("Bookmarks Bar"), QStringLiteral("toggleBrowserWindowView:"), kBookmarksBarTag, {}},
        {view, QObject::tr("Path Bar"), QStringLiteral("toggleBrowserWindowView:"), kPathBarTag, {}},
        {view, QObject::tr("Status Bar"), QStringLiteral("toggleBrowserWindowView:"), kStatusBarTag, {}},
        {view, QObject::tr("Progress"), QStringLiteral("toggleProgressView:"), 0, {}},
        // Cancels the listing of the folder shown (as the status bar's busy button does).
        {view, QObject::tr("Stop Loading"), QStringLiteral("stop:"), 0, {}},

        // ---- Go --------------------------------------------------------------------------------
        {go, QObject::tr("Back"), QStringLiteral("goBackPath:"), 0, key(Qt::ALT | Qt::Key_Left)},
        {go, QObject::tr("Forward"), QStringLiteral("goForwardPath:"), 0, key(Qt::ALT | Qt::Key_Right)},
        {go, QObject::tr("Enclosing Folder"), QStringLiteral("openParent:"), kEnclosingFolderTag, key(Qt::CTRL | Qt::Key_Up)},
        {go, sep, {}, 0, {}},
        {go, QObject::tr("Home"), {}, kHomeTag, {}, true},
        {go, QObject::tr("Computer"), {}, kComputerTag, {}, true},
        {go, QObject::tr("Documents"), QStringLiteral("documentsAction:"), 0, {}},
        {go, QObject::tr("Downloads"), QStringLiteral("downloadsFolderAction:"), 0, {}},
        {go, QObject::tr("Applications"), QStringLiteral("applicationsAction:"), 0, {}},
        {go, QObject::tr("Utilities"), QStringLiteral("utilitiesAction:"), 0, {}},
        {go, QObject::tr("Settings Folder"), QStringLiteral("preferencesFolderAction:"), 0, {}},
        {go, QObject::tr("Data Folder"), QStringLiteral("libraryFolderAction:"), 0, {}},
        {go, sep, {}, 0, {}},
        {go, QObject::tr("Recent Documents"), {}, kRecentDocumentsTag, {}, true},
        {go, QObject::tr("Recent Folders"), {}, kRecentFoldersTag, {}, true},
        {go, QObject::tr("Recent Servers"), {}, kRecentServersTag, {}, true},
        {go, QObject::tr("Recent Applications"), {}, kRecentApplicationsTag, {}, true},
        {go, sep, {}, 0, {}},
        {go, QObject::tr("Go to Folder…"), QStringLiteral("goToFolder:"), 0, key(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        // The active pane's path bar turns into a text field.
        {go, QObject::tr("Edit Path"), QStringLiteral("editPath:"), 0, key(Qt::CTRL | Qt::Key_L)},
        {go, QObject::tr("Connect to Server..."), QStringLiteral("connectToServer:"), 0, key(Qt::CTRL | Qt::Key_K)},
        {go, sep, {}, 0, {}},
        {go, QObject::tr("Trash"), {}, kTrashTag, {}, true},
        {go, QObject::tr("Empty Trash"), QStringLiteral("emptyTrashAction:"), 0, key(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
        {go, QObject::tr("Open in Terminal"), QStringLiteral("terminalAction:"), 0, {}},
        {go, QObject::tr("New Terminal Tab"), QStringLiteral("openNewTerminalTab:"), 0, {}},

        // ---- Window ----------------------------------------------------------------------------
        {window, QObject::tr("Minimize All"), QStringLiteral("minimizeAllAction:"), 0, {}},
        {window, QObject::tr("Hide Ombrix"), QStringLiteral("hideFrontProcessAction:"), 0, {}},
        {window, QObject::tr("Select Next Tab"), QStringLiteral("selectNextTab:"), 0, key(Qt::CTRL | Qt::Key_PageDown)},
        {window, QObject::tr("Select Previous Tab"), QStringLiteral("selectPreviousTab:"), 0, key(Qt::CTRL | Qt::Key_PageUp)},
        {window, QObject::tr("Combine Windows"), QStringLiteral("changeTabOptions:"), kCombineWindowsTag, {}},
        {window, sep, {}, 0, {}},
        {window, QObject::tr("File Operations"), QStringLiteral("fileOperationsWindowAction:"), 0, {}},
        {window, QObject::tr("Size Browser"), QStringLiteral("sizeBrowserAction:"), 0, {}},
        {window, QObject::tr("Modules Shelf"), QStringLiteral("showModulesShelf:"), 0, {}},
        {window, QObject::tr("Application Launcher"), QStringLiteral("launchApplicationPanelAction:"), 0, {}},
        {window, QObject::tr("Desktop Trash Can"), QStringLiteral("showTrashAction:"), 0, {}},
        {window, QObject::tr("Ombrix Desktop"), QStringLiteral("showDesktopAction:"), 0, {}},
        {window, sep, {}, 0, {}},
        {reports, QObject::tr("Volumes"), QStringLiteral("volumesReportAction:"), 0, {}},
        {reports, QObject::tr("Defaults"), QStringLiteral("defaultsReportAction:"), 0, {}},
        {reports, QObject::tr("Clipboards"), QStringLiteral("pasteboardsReportAction:"), 0, {}},
        {reports, QObject::tr("Fonts"), QStringLiteral("fontsReportAction:"), 0, {}},
        {reports, QObject::tr("Manual Page..."), QStringLiteral("manPageReportAction:"), 0, {}},
        {reports, sep, {}, 0, {}},
        {reports, QObject::tr("Symbol Table"), {}, kSymbolTableTag, {}, true},
        {reports, QObject::tr("Disassemble"), {}, kDisassembleTag, {}, true},
        {window, QObject::tr("Plug-ins"), {}, kPluginsTag, {}, true},

        // ---- Help ------------------------------------------------------------------------------
        {help, QObject::tr("Ombrix Help"), QStringLiteral("showMacHelpAction:"), 0, key(Qt::Key_F1)},
        {help, QObject::tr("Help Videos"), QStringLiteral("showHelpVideosAction:"), 0, {}},
        {help, QObject::tr("Ombrix Home Page"), QStringLiteral("homepageAction:"), 0, {}},
        {help, QObject::tr("Support"), QStringLiteral("showSupportAction:"), 0, {}},
        {help, sep, {}, 0, {}},
        {help, QObject::tr("Check for Updates..."), QStringLiteral("checkForUpdates:"), 0, {}},
        {help, QObject::tr("License Agreement"), QStringLiteral("showLicenseAgreement:"), 0, {}},
        {help, QObject::tr("About Ombrix"), QStringLiteral("showAboutBox:"), 0, {}},
    };
}

// The rows must all be in place before the later steps, which look items up by action name. Those
// steps skip whatever they don't find, so a shorter list of items works too.
ZKMainMenu::ZKMainMenu(const QList<Item> &items, QObject *parent) : QObject(parent)
{
    for (const Item &item : items)
        addItem(menuNamed(item.menu), item);
    // The close items come in pairs: Close All stands for Close, Close Other Tabs for Close Tab,
    // while Alt is held.
    for (QMenu *file : std::as_const(m_menus)) {
        // Both items of a pair are looked up in the same menu. A menu lacking either one is left
        // as it is, which is what happens for the menus other than File in the standard list.
        for (const auto &[partner, alternate] : {std::pair{QStringLiteral("closeTab:"), QStringLiteral("closeOtherTabs:")},
                                                 std::pair{QStringLiteral("performClose:"), QStringLiteral("closeAllAction:")}}) {
            QAction *p = itemWithAction(file, partner);
            QAction *a = itemWithAction(file, alternate);
            if (!p || !a)
                continue;
            // Taken out first so that the positions read next no longer count it. If Close Tab is
            // at 39, Close Other Tabs at 40 and Close at 41, then after the removal Close is at
            // 40; at becomes 39 + 1 = 40, and the alternate goes in before Close, directly behind
            // its partner.
            file->removeAction(a);
            const QList<QAction *> items = file->actions();
            const qsizetype at = items.indexOf(p) + 1;
            // A null position appends, which covers a partner that is the last item of the menu.
            file->insertAction(at < items.size() ? items[at] : nullptr, a);
            ZKMenuExtensions::setAlternate(a, true, Qt::AltModifier);
        }
    }
    // Ctrl+Tab and Ctrl+Shift+Tab step through the tabs too.
    for (const auto &[action, extra] : {std::pair{QStringLiteral("selectNextTab:"), QKeySequence(Qt::CTRL | Qt::Key_Tab)},
                                        std::pair{QStringLiteral("selectPreviousTab:"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}})
        if (QAction *a = itemWithAction(action))
            a->setShortcuts({a->shortcut(), extra});
    // New Window and New Tab are submenus of their own title: the plain command first, then what
    // ZKNewBrowserSubmenu and ZKNewTabSubmenu append each time they open.
    for (const QString &action : {QStringLiteral("newFileWindowAction:"), QStringLiteral("createNewTab:")}) {
        // The item's parent is the menu that addItem() created it in. The cast finds that menu
        // without knowing which one it is, and gives null when the parent is something else.
        QAction *plain = itemWithAction(action);
        auto *parentMenu = plain ? qobject_cast<QMenu *>(plain->parent()) : nullptr;
        if (!parentMenu)
            continue;
        auto *submenu = new QMenu(plain->text(), parentMenu);
        // The submenu goes in before the plain item is removed, since the item marks the position.
        // removeAction() does not delete the item; reparenting then ties its lifetime to the
        // submenu that now holds it. It keeps its action name, tag and shortcut, so
        // itemWithAction() still finds it one level deeper.
        parentMenu->insertMenu(plain, submenu);
        parentMenu->removeAction(plain);
        plain->setParent(submenu);
        submenu->addAction(plain);
        // This submenu was not made by newMenu() and has no callbacks installed here, so it
        // validates its items itself when it opens.
        connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { validateMenu(submenu); });
    }
}

ZKMainMenu::~ZKMainMenu()
{
    // Top-level menus are made without a parent, and QMenuBar::addMenu() does not take ownership,
    // so they are deleted here. Submenus go with the menus they are children of.
    qDeleteAll(m_menus);
}

// Makes one of three things: a separator when title and action are both empty and the row is no
// placeholder, a placeholder, or a command. Separators return before a tag is set, so their tag
// number in the table has no effect.
void ZKMainMenu::addItem(QMenu *menu, const Item &item)
{
    if (item.title.isEmpty() && item.action.isEmpty() && !item.placeholder) {
        menu->addSeparator();
        return;
    }
    QAction *a = menu->addAction(item.title);
    ZKSetMenuItemTag(a, item.tag);
    // Returns before the action, shortcut and connection are set: an action name or key given in a
    // placeholder row would be ignored.
    if (item.placeholder) {
        // Shown disabled until its installer gives it a submenu or an action.
        ZKMenuExtensions::setPlaceholder(a);
        return;
    }
    // The name is stored on the item itself. Validation, the key filter and the lookups all read
    // it from there, so changing it later redirects the item in all of them.
    ZKSetMenuItemAction(a, item.action);
    if (!item.shortcut.isEmpty()) {
        a->setShortcut(item.shortcut);
        // Every window shows the action; the shortcut acts in the active one.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    // Qt emits triggered for a mouse click as well as for the shortcut, so both pass through here.
    // The item is the connection's context too, which ends the connection when the item is
    // deleted.
    connect(a, &QAction::triggered, a, [a] { ZKMenuExtensions::performKeyEquivalent(a); });
}

// Unlike menuNamed(), this starts a new menu even if one of that title exists, and the menu field
// of the rows is ignored. The constructor's rearranging does not apply to these items. The menu is
// owned here and joins the lookups; a menu bar filled earlier shows it after another
// installInto().
QMenu *ZKMainMenu::appendMenu(const QString &title, const QList<Item> &items)
{
    QMenu *menu = newMenu(title);
    for (const Item &item : items)
        addItem(menu, item);
    return menu;
}

QMenu *ZKMainMenu::menuNamed(const QString &path)
{
    // "Top/Sub": the submenu Sub of the top-level menu Top, made at its first item.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // Split at the first slash only: "A/B/C" would give a submenu titled "B/C" inside A, not a
    // third level. A slash at the very start does not split, and the path is taken as a plain
    // title.
    if (slash > 0) {
        QMenu *top = menuNamed(path.left(slash));
        const QString title = path.mid(slash + 1);
        for (QAction *a : top->actions())
            if (a->menu() && a->text() == title)
                return a->menu();
        // Appended at the end of the parent menu as it stands now, so where the first row of the
        // submenu appears in the list decides its position.
        auto *sub = new QMenu(title, top);
        top->addMenu(sub);
        return sub;
    }
    const QString &title = path;
    for (QMenu *menu : std::as_const(m_menus))
        if (menu->title() == title)
            return menu;
    return newMenu(title);
}

// Each top-level menu passes through here, which gives it its callbacks and its place in m_menus.
// Leaving it out of that list would hide it from the menu bars and the lookups, and it would not
// be deleted with the others.
QMenu *ZKMainMenu::newMenu(const QString &title)
{
    auto *menu = new QMenu(title);
    // Validated when it opens, against the window it opens in; a keystroke validates its item.
    ZKMenuExtensions::install(
        menu, [](QAction *a) { return validateItem(a); },
        [](QAction *a) {
            // The start is looked up when the command is carried out, not when the menu is built.
            // This callback does not validate by itself, unlike sendAction(). False means there
            // was no active window, no action name, or nobody who took the command.
            QWidget *start = chainStart();
            const QString name = action(a);
            return start && !name.isEmpty() && ZKResponderChain::tryToPerform(name, a, start);
        });
    m_menus.append(menu);
    return menu;
}

// May be called again for the same bar: menus already in it are skipped and new ones are appended.
// Several bars can show the same QMenu objects, so a change to an item appears in all of them.
void ZKMainMenu::installInto(QMenuBar *bar) const
{
    for (QMenu *menu : m_menus)
        if (!bar->actions().contains(menu->menuAction()))
            bar->addMenu(menu);
}

int ZKMainMenu::tag(const QAction *item)
{
    // A null item gives 0, which is also the tag of many ordinary rows, so 0 does not tell a
    // caller that the item was missing.
    return item ? int(ZKMenuItemTag(item)) : 0;
}

QString ZKMainMenu::action(const QAction *item)
{
    return item ? ZKMenuItemAction(item) : QString();
}

// Depth first, with an item tested before its submenu, and the first match wins. Since tags
// repeat, look for one that is unique within the given menu: a search for 0 stops at the first
// item tagged 0.
QAction *ZKMainMenu::itemWithTag(const QMenu *menu, int tag)
{
    for (QAction *a : menu->actions()) {
        // The item must carry a tag at all, so a search for 0 does not depend on what tag()
        // returns for an untagged item such as a separator.
        if (ZKMenuItemHasTag(a) && ZKMainMenu::tag(a) == tag)
            return a;
        if (a->menu())
            if (QAction *found = itemWithTag(a->menu(), tag))
                return found;
    }
    return nullptr;
}

// Names can be shared: toggleShelf: belongs to four shelf items, and the search returns the first,
// Left Shelf. Tell such items apart by tag. An empty name would match the first item that has no
// action, so don't pass one.
QAction *ZKMainMenu::itemWithAction(const QMenu *menu, const QString &action)
{
    for (QAction *a : menu->actions()) {
        if (ZKMainMenu::action(a) == action)
            return a;
        if (a->menu())
            if (QAction *found = itemWithAction(a->menu(), action))
                return found;
    }
    return nullptr;
}

QAction *ZKMainMenu::itemWithTag(int tag) const
{
    // Menus are tried in the order they were created, so with repeated tags an item in File is
    // found before one in View.
    for (QMenu *menu : m_menus)
        if (QAction *a = itemWithTag(menu, tag))
            return a;
    return nullptr;
}

QAction *ZKMainMenu::itemWithAction(const QString &action) const
{
    for (QMenu *menu : m_menus)
        if (QAction *a = itemWithAction(menu, action))
            return a;
    return nullptr;
}

bool ZKMainMenu::validateItem(QAction *item)
{
    // An item that opens a submenu stays open to browse; the submenu's items are checked when it opens.
    if (item && item->menu())
        return true;
    // With no active window, a null item or an item without an action name, the answer is false
    // and the command shows as disabled.
    QWidget *start = chainStart();
    const QString name = action(item);
    return start && !name.isEmpty() && ZKResponderChain::validate(name, item, start);
}

// Handles the menu's own items and does not descend into submenus. An item with an action name is
// decided by the chain. A placeholder without one is enabled once it has been given a submenu. The
// action test comes first, so a placeholder that received an action is treated as a command.
// Anything else, such as a separator, keeps its state.
void ZKMainMenu::validateMenu(QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (!action(a).isEmpty())
            a->setEnabled(validateItem(a));
        else if (ZKMenuExtensions::isPlaceholder(a))
            a->setEnabled(a->menu() != nullptr);
}

void ZKMainMenu::updateAll() const
{
    ZKMenuExtensions::updateAll(m_menus);
}

// Returns true if somebody in the chain took the command. Validation and performing use the same
// start, so the question and the command go to the same chain even if validating should move the
// focus.
bool ZKMainMenu::sendAction(QAction *item)
{
    const QString name = action(item);
    QWidget *start = chainStart();
    if (name.isEmpty() || !start)
        return false;
    // A shortcut acts only when the chain enables the command now.
    if (!ZKResponderChain::validate(name, item, start))
        return false;
    return ZKResponderChain::tryToPerform(name, item, start);
}
