// The application's own commands: their checks in their three groups, the empty-trash question
// and its exclusivity on a real trash, new tabs and windows without a browser window, a tab dropped
// outside every window, the standard folders, and the Debug menu's verification of executables.

#include "OmbrixAppController.h"
#include "OmbrixBuildConfig.h"
#include "QOPluginHost.h"
#include "QOTrash.h"
#include "QOTrashManager.h"
#include "ZKApplicationLauncherController.h"
#include "ZKBrowserTabSpec.h"
#include "ZKMenuItem.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"
#include "ZKNotificationCenter.h"
#include "ZKSoftwareUpdater.h"
#include "ZKTrashAttributesStore.h"
#include "ZKUserDefaults.h"
#include "ZKWindow.h"
#include "TestDir.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Looking up a connection name that was never connected gives a disconnected QDBusConnection, so a
// controller given this one reaches neither the session bus nor the system bus.
QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

// A controller whose launch touches nothing outside the test; alerts and opened addresses recorded.
struct Commands {
    // The presenter, the build configuration and the update fetcher set here are shared by the
    // whole process. Use one Commands at a time: the destructor of one would take these away from
    // another that is still alive.
    Commands()
    {
        controller.setBuses(noBus(), noBus());
        OmbrixAppController::Hooks hooks;
        hooks.openNewBrowserWindow = [this] { ++newWindows; };
        controller.setHooks(hooks);
        controller.setURLOpener([this](const QUrl &url) {
            // Returning true tells the controller that the address was opened. A test that wants
            // the failure path installs its own opener returning false.
            opened << url.toString();
            return true;
        });
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        // A default configuration names no addresses, whatever the build was given. Tests that
        // need some set their own after constructing Commands, since this line would overwrite an
        // earlier one.
        OmbrixBuildConfig::setCurrent(OmbrixBuildConfig{});
        // No network: an update check started by the launch reads nothing.
        ZKSoftwareUpdater::sharedUpdater().setFetcher([](const QUrl &, QString *error) {
            *error = QStringLiteral("offline");
            return QByteArray();
        });
    }
    ~Commands()
    {
        // Undoes the process-wide replacements. The presenter lambda holds a pointer to this
        // object, so it must be gone before the members are.
        ZKSoftwareUpdater::sharedUpdater().setFetcher({});
        ZKSimpleAlert::setPresenter({});
        OmbrixBuildConfig::setCurrent(OmbrixBuildConfig::fromBuild());
    }
    // What a menu item with this action shows: {enabled, visible}.
    std::pair<bool, bool> check(const QString &action, const QVariant &data = {})
    {
        // A new QAction is visible, so a false in the second value comes from the validation. The
        // item lives for this call only; tests that look at its text or check mark pass their own.
        QAction item;
        item.setData(data);
        const bool enabled = controller.validateMenuItem(action, &item);
        return {enabled, item.isVisible()};
    }
    bool perform(const QString &action, QObject *sender = nullptr) { return controller.performAction(action, sender); }

    OmbrixAppController controller;
    int newWindows = 0;
    QStringList opened;
    QList<ZKSimpleAlert::Alert> alerts;
};

// Takes the place of the shared revealer and writes down what would have been shown. The prefix
// tells the routes apart: "open " for opened items, "select " for items selected in their parent,
// and the bare path for a revealed folder.
struct RecordingRevealer : ZKRevealer {
    QStringList reveals;
    // How each opening was asked for: "<behaviour> <ui parameter>".
    QStringList openings;
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *, ZKRevealBehavior behavior) override
    {
        reveals << QStringLiteral("open ") + descs.value(0)->path();
        // Behaviour 0 with "ui" set to "menu" is recorded as "0 menu". Without parameters the text
        // after the space is empty.
        openings << QStringLiteral("%1 %2").arg(int(behavior)).arg(params ? params->other.value(QStringLiteral("ui")).toString() : QString());
        return true;
    }
    void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override
    {
        // The computer is recorded under a fixed word, so a table of expected paths can hold it
        // beside real folders.
        reveals << (folder->isComputer() ? QStringLiteral("computer") : folder->path());
    }
    void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior) override
    {
        reveals << QStringLiteral("select ") + items.value(0)->path();
    }
    void doShowParentAndSelectItem(const ZKFileDescPtr &, quint16, QWidget *, bool) override {}
};

// Keys other tests pressed may have left modifiers down in the application's state.
void releaseModifiers()
{
    // The release needs a widget to go to. Sending it with no modifiers is what brings
    // QGuiApplication's recorded keyboard state back to none.
    QWidget target;
    target.show();
    QTest::keyRelease(&target, Qt::Key_Control, Qt::NoModifier);
}

struct InstalledRevealer {
    // The member is declared further down, but its initializer runs before this body, so the
    // revealer exists when it is installed. The destructor clears the shared instance so that
    // later tests do not record into this one.
    InstalledRevealer() { ZKRevealer::setSharedInstance(revealer); }
    ~InstalledRevealer() { ZKRevealer::setSharedInstance(nullptr); }
    std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
};

} // namespace

