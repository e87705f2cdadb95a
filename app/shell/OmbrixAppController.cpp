/*
 * Holds the application's start and end: the settings it ships with, the commands that work
 * without a browser window, the launch sequence, open requests and quitting. The constructor fills
 * a set of hooks and registers commands; launch() then runs the steps of launchSteps() in order,
 * and those steps call the hooks. Paths that come from the command line, the bus or a file URL
 * gather in one list, which a timer hands on only once m_applicationInitialized is set. A quit
 * chosen by the person passes the checks and questions first, while a signal or a power-off goes
 * straight to terminateNow(); both end in applicationWillTerminate(), which does its work once.
 */
#include "OmbrixAppController.h"
#include "ZKStandardMenus.h"

#include "QOCompressHelper.h"
#include "QOModulesShelfController.h"
#include "ZKSharedActionHandler.h"
#include "ZKTerminalMgr.h"
#include "ZKCommandHandler.h"
#include "ZKBrowserToolbarItemCache.h"
#include "ZKProgressToolbarButton.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKFileMenuDelegate.h"
#include "DynamicMenuManager.h"
#include "ZKSoftwareUpdater.h"

#include "OmbrixDBusService.h"
#include "QOCoreDataManager.h"
#include "QOUtilities.h"
#include "ZKBrowserRevealer.h"
#include "ZKBrowserStateRegistry.h"
#include "ZKBrowserUndoManager.h"
#include "ZKDefaultFileViewer.h"
#include "ZKFileBrowserDocument.h"
#include "ZKDisplayInTextEditorNotificationHandler.h"
#include "ZKDocumentController.h"
#include "ZKFileBrowsersManager.h"
#include "ZKFileOperationsManager.h"
#include "ZKFileServerRequest.h"
#include "ZKKeyedArchive.h"
#include "ZKMainMenu.h"
#include "ZKMenuKeyManager.h"
#include "ZKNewBrowserSubmenu.h"
#include "ZKNewTabSubmenu.h"
#include "ZKPropertyListValues.h"
#include "ZKQuitDisabler.h"
#include "ZKSettingsMigration.h"
#include "ZKSimpleAlert.h"
#include "ZKTextDocument.h"
#include "ZKTextDocumentWindow.h"
#include "ZKFileLauncher.h"
#include "BrowserActions.h"
#include "ZKTabSetManager.h"
#include "ZKUserDefaults.h"
#include "ZKVolumeMountMgr.h"
#include "Browser.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include "QOShelfsToggleButton.h"
#include "ZKFlagsChangedFilter.h"
#include "ZKPluginLaunchNotificationMgr.h"
#include "QOModuleContextMenu.h"
#include "ZKCocoaPluginHost.h"
#include "ZKCommandHandler.h"
#include "ZKMenuItem.h"
#include "ZKPluginHost.h"
#include "ZKPluginLoader.h"
#include "ZKPluginManager.h"
#include "ZKBrowserStateMgr.h"
#include "QOPluginHost.h"
#include "ZKApplicationLauncherController.h"
#include "ZKDefaultDirectory.h"
#include "ZKGotoFolderPanelController.h"
#include "ZKBrowserViewOptionsInspector.h"
#include "QOShareMenu.h"
#include "ZKSimpleToolbarPopUp.h"
#include <csignal>
#include <tuple>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Gives the font in the property-list form the settings store holds. QFontDatabase needs a running
// QGuiApplication, so the factory defaults cannot be built before the application object exists.
QVariant archivedFixedPitchFont()
{
    return ZKPropertyListFromFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QVariant archivedTerminalFont()
{
    // Where Monaco is missing the fixed-pitch hint makes the font system choose the monospace face
    // (a family it does not know otherwise falls back to a proportional one).
    QFont font(QStringLiteral("Monaco"));
    font.setPointSizeF(11.0);
    font.setStyleHint(QFont::Monospace);
    return ZKPropertyListFromFont(font);
}

// Wraps the predicate's format string in a keyed archive, so the default has the archived form of
// a predicate and not a bare string.
QVariant archivedSpotlightPredicate()
{
    ZKKeyedArchiver predicate(QStringLiteral("ZKSpotlightPredicate"));
    predicate.encode(QStringLiteral("format"), QStringLiteral("kMDItemDisplayName IN[cd] ''"));
    return predicate.archive();
}

// Builds one map for each type from 0 to 3, in that order and each enabled: {type 0, enabled},
// {type 1, enabled} and so on. The position in the list is the sort order. The counter is 64 bits
// wide, so the stored type number is too.
QVariantList smartSortOrder()
{
    QVariantList order;
    for (qint64 type = 0; type < 4; ++type)
        order.append(QVariantMap{{QStringLiteral("type"), type}, {QStringLiteral("enabled"), true}});
    return order;
}
} // namespace

