#pragma once
// The application delegate: the order in which the application comes up, the rules for quitting,
// and the requests that reach the application from outside (items and addresses to show, a second
// start that brings the running one forward).
//
// Launch: one ordered list of steps (launchSteps), run once by launch(). Init (the factory
// defaults, the compression format, the program's services, the D-Bus entry, the observers),
// will-finish (the main menu, the settings store's files), did-finish (the quit and sleep guards),
// then the initialization (the windows, the shared undo handler, a first browser window, the
// delayed steps); applicationInitialized turns YES at its end and never back.
//
// Quitting: every termination request (the Quit command, the last window closing, a session
// logout) passes applicationShouldTerminate(), which refuses while file operations run. A
// termination signal (SIGTERM, SIGINT, SIGHUP) or a power-off cannot be refused: the application
// saves and ends. applicationWillTerminate() saves once, whichever way the end came.
//
// Open requests: items are queued, and revealed together 150 ms after the last request of a burst,
// never before applicationInitialized. Main thread only.

#include "OmbrixDBusService.h"
#include "ZKFileDesc.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKActionToken.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSocketNotifier;
class ZKUserDefaults;
class ZKPowerOffWatcher;
class ZKSleepDisabler;

// The keys under which the software updater keeps its settings.
inline const QString kZKUpdateSendsSystemProfile = QStringLiteral("ZKUpdateSendsSystemProfile");
inline const QString kZKUpdateAutomaticallyChecks = QStringLiteral("ZKUpdateAutomaticallyChecks");
inline const QString kZKUpdateCheckInterval = QStringLiteral("ZKUpdateCheckInterval");

inline const QString kZKDefaultCompressionFormat = QStringLiteral("ZKDefaultCompressionFormat");
inline const QString kDisableWarnOnQuit = QStringLiteral("disableWarnOnQuit");
inline const QString kOpenNewBrowserOnLaunch = QStringLiteral("kOpenNewBrowserOnLaunch");
inline const QString kQOConnectToServerURLs = QStringLiteral("QOConnectToServerURLs");

class OmbrixAppController : public QObject, public ZKResponder {
    Q_OBJECT
public:
    static constexpr int kRevealDelayMsec = 150;         // a burst of open requests is revealed this long after its last
    static constexpr int kDelayedInitializeMsec = 1000;
    static constexpr int kSlowDelayedInitializeMsec = 2000;

    // A new dictionary of the factory defaults on each call. Needs the GUI application (the
    // fixed-pitch font of the archives comes from the font system).
    static QVariantMap factoryDefaults();
    // Registers factoryDefaults() with the defaults (the standard ones when none are given).
    static void registerFactoryDefaults(ZKUserDefaults *defaults = nullptr);
    // "ZKDefaultCompressionFormat" outside 1…19 (or not a number) is stored as 1.
    static void repairCompressionFormat(ZKUserDefaults &defaults);

    explicit OmbrixAppController(QObject *parent = nullptr);
    ~OmbrixAppController() override;

    // The controller of this process, or null.
    static OmbrixAppController *sharedInstance();
    // YES while a Quit command's termination request runs (the browser windows' close check).
    static bool attemptingToTerminate();

    // ---- Launch
    struct LaunchStep {
        QString name;
        std::function<void()> run;
    };
    QList<LaunchStep> launchSteps();
    void launch();
    bool applicationInitialized() const { return m_applicationInitialized; }

    // Hooks of the launch for what other parts of the application own; each may be empty.
    struct Hooks {
        std::function<void()> installServices;                // init: the program's services (revealer, styles)
        std::function<void()> setupMenuBar;                   // will-finish
        std::function<QString()> settingsFolder;              // where the settings store's files are
        std::function<bool()> restoreFileBrowsers;            // true when a window was restored
        std::function<void()> openNewBrowserWindow;
        std::function<bool()> hasVisibleDocumentWindow;       // a browser, text or terminal window
        // The reveal of queued items (the revealer's revealParentAndSelectItems).
        std::function<void(const ZKFileDescList &)> revealItems;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const Hooks &hooks() const { return m_hooks; }