// Overlap between the groups and commands that nobody answers are both caught here. The list is
// collected first, then a controller that has not been launched is asked about each entry, so
// responding to a command must not depend on start-up.
TEST(AppCommands, EveryCommandIsInOneGroup)
{
    using G = OmbrixAppController::CommandGroup;
    QStringList all;
    for (G g : {G::Working, G::Waiting, G::Absent})
        for (const QString &a : OmbrixAppController::commandsOfGroup(g)) {
            EXPECT_FALSE(all.contains(a)) << qPrintable(a) << " is in two groups";
            all << a;
        }
    Commands c;
    for (const QString &a : all)
        EXPECT_TRUE(c.controller.respondsToAction(a)) << qPrintable(a);
}

// launch() is deliberately not called. The same data goes to every command because the cache
// switch needs a defaults key on its item, and the expected value is true for that one action name
// alone.
TEST(AppCommands, BeforeStartUpOnlyTheCacheSwitchIsEnabled)
{
    Commands c;
    using G = OmbrixAppController::CommandGroup;
    for (G g : {G::Working, G::Waiting, G::Absent})
        for (const QString &a : OmbrixAppController::commandsOfGroup(g))
            EXPECT_EQ(c.check(a, QStringLiteral("someCacheKey")).first, a == QLatin1String("disableCacheAction:")) << qPrintable(a);
}

// Start-up is done and every address is named, so what is still disabled or hidden has another
// cause. The groups are checked in turn with their own expectation, and commands that depend on
// windows, trash or platform are taken out of the first loop and checked separately below.
TEST(AppCommands, AfterStartUpWorkingCommandsActWaitingOnesAreDisabledAndAbsentOnesHidden)
{
    Commands c;
    OmbrixBuildConfig config;
    config.homepage = QStringLiteral("https://ombrix.example/");
    config.support = QStringLiteral("https://ombrix.example/support");
    config.help = QStringLiteral("https://ombrix.example/help");
    config.helpVideos = QStringLiteral("https://ombrix.example/videos");
    config.issues = QStringLiteral("https://ombrix.example/issues");
    config.licenseResource = QStringLiteral(":/no/such/licence");
    config.updateFeedBase = QStringLiteral("https://ombrix.example/feeds");
    // Has to come after the construction of Commands, which installs an empty configuration, and
    // before the checks, because commands without an address are hidden.
    OmbrixBuildConfig::setCurrent(config);
    c.controller.launch();
    ASSERT_TRUE(c.controller.applicationInitialized());

    // Working commands that depend on nothing but start-up.
    for (const QString &a : OmbrixAppController::commandsOfGroup(OmbrixAppController::CommandGroup::Working)) {
        // Add a command here when its enabled state follows something other than start-up;
        // otherwise the loop expects it to be enabled and visible.
        static const QStringList stateDependent = {
            QStringLiteral("minimizeAllAction:"), QStringLiteral("hideFrontProcessAction:"), QStringLiteral("closeAllAction:"),
            QStringLiteral("emptyTrashAction:"), QStringLiteral("emptyTrashAtPathAction:"),
            QStringLiteral("switchToApplicationAction:"),
            QStringLiteral("showDesktopAction:"),   // X11 only: below
        };
        if (stateDependent.contains(a))
            continue;
        const auto [enabled, visible] = c.check(a);
        EXPECT_TRUE(enabled) << qPrintable(a);
        EXPECT_TRUE(visible) << qPrintable(a);
    }
    // Only X11 lets a program draw the desktop: elsewhere its command is neither shown nor enabled.
    {
        const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
        const auto [enabled, visible] = c.check(QStringLiteral("showDesktopAction:"));
        EXPECT_EQ(enabled, x11);
        EXPECT_EQ(visible, x11);
    }
    // Waiting commands show, disabled, until their carrier comes; then they work. Those of menu
    // plug-ins stay disabled while their plug-in is not loaded (none here).
    static const QStringList pluginCommands = {QStringLiteral("diskImageAction:"), QStringLiteral("burnAction:"),
                                               QStringLiteral("convertGraphicAction:"), QStringLiteral("syncFoldersAction:")};
    for (const QString &a : OmbrixAppController::commandsOfGroup(OmbrixAppController::CommandGroup::Waiting)) {
        const auto [enabled, visible] = c.check(a);
        // The expectation is computed from the controller, so a command that gains a carrier needs
        // no change here. A plug-in command is the exception: even with a carrier, "burnAction:"
        // is expected disabled.
        EXPECT_EQ(enabled, c.controller.hasCommandCarrier(a) && !pluginCommands.contains(a)) << qPrintable(a);
        EXPECT_TRUE(visible) << qPrintable(a);
    }
    for (const QString &a : OmbrixAppController::commandsOfGroup(OmbrixAppController::CommandGroup::Absent)) {
        const auto [enabled, visible] = c.check(a);
        EXPECT_FALSE(enabled) << qPrintable(a);
        EXPECT_FALSE(visible) << qPrintable(a);
    }
    int carried = 0;
    // Giving a command a carrier enables it, and performing it reaches that carrier exactly once.
    // The lambda refers to a local counter, so the controller must not run it after this test.
    c.controller.setCommandCarrier(QStringLiteral("goToFolder:"), [&](QObject *) { ++carried; });
    EXPECT_TRUE(c.check(QStringLiteral("goToFolder:")).first);
    c.perform(QStringLiteral("goToFolder:"));
    EXPECT_EQ(carried, 1);

    // The checks that follow the state: no windows, an empty trash, no item, no X11 here. (An
    // operation of an earlier test of the run may still have its Progress window up: it closes once
    // the operation has left the list; and the trash manager may still know the trash an earlier
    // test filled: it looks again off the main thread.)
    EXPECT_TRUE(QTest::qWaitFor([] {
        const QWidgetList all = QApplication::topLevelWidgets();
        // none_of is true for an empty list, so no windows at all passes. Hidden windows and other
        // window types, such as dialogs or tool tips, do not hold up the wait.
        return std::none_of(all.begin(), all.end(), [](QWidget *w) { return w->windowType() == Qt::Window && w->isVisible(); });
    }, 10000));
    // The refresh finishes off this thread, so its result is polled for; reading isTrashEmpty()
    // straight after the call could still give the old answer.
    QOTrashManager::sharedManager().refreshTrashStatus();
    EXPECT_TRUE(QTest::qWaitFor([] { return QOTrashManager::sharedManager().isTrashEmpty(); }, 10000));
    struct Case {
        const char *action;
        bool enabled;
        bool visible;
    };
    // Having nothing to act on disables the first four but leaves them in the menu. Switching to
    // an application without one on the item also hides the command.
    for (const Case &k : {Case{"minimizeAllAction:", false, true}, Case{"closeAllAction:", false, true},
                          Case{"emptyTrashAction:", false, true}, Case{"emptyTrashAtPathAction:", false, true},
                          Case{"switchToApplicationAction:", false, false}}) {
        const auto [enabled, visible] = c.check(QString::fromLatin1(k.action));
        EXPECT_EQ(enabled, k.enabled) << k.action;
        EXPECT_EQ(visible, k.visible) << k.action;
    }
    // The validation also writes the item's title, which check() does not return, so this case
    // brings its own QAction.
    QAction hide;
    EXPECT_FALSE(c.controller.validateMenuItem(QStringLiteral("hideFrontProcessAction:"), &hide));
    EXPECT_EQ(hide.text(), QStringLiteral("Hide ") + QGuiApplication::applicationDisplayName());

    // The help addresses open in the desktop's browser.
    c.perform(QStringLiteral("homepageAction:"));
    c.perform(QStringLiteral("showSupportAction:"));
    EXPECT_EQ(c.opened, (QStringList{config.homepage, config.support}));
}