// Builds the whole map anew at each call, fonts and colours included. A default has to keep the
// value type its readers expect, so a new number should go through the helper of the right width.
QVariantMap OmbrixAppController::factoryDefaults()
{
    // These two helpers fix the type inside the QVariant: i32(25) is stored as a 32-bit signed
    // integer and u64(1048576) as an unsigned 64-bit one, whatever type the literal has.
    const auto i32 = [](qint32 v) { return QVariant(v); };
    const auto u64 = [](quint64 v) { return QVariant(v); };
    const QVariantList smartSort = smartSortOrder();   // built first
    return {
        {QStringLiteral("openVolumesInNewWindow"), false},
        {QStringLiteral("NSRecentDocumentsLimit"), i32(25)},
        {QStringLiteral("globalAppsMenuEnabled"), true},
        {QStringLiteral("warnBeforeEmptyTrash"), true},
        {QStringLiteral("kOpenNewBrowserOnLaunch"), true},
        {QStringLiteral("kQuitFinderWhenLaunched"), false},
        {QStringLiteral("kOpenTextEditDocumentsInTextEditor"), true},
        {QStringLiteral("kOpenWordDocumentsInTextEditor"), false},
        {QStringLiteral("kOpenImageFilesInImageViewer"), false},
        {QStringLiteral("showIconPreviewsOnNetworkVolumes"), true},
        {QStringLiteral("DrawBlueBackgroundOnShelf"), true},
        {QStringLiteral("kRevealInOmbrixEnabledPreferenceKey"), false},
        {QStringLiteral("kAutomaticallyOpenTextFilesInEditor"), true},
        {QStringLiteral("kDefaultTextFileExtension"), QStringLiteral("txt")},
        {QStringLiteral("smbRefreshInterval"), i32(3)},
        {QStringLiteral("kCompressInSameDirectory"), true},
        {QStringLiteral("kDecompressInSameDirectory"), true},
        {QStringLiteral("kDecompressWithOmbrix"), true},
        {QStringLiteral("iconGridFraction"), 0.13},
        {QStringLiteral("desktopGridFraction"), 0.13},
        {QStringLiteral("kEnterKeyStartsRename"), true},
        {QStringLiteral("kReturnKeyStartsRename"), true},
        {QStringLiteral("QORevealCompressedItems"), true},
        {QStringLiteral("ZKRevealExpandedItems"), true},
        {QStringLiteral("kShowFindPreviewDrawer"), true},
        {QStringLiteral("kShowFindPathDrawer"), true},
        {QStringLiteral("kSearchInsidePackages"), true},
        {QStringLiteral("kSearchInsideSystemFolder"), true},
        {QStringLiteral("smartSortOrderArray"), smartSort},
        {QStringLiteral("textEditorApplicationPath"), QString(QLatin1String(""))},
        {QStringLiteral("kTerminalApplicationPath"), QString(QLatin1String(""))},
        {QStringLiteral("checkForUpdates"), true},
        {kZKUpdateSendsSystemProfile, true},
        {QStringLiteral("revealFKey"), i32(63236)},                        // F1's function-key character
        {QStringLiteral("revealFKeyModifiers"), u64(1048576)},             // the command modifier bit
        {QStringLiteral("revealFKeyEnabled"), true},
        {QStringLiteral("applicationLauncherFKey"), i32(63243)},           // F8
        {QStringLiteral("applicationLauncherFKeyModifiers"), u64(1048576)},
        {QStringLiteral("applicationLauncherFKeyEnabled"), true},
        {QStringLiteral("ZKGridVerticalLayoutIconSize"), i32(14)},
        {QStringLiteral("ZKUseSmallFontForContextualMenuPrefKey"), false},
        {QStringLiteral("kRevealInOmbrixBehaviorPrefKey"), i32(0)},
        {QStringLiteral("kZKNewWindowsViewType"), i32(1)},                 // list
        {QStringLiteral("preview_font"), archivedFixedPitchFont()},
        {QStringLiteral("kIgnoreRTF"), false},
        {QStringLiteral("kIgnoreHTML"), false},
        {QStringLiteral("kPreviewEncoding"), i32(0)},
        {QStringLiteral("autoPlayMoviesInPreview"), false},
        {QStringLiteral("ignoreRTFInTextEditor"), false},
        {QStringLiteral("ignoreHTMLInTextEditor"), true},
        {QStringLiteral("kDefaultFormatIsRichText"), true},
        {QStringLiteral("textEditor_font"), archivedFixedPitchFont()},
        {QStringLiteral("kShowRuler"), true},
        {QStringLiteral("kCheckSpellingWhileTyping"), true},
        {QStringLiteral("kWrapToPage"), false},
        {QStringLiteral("kEncodingPrefForReadingKey"), i32(0)},
        {QStringLiteral("kEncodingPrefForWritingKey"), i32(0)},
        {QStringLiteral("kSpringLoadedTimerInterval"), 1.3},
        {QStringLiteral("kSpringLoadedFolders"), true},
        {QStringLiteral("QLEnableTextSelection"), false},
        {QStringLiteral("hideTabBarForSingleTab"), true},
        {QStringLiteral("QLEnableXRayFolders"), true},
        {QStringLiteral("kZKSpotlightSearch"), archivedSpotlightPredicate()},
        {QStringLiteral("QOPreserveCollapsedPane"), true},
        {QStringLiteral("kShowDualPaneCommandNotifications"), true},
        {QStringLiteral("ZKTerminalAntialias"), true},
        {QStringLiteral("ZKTerminalFont"), archivedTerminalFont()},
        {QStringLiteral("ZKTerminalTextColor"), ZKPropertyListFromColor(Qt::black)},
        {QStringLiteral("ZKTerminalBackgroundColor"), ZKPropertyListFromColor(Qt::white)},
        {QStringLiteral("ZKTerminalCursorColor"), ZKPropertyListFromColor(Qt::red)},
        {QStringLiteral("ZKTerminalSelectionColor"), ZKPropertyListFromColor(Qt::darkGray)},
        {QStringLiteral("ZKTerminalOptionKeyMeta"), true},
        {QStringLiteral("ZKTerminalDeleteCtlrH"), true},
        {QStringLiteral("ZKTerminalCopyOnSelect"), true},
        {QStringLiteral("ZKTerminalMiddleClickPaste"), true},
        {QStringLiteral("ZKFileOpErrorAutoResponseType"), i32(1)},
        {QStringLiteral("ZKShowDropboxV2LinkAlert"), true},
        {QStringLiteral("QOUseSystemColors"), QOUtilities::runningOnMojave()},
        {QStringLiteral("QOTitlebarShown"), true},
        {kZKUpdateAutomaticallyChecks, true},
        {kZKUpdateCheckInterval, i32(86400)},                              // one day
    };
}

// A null pointer means the shared defaults; a caller with a store of its own passes that instead.
void OmbrixAppController::registerFactoryDefaults(ZKUserDefaults *defaults)
{
    (defaults ? *defaults : ZKUserDefaults::standardUserDefaults()).registerDefaults(factoryDefaults());
}

// Makes sure the stored format is a number from 1 to 19 and writes 1 over anything else. It runs
// right after the factory defaults in the launch steps, so that later steps and commands read a
// usable number.
void OmbrixAppController::repairCompressionFormat(ZKUserDefaults &defaults)
{
    const QVariant stored = defaults.objectForKey(kZKDefaultCompressionFormat);
    bool isNumber = false;
    const qint64 format = stored.toLongLong(&isNumber);
    // toLongLong() also parses text, so the type is tested on its own: a stored string "7"
    // converts well but still counts as damaged and becomes 1, while the integer 7 is kept. The
    // integers 0 and 20 are out of range and become 1 as well.
    const bool numeric = stored.metaType().id() != QMetaType::QString && stored.metaType().id() != QMetaType::QByteArray;
    if (!stored.isValid() || !numeric || !isNumber || format < 1 || format > 19)
        defaults.setInteger(kZKDefaultCompressionFormat, 1);
}

