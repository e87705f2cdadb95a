// The application controller's side of the desktop: the interfaces served beside
// org.freedesktop.Application and the launcher actions of the desktop file.

#include "OmbrixAppController.h"
#include "Browser.h"

#include "OmbrixFileManager1.h"
#include "OmbrixScripting.h"
#include "OmbrixTestInterface.h"
#include "QOGlobalHotKey.h"
#include "QORecentMenu.h"
#include "QOShareMenu.h"
#include "ZKMainMenu.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKModifierKeyActionHandler.h"
#include "ZKOmbrixGlobalMenuMgr.h"
#include "ZKFileDesc.h"
#include "ZKLog.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKTagsViewMenuItem.h"
#include "ZKTerminalMgr.h"
#include "ZKTrashWindowController.h"
#include "ZKDesktopManager.h"
#include "ZKX11ModifierMonitor.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>

namespace {
// A command the application's own responders take; logged when none does yet.
void sendApplicationAction(const QString &action)
{
    if (!ZKResponderChain::tryToPerform(action))
        ZKLog("OmbrixAppController", "runDesktopAction", QStringLiteral("%1 is not available").arg(action));
}

void revealFolder(const QString &path)
{
    if (const ZKFileDescPtr desc = ZKFileDesc::descResolve(path); desc && desc->isDirectory())
        ZKRevealer::revealItem(desc, ZKRevealParameters::params(false), ZKRevealer::behaviorFromUserDefaults());
    else
        ZKLog("OmbrixAppController", "runDesktopAction", QStringLiteral("%1 is not a folder").arg(path));
}
} // namespace

void OmbrixAppController::installDesktopIntegration(QDBusConnection bus)
{
    registerLauncherActions();
    auto *fileManager = new OmbrixFileManager1(this);
    if (!fileManager->install(bus))
        delete fileManager;
    auto *scripting = new OmbrixScripting(this);
    if (!scripting->install(bus, m_dbusService))
        delete scripting;
    OmbrixTestInterface::installIfAsked(bus, m_dbusService);
}

void OmbrixAppController::registerLauncherActions()
{
    if (m_desktopActions.contains(QStringLiteral("new-window")))
        return;
    registerDesktopAction(QStringLiteral("new-window"), [this](const QVariantList &) {
        if (m_hooks.openNewBrowserWindow)
            m_hooks.openNewBrowserWindow();
    });
    registerDesktopAction(QStringLiteral("new-terminal"), [](const QVariantList &) { ZKTerminalMgr::sharedInstance().showInTerminal({}); });
    registerDesktopAction(QStringLiteral("new-text-file"), [](const QVariantList &) { sendApplicationAction(QStringLiteral("newTextFileAction:")); });
    registerDesktopAction(QStringLiteral("home"), [](const QVariantList &) { revealFolder(QDir::homePath()); });
    registerDesktopAction(QStringLiteral("documents"), [](const QVariantList &) {
        revealFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    });
    registerDesktopAction(QStringLiteral("desktop"), [](const QVariantList &) {
        revealFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    });
    // Asks first, like the command of the menus.
    registerDesktopAction(QStringLiteral("empty-trash"), [](const QVariantList &) { sendApplicationAction(QStringLiteral("emptyTrashAction:")); });
}

bool OmbrixAppController::runDesktopAction(const QString &action, const QVariantList &parameter)
{
    registerLauncherActions();
    const auto handler = m_desktopActions.constFind(action);
    if (handler == m_desktopActions.cend())
        return false;
    (*handler)(parameter);
    return true;
}

void OmbrixAppController::installMainMenuSubmenus()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The recent lists and Share in the main menu, where it has their items.
    for (QMenu *menu : ZKMainMenu::sharedInstance().menus()) {
        for (int tag : {QORecentMenu::kFolders, QORecentMenu::kDocuments, QORecentMenu::kApplications, QORecentMenu::kServers})
            if (ZKMainMenu::itemWithTag(menu, tag))
                QORecentMenu::installWithTag(tag, menu);
        if (QAction *share = ZKMainMenu::itemWithTag(menu, 244); share && !share->menu())
            share->setMenu(QOShareMenu::sharedInstance().menu(menu));
        // "Tags and Rating…" opens the tags popover of the front browser; its validation shows it
        // disabled while no tags module is installed.
        if (QAction *tags = ZKMainMenu::itemWithTag(menu, ZKMainMenu::kTagsTag); tags && !tags->menu() && ZKMainMenu::action(tags).isEmpty()) {
            ZKSetMenuItemAction(tags, QStringLiteral("showTagsPopup:"));
            QObject::connect(tags, &QAction::triggered, tags, [tags] { ZKMenuExtensions::performKeyEquivalent(tags); });
        }
        // Right after it, the label picker over the front browser's selection.
        if (QAction *tags = ZKMainMenu::itemWithTag(menu, ZKMainMenu::kTagsTag))
            ZKTagsViewMenuItem::install(tags, [] {
                Browser *front = ZKRevealer::activeBrowser(true);
                return front ? front->selectionHandOver() : ZKSelectionHandOver();
            });
    }
}

void OmbrixAppController::installDesktopMenus()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    installMainMenuSubmenus();
    // The trash can on the screen, shown when its default asks for it.
    ZKTrashWindowController::sharedInstance();
    // Ombrix's own desktop, drawn when its option asks for it.
    ZKDesktopManager::sharedInstance().start();
    // The contextual menus' Share item opens the same services.
    ZKMenuCommandMgr::setShareMenuMaker([] { return QOShareMenu::sharedInstance().menu(); });
    ZKOmbrixGlobalMenuMgr::install();
    ZKModifierKeyActionHandler::sharedInstance();
    QOGlobalHotKey::sharedInstance();
    // Double taps need the modifier changes of every application: X11 gives them through its input
    // extension; Wayland offers no such thing.
    if (!ZKX11ModifierMonitor::installForApplication(ZKModifierKeyActionHandler::sharedInstance()))
        ZKLog("OmbrixAppController", "installDesktopMenus",
              QStringLiteral("no global monitor of modifier keys on the %1 platform; double taps of a modifier do nothing")
                  .arg(QGuiApplication::platformName()));
}