// The controller is launched first, so the disabled state cannot come from start-up being
// incomplete. Being hidden as well as disabled is what sets a missing address apart from a command
// that merely has nothing to act on.
TEST(AppCommands, AddressesTheBuildDoesNotNameHideTheirCommands)
{
    Commands c;
    c.controller.launch();
    for (const char *action : {"homepageAction:", "showSupportAction:", "showHelpAction:", "showHelpVideosAction:", "reportIssue:",
                               "showLicenseAgreement:", "checkForUpdates:"}) {
        const auto [enabled, visible] = c.check(QString::fromLatin1(action));
        EXPECT_FALSE(enabled) << action;
        EXPECT_FALSE(visible) << action;
    }
    // Help falls back on the README.
    TestDir dir;
    const QString readme = dir.path() + QStringLiteral("/README.md");
    dir.file(QStringLiteral("README.md"), "# Ombrix\n");
    OmbrixBuildConfig config;
    config.readme = readme;
    OmbrixBuildConfig::setCurrent(config);
    EXPECT_TRUE(c.check(QStringLiteral("showMacHelpAction:")).first);
    c.perform(QStringLiteral("showMacHelpAction:"));
    // The README's path is opened as a file URL through the same opener as the web addresses.
    EXPECT_EQ(c.opened, QStringList{QUrl::fromLocalFile(readme).toString()});
    EXPECT_TRUE(c.alerts.isEmpty());
    // A help address that nothing opens is told, not silently dropped.
    config.help = QStringLiteral("https://help.example/ombrix");
    OmbrixBuildConfig::setCurrent(config);
    // The configuration still names the README, and the alert must contain the help address: a
    // named address is tried in preference to the file, and its failure is reported.
    c.controller.setURLOpener([](const QUrl &) { return false; });
    c.perform(QStringLiteral("showMacHelpAction:"));
    ASSERT_EQ(c.alerts.size(), 1);
    EXPECT_TRUE(c.alerts.first().subMessage.contains(config.help));
}

TEST(AppCommands, TheCacheSwitchInvertsItsDefaultAndShowsIt)
{
    Commands c;
    // Starts from a known value, since the defaults outlive a test. The key travels as the item's
    // data, so one command serves any cache switch: two performs take it from false to true and
    // back to false.
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("testCacheDisabled"), false);
    QAction item;
    item.setData(QStringLiteral("testCacheDisabled"));
    c.perform(QStringLiteral("disableCacheAction:"), &item);
    EXPECT_TRUE(ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("testCacheDisabled")));
    EXPECT_TRUE(c.controller.validateMenuItem(QStringLiteral("disableCacheAction:"), &item));
    EXPECT_TRUE(item.isChecked());
    c.perform(QStringLiteral("disableCacheAction:"), &item);
    // The check mark is read after a validation, as it would be when a menu opens.
    c.controller.validateMenuItem(QStringLiteral("disableCacheAction:"), &item);
    EXPECT_FALSE(item.isChecked());
}