// ---------------------------------------------------------------------------------------------
// The application delegate

namespace {
// Set by the constructor and cleared by the destructor of the same object, so it is null outside a
// controller's life. The static functions below must allow for that.
OmbrixAppController *s_controller = nullptr;

// The write end is written from signal handlers only.
int s_signalPipe[2] = {-1, -1};

// Runs in signal context, where hardly anything may be called: no Qt, no allocation, no locks. It
// only writes the signal number as one byte to the pipe; the event loop wakes on the other end and
// signalReadable() does the real work.
void signalHandler(int signalNumber)
{
    // write() may change errno, and the interrupted code may be just about to read it, so the
    // value is put back before returning.
    const int saved = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_signalPipe[1], &byte, 1);
    errno = saved;
}

// Qt reports a minimised window as visible, so isVisible() alone would count windows the person
// cannot see.
bool isShown(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}

// The window's document decides, not the widget's class. A window without a document gives a null
// pointer, the cast of null is null, and the answer is false.
bool isBrowserWindow(QWidget *window)
{
    return dynamic_cast<ZKBrowserWindowDocumentKind *>(ZKResponderChain::windowDocument(window)) != nullptr;
}

// Looks for the terminal's controller among the window's children at any depth. inherits()
// compares class names at run time, so this code needs no header of the terminal, but the string
// must follow if that class is renamed.
bool isTerminalWindow(const QWidget *window)
{
    const QList<QObject *> children = window->findChildren<QObject *>();
    return std::any_of(children.begin(), children.end(), [](QObject *o) { return o->inherits("QOTerminalWindowController"); });
}

// The application's own windows: shown top-level windows, the transient ones (menus, tips) left out.
QList<QWidget *> applicationWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Visibility is not tested here: hidden and minimised windows are in the list too, and
        // callers must apply isShown() or their own test. Popups, tool tips and tool windows have
        // other window types and drop out.
        if (type == Qt::Window || type == Qt::Dialog)
            windows << w;
    }
    return windows;
}

void openBrowserWindow()
{
    // A window from a browser set brings its own tabs; otherwise its first tab shows the folder of
    // "kZKDefaultTabPath", else the home folder.
    ZKFileBrowserDocument::makeDocumentAndShow(true);
}


// At quit the windows keep their records: each document is told, writes what is pending and goes.
void closeBrowserWindowsForQuit()
{
    for (QWidget *window : ZKRevealer::browserWindows(false))
        if (auto *document = dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(window))) {
            // Has to be set before close(), since the document must know while it closes that the
            // application is quitting and that its record is to stay.
            document->setTerminating(true);
            document->close();
        }
}

// GenericDataLocation adds no organisation or application name, so the folder does not depend on
// how QApplication is named. On a usual Linux desktop it is .local/share/Ombrix/Settings in the
// home folder.
QString settingsStoreFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ombrix/Settings");
}
} // namespace

