// The commands the application delegate answers itself: windows and tabs, the standard folders,
// the trash, help and the Debug menu, and their checks.

#include "OmbrixAppController.h"
#include "OmbrixBuildConfig.h"

#include "QOTrash.h"
#include "QOTrashManager.h"
#include "QOFileOperationKeys.h"
#include "ZKAnimations.h"
#include "ZKApplicationLauncherController.h"
#include "ZKApplicationRaiser.h"
#include "ZKBrowserTabSpec.h"
#include "ZKCommandHandler.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileBrowserDocument.h"
#include "ZKLaunchServices.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKPerform.h"
#include "ZKGeneralPrefsView.h"
#include "ZKPreferencesController.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"
#include "ZKSoftwareUpdater.h"
#include "ZKTrashAttributesStore.h"
#include "ZKTrashWindowController.h"
#include "ZKDesktopManager.h"
#include "ZKDesktopOptionsModel.h"
#include "ZKViewOptionsMgr.h"
#include "ZKUserDefaults.h"
#include "ZKVolumeMountMgr.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTextBrowser>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
// The preferences window; the General pane shows update controls only in a build that names a feed.
void showPreferences(int panel)
{
    // Set on each call and ahead of show(), so the answer is in place before a pane can appear.
    // Both preference commands, showPreferencesPanel: and editContextualMenuAction:, open the
    // window through this function.
    ZKGeneralPrefsView::setUpdatesAvailable(!OmbrixBuildConfig::current().updateFeedBase.isEmpty());
    ZKPreferencesController::show(panel);
}

// Notifications are matched by this text, so an observer must register with exactly the same
// spelling to hear emptyCachesAction:.
const QString kCacheRemoveAllObjectsNotification = QStringLiteral("ZKCasheRemoveAllObjectsNotification");

// The item a menu item (or a plug-in's message) carries.
ZKFileDescPtr itemOf(QObject *sender)
{
    // A QAction carries its item in data(), any other sender in the dynamic property "desc". Null
    // comes back for no sender, no item, or a value of a type that holds no item, so the callers
    // check the result before using it.
    if (auto *action = qobject_cast<QAction *>(sender))
        return action->data().value<ZKFileDescPtr>();
    return sender ? sender->property("desc").value<ZKFileDescPtr>() : nullptr;
}

// An item of a folder, recent-items or bookmarks menu: a running application comes forward (its
// windows raised) instead of starting again; anything else goes to the command handler, which opens
// it as a menu's item.
void openFromFileMenu(QObject *sender)
{
    // Whether the item still exists is not looked at here. menuItemAction: makes that check before
    // it calls this function; fileMenuAction: comes here directly.
    const ZKFileDescPtr item = itemOf(sender);
    if (!item)
        return;
    // When raiseApplication answers false the application falls through to the command handler
    // below, as a document or folder does.
    if (item->isApplication() && ZKApplicationRaiser::raiseApplication(item))
        return;
    ZKCommandHandler::fileMenuAction(item, ZKMenuItemIsKeyEquivalent(sender));
}

QVariant representedObject(QObject *item)
{
    // An invalid QVariant stands for "nothing carried". The callers rely on that: its toString()
    // is empty, and its metaType() equals none of the types they compare with.
    auto *action = qobject_cast<QAction *>(item);
    return action ? action->data() : QVariant();
}

void hideItem(QObject *item)
{
    // This hides and never shows again, so it suits conditions that are settled for the whole run.
    // The caller must still answer false itself, since hiding does not disable the command.
    if (auto *action = qobject_cast<QAction *>(item))
        action->setVisible(false);
}

void setItemState(QObject *item, bool on)
{
    // A state that already matches is left alone, so checking the same menu again and again
    // changes nothing in the action.
    if (auto *action = qobject_cast<QAction *>(item))
        if (ZKMenuItemState(action) != (on ? ZKMenuItemStateOn : ZKMenuItemStateOff))
            ZKSetMenuItemState(action, on ? ZKMenuItemStateOn : ZKMenuItemStateOff);
}

// The application's own windows a person works in (browser, text, terminal and other top-level
// windows); not the desktop, which stays under them whatever they do.
QList<QWidget *> userWindows()
{
    QList<QWidget *> windows;
    // windowType() is compared for equality, so dialogs, tool windows and popups, which have types
    // of their own, stay out. A minimized window still counts as visible in Qt and is in the list;
    // callers that care ask isMinimized() themselves.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowType() == Qt::Window && w->isVisible() && !w->testAttribute(Qt::WA_X11NetWmWindowTypeDesktop))
            windows << w;
    return windows;
}