    // ---- Quitting
    void terminateAction();
    bool askUserBeforeTerminate();
    // Asks what becomes of the text documents with unsaved edits; true: the quit waits.
    bool reviewEditedDocuments();
    void doTerminate();
    // One termination request: asks applicationShouldTerminate(), and when it agrees saves and
    // ends the event loop. False when refused.
    bool requestTermination();
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // The end that cannot be refused (a signal, a power-off): saves and ends the event loop.
    void terminateNow();
    bool systemWillPowerOff() const { return m_systemWillPowerOff; }
    void setSystemWillPowerOff(bool on) { m_systemWillPowerOff = on; }
    bool hasTerminated() const { return m_terminated; }
    // Catches SIGTERM, SIGINT and SIGHUP through a pipe the event loop reads (process-wide; once).
    void installSignalHandlers();
    // Runs while applicationWillTerminate saves (the windows' options, the settings store).
    void setWillTerminateSaver(std::function<void()> saver) { m_willTerminateSaver = std::move(saver); }

    // ---- Reopen (a second start without items, the launcher)
    void applicationShouldHandleReopen();

    // ---- Open requests
    // Queues the items (made from the paths without checking them) for the reveal.
    void openFiles(const QStringList &paths);
    void queueItems(const ZKFileDescList &descs);
    const ZKFileDescList &revealedDescs() const { return m_revealedDescs; }
    bool isRevealTimerArmed() const { return m_revealTimer.isActive(); }
    // Shows applications, folders, audio and video; opens the rest. NO before start-up is done or
    // when the path names no item.
    bool openFile(const QString &path, ZKRevealBehavior behavior);
    // An address that is not a file: mounted.
    void openURL(const QString &url);
    // Keeps a mounted server's address in "QOConnectToServerURLs" (newest first, once each), never
    // with its password.
    static void addMountedURL(const QUrl &url);

    // A start's own command line, taken like the items of an Open request; the items that name
    // nothing are told on the standard error.
    void openCommandLine(const QStringList &arguments, const QString &currentFolder);

    // ---- The buses (the session's and the system's unless set before launch)
    void setBuses(QDBusConnection sessionBus, QDBusConnection systemBus)
    {
        m_sessionBus = sessionBus;
        m_systemBus = systemBus;
    }
    QDBusConnection systemBus() const;
    // Serves the open requests on `bus` and takes the application's name there (the launch does it
    // on the session bus when it was not done before). Taken: another Ombrix runs.
    OmbrixDBusService::Claim claimSessionBus(QDBusConnection bus);
    bool ownsBusName() const { return m_dbusService != nullptr; }
    // What ActivateAction runs for one of the desktop file's actions.
    void registerDesktopAction(const QString &action, std::function<void(const QVariantList &)> run)
    {
        m_desktopActions.insert(action, std::move(run));
    }

    // ---- Application commands
    // Every command the controller answers is in one of three groups: working, waiting for the
    // part of Ombrix that carries it out (shown disabled until setCommandCarrier gives it one), or
    // absent because it has no meaning on this system (hidden). Before start-up is done every
    // command but disableCacheAction: is disabled.
    enum class CommandGroup { Working, Waiting, Absent };
    static const QStringList &commandsOfGroup(CommandGroup group);
    // Whether the controller answers the action at all.
    static bool isApplicationCommand(const QString &action);
    // The check of a menu item (a QAction, which it may retitle, check or hide) for `action`.
    bool validateMenuItem(const QString &action, QObject *item);
    // Toolbar items are enabled while Ombrix is the active application.
    bool validateToolbarItem() const;
    // The part that carries a waiting command out; the command then works and is enabled (or as
    // `validate` answers).
    void setCommandCarrier(const QString &action, std::function<void(QObject *)> perform,
                           std::function<bool(QObject *)> validate = {});
    bool hasCommandCarrier(const QString &action) const { return m_carriers.contains(action); }

    // The trash: the question ("warnBeforeEmptyTrash"), then one emptying at a time.
    static inline const QString kWarnBeforeEmptyTrash = QStringLiteral("warnBeforeEmptyTrash");
    void emptyTrashAction();
    // One trash folder (the item the menu item carries); no question, no exclusivity.
    void emptyTrashAtPathAction(QObject *sender);
    bool isEmptyingTrash() const { return m_emptyingTrash; }
    const ZKActionTokenPtr &emptyTrashActionToken() const { return m_emptyTrashActionToken; }
    // Counts the items on a worker; (the test's) count instead.
    void setTrashItemCounter(std::function<qsizetype()> counter) { m_trashItemCounter = std::move(counter); }