// Only prepares: it fills the hooks and registers commands, while menus, bus and windows wait for
// launch(). The launch steps test a hook before they call it, and read it when they run, so one
// that is replaced before launch() takes effect.
OmbrixAppController::OmbrixAppController(QObject *parent) : QObject(parent)
{
    s_controller = this;
    // Armed by each open request; items that come before the launch wait in the queue.
    m_revealTimer.setSingleShot(true);
    m_revealTimer.setInterval(kRevealDelayMsec);
    connect(&m_revealTimer, &QTimer::timeout, this, &OmbrixAppController::revealTimerFired);
    // The order matters: every submenu must be in place before the key manager reads the menus,
    // because what it finds at that moment counts as the factory shortcuts. A menu added after
    // that call would be missing from them.
    m_hooks.setupMenuBar = [] {
        ZKFileBrowserDocument::setMenuBarInstaller([](QMenuBar *bar) { ZKMainMenu::sharedInstance().installInto(bar); });
        // The self-filling submenus, then the File menu's delegate and the New Tab and New Window submenus.
        DynamicMenuManager::install(ZKMainMenu::sharedInstance());
        installMainMenuSubmenus();
        // View > Arrange By and Sort By, and Go > Trash (rebuilt only after the trash changed).
        ZKMainMenu &menu = ZKMainMenu::sharedInstance();
        ZKStandardMenus::installInto(menu.itemWithTag(ZKMainMenu::kArrangeByTag), menu.itemWithTag(ZKMainMenu::kSortByTag));
        ZKMenuBarTrashMenu::install(menu.itemWithTag(ZKMainMenu::kTrashTag));
        // The shortcuts the menus have now are the factory ones; the person's own go on top.
        ZKMenuKeyManager::sharedInstance().setMenusAllBuilt(menu.menus());
    };
    m_hooks.settingsFolder = settingsStoreFolder;
    m_hooks.restoreFileBrowsers = [] { return ZKFileBrowsersManager::sharedInstance().restoreFileBrowsers(); };
    m_hooks.openNewBrowserWindow = openBrowserWindow;
    // A terminal window counts as well as a browser window, so a restored terminal alone is enough
    // to stop the launch from opening a new browser. Dialogs and other panels do not count.
    m_hooks.hasVisibleDocumentWindow = [] {
        for (QWidget *w : applicationWindows())
            if (isShown(w) && (isBrowserWindow(w) || isTerminalWindow(w)))
                return true;
        return false;
    };
    m_hooks.revealItems = [](const ZKFileDescList &descs) {
        ZKRevealer::revealParentAndSelectItems(descs, nullptr, nullptr, ZKRevealer::behaviorFromUserDefaults());
    };
    // The browsers are recorded while their windows are still open, so the save has to come before
    // the closing. applicationWillTerminate() skips this whole step when start-up never finished.
    m_willTerminateSaver = [] {
        ZKFileBrowsersManager::sharedInstance().saveFileBrowsers();
        closeBrowserWindowsForQuit();
    };
    // The hook is looked up when the command runs, not copied here, so the command follows a hook
    // that is set later.
    registerAction(QStringLiteral("newFileWindowAction:"), [this](QObject *) { m_hooks.openNewBrowserWindow(); });
    registerAction(QStringLiteral("terminateAction:"), [this](QObject *) { terminateAction(); });
    registerCommands();
    // Go to Folder without a browser window: the free-standing panel at home. Modifier changes are
    // posted for the controls that follow them (the toolbar's preview button).
    setCommandCarrier(QStringLiteral("goToFolder:"), [](QObject *) { ZKGotoFolderPanelController::gotoFolder(ZKDefaultDirectory::home(), nullptr); });
    // Terminal: the user's terminal (or Ombrix's own) on the selected folders, else on home.
    ZKSharedActionHandler::setTerminalOpener([](const ZKFileDescList &folders) { ZKTerminalMgr::sharedInstance().showInTerminal(folders); });
    setCommandCarrier(QStringLiteral("terminalAction:"), [](QObject *) { ZKTerminalMgr::sharedInstance().showInTerminal({ZKDefaultDirectory::home()}); });
    // The progress button joins the toolbar's catalogue; each toolbar gets its own, bound when shown.
    {
        auto *item = new ZKToolbarItem(ZKProgressToolbarItemIdentifier);
        item->setAllLabels(tr("Progress"));
        item->setViewMaker([](ZKToolbarItem *) -> QWidget * {
            ZKProgressToolbarButton *button = ZKProgressToolbarButton::button();
            button->enableBindings();
            return button;
        });
        ZKBrowserToolbarItemCache::sharedInstance().addToolbarItem(item, true);
    }
    // Compare (the two panes' items, or two selected items): the comparison tool, started detached.
    registerAction(kZKCompareItemsAction, [](QObject *sender) {
        // The sender carries the two paths as a property. No sender, or a sender without that
        // property, gives an empty list, which ends in the beep like any other count than two.
        const QStringList paths = sender ? sender->property(kZKCompareItemsProperty).toStringList() : QStringList();
        if (paths.size() != 2)
            QApplication::beep();
        else
            ZKCommandHandler::compareItem(ZKFileDesc::descNoResolve(paths[0]), ZKFileDesc::descNoResolve(paths[1]));   // beeps when it cannot
    });
    ZKFlagsChangedFilter::install();
    QOPluginHost::setApplicationLauncherOpener([] { ZKApplicationLauncherController::launch(); });
    QOModuleContextMenu::install();   // the context menus of module rows
    QOShelfsToggleButton::registerToolbarItem();
    setCommandCarrier(QStringLiteral("fileOperationsWindowAction:"), [](QObject *) { ZKFileOperationsManager::sharedInstance().toggleWindow(); });
    setCommandCarrier(QStringLiteral("showModulesShelf:"), [](QObject *) { QOModulesShelfController::sharedController().showWindow(); });
    // The built-in text editor: File > New Text File, File > Open Text Document without a
    // browser, and the text files New File makes.
    setCommandCarrier(QStringLiteral("newTextFileAction:"), [](QObject *) { ZKDocumentController::sharedDocumentController().newDocument(); });
    setCommandCarrier(QStringLiteral("openTextDocument:"), [](QObject *) { ZKDocumentController::sharedDocumentController().runOpenPanel(nullptr); });
    ZKDocumentController::sharedDocumentController().setRevealer([](const QString &path) {
        if (const ZKFileDescPtr file = ZKFileDesc::descNoResolve(path))
            ZKRevealer::revealParentAndSelectItems({file}, nullptr, nullptr, ZKRevealer::behaviorFromUserDefaults());
    });
    ZKDisplayInTextEditorNotificationHandler::install();   // any part of Ombrix shows a text through it
    BrowserActions::setTextEditorOpener([](const ZKFileDescPtr &file) {
        // Read at each request, so a changed preference works without a restart. With no path set
        // the built-in editor opens the file; otherwise the chosen application is launched with
        // it.
        const QString editor = ZKUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("textEditorApplicationPath"));
        if (!file)
            return;
        if (editor.isEmpty())
            ZKDocumentController::sharedDocumentController().openDocument(file->path());
        else
            ZKFileLauncher::sharedInstance().launchItems({file}, editor, nullptr);
    });
    ZKFileBrowserDocument::setTerminationQuery([] { return attemptingToTerminate(); });
    // The View Options panel: View > Show View Options shows it or closes it (the item names
    // what it does).
    setCommandCarrier(QStringLiteral("showViewOptionsAction:"),
                      [](QObject *sender) { ZKWindowController::toggle<ZKBrowserViewOptionsInspector>(sender); },
                      [](QObject *item) {
                          // Called when the menu item is validated, and used to rename it to what
                          // a click would do. The panel can still be null here, which reads as
                          // closed. Returning true keeps the command enabled in either state.
                          auto *panel = ZKWindowController::shared<ZKBrowserViewOptionsInspector>();
                          if (auto *action = qobject_cast<QAction *>(item))
                              action->setText(panel && panel->isWindowShown() ? tr("Hide View Options") : tr("Show View Options"));
                          return true;
                      });
    // Commands that hand items to a menu plug-in: enabled while it is loaded. A new disk image and
    // burning (with no browser to take items from) start from nothing; converting takes the active
    // browser's selection (links followed), synchronising exactly two selected folders.
    enum class Items { None, Selection, TwoSelected };
    // Each row holds the command, the plug-in it needs, how many items it takes from the browser,
    // and the parameter passed along. A new plug-in command of this kind needs only a new row.
    const QList<std::tuple<QString, QString, Items, QVariant>> pluginCommands = {
        {QStringLiteral("diskImageAction:"), ZKPluginManager::kVolumeforgeID, Items::None, QVariantMap{{QStringLiteral("new"), QString()}}},
        {QStringLiteral("burnAction:"), ZKPluginManager::kDiscwriterID, Items::None, QVariant()},
        {QStringLiteral("convertGraphicAction:"), ZKPluginManager::kImageEditorID, Items::Selection, QVariant()},
        {QStringLiteral("syncFoldersAction:"), ZKPluginManager::kFolderSyncID, Items::TwoSelected, QVariant()},
    };
    // The table is local to the constructor while the commands live on, so the lambdas must
    // capture their parts of the row by value; references would dangle once the constructor
    // returns.
    for (const auto &[action, pluginID, items, parameter] : pluginCommands)
        setCommandCarrier(
            action,
            [pluginID, items, parameter](QObject *) {
                // Collects the selection with its links followed. Null items and links that lead
                // nowhere are dropped before the count is checked, so two selected folders of
                // which one is a broken link leave one item, and syncing does not start.
                ZKFileDescList resolved;
                if (items != Items::None)
                    for (const ZKFileDescPtr &item : ZKBrowserStateMgr::selectionFromUI(nullptr, 0))
                        if (const ZKFileDescPtr r = item ? item->descResolveIfAlias() : nullptr)
                            resolved << r;
                // An unsuitable selection ends the command silently. The beep below is for another
                // case: processItems() answers false when no plug-in with this identifier is
                // loaded.
                if ((items == Items::Selection && resolved.isEmpty()) || (items == Items::TwoSelected && resolved.size() != 2))
                    return;
                if (!ZKPluginManager::processItems(pluginID, resolved, parameter))
                    QApplication::beep();
            },
            [pluginID](QObject *) { return ZKPluginManager::loadedPlugin(pluginID) != nullptr; });
    // The toolbar's Share pop-up shows the Share menu.
    ZKSimpleToolbarPopUp::setMenuMaker(QOShareToolbarItemIdentifier, [](QWidget *parent) { return QOShareMenu::sharedInstance().menu(parent); });
}