namespace {
// An item in the real (test) home trash.
void trashOneItem(TestDir &dir, const QString &name)
{
    dir.file(name, "x");
    // A failed ASSERT leaves this helper only, and the calling test goes on. That is also why the
    // helper returns void, which fatal assertions require.
    ASSERT_EQ(QOTrash().trash(QFile::encodeName(dir.path() + u'/' + name)).error, 0);
}

bool waitForTrashState(bool empty)
{
    // Asks for one new look and then polls for up to ten seconds. A timeout comes back as false,
    // so callers have to assert the result.
    QOTrashManager::sharedManager().refreshTrashStatus();
    return QTest::qWaitFor([empty] { return QOTrashManager::sharedManager().isTrashEmpty() == empty; }, 10000);
}
} // namespace

// Follows one controller through a cancelled question, a doubled command and a command given
// during the run. The alerts list keeps growing through all three, so the expected sizes 1 and 2
// count every question asked since the beginning.
TEST(AppCommands, EmptyingTheTrashAsksFirstAndRunsOnceAtATime)
{
    TestDir dir;
    trashOneItem(dir, QStringLiteral("old.txt"));
    trashOneItem(dir, QStringLiteral("older.txt"));
    // The command is enabled from the manager's knowledge of the trash, so the test waits until
    // the two new items have been noticed.
    ASSERT_TRUE(waitForTrashState(false));
    Commands c;
    c.controller.launch();
    EXPECT_TRUE(c.check(QStringLiteral("emptyTrashAction:")).first);
    ZKUserDefaults::standardUserDefaults().setBool(OmbrixAppController::kWarnBeforeEmptyTrash, true);

    // Cancel: nothing goes, and the command can be given again.
    c.perform(QStringLiteral("emptyTrashAction:"));
    // The question with its item count does not come back from perform() directly, so it is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.alerts.size() == 1; }, 10000));
    EXPECT_EQ(c.alerts[0].message, QStringLiteral("Empty the Trash?"));
    EXPECT_TRUE(c.alerts[0].subMessage.contains(QStringLiteral("2 items")));
    EXPECT_EQ(c.alerts[0].buttons, (QStringList{QStringLiteral("Empty Trash"), QStringLiteral("Cancel")}));
    // The first argument is the index into the buttons checked above: 1 is Cancel, and 0, used
    // further down, is Empty Trash.
    c.alerts[0].finish(1, false);
    EXPECT_FALSE(c.controller.isEmptyingTrash());
    EXPECT_EQ(QOTrash().list().size(), 2u);

    // Twice in quick succession: one question, one emptying.
    c.perform(QStringLiteral("emptyTrashAction:"));
    c.perform(QStringLiteral("emptyTrashAction:"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.alerts.size() == 2; }, 10000));
    // The wait above ends as soon as the first question is there. These 50 ms of event processing
    // give a wrongly asked second one time to show up.
    QTest::qWait(50);
    EXPECT_EQ(c.alerts.size(), 2);
    c.alerts[1].finish(0, false);
    // The token exists as soon as the question is answered. Comparing it after the next command
    // shows that the running emptying was kept and not replaced by a new one.
    const ZKActionTokenPtr token = c.controller.emptyTrashActionToken();
    ASSERT_TRUE(token);
    c.perform(QStringLiteral("emptyTrashAction:"));   // while it runs
    EXPECT_EQ(c.controller.emptyTrashActionToken(), token);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.controller.isEmptyingTrash(); }, 30000));
    EXPECT_TRUE(QOTrash().list().empty());
    // Still two: neither the command given during the run nor its end brought up another question.
    EXPECT_EQ(c.alerts.size(), 2);
}

TEST(AppCommands, EmptyTrashIsEnabledAtTheFirstLookAfterAnotherProgramTrashed)
{
    TestDir dir;
    Commands c;
    c.controller.launch();
    // Removes the whole home trash, not just its contents, so the manager has to notice a trash
    // folder that does not exist when the watching begins.
    QDir(QFile::decodeName(QOTrash::homeTrash())).removeRecursively();
    ASSERT_TRUE(waitForTrashState(true));
    // Another program trashes (straight into the home trash, as trash-put does); nobody asks us
    // to look again.
    trashOneItem(dir, QStringLiteral("theirs.txt"));
    // Polls isTrashEmpty() directly. waitForTrashState() would call refreshTrashStatus() and hide
    // a change that was not noticed unprompted.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QOTrashManager::sharedManager().isTrashEmpty(); }, 10000));
    EXPECT_TRUE(c.check(QStringLiteral("emptyTrashAction:")).first);
    // A second one while the trash folder exists is seen too, and so is the trash emptied by them.
    QDir(QFile::decodeName(QOTrash::homeTrash()) + QStringLiteral("/files")).removeRecursively();
    QDir(QFile::decodeName(QOTrash::homeTrash()) + QStringLiteral("/info")).removeRecursively();
    EXPECT_TRUE(QTest::qWaitFor([] { return QOTrashManager::sharedManager().isTrashEmpty(); }, 10000));
    trashOneItem(dir, QStringLiteral("again.txt"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QOTrashManager::sharedManager().isTrashEmpty(); }, 10000));
}

