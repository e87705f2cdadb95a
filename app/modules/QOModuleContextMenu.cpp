/*
 * Builds the actions of a module's row and carries out the commands behind them. install()
 * registers itemsForRow, which chooses between the list for a running application and the list for
 * any other item; the builders above it make the single actions. Most of them go through hostItem,
 * which ties a command to a guarded host pointer and a file. Renaming and force quitting ask in a
 * sheet first and finish in a callback, when the host may already be gone. The actions made here
 * have no parent, so whoever receives the list has to own them.
 */
#include "QOModuleContextMenu.h"

#include "QOPluginHost.h"
#include "ZKApplicationRaiser.h"
#include "ZKBrowserContextualMenu.h"
#include "ZKCommandHandler.h"
#include "ZKDesktopEntry.h"
#include "ZKFileDescArray.h"
#include "ZKFileLauncher.h"
#include "ZKLaunchServices.h"
#include "ZKLocalizedString.h"
#include "ZKMenuCommandMgr.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKRunningAppManager.h"
#include "ZKSimpleAlert.h"
#include "ZKVolume.h"
#include "ZKVolumeUnmounter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

#include <unistd.h>

namespace {

QString menuBarTitle(const char *english)
{
    return ZKLocalizedString(QString::fromUtf8(english), QStringLiteral("menuBar"));
}

// "%@" filled with the application's name.
QString titleWithName(const char *format, const QString &name)
{
    return ZKStringWithFormat(menuBarTitle(format), name);
}

// The name in the desktop entry wins. Without an entry, or with an empty name in it, the file's
// display name is used; a null application gives an empty string.
QString applicationName(const ZKFileDescPtr &application)
{
    const ZKDesktopEntryPtr entry = application ? ZKDesktopEntry::read(application->path()) : nullptr;
    if (entry && !entry->name().isEmpty())
        return entry->name();
    return application ? application->displayName() : QString();
}

QAction *separator()
{
    auto *a = new QAction;
    a->setSeparator(true);
    return a;
}

// An item of the host's own: it runs `command` with the host while the host lives.
QAction *hostItem(const QString &title, const char *name, QOPluginHost &host, const ZKFileDescPtr &object,
                  std::function<void(QOPluginHost &, const ZKFileDescPtr &)> command)
{
    auto *a = new QAction(title);
    a->setObjectName(QString::fromLatin1(name));
    a->setData(QVariant::fromValue(object));
    // The action is also the context of the connection, so the connection ends with it. The host
    // is held by a QPointer because it can be destroyed while the menu is open; the command is
    // then skipped, as it is for a null object.
    QObject::connect(a, &QAction::triggered, a, [host = QPointer<QOPluginHost>(&host), object, command = std::move(command)] {
        if (host && object)
            command(*host, object);
    });
    return a;
}

// An item whose command nothing here carries out yet.
QAction *disabledItem(const QString &title, const char *name, const ZKFileDescPtr &object)
{
    auto *a = new QAction(title);
    a->setObjectName(QString::fromLatin1(name));
    a->setData(QVariant::fromValue(object));
    a->setEnabled(false);
    return a;
}

QAction *getInfoItem(QOPluginHost &host, const ZKFileDescPtr &item)
{
    QAction *a = hostItem(menuBarTitle("Get Info"), "getInfo:", host, item, [](QOPluginHost &h, const ZKFileDescPtr &d) {
        ZKCommandHandler::getInfoForDesc(d, QRect(), QOModuleContextMenu::sheetWindow(h));
    });
    // Asked once, while the item is being made: a menu already built does not follow a later
    // change.
    a->setEnabled(ZKCommandHandler::canGetInfo());
    return a;
}

// Goes to the parent folder and selects the item there, in the host window's own browser.
QAction *showOriginalItem(QOPluginHost &host, const ZKFileDescPtr &item)
{
    return hostItem(menuBarTitle("Show Original"), "showOriginal:", host, item, [](QOPluginHost &h, const ZKFileDescPtr &d) {
        ZKRevealer::revealParentAndSelectItem(d, nullptr, h.window(), ZKRevealBehaviorThisBrowser);
    });
}

// Reveals the item itself, not its parent. The params(true) is what sets it apart from Show in New
// Window, which passes params(false).
QAction *showPackageContentsItem(QOPluginHost &host, const ZKFileDescPtr &item)
{
    return hostItem(menuBarTitle("Show Package Contents"), "showPackageContents:", host, item,
                    [](QOPluginHost &h, const ZKFileDescPtr &d) { ZKRevealer::revealItem(d, ZKRevealParameters::params(true), h.window()); });
}

// The folder's entries as a submenu (folders that are not on a network volume).
QAction *contentsItem(const ZKFileDescPtr &item)
{
    // Null means there is no submenu to offer, so callers must test the result before adding it to
    // their list.
    if (!item->isDirectory() || item->isNetwork())
        return nullptr;
    return ZKMenuCommandMgr::sharedInstance().contents(item, false, false, nullptr);
}

// The item and the folders above it, each sending menuItemAction: up the chain.
QAction *pathItem(const ZKFileDescPtr &item)
{
    auto *a = new QAction(ZKLocalizedString(QStringLiteral("Path")));
    a->setObjectName(QStringLiteral("path"));
    auto *menu = new ZKPathPopUpMenu;
    menu->setFolderSource([item] { return item; });
    // QAction::setMenu does not take ownership and this menu has no parent, so it would leak
    // without being tied to the end of its action.
    QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
    a->setMenu(menu);
    return a;
}

QAction *reportsItem(const ZKFileDescPtr &item)
{
    auto *a = new QAction(menuBarTitle("Reports"));
    a->setObjectName(QStringLiteral("reports"));
    auto *menu = new QMenu;
    QObject::connect(a, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction *report = disabledItem(menuBarTitle("Report"), "showReport:", item);
    // QMenu::addAction(QAction *) does not take ownership either, so each entry is made a child of
    // the menu and goes away with it. The separator is made by the menu and is already its child.
    report->setParent(menu);
    menu->addAction(report);
    menu->addSeparator();
    // The deduced pairs hold character pointers, so titles of different lengths still share one
    // type, as the list in braces requires.
    for (const auto &[title, name] : {std::pair{"Symbol Table", "showSymbolTable:"}, std::pair{"Disassemble", "showDisassemble:"}}) {
        QAction *entry = disabledItem(menuBarTitle(title), name, item);
        entry->setParent(menu);
        menu->addAction(entry);
    }
    a->setMenu(menu);
    return a;
}

// Works on two objects: the upper part on the row's file, the lower part on the application. A row
// without a file still gets the lower part, so where windows cannot be raised its whole list is
// Quit and Force Quit.
QList<QAction *> applicationItems(QOPluginHost &host, const ZKFileDescPtr &item, const ZKFileDescPtr &application)
{
    QList<QAction *> items;
    const QString name = applicationName(application);
    if (item) {
        items << getInfoItem(host, item) << showOriginalItem(host, item);
        if (item->isPackage())
            items << showPackageContentsItem(host, item);
        if (QAction *contents = contentsItem(item))
            items << contents;
        items << separator() << pathItem(item) << reportsItem(item)
              << disabledItem(menuBarTitle("Sample"), "sample:", item);
        items << hostItem(menuBarTitle("New Instance"), "launchNewInstance:", host, item, [](QOPluginHost &h, const ZKFileDescPtr &d) {
            ZKFileLauncher::sharedInstance().launchItems({d}, nullptr, QString(), h.window(), ZKLaunchServices::kLaunchNewInstance);
        });
        // Only where a program run as root can reach the display.
        if (ZKFileLauncher::canLaunchSudo(item))
            items << hostItem(menuBarTitle("Launch as Root"), "launchAsRoot:", host, item,
                              [](QOPluginHost &, const ZKFileDescPtr &d) { ZKFileLauncher::sharedInstance().launchSudo(d); });
        items << separator();
    }
    // Another program's windows can be hidden only on X11; hiding every other program is the
    // window manager's.
    if (ZKApplicationRaiser::canRaise())
        items << hostItem(titleWithName("Hide %@", name), "hide:", host, application,
                          [](QOPluginHost &, const ZKFileDescPtr &app) { ZKApplicationRaiser::hideApplication(app); })
              << separator();
    items << hostItem(titleWithName("Quit %@", name), "quit:", host, application,
                      [](QOPluginHost &, const ZKFileDescPtr &app) { QOModuleContextMenu::quit(app); });
    items << hostItem(titleWithName("Force Quit %@…", name), "forceQuit:", host, application,
                      [](QOPluginHost &h, const ZKFileDescPtr &app) { QOModuleContextMenu::forceQuit(h, app); });
    return items;
}

bool isBootVolume(const ZKFileDescPtr &item)
{
    return item->nativePath() == "/";
}

// A volume is ruled out before its permissions are looked at; any other item is checked as a list
// of one.
bool isRenamable(const ZKFileDescPtr &item)
{
    return !item->isVolume() && !containsUnmodifiableItem({item}, true, true);
}

// The order of the appends is the order in the menu. An ordinary local file that may be changed
// gets Show Original, Show in New Window, a separator, Get Info, Rename… and Path. A volume gets
// no Rename…, and its list ends with a separator and lsof.
QList<QAction *> itemItems(QOPluginHost &host, const ZKFileDescPtr &item)
{
    QList<QAction *> items;
    if (item->isDirectory())
        items << ZKMenuCommandMgr::sharedInstance().item(menuBarTitle("Open in Tab"), QStringLiteral("createNewTab:"), nullptr, nullptr,
                                                         QVariant::fromValue(item));
    items << showOriginalItem(host, item);
    items << hostItem(menuBarTitle("Show in New Window"), "showInNewWindow:", host, item, [](QOPluginHost &, const ZKFileDescPtr &d) {
        ZKRevealer::revealItem(d, ZKRevealParameters::params(false), ZKRevealBehaviorNewWindow);
    });
    items << separator() << getInfoItem(host, item);
    if (isRenamable(item))
        items << hostItem(menuBarTitle("Rename…"), "askRename:", host, item,
                          [](QOPluginHost &h, const ZKFileDescPtr &d) { QOModuleContextMenu::askRename(h, d); });
    const bool volume = item->isVolume();
    // The root volume is excluded first, so it gets no Eject even if it reports itself as
    // ejectable. A network volume qualifies without being ejectable, while a fixed local disk gets
    // no item.
    if (volume && !isBootVolume(item) && (item->isEjectable() || item->isNetwork()))
        items << hostItem(menuBarTitle("Eject"), "eject:", host, item,
                          [](QOPluginHost &, const ZKFileDescPtr &d) { QOModuleContextMenu::eject(d); });
    items << pathItem(item);
    if (QAction *contents = contentsItem(item))
        items << contents;
    if (item->isPackage())
        items << showPackageContentsItem(host, item);
    if (volume)
        items << separator() << disabledItem(menuBarTitle("lsof"), "lsof:", item);
    return items;
}

} // namespace

void QOModuleContextMenu::install()
{
    QOPluginHost::setContextualMenuMaker(&QOModuleContextMenu::itemsForRow);
}

// The application decides before the file does: a row that has both gets the application list,
// with its file passed along for the upper part. A row with neither gives an empty list.
QList<QAction *> QOModuleContextMenu::itemsForRow(QOPluginHost &host, const QOModuleItem &row)
{
    const ZKFileDescPtr item = row.desc();
    if (const ZKFileDescPtr application = row.application())
        return applicationItems(host, item, application);
    return item ? itemItems(host, item) : QList<QAction *>();
}

// Compares process ids, not names or paths: the application is this one when our own pid is among
// the processes found for its desktop entry. A null application or a missing entry gives false.
bool QOModuleContextMenu::isThisApplication(const ZKFileDescPtr &application)
{
    const ZKDesktopEntryPtr entry = application ? ZKDesktopEntry::read(application->path()) : nullptr;
    return entry && ZKRunningAppManager::processesOfEntry(entry).contains(qint64(::getpid()));
}

// The host's window may be a child widget, so window() climbs to the top-level one. The active
// window is tried only when the host has no window at all; a borderless host window gives null,
// not the active window.
QWidget *QOModuleContextMenu::sheetWindow(const QOPluginHost &host)
{
    QWidget *window = host.window() ? host.window()->window() : QApplication::activeWindow();
    return window && !window->windowFlags().testFlag(Qt::FramelessWindowHint) ? window : nullptr;
}

void QOModuleContextMenu::askRename(QOPluginHost &host, const ZKFileDescPtr &item)
{
    if (!item)
        return;
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(QStringLiteral("Rename"));
    request.defaultText = item->displayNameForRename();
    request.contextInfo = QVariant::fromValue(item);
    request.parentWindow = sheetWindow(host);
    request.selectNameOnly = true;
    // A refused or taken name ends in the host's failure sheet, as the host's own renames do.
    request.callback = [host = QPointer<QOPluginHost>(&host), item](bool ok, const QString &result, const QVariant &) {
        // Runs after the sheet is answered, so the host is checked again. Cancel, an empty name
        // and the unchanged name all do nothing: for a.txt, answering a.txt leaves the file alone,
        // while b.txt calls renameItem.
        if (host && ok && !result.isEmpty() && result != item->displayNameForRename())
            host->renameItem(item, result);
    };
    ZKPromptForStringPanelController::panel(request);
}

void QOModuleContextMenu::quit(const ZKFileDescPtr &application)
{
    if (!application)
        return;
    if (isThisApplication(application)) {
        // Ombrix itself quits through its own command, which asks about running work first.
        QAction sender;
        // The sender lives on the stack and is gone when quit() returns.
        ZKResponderChain::tryToPerform(QStringLiteral("terminateAction:"), &sender);
        return;
    }
    // The false is what separates this from forceQuit, which passes true in the same call.
    ZKRunningAppManager::terminateEntry(ZKDesktopEntry::read(application->path()), false);
}

// Only asks here; the process is ended in the alert's callback. That callback keeps the
// application but not the host, so the answer still counts if the host has gone in the meantime.
void QOModuleContextMenu::forceQuit(QOPluginHost &host, const ZKFileDescPtr &application)
{
    if (!application)
        return;
    ZKSimpleAlert::Alert alert;
    alert.message = menuBarTitle("Force Quit");
    alert.subMessage = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Do you want to force %@ to quit?")), applicationName(application))
                       + QStringLiteral("\n\n") + ZKLocalizedString(QStringLiteral("You will lose any unsaved changes."));
    alert.window = sheetWindow(host);
    alert.buttons = {menuBarTitle("Force Quit"), ZKLocalizedString(QStringLiteral("Cancel"))};
    alert.result = [application](int button, bool) {
        // Button 0 is the first title in the list above, Force Quit. Changing the order of the
        // buttons means changing this test too; any other answer leaves the program running.
        if (button == 0)
            ZKRunningAppManager::terminateEntry(ZKDesktopEntry::read(application->path()), true);
    };
    ZKSimpleAlert::runAlert(alert);
}

// The Alt key is read when the command runs, not when the menu was built. queryKeyboardModifiers
// asks for the present state of the keyboard, where keyboardModifiers would give the state at the
// last event received.
void QOModuleContextMenu::eject(const ZKFileDescPtr &volume)
{
    if (!volume)
        return;
    // Alt held: power the drive off as well.
    const int modifiers = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) ? ZKVolumeUnmounter::OptionModifier : 0;
    ZKVolumeUnmounter::ejectVolumeWithModifiers(volume, modifiers);
}