OmbrixAppController::~OmbrixAppController()
{
    ZKFileBrowserDocument::setTerminationQuery({});
    // The notifier belongs to this object and goes with it, and then nobody reads the pipe. Giving
    // the signals back their default action lets them end the process again, where they would
    // otherwise be swallowed.
    if (m_signalNotifier) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
    }
    // Only the registered controller clears the pointer. If a second one was made meanwhile, it
    // has taken the place and must stay reachable.
    if (s_controller == this)
        s_controller = nullptr;
}

OmbrixAppController *OmbrixAppController::sharedInstance()
{
    return s_controller;
}

// Static, so documents can ask through the termination query without holding a controller. With no
// controller the answer is false. The flag is up only while doTerminate() runs, not while a
// question from askUserBeforeTerminate() waits for its answer.
bool OmbrixAppController::attemptingToTerminate()
{
    return s_controller && s_controller->m_attemptingToTerminate;
}

// ---- Launch

void OmbrixAppController::installMenuPlugins()
{
    // An installed manager means the plug-ins are already there; going on would load them again
    // and replace the manager behind the menu items that use it.
    if (ZKPluginManager::sharedInstance())
        return;
    // The loader must come first: it fills the list that the next line hands to the manager. In
    // the other order the manager would be built over an empty list.
    ZKPluginLoader::sharedInstance();   // fills the shared host's plug-in list once
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(ZKPluginHost::sharedInstance().menuPlugins()));
    ZKCocoaPluginHost::setGetInfoShower([](const ZKFileDescList &items) { ZKCommandHandler::getInfoForDescs(items, {}, nullptr, false); });
    if (QAction *item = ZKMainMenu::sharedInstance().itemWithTag(ZKMainMenu::kPluginsTag)) {
        // The submenu is filled while it is still detached. The manager swaps the tagged
        // placeholder for the plug-ins' items and returns how many it put in; with 0 the submenu
        // is deleted and the menu bar's item stays without one.
        auto *submenu = new QMenu(item->text());
        ZKSetMenuItemTag(submenu->addAction(QString()), ZKPluginManager::kPluginsPlaceholderTag);
        if (ZKPluginManager::sharedInstance()->buildPluginsMenu(submenu) > 0)
            item->setMenu(submenu);   // the placeholder is enabled once it has a submenu
        else
            delete submenu;
    }
    ZKPluginLaunchNotificationMgr::sharedInstance();   // custom icons asked for by modules and plug-ins
}