TEST(AppCommands, WithoutTheWarningTheTrashIsEmptiedWithoutAQuestion)
{
    TestDir dir;
    trashOneItem(dir, QStringLiteral("a.txt"));
    Commands c;
    c.controller.launch();
    ZKUserDefaults::standardUserDefaults().setBool(OmbrixAppController::kWarnBeforeEmptyTrash, false);
    c.perform(QStringLiteral("emptyTrashAction:"));
    // Checked without running the event loop in between: with the warning off, the emptying has
    // begun by the time perform() returns.
    EXPECT_TRUE(c.controller.isEmptyingTrash());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.controller.isEmptyingTrash(); }, 30000));
    EXPECT_TRUE(c.alerts.isEmpty());
    EXPECT_TRUE(QOTrash().list().empty());
    // The setting lives in the shared defaults, so it is put back for the tests that expect a
    // question.
    ZKUserDefaults::standardUserDefaults().setBool(OmbrixAppController::kWarnBeforeEmptyTrash, true);
}

// Runs the same emptying twice and differs only in whether a failure is posted for its token. The
// put-back place of the deleted item should disappear after a good report and stay after a failed
// one, while the place of an unrelated item stays in both.
TEST(AppCommands, AnEmptyingDoneWellForgetsThePlacesOfTheDeletedItemsAFailedOneForgetsNothing)
{
    struct Case {
        const char *what;
        bool fails;
    };
    for (const Case &k : {Case{"done well", false}, Case{"failed", true}}) {
        SCOPED_TRACE(k.what);
        TestDir dir;
        dir.file(QStringLiteral("a.txt"), "x");
        const QOTrash::TrashResult trashed = QOTrash().trash(QFile::encodeName(dir.path() + QStringLiteral("/a.txt")));
        ASSERT_EQ(trashed.error, 0);
        // The name inside the trash can differ from the original one, so the key for the store is
        // taken from the result of the trashing.
        const QString inTrash = QFile::decodeName(trashed.trashedPath);
        // A place kept for an item that is not in the trash any more is nobody's business here.
        const QString other = QFileInfo(inTrash).absolutePath() + QStringLiteral("/not-deleted-by-this.txt");
        ZKTrashAttributesStore &store = ZKTrashAttributesStore::sharedInstance();
        store.setPutBackLocation(dir.path(), inTrash);
        store.setPutBackLocation(dir.path(), other);

        Commands c;
        c.controller.launch();
        ZKUserDefaults::standardUserDefaults().setBool(OmbrixAppController::kWarnBeforeEmptyTrash, false);
        c.perform(QStringLiteral("emptyTrashAction:"));
        // Fetched while the run is under way, because the controller lets go of the token once it
        // is reported finished or failed.
        const ZKActionTokenPtr token = c.controller.emptyTrashActionToken();
        ASSERT_TRUE(token);
        // Reports of this token, well or failed.
        int reports = 0;
        std::vector<ZKObservation> heard;
        for (const QString &name : {kActionTokenNotificationName, kActionTokenFailedNotificationName})
            heard.push_back(ZKNotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const ZKNotification &n) {
                // Both notifications are heard with no sender filter, so reports about other
                // operations arrive too; comparing tokens keeps them out of the count.
                reports += ZKActionTokenFromUserInfo(n.userInfo) == token ? 1 : 0;
            }));
        if (k.fails) {
            // Reported failed: the token is forgotten at once, and the run's own report of the
            // same token later is no longer heard.
            ZKNotificationCenter::defaultCenter().post(kActionTokenFailedNotificationName, nullptr,
                                                       {{kActionTokenKey, QVariant::fromValue(token)}});
            EXPECT_FALSE(c.controller.emptyTrashActionToken());
            EXPECT_FALSE(c.controller.isEmptyingTrash());
        }
        // A good run reports once. In the failed case there are two reports, the one posted above
        // and the run's own at its end, and waiting for both makes sure the late one had its
        // chance to do harm.
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == (k.fails ? 2 : 1); }, 30000));
        EXPECT_FALSE(c.controller.isEmptyingTrash());
        // True in both cases: the failure was only announced, and the actual deletion still ran to
        // its end.
        EXPECT_TRUE(QOTrash().list().empty());
        // Null means forgotten. Done well, fails is false and the place must be null; failed, it
        // must still be there.
        EXPECT_EQ(store.putBackLocation(inTrash).isNull(), !k.fails);
        EXPECT_EQ(store.putBackLocation(other), dir.path());
        ZKUserDefaults::standardUserDefaults().setBool(OmbrixAppController::kWarnBeforeEmptyTrash, true);
        // Empties the shared store so the second case and later tests start without these places.
        store.clearStore();
    }
}

TEST(AppCommands, OneTrashFolderIsEmptiedAndNoOtherFolderIsTouched)
{
    TestDir dir;
    trashOneItem(dir, QStringLiteral("b.txt"));
    dir.file(QStringLiteral("keep/inside.txt"), "keep");
    QOTrash trash;
    // A folder that is not a trash folder is refused.
    EXPECT_EQ(trash.emptyDirectory(QFile::encodeName(dir.path() + QStringLiteral("/keep"))), -EINVAL);
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/keep/inside.txt")));
    Commands c;
    c.controller.launch();
    QAction item;
    // The item carries the "files" folder inside the home trash, not the trash folder above it.
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(QString::fromUtf8(QOTrash::homeTrash()) + QStringLiteral("/files"))));
    EXPECT_TRUE(c.check(QStringLiteral("emptyTrashAtPathAction:"), item.data()).first);
    c.perform(QStringLiteral("emptyTrashAtPathAction:"), &item);
    // Nothing in this test answers a question, so the trash can become empty only if this command
    // runs without waiting for one.
    EXPECT_TRUE(QTest::qWaitFor([] { return QOTrash().list().empty(); }, 30000));
    EXPECT_TRUE(c.alerts.isEmpty());
}

