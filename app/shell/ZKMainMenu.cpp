#include "ZKMainMenu.h"

#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {
// Where the chain starts: the active window's focused widget, else the window itself.
QWidget *chainStart()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    return window->focusWidget() ? window->focusWidget() : window;
}
} // namespace

ZKMainMenu &ZKMainMenu::sharedInstance()
{
    static ZKMainMenu *menu = new ZKMainMenu(standardItems());
    return *menu;
}

QList<ZKMainMenu::Item> ZKMainMenu::standardItems()
{
    return {
        // Windows and their shelves: the shelf items are tagged 0 left, 1 right, 2 bottom, 3 top.
        {QObject::tr("&File"), QObject::tr("New Window"), QStringLiteral("newFileWindowAction:"), kNewWindowTag,
         QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QObject::tr("&View"), QObject::tr("Left Shelf"), QStringLiteral("toggleShelf:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Right Shelf"), QStringLiteral("toggleShelf:"), 1, {}},
        {QObject::tr("&View"), QObject::tr("Bottom Shelf"), QStringLiteral("toggleShelf:"), 2, {}},
        {QObject::tr("&View"), QObject::tr("Top Shelf"), QStringLiteral("toggleShelf:"), 3, {}},
        {QObject::tr("&Go"), QObject::tr("Enclosing Folder"), QStringLiteral("openParent:"), kEnclosingFolderTag,
         QKeySequence(Qt::CTRL | Qt::Key_Up)},
        // Two panes: shown or not, swapped, side by side (tag 0) or stacked (tag 1).
        {QObject::tr("&View"), QObject::tr("Two Panes"), QStringLiteral("toggleDualBrowser:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Swap Panes"), QStringLiteral("swapPanes:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Side by Side"), QStringLiteral("changeDualBrowserLayout:"), kSideBySideTag, {}},
        {QObject::tr("&View"), QObject::tr("Stacked"), QStringLiteral("changeDualBrowserLayout:"), kStackedTag, {}},
        // Tabs and closed-tab undo: answered by the window's document.
        {QObject::tr("&File"), QObject::tr("New Tab"), QStringLiteral("createNewTab:"), 0, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {QObject::tr("&File"), QObject::tr("Close Tab"), QStringLiteral("closeTab:"), 0, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {QObject::tr("&Edit"), QObject::tr("Undo"), QStringLiteral("undo:"), 0, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {QObject::tr("&Edit"), QObject::tr("Redo"), QStringLiteral("redo:"), 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {QObject::tr("&Window"), QObject::tr("Select Next Tab"), QStringLiteral("selectNextTab:"), 0,
         QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {QObject::tr("&Window"), QObject::tr("Select Previous Tab"), QStringLiteral("selectPreviousTab:"), 0,
         QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {QObject::tr("&View"), QObject::tr("as Icons"), QStringLiteral("showIconsView:"), kAsIconsTag, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {QObject::tr("&View"), QObject::tr("as List"), QStringLiteral("showListView:"), kAsListTag, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {QObject::tr("&View"), QObject::tr("as Columns"), QStringLiteral("showColumnsView:"), kAsColumnsTag, QKeySequence(Qt::CTRL | Qt::Key_3)},
        // Window commands: closing (the File menu's delegate moves Ctrl+W between Close Tab and
        // Close), printing, the bars, going to a folder and combining windows.
        {QObject::tr("&File"), QObject::tr("Close Other Tabs"), QStringLiteral("closeOtherTabs:"), 0, {}},
        {QObject::tr("&File"), QObject::tr("Close"), QStringLiteral("performClose:"), 0, {}},
        {QObject::tr("&File"), QObject::tr("Close All"), QStringLiteral("closeAllAction:"), 0, {}},
        {QObject::tr("&File"), QObject::tr("Print…"), QStringLiteral("printDocument:"), 0, QKeySequence(Qt::CTRL | Qt::Key_P)},
        // Asks first, and is refused while file operations run: answered by the application delegate.
        {QObject::tr("&File"), QObject::tr("Quit"), QStringLiteral("terminateAction:"), 0, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {QObject::tr("&View"), QObject::tr("Bookmarks Bar"), QStringLiteral("toggleBrowserWindowView:"), kBookmarksBarTag, {}},
        {QObject::tr("&View"), QObject::tr("Path Bar"), QStringLiteral("toggleBrowserWindowView:"), kPathBarTag, {}},
        {QObject::tr("&View"), QObject::tr("Status Bar"), QStringLiteral("toggleBrowserWindowView:"), kStatusBarTag, {}},
        {QObject::tr("&View"), QObject::tr("Progress"), QStringLiteral("toggleProgressView:"), 0, {}},
        {QObject::tr("&Go"), QObject::tr("Go to Folder…"), QStringLiteral("goToFolder:"), 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {QObject::tr("&Window"), QObject::tr("Combine Windows"), QStringLiteral("changeTabOptions:"), kCombineWindowsTag, {}},
        // Back and forward in the active tab's history; the two-pane commands (F5 and F6 copy and
        // move into the other pane, as two-pane managers do) and their preferences.
        {QObject::tr("&Go"), QObject::tr("Back"), QStringLiteral("goBackPath:"), 0, QKeySequence(Qt::ALT | Qt::Key_Left)},
        {QObject::tr("&Go"), QObject::tr("Forward"), QStringLiteral("goForwardPath:"), 0, QKeySequence(Qt::ALT | Qt::Key_Right)},
        {QObject::tr("&View"), QObject::tr("Copy to Other Pane"), QStringLiteral("copyToOtherPane:"), 0, QKeySequence(Qt::Key_F5)},
        {QObject::tr("&View"), QObject::tr("Move to Other Pane"), QStringLiteral("moveToOtherPane:"), 0, QKeySequence(Qt::Key_F6)},
        {QObject::tr("&View"), QObject::tr("Compress to Other Pane"), QStringLiteral("compressToOtherPane:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Decompress to Other Pane"), QStringLiteral("decompressToOtherPane:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Compare"), QStringLiteral("compareInPanes:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Synchronize Folders"), QStringLiteral("syncInPanes:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Browse in Next Pane"), QStringLiteral("browseInNextPane:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Preserve Collapsed Pane"), QStringLiteral("togglePreserveCollapsedPane:"), 0, {}},
        {QObject::tr("&View"), QObject::tr("Show Two-Pane Command Arrows"), QStringLiteral("toggleShowDualPaneCommand:"), 0, {}},
    };
}

ZKMainMenu::ZKMainMenu(const QList<Item> &items, QObject *parent) : QObject(parent)
{
    for (const Item &item : items) {
        QMenu *menu = menuNamed(item.menu);
        QAction *a = menu->addAction(item.title);
        ZKSetMenuItemTag(a, item.tag);
        ZKSetMenuItemAction(a, item.action);
        if (!item.shortcut.isEmpty()) {
            a->setShortcut(item.shortcut);
            // Every window shows the action; the shortcut acts in the active one.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(a, &QAction::triggered, a, [a] { ZKMenuExtensions::performKeyEquivalent(a); });
    }
    // The close items come in pairs: Close All stands for Close, Close Other Tabs for Close Tab,
    // while Alt is held.
    for (QMenu *file : std::as_const(m_menus)) {
        for (const auto &[partner, alternate] : {std::pair{QStringLiteral("closeTab:"), QStringLiteral("closeOtherTabs:")},
                                                 std::pair{QStringLiteral("performClose:"), QStringLiteral("closeAllAction:")}}) {
            QAction *p = itemWithAction(file, partner);
            QAction *a = itemWithAction(file, alternate);
            if (!p || !a)
                continue;
            file->removeAction(a);
            const QList<QAction *> items = file->actions();
            const qsizetype at = items.indexOf(p) + 1;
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
        QAction *plain = itemWithAction(action);
        auto *parentMenu = plain ? qobject_cast<QMenu *>(plain->parent()) : nullptr;
        if (!parentMenu)
            continue;
        auto *submenu = new QMenu(plain->text(), parentMenu);
        parentMenu->insertMenu(plain, submenu);
        parentMenu->removeAction(plain);
        plain->setParent(submenu);
        submenu->addAction(plain);
        connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { validateMenu(submenu); });
    }
}

ZKMainMenu::~ZKMainMenu()
{
    qDeleteAll(m_menus);
}

QMenu *ZKMainMenu::menuNamed(const QString &title)
{
    for (QMenu *menu : std::as_const(m_menus))
        if (menu->title() == title)
            return menu;
    auto *menu = new QMenu(title);
    // Validated when it opens, against the window it opens in; a keystroke validates its item.
    ZKMenuExtensions::install(
        menu, [](QAction *a) { return validateItem(a); },
        [](QAction *a) {
            QWidget *start = chainStart();
            const QString name = action(a);
            return start && !name.isEmpty() && ZKResponderChain::tryToPerform(name, a, start);
        });
    m_menus.append(menu);
    return menu;
}

void ZKMainMenu::installInto(QMenuBar *bar) const
{
    for (QMenu *menu : m_menus)
        if (!bar->actions().contains(menu->menuAction()))
            bar->addMenu(menu);
}

int ZKMainMenu::tag(const QAction *item)
{
    return item ? int(ZKMenuItemTag(item)) : 0;
}

QString ZKMainMenu::action(const QAction *item)
{
    return item ? ZKMenuItemAction(item) : QString();
}

QAction *ZKMainMenu::itemWithTag(const QMenu *menu, int tag)
{
    for (QAction *a : menu->actions()) {
        if (ZKMenuItemHasTag(a) && ZKMainMenu::tag(a) == tag)
            return a;
        if (a->menu())
            if (QAction *found = itemWithTag(a->menu(), tag))
                return found;
    }
    return nullptr;
}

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
    QWidget *start = chainStart();
    const QString name = action(item);
    return start && !name.isEmpty() && ZKResponderChain::validate(name, item, start);
}

void ZKMainMenu::validateMenu(QMenu *menu)
{
    for (QAction *a : menu->actions())
        if (!action(a).isEmpty())
            a->setEnabled(validateItem(a));
}

void ZKMainMenu::updateAll() const
{
    ZKMenuExtensions::updateAll(m_menus);
}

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