// The order is the contract. Defaults come first because later steps read them; the menu bar comes
// before any window is restored; the initialized flag is set after the windows, and the waiting
// items follow it. Each step has a name, which launch() reports once it has run.
QList<OmbrixAppController::LaunchStep> OmbrixAppController::launchSteps()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    return {
        // init
        {QStringLiteral("factory defaults"), [&defaults] { registerFactoryDefaults(&defaults); }},
        {QStringLiteral("compression format"), [&defaults] { repairCompressionFormat(defaults); }},
        {QStringLiteral("application services"), [this] {
             if (m_hooks.installServices)
                 m_hooks.installServices();
         }},
        {QStringLiteral("D-Bus service"), [this] { claimSessionBus(m_sessionBus ? *m_sessionBus : QDBusConnection::sessionBus()); }},
        {QStringLiteral("observers"), [this] { registerObservers(); }},
        {QStringLiteral("default-viewer observer"), [this] { new ZKDefaultFileViewer(this); }},
        // will-finish
        {QStringLiteral("main menu"), [this] {
             if (m_hooks.setupMenuBar)
                 m_hooks.setupMenuBar();
         }},
        {QStringLiteral("settings store files"), [this] {
             if (m_hooks.settingsFolder)
                 ZKMigrateSettingsStore(m_hooks.settingsFolder());
         }},
        // did-finish
        {QStringLiteral("quit guard"), [] {}},   // ZKQuitDisabler asks the operation manager when asked
        {QStringLiteral("sleep guard"), [this] { m_sleepDisabler = new ZKSleepDisabler(systemBus(), this); }},
        {QStringLiteral("tab sets"), [] { ZKTabSetManager::sharedManager(); }},
        {QStringLiteral("software update"), [] { ZKSoftwareUpdater::sharedUpdater().start(); }},
        {QStringLiteral("file operations manager"), [] { ZKFileOperationsManager::sharedInstance(); }},
        // initializeApplication
        {QStringLiteral("view options panel"), [] { ZKWindowController::start<ZKBrowserViewOptionsInspector>(nullptr); }},
        {QStringLiteral("restore windows"), [this] {
             if (m_hooks.restoreFileBrowsers)
                 m_hooks.restoreFileBrowsers();
         }},
        {QStringLiteral("shared undo handler"), [] { ZKSharedUndoHandler::sharedInstance(); }},
        {QStringLiteral("mail folders left behind"), [] { QOCompressHelper::removeLeftovers(); }},
        {QStringLiteral("new browser window"), [this, &defaults] {
             // A window opens only if the preference asks for it, the launch was not told to go
             // without, and no browser or terminal window is showing. It therefore has to follow
             // the restore step: one restored window in view means no new one.
             if (defaults.boolForKey(kOpenNewBrowserOnLaunch) && !m_noWindowAtLaunch
                 && !(m_hooks.hasVisibleDocumentWindow && m_hooks.hasVisibleDocumentWindow())
                 && m_hooks.openNewBrowserWindow)
                 m_hooks.openNewBrowserWindow();
         }},
        {QStringLiteral("delayed steps"), [this] {
             // These parts wait so that the first windows come up without them. Until then the
             // plug-in commands are disabled, since no plug-in is loaded. With this object as the
             // timer's context, nothing runs if the controller is destroyed meanwhile.
             QTimer::singleShot(kDelayedInitializeMsec, this, [this] {
                 installDesktopMenus();
                 installMenuPlugins();
                 // The modules shelf opens by itself until its help has been acknowledged.
                 if (QOModulesShelfController::shouldOpenAtLaunch())
                     QOModulesShelfController::sharedController().showWindow();
             });
             QTimer::singleShot(kSlowDelayedInitializeMsec, this, [] {});
         }},
        {QStringLiteral("application initialized"), [this] { m_applicationInitialized = true; }},
        {QStringLiteral("reveal waiting items"), [this] {
             // A timer armed by an early request may have fired already and done nothing, because
             // start-up was not finished. Starting it here makes sure the items gathered so far
             // are still shown.
             if (!m_revealedDescs.isEmpty())
                 m_revealTimer.start();
         }},
    };
}

// Works once; later calls do nothing. The flag is set before the first step, so a step that lets
// events run cannot start the sequence a second time.
void OmbrixAppController::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    for (const LaunchStep &step : launchSteps()) {
        step.run();
        Q_EMIT launchStepRan(step.name);
    }
}

// The bus set for this controller, if there is one, else the process's own system bus. The sleep
// guard and the power-off watcher both get their connection here.
QDBusConnection OmbrixAppController::systemBus() const
{
    return m_systemBus ? *m_systemBus : QDBusConnection::systemBus();
}

// Tries once to become the one Ombrix on this bus. A repeated call does not try again: it answers
// Owned if the service stands, and NoBus after any failed attempt, whatever the first call
// returned.
OmbrixDBusService::Claim OmbrixAppController::claimSessionBus(QDBusConnection bus)
{
    if (m_dbusService)
        return OmbrixDBusService::Claim::Owned;
    if (m_sessionBusTried)
        return OmbrixDBusService::Claim::NoBus;
    m_sessionBusTried = true;
    // The handlers hold a bare pointer to this controller. That holds because the service becomes
    // its child, or is deleted below when the claim fails.
    OmbrixDBusService::Handlers handlers;
    handlers.openFiles = [this](const QStringList &paths) { openFiles(paths); };
    handlers.openURL = [this](const QString &url) { openURL(url); };
    handlers.activate = [this] { applicationShouldHandleReopen(); };
    handlers.activateAction = [this](const QString &action, const QVariantList &parameter) {
        // An unknown action answers false. A known one answers true even during start-up, but then
        // it is not run and not kept for later; only open requests are queued.
        const auto handler = m_desktopActions.constFind(action);
        if (handler == m_desktopActions.cend())
            return false;
        if (m_applicationInitialized)
            (*handler)(parameter);
        return true;
    };
    auto *service = new OmbrixDBusService(std::move(handlers), this);
    const OmbrixDBusService::Claim claim = service->claim(bus);
    if (claim == OmbrixDBusService::Claim::Owned) {
        m_dbusService = service;
        // The desktop's interfaces on the same connection: showing items for other programs,
        // scripting, and the launcher actions.
        installDesktopIntegration(bus);
    } else {
        // Without the name the service has no use, so it goes at once and m_dbusService stays
        // null. Just the missing bus is reported here; the other outcomes are left to the caller
        // through the return value.
        delete service;
        if (claim == OmbrixDBusService::Claim::NoBus)
            qInfo("ombrix: no D-Bus session bus; this Ombrix runs on its own and other programs cannot hand it items.");
    }
    return claim;
}

void OmbrixAppController::registerObservers()
{
    // Modules and plug-ins follow the browsers through the registry, which hears the windows' reports.
    ZKBrowserStateRegistry::sharedRegistry();
    // A power-off leaves no time for questions, so this goes to terminateNow() and not through the
    // checks of a normal quit. The watcher's lock is given up at the end of
    // applicationWillTerminate(), after everything is saved.
    m_powerOffWatcher = new ZKPowerOffWatcher([this] {
        m_systemWillPowerOff = true;
        terminateNow();
    }, systemBus(), this);
    // Servers mounted from here are offered again by the connect-to-server list.
    connect(&ZKVolumeMountMgr::sharedInstance(), &ZKVolumeMountMgr::mountFinished, this, [](const QString &url, bool ok) {
        // QUrl turns the scheme into lower case, so an address typed with "SMB" matches "smb"
        // here. Failed mounts and other schemes, such as those of local disks, do not enter the
        // server list.
        const QUrl address(url);
        static const QStringList networkSchemes = {QStringLiteral("smb"), QStringLiteral("nfs"), QStringLiteral("sftp")};
        if (ok && networkSchemes.contains(address.scheme()))
            addMountedURL(address);
    });
    ZKVolumeMountMgr::setFailureReporter([](const QString &url, const QString &message) {
        ZKSimpleAlert::Alert alert;
        alert.message = tr("The volume \"%1\" could not be mounted.").arg(url);
        alert.subMessage = message;
        alert.style = ZKSimpleAlert::Style::Critical;
        ZKSimpleAlert::runAlert(alert);
    });
}