TEST(AppCommands, StandardFoldersFollowHomeAndTheXdgFolders)
{
    TestDir dir;
    const QString home = QDir::homePath();
    // The folders have to exist, because a missing one leads to an alert instead of being shown.
    // Names like Papers differ from the usual defaults, so a match proves that user-dirs.dirs was
    // read.
    for (const QString &folder : {home + QStringLiteral("/Papers"), home + QStringLiteral("/Incoming"),
                                  qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications")})
        QDir().mkpath(folder);
    QFile dirs(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n");
    // Closing writes the buffered text to disk before the controller looks the folders up.
    dirs.close();
    InstalledRevealer r;
    Commands c;
    c.controller.launch();
    const struct {
        const char *action;
        QString shown;
    } cases[] = {
        {"homeAction:", home},
        {"documentsAction:", home + QStringLiteral("/Papers")},
        {"downloadsFolderAction:", home + QStringLiteral("/Incoming")},
        {"preferencesFolderAction:", qEnvironmentVariable("XDG_CONFIG_HOME")},
        {"libraryFolderAction:", qEnvironmentVariable("XDG_DATA_HOME")},
        {"applicationsAction:", qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications")},
        {"computerAction:", QStringLiteral("computer")},
    };
    for (const auto &k : cases) {
        // Cleared for each case, so the comparison also catches a command that shows more than one
        // folder.
        r.revealer->reveals.clear();
        c.perform(QString::fromLatin1(k.action));
        EXPECT_EQ(r.revealer->reveals, QStringList{k.shown}) << k.action;
    }
    EXPECT_TRUE(c.alerts.isEmpty());
    // A folder that does not exist is told with its path, and nothing is shown.
    QDir(home + QStringLiteral("/Incoming")).removeRecursively();
    r.revealer->reveals.clear();
    c.perform(QStringLiteral("downloadsFolderAction:"));
    EXPECT_TRUE(r.revealer->reveals.isEmpty());
    ASSERT_EQ(c.alerts.size(), 1);
    EXPECT_TRUE(c.alerts.first().message.contains(QStringLiteral("Incoming")));
    EXPECT_TRUE(c.alerts.first().subMessage.contains(home + QStringLiteral("/Incoming")));
    // The file sits in the configuration folder that other tests use too, and would redirect their
    // documents and downloads.
    QFile::remove(dirs.fileName());
}

// Go > Trash > Show Trash in a home where nothing was ever trashed: the home trash is made,
// private to the user, and shown.
TEST(AppCommands, ShowTrashMakesAMissingHomeTrashAndShowsIt)
{
    InstalledRevealer r;
    Commands c;
    c.controller.launch();
    // A Ctrl key left down would ask for a new window instead of a plain opening, so the state is
    // cleared before the command.
    releaseModifiers();
    const QString trash = QFile::decodeName(QOTrash::homeTrash());
    QDir(trash).removeRecursively();
    QAction item;
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(trash + QStringLiteral("/files"))));
    c.perform(QStringLiteral("menuItemAction:"), &item);
    for (const char *sub : {"/files", "/info"}) {
        const QFileInfo made(trash + QLatin1String(sub));
        EXPECT_TRUE(made.isDir()) << sub;
        // Masks out four of the group and other bits and expects none. A folder made with mode
        // 0755 would fail here, one with 0700 passes.
        EXPECT_EQ(made.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions()) << sub;
    }
    EXPECT_EQ(r.revealer->reveals, QStringList{QStringLiteral("open ") + trash + QStringLiteral("/files")});
    EXPECT_TRUE(c.alerts.isEmpty());
}

// Four commands are given but two openings are expected: the folder and the file are recorded,
// while the path that does not exist and the call without a sender leave no entry and cause no
// crash.
TEST(AppCommands, MenuItemsOpenTheirItemThroughTheCommandHandlerAndAVanishedItemDoesNothing)
{
    TestDir dir;
    dir.file(QStringLiteral("folder/file.txt"), "x");
    InstalledRevealer r;
    Commands c;
    c.controller.launch();
    releaseModifiers();
    QAction item;
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(dir.path() + QStringLiteral("/folder"))));
    c.perform(QStringLiteral("menuItemAction:"), &item);
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(dir.path() + QStringLiteral("/folder/file.txt"))));
    c.perform(QStringLiteral("menuItemAction:"), &item);
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(dir.path() + QStringLiteral("/gone"))));
    c.perform(QStringLiteral("menuItemAction:"), &item);
    c.perform(QStringLiteral("revealItemInApplication:"), nullptr);   // no item: nothing
    // Both open as a menu's items ({"ui": "menu"}) in the front browser.
    EXPECT_EQ(r.revealer->reveals, (QStringList{QStringLiteral("open ") + dir.path() + QStringLiteral("/folder"),
                                               QStringLiteral("open ") + dir.path() + QStringLiteral("/folder/file.txt")}));
    EXPECT_EQ(r.revealer->openings, (QStringList{QStringLiteral("0 menu"), QStringLiteral("0 menu")}));
}