bool isX11()
{
    // "xcb" is the name of Qt's X11 platform plug-in. It is also the answer when Ombrix runs as an
    // X11 client inside a Wayland session, because what counts is the plug-in in use, not the
    // session.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Shows a standard folder, in a new window or tab when the current click asks for one.
// A standard folder that does not exist (no Downloads in a fresh home) is told, not silently skipped.
void revealStandardFolder(const ZKFileDescPtr &folder)
{
    if (!folder)
        return;
    // The computer item is let through without the check, as it is not judged by a folder on disk.
    // For the others the disk is asked at the moment of the command, so a folder removed since the
    // start is noticed.
    if (!folder->isComputer() && !QFileInfo(folder->path()).isDir()) {
        ZKSimpleAlert::infoSheet(nullptr, QObject::tr("The folder “%1” can’t be shown.").arg(QFileInfo(folder->path()).fileName()),
                                 QObject::tr("%1 does not exist.").arg(folder->path()));
        return;
    }
    ZKRevealer::revealItem(folder, nullptr, ZKRevealer::behaviorForEvent(ZKRevealBehaviorThisBrowser));
}

QString buildAddress(const QString &action)
{
    // An empty answer means either that the build names no such address or that the action has
    // none. validateMenuItem() hides the five commands listed here when their address is empty,
    // and registerCommands() runs them through this function because they have no entry in its
    // table.
    const OmbrixBuildConfig &c = OmbrixBuildConfig::current();
    if (action == QLatin1String("homepageAction:"))
        return c.homepage;
    if (action == QLatin1String("showSupportAction:"))
        return c.support;
    if (action == QLatin1String("showHelpAction:"))
        return c.help;
    if (action == QLatin1String("showHelpVideosAction:"))
        return c.helpVideos;
    if (action == QLatin1String("reportIssue:"))
        return c.issues;
    return {};
}

// The licence window: made once, kept while it is open.
QPointer<QDialog> s_licenseWindow;

void showLicenseWindow()
{
    // The QPointer turns null by itself when closing deletes the dialog, so the next command
    // builds a new one instead of using a dead pointer. Without it the pointer would dangle after
    // the first close.
    if (!s_licenseWindow) {
        QFile file(OmbrixBuildConfig::current().licenseResource);
        // The file is opened before any widget is made. If it cannot be read the function leaves
        // with nothing created and s_licenseWindow still null, so a later command tries again.
        if (!file.open(QIODevice::ReadOnly))
            return;
        auto *window = new QDialog;
        // The dialog has no parent, so nobody else would delete it; closing it is what frees it
        // and its children.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QObject::tr("Licence"));
        auto *layout = new QVBoxLayout(window);
        auto *text = new QTextBrowser(window);
        text->setPlainText(QString::fromUtf8(file.readAll()));
        layout->addWidget(text);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
        // The Close button has the reject role, so the button box reports it as rejected() and not
        // accepted(). Going through close() is what sets off the deletion on close.
        QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
        layout->addWidget(buttons);
        window->resize(560, 480);
        s_licenseWindow = window;
    }
    // Reached for a new window and for one already open. An open window may lie behind others, so
    // it is raised and activated as well as shown.
    s_licenseWindow->show();
    s_licenseWindow->raise();
    s_licenseWindow->activateWindow();
}

} // namespace

// ---- The three groups

const QStringList &OmbrixAppController::commandsOfGroup(CommandGroup group)
{
    // Each action here needs either an entry in the table of registerCommands() or an address in
    // buildAddress(). One with neither would still be registered and would be enabled after
    // start-up, but running it would hand an empty address to openURLInDesktop(), which answers
    // false and does nothing.
    static const QStringList working = {
        QStringLiteral("newFileWindowAction:"), QStringLiteral("createNewTab:"), QStringLiteral("newWindowFromTabDropAction:"),
        QStringLiteral("homeAction:"), QStringLiteral("downloadsFolderAction:"), QStringLiteral("documentsAction:"),
        QStringLiteral("computerAction:"), QStringLiteral("applicationsAction:"), QStringLiteral("preferencesFolderAction:"),
        QStringLiteral("libraryFolderAction:"), QStringLiteral("menuItemAction:"), QStringLiteral("menuItemPackageAction:"),
        QStringLiteral("fileMenuAction:"),
        QStringLiteral("revealItemInApplication:"), QStringLiteral("showPackageContentsInApplication:"),
        QStringLiteral("terminateAction:"), QStringLiteral("closeAllAction:"), QStringLiteral("minimizeAllAction:"),
        QStringLiteral("disableCacheAction:"), QStringLiteral("emptyTrashAction:"), QStringLiteral("emptyTrashAtPathAction:"),
        QStringLiteral("showTrashAction:"), QStringLiteral("showDesktopAction:"), QStringLiteral("floatTrashAction:"), QStringLiteral("trashSizeAction:"),
        QStringLiteral("hideFrontProcessAction:"), QStringLiteral("switchToApplicationAction:"), QStringLiteral("showAboutBox:"),
        QStringLiteral("showLicenseAgreement:"), QStringLiteral("homepageAction:"), QStringLiteral("showSupportAction:"),
        QStringLiteral("showHelpAction:"), QStringLiteral("showHelpVideosAction:"), QStringLiteral("showMacHelpAction:"),
        QStringLiteral("launchApplicationPanelAction:"), QStringLiteral("checkForUpdates:"),
        QStringLiteral("showPreferencesPanel:"), QStringLiteral("editContextualMenuAction:"),
        // The Debug menu's own items.
        QStringLiteral("reportIssue:"), QStringLiteral("testExceptionHandlerAction:"), QStringLiteral("testCrashReporterAction:"),
        QStringLiteral("emptyCachesAction:"), QStringLiteral("verifyApplicationAction:"),
    };
    // These actions are registered like the working ones, but both their check and their run look
    // for a carrier in m_carriers. To move an action to the working list, give it a runner in
    // registerCommands() too, because carriers are not consulted for that group.
    static const QStringList waiting = {
        QStringLiteral("goToFolder:"),
        QStringLiteral("gradientEditorAction:"), QStringLiteral("connectToServer:"), QStringLiteral("diskImageAction:"),
        QStringLiteral("burnAction:"), QStringLiteral("eraseDiscAction:"), QStringLiteral("openTextDocument:"),
        QStringLiteral("newTextFileAction:"), QStringLiteral("volumesReportAction:"),
        QStringLiteral("defaultsReportAction:"), QStringLiteral("pasteboardsReportAction:"), QStringLiteral("fontsReportAction:"),
        QStringLiteral("manPageReportAction:"), QStringLiteral("openFilesReportAction:"),
        QStringLiteral("createOmbrixSDKDistribution:"), QStringLiteral("terminalAction:"), QStringLiteral("openNewTerminalTab:"),
        QStringLiteral("showViewOptionsAction:"), QStringLiteral("findFilePanelAction:"), QStringLiteral("performFindPanelAction:"),
        QStringLiteral("showGetInfoWindowForDescMessage:"), QStringLiteral("fileOperationsWindowAction:"),
        QStringLiteral("showModulesShelf:"), QStringLiteral("toggleGetInfoInspectorPanel:"), QStringLiteral("showGeneralLogAction:"),
        QStringLiteral("showFSEventsLogAction:"),
        // The menu plug-ins' commands (installMenuPlugins): enabled while their plug-in is loaded.
        QStringLiteral("convertGraphicAction:"), QStringLiteral("syncFoldersAction:"),
    };
    // Registered with a runner that does nothing. Listing an action here is enough to have
    // validateMenuItem() hide it.
    static const QStringList absent = {
        QStringLiteral("revealInOmbrix:"), QStringLiteral("showRevealInOmbrixToolbarWindowAction:"),
        QStringLiteral("showDesktopSystemPreferencePanel:"), QStringLiteral("utilitiesAction:"), QStringLiteral("hideOthersAction:"),
        QStringLiteral("showAllAction:"), QStringLiteral("secureEmptyTrashAction:"), QStringLiteral("secureEmptyTrashAtPathAction:"),
        QStringLiteral("launchAsRootAction:"), QStringLiteral("restartSystemUIServerAction:"), QStringLiteral("stripFrameworkTo64:"),
    };
    // Without a default label a compiler can warn when a new group is added and not handled.
    // Absent leaves through the return below, which also gives every path a value.
    switch (group) {
    case CommandGroup::Working: return working;
    case CommandGroup::Waiting: return waiting;
    case CommandGroup::Absent: break;
    }
    return absent;
}