// ---- Quitting

void OmbrixAppController::terminateAction()
{
    // When quitting is not possible there is no point in asking whether to quit. doTerminate()
    // comes to the same check in applicationShouldTerminate(), which shows why and stops there.
    if (!ZKQuitDisabler::canQuit()) {
        doTerminate();   // only the refusal is shown
        return;
    }
    if (!askUserBeforeTerminate())
        doTerminate();
}

// True means the question was put and the answer decides, so the caller must not quit on its own.
// False means the person has turned the question off and the caller goes ahead.
bool OmbrixAppController::askUserBeforeTerminate()
{
    if (!ZKSimpleAlert::shouldShowAlert(kDisableWarnOnQuit))
        return false;
    ZKSimpleAlert::Alert alert;
    alert.message = tr("Are you sure you want to quit Ombrix?");
    alert.buttons = {tr("Quit"), tr("Cancel")};
    alert.suppressionKey = kDisableWarnOnQuit;
    // The guarded pointer covers an answer that comes after the controller is gone. Button 0 is
    // Quit; Cancel changes nothing.
    alert.result = [controller = QPointer<OmbrixAppController>(this)](int button, bool) {
        if (controller && button == 0)
            controller->doTerminate();
    };
    ZKSimpleAlert::runAlert(alert);
    return true;
}

// Always returns true: the quit at hand is called off, whichever button is chosen. Review closes
// the edited windows so that each asks for itself, Cancel does nothing, and Discard starts a fresh
// quit once the documents are closed.
bool OmbrixAppController::reviewEditedDocuments()
{
    ZKSimpleAlert::Alert alert;
    alert.message = tr("You have text documents with unsaved changes. Do you want to review these changes before quitting?");
    alert.subMessage = tr("If you don’t review your documents, all your changes will be lost.");
    alert.buttons = {tr("Review Changes…"), tr("Cancel"), tr("Discard Changes")};
    alert.escapeButton = 1;
    alert.result = [controller = QPointer<OmbrixAppController>(this)](int button, bool) {
        ZKDocumentController &documents = ZKDocumentController::sharedDocumentController();
        if (button == 0) {
            // Each edited window asks its own question; the quit is chosen again afterwards.
            for (ZKTextDocumentWindow *window : documents.documentWindows())
                if (window->document()->isDocumentEdited()) {
                    window->raise();
                    window->activateWindow();
                    window->close();
                }
        } else if (button == 2) {
            // The documents have to go before the new quit begins, because doTerminate() runs the
            // test for edited documents again and would otherwise bring up this same question.
            documents.closeAllDiscarding();
            if (controller)
                controller->doTerminate();
        }
    };
    ZKSimpleAlert::runAlert(alert);
    return true;
}

// The flag surrounds the request, so that code running inside it, such as a document that closes,
// can tell a quit from an ordinary close. It is lowered afterwards, since the request may have
// been refused.
void OmbrixAppController::doTerminate()
{
    m_attemptingToTerminate = true;
    requestTermination();
    m_attemptingToTerminate = false;
}

// Returns whether the application is ending. Once it is, further calls answer true without asking
// or saving again. exit(0) only tells the event loop to stop, so control does come back to the
// caller.
bool OmbrixAppController::requestTermination()
{
    if (m_terminated)
        return true;
    if (!applicationShouldTerminate())
        return false;
    applicationWillTerminate();
    QCoreApplication::exit(0);
    return true;
}

bool OmbrixAppController::applicationShouldTerminate()
{
    bool terminate = true;
    // Checked here even though terminateAction() has looked already: an operation can start while
    // the quit question is open, and its answer leads here directly. A refusal also skips the test
    // for edited documents.
    if (!ZKQuitDisabler::canQuit()) {
        ZKSimpleAlert::Alert alert;
        alert.message = tr("Ombrix cannot be quit because an operation is in progress.");
        alert.buttons = {tr("OK")};
        ZKSimpleAlert::runAlert(alert);
        terminate = false;
    }
    // Documents with unsaved edits: each window asks about its own, and the quit waits.
    if (terminate && ZKDocumentController::sharedDocumentController().hasEditedDocuments())
        terminate = !reviewEditedDocuments();
    m_systemWillPowerOff = false;
    return terminate;
}

void OmbrixAppController::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before the work starts, so a signal or a second quit that arrives while windows close
    // and files are written does not begin it all again.
    m_terminated = true;
    ZKWindowController::end<ZKBrowserViewOptionsInspector>(nullptr);
    m_revealTimer.stop();
    // Before start-up is done there are no windows of this run to keep; the stored ones stay.
    if (m_applicationInitialized && m_willTerminateSaver)
        m_willTerminateSaver();
    if (QOCoreDataManager *store = QOCoreDataManager::sharedManager())
        store->save();
    // Written after the windows and the store, so that settings changed while those were saved are
    // included. The power-off lock is released last, as the system may go down as soon as it is
    // free.
    ZKUserDefaults::standardUserDefaults().synchronize();
    if (m_powerOffWatcher)
        m_powerOffWatcher->releaseLock();
}

// The way out that asks nothing: neither a running operation nor unsaved text holds it up. It
// serves signals and the power-off, where nobody may be there to answer.
void OmbrixAppController::terminateNow()
{
    applicationWillTerminate();
    QCoreApplication::exit(0);
}