TEST(AppCommands, AnItemsKeyEquivalentWithCtrlStillOpensInTheFrontBrowser)
{
    TestDir dir;
    dir.dir(QStringLiteral("home"));
    InstalledRevealer r;
    Commands c;
    c.controller.launch();
    QAction item;
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(dir.abs(QStringLiteral("home")))));
    // Ctrl held: a click asks for a new window, the item's own keystroke (Ctrl+Shift+H) does not.
    QWidget target;
    target.show();
    // Goes to a real shown widget, so that QGuiApplication::keyboardModifiers() reports Ctrl; the
    // ASSERT below stops the test if it does not.
    QTest::keyPress(&target, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    // The click itself: the latest input is a click, whatever keystroke an earlier test sent last.
    QTest::mouseClick(&target, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    c.perform(QStringLiteral("fileMenuAction:"), &item);
    // The same item, command and held Ctrl are used twice, so this property is the one difference
    // between the new window and the front browser.
    item.setProperty("ZKKeyEquivalent", true);
    c.perform(QStringLiteral("fileMenuAction:"), &item);
    // Releases Ctrl again, since the recorded keyboard state belongs to the application and would
    // carry over into later tests.
    QTest::keyRelease(&target, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(r.revealer->openings, (QStringList{QStringLiteral("%1 menu").arg(int(ZKRevealBehaviorNewWindow)),
                                                QStringLiteral("%1 menu").arg(int(ZKRevealBehaviorThisBrowser))}));
}

namespace {
// A browser window document of the test's own that takes new-tab commands.
struct FakeBrowserDocument : ZKBrowserWindowDocumentKind, ZKResponder {
    // Registers its action before the window becomes visible, so the document can answer from the
    // moment its window can be found.
    FakeBrowserDocument()
    {
        registerAction(QStringLiteral("createNewTab:"), [this](QObject *) { ++newTabs; });
        ZKResponderChain::setWindowDocument(&m_window, this);
        m_window.show();
    }
    // The window is a member and still exists while this body runs, so it can be detached from the
    // document before both are destroyed.
    ~FakeBrowserDocument() override { ZKResponderChain::setWindowDocument(&m_window, nullptr); }
    QWidget *window() const override { return const_cast<ZKWindow *>(&m_window); }
    bool selectTabWithDesc(const ZKFileDescPtr &, const ZKFileDescList &) override { return false; }
    void showTabWithDesc(const ZKFileDescPtr &, const ZKFileDescList &, bool) override {}
    int newTabs = 0;
    ZKWindow m_window;
};

// Stands in for the maker of browser windows and records what each request asked for. It keeps
// ownership of the widgets and hands out bare pointers, so the tests declare it before Commands:
// the controller is then destroyed first.
struct RecordingMaker {
    RecordingMaker()
    {
        ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker(
            [this](const ZKFileServerRequestPtr &request, bool show, const QRect &frame) -> QWidget * {
            shown << show;
            frames << frame;
            folders << request->directory()->path();
            windows.push_back(std::make_unique<QWidget>());
            return windows.back().get();
        });
    }
    ~RecordingMaker() { ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker(nullptr); }
    QList<bool> shown;
    QList<QRect> frames;
    QStringList folders;
    std::vector<std::unique_ptr<QWidget>> windows;
};
} // namespace

TEST(AppCommands, NewTabWithoutAWindowOpensOneAndWithAWindowGoesToIt)
{
    TestDir dir;
    dir.file(QStringLiteral("projects/readme"), "");
    RecordingMaker maker;
    Commands c;
    c.controller.launch();
    // The launch may open windows of its own through the same hook, so later counts are taken
    // relative to this number.
    const int launched = c.newWindows;   // the launch's own first window
    // No window, no folder: a new window.
    c.perform(QStringLiteral("createNewTab:"));
    EXPECT_EQ(c.newWindows, launched + 1);
    // No window, a menu item with a folder: a window on that folder.
    QAction item;
    item.setData(QVariant::fromValue(ZKFileDesc::descNoResolve(dir.path() + QStringLiteral("/projects"))));
    c.perform(QStringLiteral("createNewTab:"), &item);
    // With a folder on the item the request goes to the document maker, and the hook for a plain
    // new window is not called again.
    EXPECT_EQ(maker.folders, QStringList{dir.path() + QStringLiteral("/projects")});
    EXPECT_EQ(maker.shown, QList<bool>{true});
    EXPECT_EQ(c.newWindows, launched + 1);
    // A browser window: the command goes to it, once.
    FakeBrowserDocument document;
    // With a browser window there, the command ends up in its registered action; the unchanged
    // window count shows that the controller did not open one as well.
    c.perform(QStringLiteral("createNewTab:"));
    EXPECT_EQ(document.newTabs, 1);
    EXPECT_EQ(c.newWindows, launched + 1);
}

TEST(AppCommands, ATabDroppedOutsideEveryWindowOpensInANewWindow)
{
    TestDir dir;
    dir.file(QStringLiteral("dropped/x"), "");
    RecordingMaker maker;
    Commands c;
    c.controller.launch();
    const ZKBrowserTabSpecPtr spec = ZKBrowserTabSpec::spec(
        ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(dir.path() + QStringLiteral("/dropped"))), 0, {});
    QAction sender;
    // The rectangle is x 300, y 200, 120 wide and 24 high. The new window's frame must start at
    // that corner; its size is left open.
    sender.setData(QVariantMap{{QStringLiteral("dragObject"), QVariant::fromValue(spec)},
                               {QStringLiteral("startRect"), QRect(300, 200, 120, 24)}});
    c.perform(QStringLiteral("newWindowFromTabDropAction:"), &sender);
    ASSERT_EQ(maker.folders, QStringList{dir.path() + QStringLiteral("/dropped")});
    EXPECT_EQ(maker.shown, QList<bool>{false});   // made hidden, framed, then shown
    EXPECT_EQ(maker.frames.value(0).topLeft(), QPoint(300, 200));
    EXPECT_TRUE(maker.windows.front()->isVisible());
    // Anything else dropped: nothing.
    sender.setData(QVariantMap{{QStringLiteral("dragObject"), QStringLiteral("text")}});
    c.perform(QStringLiteral("newWindowFromTabDropAction:"), &sender);
    sender.setData(QStringLiteral("not a dictionary"));
    c.perform(QStringLiteral("newWindowFromTabDropAction:"), &sender);
    EXPECT_EQ(maker.folders.size(), 1);
}

TEST(AppCommands, TheDebugGestureNeedsAllThreeModifiers)
{
    // Ctrl, Alt and Meta are all required and further keys do not matter: adding Shift still
    // counts, while leaving out either Ctrl or Meta does not.
    const struct {
        Qt::KeyboardModifiers modifiers;
        bool debug;
    } cases[] = {
        {Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, true},
        {Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::AltModifier | Qt::MetaModifier, false},
        {Qt::NoModifier, false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(OmbrixAppController::debugMenuModifiers(k.modifiers), k.debug) << int(k.modifiers);
}

TEST(AppCommands, VerifyApplicationNamesEachExecutablesMachine)
{
    TestDir dir;
    // A 64-bit little-endian ELF header for x86-64, a big-endian one for s390x, and a script.
    QByteArray x86(64, '\0');
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one.
    x86.replace(0, 4, "\x7f" "ELF");
    // Byte 4 is the class (2 for 64-bit) and byte 5 the byte order (1 little, 2 big). The machine
    // is a two-byte number at offset 18, so little-endian 62 goes into byte 18.
    x86[4] = 2;
    x86[5] = 1;
    x86[18] = 62;
    QByteArray s390(64, '\0');
    s390.replace(0, 4, "\x7f" "ELF");
    s390[4] = 2;
    s390[5] = 2;
    // Big-endian puts the low byte second, hence offset 19. Read in the wrong order the machine
    // would come out as 5632 instead of 22.
    s390[19] = 22;
    dir.file(QStringLiteral("bin/tool"), x86);
    dir.file(QStringLiteral("lib/helper"), s390);
    dir.file(QStringLiteral("bin/script"), "#!/bin/sh\n");
    dir.file(QStringLiteral("share/data.txt"), "not executable");
    // The data file is left without the executable bit, and no line is expected for it. The script
    // has the bit but no ELF header, so it is listed without a machine.
    for (const char *f : {"bin/tool", "lib/helper", "bin/script"})
        QFile::setPermissions(dir.path() + u'/' + QLatin1String(f), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList lines = OmbrixAppController::verifyApplication(dir.path());
    // Sorting makes the comparison independent of the order in which the folders are walked; "#"
    // sorts before "s" and "x".
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("### NULL ARCH? : ") + dir.path() + QStringLiteral("/bin/script"),
                                  QStringLiteral("s390x : ") + dir.path() + QStringLiteral("/lib/helper"),
                                  QStringLiteral("x86_64 : ") + dir.path() + QStringLiteral("/bin/tool")}));
}

// A module's host reaches the application launcher through what the controller installs: its
// command 0 opens the launcher, as Go > Applications does.
TEST(AppCommands, AModuleHostOpensTheApplicationLauncher)
{
    TestDir d;
    // Points the system data folders at a new folder of the test, so the launcher does not look
    // through the applications installed on the machine. The variable stays set for the rest of
    // the process.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(d.dir(QStringLiteral("sys"))));
    Commands c;
    // There must be no launcher yet, and launch() is not called: what the host needs is in place
    // before start-up.
    ASSERT_EQ(ZKApplicationLauncherController::current(), nullptr);
    QWidget window;
    QOPluginHost host(&window);
    // Another command number must not open the launcher, which shows that the host looks at the
    // number.
    host.action(1);
    EXPECT_EQ(ZKApplicationLauncherController::current(), nullptr);
    host.action(0);
    QPointer<ZKApplicationLauncherController> launcher(ZKApplicationLauncherController::current());
    ASSERT_TRUE(launcher);
    launcher->close();
    // Closing leads to deletion through the event loop. The QPointer turns null when that has
    // happened, so no launcher is left for the next test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.isNull(); }, 10000));
}