    // New tabs and windows.
    void createNewTab(QObject *sender);
    void newWindowFromTabDropAction(QObject *sender);

    // The Debug menu, appended to the main menu's bar (each call adds another).
    QMenu *addDebugMenu();
    static bool debugMenuModifiers(Qt::KeyboardModifiers modifiers);
    // "Verify Application": each ELF executable below `folder` with its machine, "### NULL ARCH?"
    // for an executable whose machine is not read; the lines logged.
    static QStringList verifyApplication(const QString &folder);
    static QString elfMachine(const QString &path);

    // Opens an address (the desktop's browser) or a file; tests record instead.
    void setURLOpener(std::function<bool(const QUrl &)> opener) { m_urlOpener = std::move(opener); }
    bool openURLInDesktop(const QUrl &url);
    // A start by D-Bus activation ("--no-window"): the launch opens no new window of its own; the
    // call that started it shows what it asks for.
    void setNoWindowAtLaunch(bool noWindow) { m_noWindowAtLaunch = noWindow; }
    // The desktop interfaces served beside the application's (FileManager1, scripting) and the
    // launcher actions; made once the name is ours.
    void installDesktopIntegration(QDBusConnection bus);
    // The launcher actions of the desktop file ("new-window", "new-terminal", "new-text-file",
    // "home", "documents", "desktop", "empty-trash"), registered for ActivateAction and
    // "ombrix --action NAME". False for a name that is not one of them.
    void registerLauncherActions();
    bool runDesktopAction(const QString &action, const QVariantList &parameter = {});
    bool hasDesktopAction(const QString &action) const { return m_desktopActions.contains(action); }
    // The recent-items, Share and Tags submenus of the main menu, made with the menu bar so that its
    // first opening shows them as every later one does (their lists are read on workers). Once.
    static void installMainMenuSubmenus();
    // The menu plug-ins (delayed start step): their manager, the Plug-ins submenu of the Window menu
    // when any shows in it (else it stays disabled), and the custom icons plug-ins ask for.
    static void installMenuPlugins();
    // The desktop's menus and keys, a second after start-up: the contextual menus' Share, the
    // status menu and the global hot keys.
    void installDesktopMenus();

Q_SIGNALS:
    void launchStepRan(const QString &name);

private:
    void registerObservers();
    void revealTimerFired();
    void signalReadable();

    Hooks m_hooks;
    bool m_launched = false;
    bool m_applicationInitialized = false;
    bool m_attemptingToTerminate = false;
    bool m_systemWillPowerOff = false;
    bool m_terminated = false;
    ZKFileDescList m_revealedDescs;
    QTimer m_revealTimer;
    std::function<void()> m_willTerminateSaver;
    QSocketNotifier *m_signalNotifier = nullptr;
    QList<ZKObservation> m_observations;
    std::optional<QDBusConnection> m_sessionBus;
    std::optional<QDBusConnection> m_systemBus;
    OmbrixDBusService *m_dbusService = nullptr;
    bool m_sessionBusTried = false;
    bool m_noWindowAtLaunch = false;
    QHash<QString, std::function<void(const QVariantList &)>> m_desktopActions;
    ZKSleepDisabler *m_sleepDisabler = nullptr;
    ZKPowerOffWatcher *m_powerOffWatcher = nullptr;

    void registerCommands();
    void startEmptyingTrash();
    struct Carrier {
        std::function<void(QObject *)> perform;
        std::function<bool(QObject *)> validate;
    };
    QHash<QString, Carrier> m_carriers;
    bool m_emptyingTrash = false;
    ZKActionTokenPtr m_emptyTrashActionToken;
    std::vector<ZKObservation> m_trashObservations;
    std::function<qsizetype()> m_trashItemCounter;
    std::function<bool(const QUrl &)> m_urlOpener;
    bool m_creatingNewTab = false;
};