bool OmbrixAppController::isApplicationCommand(const QString &action)
{
    // An action in none of the three lists gets NO, for example "renameUnitTestAction:", which
    // addDebugMenu() puts in its menu without it belonging to a group.
    for (CommandGroup g : {CommandGroup::Working, CommandGroup::Waiting, CommandGroup::Absent})
        if (commandsOfGroup(g).contains(action))
            return true;
    return false;
}

void OmbrixAppController::setCommandCarrier(const QString &action, std::function<void(QObject *)> perform,
                                            std::function<bool(QObject *)> validate)
{
    // A second carrier for the same action replaces the first, its check included. Carriers are
    // looked up each time a command is checked or run, so one may be given before or after
    // registerCommands(). An empty `validate` means enabled; an empty `perform` is tolerated by
    // the runner, which then does nothing.
    m_carriers.insert(action, Carrier{std::move(perform), std::move(validate)});
}

bool OmbrixAppController::validateToolbarItem() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool OmbrixAppController::openURLInDesktop(const QUrl &url)
{
    // Commands whose address the build does not name arrive here with an empty QUrl, so this test
    // is what makes them do nothing.
    if (!url.isValid() || url.isEmpty())
        return false;
    // A set opener takes every valid address, local files included, and its answer is final:
    // neither the launch services nor the desktop is tried after it.
    if (m_urlOpener)
        return m_urlOpener(url);
    // A file (the README) opens with its default application as File > Open opens it.
    if (url.isLocalFile())
        if (const ZKFileDescPtr file = ZKFileDesc::descResolve(url.toLocalFile()))
            return ZKLaunchServices::launchDescs({file});
    // Also reached by a local file whose path resolves to no item; the desktop then gets the
    // address and its answer is returned.
    return QDesktopServices::openUrl(url);
}

// ---- Validation

bool OmbrixAppController::validateMenuItem(const QString &action, QObject *item)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // This comes before the start-up test further down, which is why the command works during the
    // launch. The item's data is the name of a default, and the check mark shows that default's
    // current value.
    if (action == QLatin1String("disableCacheAction:")) {
        setItemState(item, defaults.boolForKey(representedObject(item).toString()));
        return true;
    }
    // Commands without meaning here are never shown.
    if (commandsOfGroup(CommandGroup::Absent).contains(action)) {
        // The hiding tests stand ahead of the start-up test on purpose: an item that means nothing
        // here goes away even when its menu is checked during the launch. Placed below, it would
        // show as merely disabled until start-up is done.
        hideItem(item);
        return false;
    }
    // Commands that open an address the build does not name are not shown either.
    if (QStringList{QStringLiteral("homepageAction:"), QStringLiteral("showSupportAction:"), QStringLiteral("showHelpAction:"),
                    QStringLiteral("showHelpVideosAction:"), QStringLiteral("reportIssue:")}
            .contains(action)
        && buildAddress(action).isEmpty()) {
        hideItem(item);
        return false;
    }
    if (action == QLatin1String("showLicenseAgreement:") && OmbrixBuildConfig::current().licenseResource.isEmpty()) {
        hideItem(item);
        return false;
    }
    if (action == QLatin1String("checkForUpdates:") && OmbrixBuildConfig::current().updateFeedBase.isEmpty()) {
        hideItem(item);
        return false;
    }
    // Raising another application's windows needs X11.
    if (action == QLatin1String("switchToApplicationAction:") && !isX11()) {
        hideItem(item);
        return false;
    }
    // From here on the checks may ask the trash, desktop and window managers, which are not
    // consulted for a menu item before the launch has finished.
    if (!m_applicationInitialized)
        return false;
    // Enabled without looking at the item, so that checking a long folder menu does not touch the
    // disk for each entry. The runner tests existence when the command is used.
    if (action == QLatin1String("menuItemAction:"))
        return true;
    if (action == QLatin1String("hideFrontProcessAction:")) {
        // Only the title is set here; there is no return. Whether the command is enabled is
        // decided below, together with minimizeAllAction:.
        if (auto *a = qobject_cast<QAction *>(item))
            a->setText(tr("Hide %1").arg(QGuiApplication::applicationDisplayName()));
    }
    if (action == QLatin1String("switchToApplicationAction:")) {
        // Ombrix is the active application while its menu is open.
        const ZKFileDescPtr app = itemOf(item);
        // completeBaseName() drops only the last suffix, which matters for names with dots:
        // "org.example.App.desktop" gives "org.example.App", the form desktopFileName() has, while
        // baseName() would give "org".
        setItemState(item, app && QFileInfo(app->path()).completeBaseName() == QGuiApplication::desktopFileName());
        return true;
    }
    if (action == QLatin1String("minimizeAllAction:") || action == QLatin1String("hideFrontProcessAction:")) {
        const QList<QWidget *> windows = userWindows();
        // An empty list gives false, so with no window open, or with all of them minimized, both
        // commands are disabled.
        return std::any_of(windows.begin(), windows.end(), [](QWidget *w) { return !w->isMinimized(); });
    }
    if (action == QLatin1String("closeAllAction:"))
        return !userWindows().isEmpty();
    if (action == QLatin1String("emptyTrashAction:")) {
        // Other programs trash too: look again (off the main thread) for the next check.
        QOTrashManager::sharedManager().refreshTrashStatus();
        return !QOTrashManager::sharedManager().isTrashEmpty();
    }
    if (action == QLatin1String("emptyTrashAtPathAction:"))
        return itemOf(item) != nullptr;
    if (action == QLatin1String("showTrashAction:")) {
        // The title names what the command will do next, the opposite of the present state, so it
        // has to be set again at every check.
        if (auto *a = qobject_cast<QAction *>(item))
            a->setText(ZKTrashWindowController::sharedInstance().isVisible() ? tr("Hide Desktop Trash Can")
                                                                               : tr("Show Desktop Trash Can"));
        return true;
    }
    if (action == QLatin1String("showDesktopAction:")) {
        // Only X11 lets a program draw the desktop: elsewhere the command is not offered.
        const bool supported = ZKDesktopManager::isSupported();
        if (auto *a = qobject_cast<QAction *>(item)) {
            // Visibility is written both ways here, unlike in hideItem(), so the item follows the
            // answer of isSupported() at each check.
            a->setVisible(supported);
            a->setText(ZKDesktopManager::sharedInstance().isDesktopInstalled() ? tr("Hide Ombrix Desktop") : tr("Show Ombrix Desktop"));
        }
        return supported;
    }
    if (action == QLatin1String("floatTrashAction:")) {
        setItemState(item, ZKTrashWindowController::sharedInstance().isFloating());
        // Wayland keeps no window above the others.
        return ZKTrashWindowController::canFloat();
    }
    if (action == QLatin1String("trashSizeAction:")) {
        const auto *a = qobject_cast<QAction *>(item);
        // An exact comparison of doubles holds here because trashSizeAction: sets the size from
        // the same whole-number tag. With tag 64 chosen the size is 64.0 and the item tagged 64
        // gets the check mark; a size that matches no tag leaves all items unchecked.
        setItemState(item, a && ZKTrashWindowController::sharedInstance().iconSize() == double(ZKMenuItemTag(a)));
        return true;
    }
    if (action == QLatin1String("showMacHelpAction:"))
        return !OmbrixBuildConfig::current().helpOrReadme().isEmpty();
    // Actions of this group have no branch above, so what they answer comes from the carrier
    // alone. No carrier means disabled.
    if (commandsOfGroup(CommandGroup::Waiting).contains(action)) {
        const auto carrier = m_carriers.constFind(action);
        if (carrier == m_carriers.cend())
            return false;
        return !carrier->validate || carrier->validate(item);
    }
    // Working commands without a check of their own end here and are enabled. So is an action that
    // belongs to no group, which is why a new command needs its condition added above if it has
    // one.
    return true;
}

