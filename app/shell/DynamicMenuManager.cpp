#include "DynamicMenuManager.h"

#include "ZKApplicationsMgr.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileMenuDelegate.h"
#include "ZKImageStore.h"
#include "ZKLazyMenus.h"
#include "ZKMainMenu.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuItem.h"
#include "ZKNewBrowserSubmenu.h"
#include "ZKNewTabSubmenu.h"
#include "ZKPerform.h"

#include <QAction>
#include <QMenu>

DynamicMenuManager::DynamicMenuManager(ZKMainMenu &menu, QObject *parent) : QObject(parent), m_menu(menu)
{
    enabledSpecialSubmenus();
    installCompressMenu();
    installKopyPathMenu();
    installOpenWithMenu();
    installLabelMenu();
    installGroupMenu();
    installOwnerMenu();
    installFrameworkMenus();
    // Theme icons are looked up lazily, when an item is drawn: nothing here waits for the disk.
    ZKPerform::nextTurn(this, [this] { setFixedItemIcons(m_menu); });
}

DynamicMenuManager *DynamicMenuManager::install(ZKMainMenu &menu)
{
    static DynamicMenuManager *manager = new DynamicMenuManager(menu);
    // Ctrl+W closes a tab or the window, as the front window has several tabs or not.
    ZKFileMenuDelegate::install(menu);
    // File > New Tab and File > New Window: the plain command, then the sets and recent tabs.
    ZKNewTabSubmenu::sharedInstance().install();
    ZKNewBrowserSubmenu::sharedInstance().install();
    return manager;
}

void DynamicMenuManager::enabledSpecialSubmenus()
{
    if (QAction *home = m_menu.itemWithTag(kHomeTag)) {
        ZKSetMenuItemAction(home, QStringLiteral("menuItemAction:"));
        home->setData(QVariant::fromValue(ZKDefaultDirectory::home()));
        home->setIcon(ZKImageStore::sharedInstance().namedIcon(ZKImageStore::Home));
        home->setMenu(new ZKHomeLazyMenu(QStringLiteral("menuItemAction:")));
        // Enabled now, not when the Go menu first opens: the keys of its items need it.
        home->setEnabled(true);
    }
    if (QAction *computer = m_menu.itemWithTag(kComputerTag)) {
        ZKSetMenuItemAction(computer, QStringLiteral("menuItemAction:"));
        computer->setData(QVariant::fromValue(ZKDefaultDirectory::computer()));
        computer->setIcon(ZKImageStore::sharedInstance().namedIcon(ZKImageStore::Computer));
        computer->setMenu(new ZKComputerLazyMenu(QStringLiteral("menuItemAction:")));
        computer->setEnabled(true);
    }
}

void DynamicMenuManager::installCompressMenu()
{
    QAction *placeholder = m_menu.itemWithTag(kCompressTag);
    auto *menu = placeholder ? qobject_cast<QMenu *>(placeholder->parent()) : nullptr;
    if (!menu || !menu->actions().contains(placeholder))
        return;
    // The formats send "compress:" with their number as tag up the active window's chain.
    QAction *item = ZKMenuCommandMgr::sharedInstance().compressWithFormat(nullptr, menu);
    ZKSetMenuItemTag(item, kCompressTag);
    menu->insertAction(placeholder, item);
    menu->removeAction(placeholder);
    placeholder->deleteLater();
}

void DynamicMenuManager::installKopyPathMenu()
{
    // The copy commands of the selection, with no represented object: they ask the active window's chain.
    if (QAction *item = m_menu.itemWithTag(kKopyPathTag))
        item->setMenu(ZKMenuCommandMgr::sharedInstance().kopyPathMenu(nullptr, {}));
}

void DynamicMenuManager::installOpenWithMenu()
{
    // The installed applications are searched for from now on (off the main thread), so that the
    // Applications submenus have them when they first open.
    ZKApplicationsMgr::sharedInstance();
    for (const auto &[tag, action] : {std::pair{int(kOpenWithTag), QStringLiteral("openInApplicationAction:")},
                                      std::pair{int(kAlwaysOpenWithTag), QStringLiteral("alwaysOpenInApplicationAction:")}})
        if (QAction *item = m_menu.itemWithTag(tag)) {
            ZKSetMenuItemAction(item, action);
            item->setMenu(new ZKOpenWithLazyMenu(action));
        }
}

void DynamicMenuManager::installLabelMenu()
{
    if (QAction *item = m_menu.itemWithTag(kLabelsTag)) {
        ZKSetMenuItemAction(item, QStringLiteral("labelAction:"));
        item->setMenu(new ZKLabelLazyMenu);
    }
}

void DynamicMenuManager::installGroupMenu()
{
    if (QAction *item = m_menu.itemWithTag(kGroupTag)) {
        ZKSetMenuItemAction(item, QStringLiteral("groupAction:"));
        item->setMenu(new ZKAccountLazyMenu(ZKAccountLazyMenu::Group));
    }
}

void DynamicMenuManager::installOwnerMenu()
{
    if (QAction *item = m_menu.itemWithTag(kOwnerTag)) {
        ZKSetMenuItemAction(item, QStringLiteral("ownerAction:"));
        item->setMenu(new ZKAccountLazyMenu(ZKAccountLazyMenu::Owner));
    }
}

void DynamicMenuManager::installFrameworkMenus()
{
    // Class dumps read a format of another system's binaries.
    if (QAction *item = m_menu.itemWithTag(kClassDumpTag))
        item->setVisible(false);
    // Only the selection: the framework entries name system folders that do not exist here.
    for (const auto &[tag, action] : {std::pair{int(kSymbolTableTag), QStringLiteral("symbolTableReportAction:")},
                                      std::pair{int(kDisassembleTag), QStringLiteral("disassembleReportAction:")}})
        if (QAction *item = m_menu.itemWithTag(tag)) {
            auto *submenu = new QMenu;
            QAction *selected = submenu->addAction(QObject::tr("Selected Items"));
            ZKSetMenuItemAction(selected, action);
            connect(selected, &QAction::triggered, selected, [selected] { ZKMainMenu::sendAction(selected); });
            connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { ZKMainMenu::validateMenu(submenu); });
            item->setMenu(submenu);
        }
}

void DynamicMenuManager::setFixedItemIcons(ZKMainMenu &menu)
{
    const QList<std::pair<QString, QString>> icons = {
        {QStringLiteral("preferencesFolderAction:"), QStringLiteral("preferences-system")},
        {QStringLiteral("applicationsAction:"), QStringLiteral("applications-other")},
        {QStringLiteral("libraryFolderAction:"), QStringLiteral("folder")},
    };
    for (const auto &[action, name] : icons)
        if (QAction *item = menu.itemWithAction(action); item && QIcon::hasThemeIcon(name))
            item->setIcon(QIcon::fromTheme(name));
    // The window commands beside Find share the window icon.
    QAction *find = menu.itemWithAction(QStringLiteral("findFilePanelAction:"));
    auto *findMenu = find ? qobject_cast<QMenu *>(find->parent()) : nullptr;
    if (!findMenu || !QIcon::hasThemeIcon(QStringLiteral("window-new")))
        return;
    const QIcon window = QIcon::fromTheme(QStringLiteral("window-new"));
    find->setIcon(window);
    for (const QString &action : {QStringLiteral("sizeBrowserAction:"), QStringLiteral("fileOperationsWindowAction:"),
                                  QStringLiteral("showModulesShelf:")})
        if (QAction *item = ZKMainMenu::itemWithAction(findMenu, action))
            item->setIcon(window);
}