void OmbrixAppController::installSignalHandlers()
{
    if (m_signalNotifier || s_signalPipe[0] >= 0)
        return;
    // Non-blocking at both ends: a full pipe makes the handler's write fail instead of hanging the
    // process, and the reader can drain until nothing is left. Close-on-exec keeps the pipe out of
    // the programs Ombrix starts.
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("ombrix: termination signals cannot be caught; a SIGTERM ends Ombrix without saving.");
        return;
    }
    // Pipe and notifier stand before any handler is installed, so a signal that comes right away
    // already has a place to write to and somebody to read it.
    m_signalNotifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, &OmbrixAppController::signalReadable);
    struct sigaction action {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets interrupted system calls carry on, so a caught signal does not show up as a
    // failed read elsewhere before the quit gets its turn.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

void OmbrixAppController::signalReadable()
{
    char bytes[16];
    // Empties the pipe, as several signals may have come before the loop got here. The read fails
    // once nothing is left and ends the loop. Which signals they were makes no difference: each
    // means quit.
    while (::read(s_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    terminateNow();
}

// ---- Reopen

void OmbrixAppController::applicationShouldHandleReopen()
{
    if (!m_applicationInitialized)
        return;
    const QList<QWidget *> windows = applicationWindows();
    const bool anyShown = std::any_of(windows.begin(), windows.end(), isShown);
    // Minimised windows do not count as shown. If a single browser exists and is minimised, a new
    // window opens here and the minimised one stays as it is.
    if (!anyShown) {
        if (m_hooks.openNewBrowserWindow)
            m_hooks.openNewBrowserWindow();
        return;
    }
    // Something is showing, but no browser or terminal, for example just a dialog. A minimised
    // browser is brought back then, and a new window opens only if there is none.
    if (!(m_hooks.hasVisibleDocumentWindow && m_hooks.hasVisibleDocumentWindow())) {
        const auto minimized = std::find_if(windows.begin(), windows.end(), [](QWidget *w) {
            return w->isVisible() && w->isMinimized() && isBrowserWindow(w);
        });
        // Clears just the minimised bit, so a window that was maximised or full screen before
        // comes back that way.
        if (minimized != windows.end())
            (*minimized)->setWindowState((*minimized)->windowState() & ~Qt::WindowMinimized);
        else if (m_hooks.openNewBrowserWindow)
            m_hooks.openNewBrowserWindow();
    }
    // value(0) gives null on an empty list, so with no browser window, for instance when only a
    // terminal is open, nothing is raised.
    if (QWidget *front = ZKRevealer::browserWindows(true).value(0)) {
        front->raise();
        front->activateWindow();
    }
}

// ---- Open requests

void OmbrixAppController::openFiles(const QStringList &paths)
{
    queueItems(ZKFileDesc::pathsToDescs(paths));
}

// The common entry for paths from files, command line and file URLs. Each call restarts the timer,
// so three requests that follow each other within the delay are revealed together, one delay after
// the third.
void OmbrixAppController::queueItems(const ZKFileDescList &descs)
{
    m_revealedDescs.append(descs);
    m_revealTimer.start(kRevealDelayMsec);   // a burst is revealed together, after its last request
}

void OmbrixAppController::revealTimerFired()
{
    if (!m_applicationInitialized)
        return;   // start-up re-arms the timer when it is done
    // The list is taken and emptied before the hook runs. Items that arrive while it reveals these
    // then start a new list and are neither lost nor shown twice.
    const ZKFileDescList descs = m_revealedDescs;
    m_revealedDescs.clear();
    if (!descs.isEmpty() && m_hooks.revealItems)
        m_hooks.revealItems(descs);
}

// Opens or reveals one item at once, past the queue. False means nothing was tried: start-up is
// not done, or the path gives no valid item. True means the request was passed on, not that it
// succeeded.
bool OmbrixAppController::openFile(const QString &path, ZKRevealBehavior behavior)
{
    if (!m_applicationInitialized)
        return false;
    const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(path);
    if (!desc || !desc->isValid())
        return false;
    const QString type = desc->typeIdentifier();
    // Applications, plain folders, sound and video are shown in a browser; the rest is opened. An
    // "audio/mpeg" file is selected in its folder, a text file opens, and a folder that is a
    // package but not an application opens like a document.
    const bool reveal = desc->isApplication() || (desc->isDirectory() && !desc->isPackage())
        || type.startsWith(QStringLiteral("audio/")) || type.startsWith(QStringLiteral("video/"));
    if (reveal) {
        // A folder is shown itself, while a file is selected inside its parent.
        if (desc->isDirectory())
            ZKRevealer::revealItem(desc, nullptr, behavior);
        else
            ZKRevealer::revealParentAndSelectItem(desc, nullptr, nullptr, behavior);
    } else {
        ZKRevealer::openItems({desc}, nullptr, nullptr, behavior);
    }
    return true;
}

void OmbrixAppController::openCommandLine(const QStringList &arguments, const QString &currentFolder)
{
    // Arguments that name nothing and items that are refused each give a line on stderr, and the
    // others go on regardless. Relative names are read against the given folder, which may be
    // another process's and not this one's.
    QStringList missing;
    const OmbrixOpenRequest request = ombrixCheckOpenItems(ombrixCommandLineItems(arguments, currentFolder, &missing));
    for (const QString &line : std::as_const(missing) + request.refused)
        std::fprintf(stderr, "ombrix: %s\n", qPrintable(line));
    if (!request.paths.isEmpty())
        openFiles(request.paths);
    for (const QString &url : request.urls)
        openURL(url);
}

void OmbrixAppController::openURL(const QString &url)
{
    const QUrl address(url);
    if (address.isLocalFile()) {
        // A file URL joins the queue like any other path; one that leads to no item is dropped.
        // Other addresses go to the volume manager to be mounted.
        if (const ZKFileDescPtr desc = ZKFileDesc::descResolve(address.toLocalFile()))
            queueItems({desc});
        return;
    }
    // The cloud-storage sign-in handler takes its own addresses first, once it exists.
    ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(address);
}

// Puts the address at the front of the server list and drops older copies of it. With A, B and C
// stored, mounting B gives B, A, C.
void OmbrixAppController::addMountedURL(const QUrl &url)
{
    const QString address = ZKVolumeMountMgr::urlWithoutPassword(url).toString();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    QStringList urls;
    // Entries are compared after their passwords are removed, so two that differed only in the
    // password become one. The whole list is written back each time, which replaces the stored
    // form of the old entries too.
    for (const QString &stored : defaults.stringArrayForKey(kQOConnectToServerURLs))
        // Entries kept before are cleaned too: no password stays in the list.
        if (const QString clean = ZKVolumeMountMgr::urlWithoutPassword(QUrl(stored)).toString(); clean != address && !urls.contains(clean))
            urls << clean;
    urls.prepend(address);
    QVariantList list;
    for (const QString &u : std::as_const(urls))
        list << u;
    defaults.setObject(kQOConnectToServerURLs, list);
}