// ---- The commands

void OmbrixAppController::registerCommands()
{
    using Run = std::function<void(QObject *)>;
    // Runners by action name. The loops below register them, so an entry whose name is missing
    // from the working list would never be registered.
    const QHash<QString, Run> runs = {
        {QStringLiteral("newFileWindowAction:"), [this](QObject *) {
             if (m_hooks.openNewBrowserWindow)
                 m_hooks.openNewBrowserWindow();
         }},
        {QStringLiteral("createNewTab:"), [this](QObject *sender) { createNewTab(sender); }},
        {QStringLiteral("newWindowFromTabDropAction:"), [this](QObject *sender) { newWindowFromTabDropAction(sender); }},
        {QStringLiteral("homeAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::home()); }},
        {QStringLiteral("downloadsFolderAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::downloads()); }},
        {QStringLiteral("documentsAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::documents()); }},
        {QStringLiteral("computerAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::computer()); }},
        {QStringLiteral("applicationsAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::applications()); }},
        {QStringLiteral("preferencesFolderAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::userPreferences()); }},
        {QStringLiteral("libraryFolderAction:"), [](QObject *) { revealStandardFolder(ZKDefaultDirectory::userLibrary()); }},
        {QStringLiteral("menuItemAction:"), [](QObject *sender) {
             // The item carries one of two things: an address, or a file item. An address that is
             // not a local file, such as a server bookmark, is mounted and needs no item.
             const QVariant object = representedObject(sender);
             if (object.metaType() == QMetaType::fromType<QUrl>() && !object.toUrl().isLocalFile()) {
                 ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(object.toUrl());
                 return;
             }
             const ZKFileDescPtr item = itemOf(sender);
             // Applies to one folder, the one inside the home trash that holds the trashed items,
             // and only while it does not exist. Without this case the general test below would
             // drop the command silently. The computer item is ruled out first, before its path is
             // asked for.
             if (item && !item->isComputer() && item->nativePath() == QOTrash::homeTrash() + "/files" && !item->stillExists()) {
                 // Go > Trash > Show Trash before anything was ever trashed: the home trash is
                 // made, as every file manager makes it at its first use, and shown.
                 if (const int error = QOTrash::makeHomeTrash(); error < 0) {
                     // makeHomeTrash() reports failure as a negative errno value, so the sign is
                     // turned for strerror(): -13 becomes 13, which Linux words as "Permission
                     // denied".
                     ZKSimpleAlert::infoSheet(nullptr, QObject::tr("The Trash can’t be shown."), QString::fromLocal8Bit(strerror(-error)));
                     return;
                 }
                 // The item in the menu was made while the folder was missing, so a fresh one is
                 // resolved from the path now that it exists. If even that fails nothing is shown.
                 if (const ZKFileDescPtr made = ZKFileDesc::descResolve(item->nativePath()))
                     ZKCommandHandler::fileMenuAction(made, ZKMenuItemIsKeyEquivalent(sender));
                 return;
             }
             if (!item || !item->stillExists())
                 return;   // an item that went away since the menu was built
             openFromFileMenu(sender);
         }},
        {QStringLiteral("fileMenuAction:"), [](QObject *sender) { openFromFileMenu(sender); }},
        {QStringLiteral("menuItemPackageAction:"), [](QObject *sender) {
             if (const ZKFileDescPtr item = itemOf(sender)) {
                 // The same as a plain reveal but for this flag, with which a package opens as a
                 // folder showing its contents instead of being taken as one item.
                 auto params = std::make_shared<ZKRevealParameters>();
                 params->treatPackagesAsFolders = true;
                 ZKRevealer::revealItem(item, params, ZKRevealBehaviorThisBrowser);
             }
         }},
        {QStringLiteral("revealItemInApplication:"), [](QObject *sender) {
             if (const ZKFileDescPtr item = itemOf(sender))
                 ZKRevealer::revealParentAndSelectItem(item, nullptr, nullptr, ZKRevealBehaviorThisBrowser);
         }},
        {QStringLiteral("showPackageContentsInApplication:"), [](QObject *sender) {
             if (const ZKFileDescPtr item = itemOf(sender)) {
                 auto params = std::make_shared<ZKRevealParameters>();
                 params->treatPackagesAsFolders = true;
                 ZKRevealer::revealItem(item, params, ZKRevealBehaviorThisBrowser);
             }
         }},
        {QStringLiteral("terminateAction:"), [this](QObject *) { terminateAction(); }},
        {QStringLiteral("closeAllAction:"), [](QObject *) {
             for (QWidget *window : ZKRevealer::browserWindows(false))
                 window->close();
             // userWindows() is asked only after the browser windows were told to close. Those
             // that did are no longer visible and so are not in this list, which leaves the text,
             // terminal and other windows.
             for (QWidget *window : userWindows())
                 window->close();
         }},
        {QStringLiteral("minimizeAllAction:"), [](QObject *) {
             for (QWidget *window : userWindows())
                 if (!window->isMinimized())
                     window->showMinimized();
         }},
        {QStringLiteral("hideFrontProcessAction:"), [](QObject *) {
             // Hiding the application is done by minimizing each of its windows, so it has the
             // same effect as minimizeAllAction:. Windows already minimized are left alone.
             for (QWidget *window : userWindows())
                 if (!window->isMinimized())
                     window->showMinimized();
         }},
        {QStringLiteral("disableCacheAction:"), [](QObject *sender) {
             const QString key = representedObject(sender).toString();
             // An item that carries no key must not end up toggling a nameless default.
             if (key.isEmpty())
                 return;
             ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
             // Reads and writes the same key validateMenuItem() reads, so the check mark follows
             // at the next check of the menu.
             defaults.setBool(key, !defaults.boolForKey(key));
         }},
        {QStringLiteral("emptyTrashAction:"), [this](QObject *) { emptyTrashAction(); }},
        {QStringLiteral("emptyTrashAtPathAction:"), [this](QObject *sender) { emptyTrashAtPathAction(sender); }},
        // The trash can on the screen: the commands write its defaults, the controller follows them.
        {QStringLiteral("showTrashAction:"), [](QObject *) {
             ZKTrashWindowController &trash = ZKTrashWindowController::sharedInstance();
             trash.setVisible(!trash.isVisible());
         }},
        // The desktop follows its option; the command only turns it.
        {QStringLiteral("showDesktopAction:"), [](QObject *) {
             // Tested again here because the runner does not depend on the menu item having been
             // checked first.
             if (!ZKDesktopManager::isSupported())
                 return;
             // The new value comes from whether the desktop is installed now, not from the stored
             // option, so the command does what its title said. Without an options object nothing
             // changes.
             if (auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions())
                 options->setShowDesktop(!ZKDesktopManager::sharedInstance().isDesktopInstalled());
         }},
        {QStringLiteral("floatTrashAction:"), [](QObject *) {
             ZKTrashWindowController &trash = ZKTrashWindowController::sharedInstance();
             if (ZKTrashWindowController::canFloat())
                 trash.setFloating(!trash.isFloating());
         }},
        {QStringLiteral("trashSizeAction:"), [](QObject *sender) {
             const auto *item = qobject_cast<QAction *>(sender);
             // A tag of zero or less is no icon size; an item that was given no tag is ignored
             // this way.
             if (item && ZKMenuItemTag(item) > 0)
                 ZKTrashWindowController::sharedInstance().setIconSize(double(ZKMenuItemTag(item)));
         }},
        {QStringLiteral("switchToApplicationAction:"), [](QObject *sender) {
             if (const ZKFileDescPtr app = itemOf(sender))
                 ZKApplicationRaiser::raiseApplication(app);
         }},
        {QStringLiteral("showAboutBox:"), [](QObject *) {
             const OmbrixBuildConfig &c = OmbrixBuildConfig::current();
             // The box shows rich text, so every value from the build is escaped; otherwise a "<"
             // or "&" in it would be read as markup. Both values go into one arg() call, which
             // fills the places in a single pass, so a "%2" inside the version is not taken for a
             // place.
             QString text = QStringLiteral("<h3>Ombrix %1</h3><p>%2</p>")
                                .arg(c.version.toHtmlEscaped(), tr("A two-pane, tabbed file manager for the Linux desktop.").toHtmlEscaped());
             // The licence and the home page are optional in a build; an empty one leaves out its
             // whole paragraph instead of showing an empty label.
             if (!c.licenseName.isEmpty())
                 text += QStringLiteral("<p>%1</p>").arg(tr("Licence: %1").arg(c.licenseName).toHtmlEscaped());
             if (!c.homepage.isEmpty())
                 text += QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(c.homepage.toHtmlEscaped());
             auto *box = new QMessageBox(QMessageBox::NoIcon, tr("About Ombrix"), text, QMessageBox::Ok);
             box->setObjectName(QStringLiteral("OmbrixAboutBox"));
             box->setTextFormat(Qt::RichText);
             box->setIconPixmap(QIcon::fromTheme(QStringLiteral("system-file-manager")).pixmap(64));
             box->setAttribute(Qt::WA_DeleteOnClose);
             // open() returns at once, so the event loop goes on while the box is up. The box must
             // therefore live on the heap, and it deletes itself when closed.
             box->open();
         }},
        {QStringLiteral("showLicenseAgreement:"), [](QObject *) { showLicenseWindow(); }},
        {QStringLiteral("launchApplicationPanelAction:"), [](QObject *) {
             // The windows of Ombrix are brought forward before the launcher panel opens, so the
             // panel is not opened from behind other applications.
             ZKRevealer::activateAllWindows(true, false);
             ZKApplicationLauncherController::launch();
         }},
        {QStringLiteral("showPreferencesPanel:"), [](QObject *) { showPreferences(ZKPreferencesController::ShowStoredPanel); }},
        {QStringLiteral("editContextualMenuAction:"), [](QObject *) { showPreferences(ZKPreferencesController::ShowContextualMenu); }},
        {QStringLiteral("checkForUpdates:"), [](QObject *) {
             ZKSoftwareUpdater::sharedUpdater().checkForUpdates(QGuiApplication::queryKeyboardModifiers());
         }},
        {QStringLiteral("showMacHelpAction:"), [this](QObject *) {
             // The keys are asked for at this moment, not taken from the last event Ombrix
             // received. With Control, Alt and Meta held, the help command adds the Debug menu and
             // opens no help.
             if (debugMenuModifiers(QGuiApplication::queryKeyboardModifiers())) {
                 addDebugMenu();
                 return;
             }
             const QString help = OmbrixBuildConfig::current().helpOrReadme();
             // A file that nothing opens is told by the launch layer; an address here.
             if (!openURLInDesktop(QUrl(help)) && !QUrl(help).isLocalFile()) {
                 ZKSimpleAlert::infoSheet(nullptr, tr("The help can’t be opened."),
                                          tr("No application opens %1.").arg(QUrl(help).toDisplayString(QUrl::PreferLocalFile)));
             }
         }},
        {QStringLiteral("testExceptionHandlerAction:"), [](QObject *) {
             // The exception is caught inside the runner: Qt does not support exceptions that pass
             // through its event loop. The command shows the log line and the alert, and the
             // application goes on running.
             try {
                 throw std::out_of_range("index 1 beyond bounds [0 .. 0]");
             } catch (const std::out_of_range &e) {
                 qCritical("-[OmbrixAppController testExceptionHandlerAction:] NSRangeException: %s", e.what());
                 ZKSimpleAlert::Alert alert;
                 alert.message = tr("An exception was raised.");
                 alert.subMessage = QString::fromUtf8(e.what());
                 alert.style = ZKSimpleAlert::Style::Critical;
                 ZKSimpleAlert::runAlert(alert);
             }
         }},
        {QStringLiteral("testCrashReporterAction:"), [](QObject *) { std::abort(); }},
        {QStringLiteral("emptyCachesAction:"), [](QObject *) {
             ZKNotificationCenter::defaultCenter().post(kCacheRemoveAllObjectsNotification);
         }},
        {QStringLiteral("verifyApplicationAction:"), [](QObject *) {
             // The folder above the one with the executable, with links and ".." resolved: for
             // /opt/ombrix/bin it is /opt/ombrix. verifyApplication() then walks everything below
             // it.
             const QString prefix = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).canonicalFilePath();
             // The walk reads the start of many files, so it runs on a worker. The folder is
             // captured by value and the function is static, so nothing of the controller is used
             // there. The returned list is dropped; the log lines are the result.
             QThreadPool::globalInstance()->start([prefix] { verifyApplication(prefix); });
         }},
    };
    for (const QString &action : commandsOfGroup(CommandGroup::Working)) {
        // value() gives an empty function for an action without an entry, and that is how the five
        // address commands are told apart from the rest.
        const Run run = runs.value(action);
        if (!run) {
            // A command whose address the build names (the help pages).
            registerAction(action, [this, action](QObject *) { openURLInDesktop(QUrl(buildAddress(action))); },
                           [this, action](QObject *item) { return validateMenuItem(action, item); });
            continue;
        }
        // The name is captured by value in each closure, since `action` is the loop's variable and
        // the closures are called long after the loop has ended.
        registerAction(action, run, [this, action](QObject *item) { return validateMenuItem(action, item); });
    }
    for (const QString &action : commandsOfGroup(CommandGroup::Waiting))
        registerAction(
            action,
            [this, action](QObject *sender) {
                // This one action has a test of its own ahead of the carrier, because the items in
                // its menu may have been deleted since the menu was built.
                if (action == QLatin1String("showGetInfoWindowForDescMessage:")) {
                    // Only items that still exist are shown; nothing to show is told by a beep.
                    ZKFileDescList items;
                    // The item may carry a whole list or a single item; a single one is put into a
                    // list so that one loop handles both. Null entries are skipped.
                    const QVariant object = representedObject(sender);
                    for (const ZKFileDescPtr &d : object.metaType() == QMetaType::fromType<ZKFileDescList>() ? object.value<ZKFileDescList>()
                                                                                       : ZKFileDescList{itemOf(sender)})
                        if (d && d->stillExists())
                            items << d;
                    // The filtered list only decides whether to go on. The carrier receives the
                    // sender, with all the items it carried, and has to leave out the vanished
                    // ones itself.
                    if (items.isEmpty()) {
                        QApplication::beep();
                        return;
                    }
                }
                // Looked up when the command runs, so a carrier given after registration is found.
                // With none, or with an empty `perform`, the command does nothing.
                const auto carrier = m_carriers.constFind(action);
                if (carrier != m_carriers.cend() && carrier->perform)
                    carrier->perform(sender);
            },
            [this, action](QObject *item) { return validateMenuItem(action, item); });
    // The runner is empty on purpose: registering these makes the controller the one that answers
    // for them, so that validateMenuItem() gets to hide their menu items.
    for (const QString &action : commandsOfGroup(CommandGroup::Absent))
        registerAction(action, [](QObject *) {}, [this, action](QObject *item) { return validateMenuItem(action, item); });

    // An emptying has ended, well or not: the next one may start. Done well, the deleted items'
    // put-back places go; items that stayed in the trash keep theirs.
    for (const QString &name : {kActionTokenNotificationName, kActionTokenFailedNotificationName})
        m_trashObservations.push_back(ZKNotificationCenter::defaultCenter().addObserver(name, nullptr, [this, name](const ZKNotification &n) {
            // Both notifications come for other file operations as well, so the token is compared
            // with the one startEmptyingTrash() kept. The token of emptyTrashAtPathAction() is not
            // kept, so its end is ignored here.
            if (!m_emptyTrashActionToken || ZKActionTokenFromUserInfo(n.userInfo) != m_emptyTrashActionToken)
                return;
            // The member is cleared first, while a local copy keeps the token alive for reading
            // its results below. A further notification for the same token then finds nothing to
            // match.
            const ZKActionTokenPtr token = std::exchange(m_emptyTrashActionToken, nullptr);
            // Released for success and failure alike, ahead of the test for failure; otherwise one
            // failed emptying would block the command until the application is started again.
            m_emptyingTrash = false;
            if (name != kActionTokenNotificationName)
                return;
            QStringList deleted;
            // A token without results counts as an empty list. Each result may name several
            // addresses, and those that are not local files are passed over, as the put-back
            // places are removed by path.
            for (const QVariantMap &r : token->resultDictionaries().value_or(QList<QVariantMap>{}))
                for (const QVariant &u : r.value(kZKFOPluginOriginalURLs).toList())
                    if (u.toUrl().isLocalFile())
                        deleted << u.toUrl().toLocalFile();
            if (!deleted.isEmpty())
                ZKTrashAttributesStore::sharedInstance().removePutBackLocations(deleted);
        }));
}

// ---- The trash

void OmbrixAppController::emptyTrashAction()
{
    // One emptying at a time: a second command while the question is open or the emptying runs
    // does nothing.
    if (m_emptyingTrash)
        return;
    // Taken before the question, not when the emptying starts, so that a second command cannot
    // open a second question. Every way out has to give it back: Cancel does it in the alert's
    // answer, an emptying does it in the observer made by registerCommands().
    m_emptyingTrash = true;
    // With the warning switched off the trash is emptied at once, and nothing is counted, since
    // the number is used in the question alone.
    if (!ZKUserDefaults::standardUserDefaults().boolForKey(kWarnBeforeEmptyTrash)) {
        startEmptyingTrash();
        return;
    }
    // The count and the answer both arrive later, and the controller may be gone by then. The
    // closures hold this guarded pointer instead of `this` and test it each time before going on.
    const QPointer<OmbrixAppController> self(this);
    auto ask = [self](qsizetype count) {
        if (!self)
            return;
        ZKSimpleAlert::Alert alert;
        alert.message = tr("Empty the Trash?");
        // One item has a sentence of its own; other counts go into the plural one, so 3 gives "The
        // 3 items in the Trash…".
        alert.subMessage = count == 1 ? tr("The item in the Trash will be deleted for good. This cannot be undone.")
                                      : tr("The %1 items in the Trash will be deleted for good. This cannot be undone.").arg(count);
        alert.style = ZKSimpleAlert::Style::Critical;
        alert.buttons = {tr("Empty Trash"), tr("Cancel")};
        alert.result = [self](int button, bool) {
            if (!self)
                return;
            // Buttons are numbered in the order of alert.buttons, so 0 is Empty Trash. Any other
            // answer counts as a refusal and frees the command for the next time. Changing the
            // order of the buttons means changing this test.
            if (button == 0)
                self->startEmptyingTrash();
            else
                self->m_emptyingTrash = false;
        };
        ZKSimpleAlert::runAlert(alert);
    };
    // A counter set from outside is called right here, so the question opens before the command
    // returns, with no worker involved.
    if (m_trashItemCounter) {
        ask(m_trashItemCounter());
        return;
    }
    // Counting reads every trash folder: off the main thread.
    QThreadPool::globalInstance()->start([ask] {
        // Only the count is made on the worker. The question goes back to the main thread, where
        // widgets must be used and where the guarded pointer is tested.
        const qsizetype count = qsizetype(QOTrash().list().size());
        ZKPerform::onMainThread([ask, count] { ask(count); });
    });
}

void OmbrixAppController::startEmptyingTrash()
{
    // The token is kept before the emptying starts. If the end were reported while emptyTrash() is
    // still running, the observer would already find the token; in the other order it would miss
    // it and the command would stay blocked.
    m_emptyTrashActionToken = ZKActionToken::emptyTrash();
    QOTrashManager::sharedManager().emptyTrash(m_emptyTrashActionToken);
}

void OmbrixAppController::emptyTrashAtPathAction(QObject *sender)
{
    // This emptying has a token of its own that is not kept, so it neither waits for
    // emptyTrashAction() nor holds it up, and m_emptyingTrash stays as it is.
    if (const ZKFileDescPtr folder = itemOf(sender))
        QOTrashManager::sharedManager().emptyTrashAtURL(QUrl::fromLocalFile(folder->path()), ZKActionToken::emptyTrash());
}

// ---- Tabs and windows

void OmbrixAppController::createNewTab(QObject *sender)
{
    // With a browser window active the new tab belongs to that window, so the command is passed on
    // to it. The code further down makes a window, and runs only when there is no such document.
    if (ZKBrowserWindowDocumentKind *document = ZKRevealer::activeBrowserDocument()) {
        QWidget *window = document->window();
        ZKRevealer::bringToFront(window);
        // The controller answers createNewTab: too, so a chain in which the window does not take
        // the command can lead back here. The flag stops that second round, which would otherwise
        // repeat without end.
        if (!m_creatingNewTab) {
            // The window's own command, now that it is in front.
            m_creatingNewTab = true;
            ZKResponderChain::tryToPerform(QStringLiteral("createNewTab:"), sender, window);
            m_creatingNewTab = false;
        }
        return;
    }
    // No browser window is active. A folder carried by the sender is opened in a new document;
    // without one, or when no document can be made, the hook below opens an ordinary new window.
    const ZKFileDescPtr folder = itemOf(sender);
    if (folder && folder->isDirectory()
        && ZKNextRequestInBrowserMgr::sharedInstance().makeDocumentWithRequest(ZKFileServerRequest::requestWithDirectory(folder),
                                                                               false, true))
        return;
    if (m_hooks.openNewBrowserWindow)
        m_hooks.openNewBrowserWindow();
}

void OmbrixAppController::newWindowFromTabDropAction(QObject *sender)
{
    const QVariant object = representedObject(sender);
    // Another sender may carry something else or nothing. Only a map, which describes the dropped
    // tab, is taken further.
    if (object.metaType() != QMetaType::fromType<QVariantMap>())
        return;
    const QVariantMap drop = object.toMap();
    // A missing entry, or one of another type, gives a null pointer, and the command ends before
    // any window is made.
    const ZKBrowserTabSpecPtr spec = drop.value(QStringLiteral("dragObject")).value<ZKBrowserTabSpecPtr>();
    if (!spec)
        return;
    const ZKFileServerRequestPtr request = spec->serverRequest();
    if (!request)
        return;
    const QRect startRect = drop.value(QStringLiteral("startRect")).toRect();
    // Only X11 lets a program place its windows; elsewhere the window system places it.
    const bool placeable = isX11() || QGuiApplication::platformName() == QLatin1String("offscreen");
    QRect frame;
    // The drop decides only where the window goes; its size is the default one. A tab dropped with
    // a startRect at 300,200 gives a frame whose top left corner is 300,200. Without a valid
    // startRect the frame stays null and names no place.
    if (placeable && startRect.isValid())
        frame = QRect(startRect.topLeft(), ZKFileBrowserDocument::kDefaultWindowSize);
    QWidget *window = ZKNextRequestInBrowserMgr::sharedInstance().makeDocumentWithRequest(request, false, false, frame);
    if (!window)
        return;
    // The zoom starts from the place of the drop, so it is left out when that place is unknown or
    // the window cannot be put there.
    if (placeable && startRect.isValid())
        ZKAnimations::sharedInstance().zoomIcon(startRect);
    // The window is shown only now, after it was made with its frame, and then brought to the
    // front.
    window->show();
    ZKRevealer::bringToFront(window);
}

// ---- The Debug menu

bool OmbrixAppController::debugMenuModifiers(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // All three keys must be down, and further ones do no harm: Control+Alt+Meta+Shift passes,
    // Control+Alt does not.
    return (modifiers & all) == all;
}

QMenu *OmbrixAppController::addDebugMenu()
{
    // Titles and actions are plain literals, turned into strings when the menu is made. The titles
    // are not marked for translation.
    struct Entry {
        const char *title;
        const char *action;
    };
    // The items that mean something here, in their order.
    static const Entry entries[] = {
        {"Report an Issue", "reportIssue:"},
        {"Test Exception", "testExceptionHandlerAction:"},
        {"Test Crash", "testCrashReporterAction:"},
        {"Empty Caches", "emptyCachesAction:"},
        {"Delete Subversion Directories", "deleteSubversionDirectories:"},
        {"Show Subversion Directories", "showSubversionDirectories:"},
        {"Convert to icns file", "convertImageToICNSAction:"},
        {"Open files", "openFilesReportAction:"},
        {"Create SDK", "createOmbrixSDKDistribution:"},
        {"Rename Unit-Test", "renameUnitTestAction:"},
        {"Show Size Calculator", "showSizeCalculator:"},
        {"Gradient Editor", "gradientEditorAction:"},
        {"Verify Application", "verifyApplicationAction:"},
    };
    // Being in this table does not register an action. Whether an item works depends on what
    // answers its action; the controller's own checks cover those in its three groups.
    QList<ZKMainMenu::Item> items;
    for (const Entry &e : entries)
        items.append({QStringLiteral("Debug"), QString::fromLatin1(e.title), QString::fromLatin1(e.action), 0, {}});
    QMenu *menu = ZKMainMenu::sharedInstance().appendMenu(QStringLiteral("Debug"), items);
    // Windows already open have a menu bar built before this menu was added, so the main menu is
    // installed into each of them again. Only a direct child is taken, the window's own bar, not
    // one deeper inside its contents.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
            ZKMainMenu::sharedInstance().installInto(bar);
    return menu;
}

QString OmbrixAppController::elfMachine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The machine number is the two bytes at offset 18, so the first 20 bytes of the file are
    // enough. A shorter file cannot have one and gives an empty string.
    const QByteArray header = file.read(20);
    // The literal is in two pieces because "E" is a hexadecimal digit: written as one, the escape
    // would run on into it and no longer mean the byte 7F.
    if (header.size() < 20 || !header.startsWith("\x7f" "ELF"))
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    // Byte 5 of the header tells the file's byte order, 2 being big-endian. The bytes 3E 00 in a
    // little-endian file give 62, x86_64; the bytes 00 15 in a big-endian one give 21, ppc64. This
    // depends on the file, not on the machine Ombrix runs on.
    const quint16 machine = header[5] == 2 ? qFromBigEndian<quint16>(bytes + 18) : qFromLittleEndian<quint16>(bytes + 18);
    switch (machine) {
    case 3: return QStringLiteral("i386");
    case 8: return QStringLiteral("mips");
    case 20: return QStringLiteral("ppc");
    case 21: return QStringLiteral("ppc64");
    case 22: return QStringLiteral("s390x");
    case 40: return QStringLiteral("arm");
    case 62: return QStringLiteral("x86_64");
    case 183: return QStringLiteral("arm64");
    case 243: return QStringLiteral("riscv");
    case 258: return QStringLiteral("loongarch");
    // A number not listed is still reported, 50 as "machine 50". Zero means no machine in ELF and
    // gives an empty string, which verifyApplication() marks.
    default: return machine ? QStringLiteral("machine %1").arg(machine) : QString();
    }
}

QStringList OmbrixAppController::verifyApplication(const QString &folder)
{
    QStringList lines;
    // Hidden files are included and subfolders are entered, but not folders reached through a
    // symbolic link, so a link to a parent folder cannot make the walk endless.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.nextFileInfo());
        // A link is skipped so its target is not listed a second time. The suffix test keeps
        // shared libraries and scripts out: "libfoo.so" and "run.sh" are passed over, "ombrix" is
        // kept. It looks at the last dot alone, so a program named "tool-1.2" is passed over too.
        if (info.isSymLink() || !info.isExecutable() || !info.suffix().isEmpty())
            continue;
        const QString machine = elfMachine(info.filePath());
        // The marker stands for every empty answer of elfMachine(): a file that cannot be read,
        // one that is too short or not ELF, or a machine of zero. Both values go into one arg()
        // call, so a "%1" in a path stays as it is.
        const QString line = QStringLiteral("%1 : %2").arg(machine.isEmpty() ? QStringLiteral("### NULL ARCH?") : machine, info.filePath());
        // The line is passed as an argument and not as the format, because a path may contain a
        // percent sign.
        qInfo("%s", qPrintable(line));
        lines << line;
    }
    return lines;
}
