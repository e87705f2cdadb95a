// The application delegate: the order of the launch, the compression-format repair, the queue of
// open requests, the quit rules (the confirmation, its suppression, the refusal while operations
// run), the reopen rules, and opening one item.

#include "OmbrixAppController.h"
#include "QOOperationManager.h"
#include "TestDir.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"
#include "ZKMainMenu.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

// A controller whose launch touches nothing outside the test: no bus, recorded windows and reveals.
struct Launch {
    Launch()
    {
        controller.setBuses(noBus(), noBus());
        OmbrixAppController::Hooks hooks;
        hooks.restoreFileBrowsers = [this] {
            record << QStringLiteral("restore");
            initializedWhileRestoring = controller.applicationInitialized();
            documentWindowShown = restores;
            return restores;
        };
        hooks.openNewBrowserWindow = [this] {
            record << QStringLiteral("new window");
            ++newWindows;
        };
        hooks.hasVisibleDocumentWindow = [this] { return documentWindowShown; };
        hooks.revealItems = [this](const ZKFileDescList &descs) {
            QStringList paths;
            for (const ZKFileDescPtr &d : descs)
                paths << d->path();
            reveals << paths;
        };
        controller.setHooks(hooks);
        controller.setWillTerminateSaver([this] { record << QStringLiteral("save windows"); });
        QObject::connect(&controller, &OmbrixAppController::launchStepRan, [this](const QString &s) { steps << s; });
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
    }
    ~Launch() { ZKSimpleAlert::setPresenter({}); }

    OmbrixAppController controller;
    bool restores = false;
    bool documentWindowShown = false;
    bool initializedWhileRestoring = true;
    int newWindows = 0;
    QStringList record;
    QStringList steps;
    QList<QStringList> reveals;
    QList<ZKSimpleAlert::Alert> alerts;
};

// An operation that runs until the test removes it.
struct RunningOperation {
    RunningOperation()
    {
        id = QOOperationManager::sharedManager().addOperation(QStringLiteral("Copy"), std::make_shared<QOOperationControl>());
    }
    ~RunningOperation() { QOOperationManager::sharedManager().removeOperation(id); }
    quint64 id = 0;
};

TEST(AppControllerLaunch, StepsRunInOrderAndTheWindowsComeBeforeTheInitializedFlag)
{
    Launch l;
    l.controller.launch();
    const QStringList expected = {
        QStringLiteral("factory defaults"), QStringLiteral("compression format"),
        QStringLiteral("application services"), QStringLiteral("D-Bus service"), QStringLiteral("observers"),
        QStringLiteral("default-viewer observer"),
        QStringLiteral("main menu"), QStringLiteral("settings store files"),
        QStringLiteral("quit guard"), QStringLiteral("sleep guard"), QStringLiteral("tab sets"), QStringLiteral("software update"),
        QStringLiteral("file operations manager"),
        QStringLiteral("view options panel"), QStringLiteral("restore windows"), QStringLiteral("shared undo handler"), QStringLiteral("mail folders left behind"),
        QStringLiteral("new browser window"),
        QStringLiteral("delayed steps"), QStringLiteral("application initialized"), QStringLiteral("reveal waiting items"),
    };
    EXPECT_EQ(l.steps, expected);
    EXPECT_FALSE(l.initializedWhileRestoring);
    EXPECT_TRUE(l.controller.applicationInitialized());
    // A second launch does nothing.
    l.controller.launch();
    EXPECT_EQ(l.steps.size(), expected.size());
}

// The recent lists and Share are submenus from the moment the menu bar is made: the first opening
// of Go and File shows them enabled as every later one does, not disabled placeholders.
TEST(AppControllerLaunch, TheRecentListsAndShareAreSubmenusFromTheMenuBarOn)
{
    OmbrixAppController controller;
    ASSERT_TRUE(controller.hooks().setupMenuBar);
    controller.hooks().setupMenuBar();
    ZKMainMenu &menu = ZKMainMenu::sharedInstance();
    for (int tag : {ZKMainMenu::kRecentDocumentsTag, ZKMainMenu::kRecentFoldersTag, ZKMainMenu::kRecentServersTag,
                    ZKMainMenu::kRecentApplicationsTag, ZKMainMenu::kShareTag}) {
        QAction *item = menu.itemWithTag(tag);
        ASSERT_TRUE(item) << tag;
        for (QObject *o : item->associatedObjects())
            if (auto *parent = qobject_cast<QMenu *>(o))
                ZKMainMenu::validateMenu(parent);
        EXPECT_TRUE(item->menu()) << tag;
        EXPECT_TRUE(item->isEnabled()) << tag;
    }
}

TEST(AppControllerLaunch, NewBrowserWindowOnlyWhenAskedForAndNoneWasRestored)
{
    struct Case {
        bool openOnLaunch;
        bool restores;
        int newWindows;
    };
    for (const Case c : {Case{true, false, 1}, Case{true, true, 0}, Case{false, false, 0}}) {
        ZKUserDefaults::standardUserDefaults().setBool(kOpenNewBrowserOnLaunch, c.openOnLaunch);
        Launch l;
        l.restores = c.restores;
        l.controller.launch();
        EXPECT_EQ(l.newWindows, c.newWindows) << c.openOnLaunch << c.restores;
        if (c.newWindows) {
            EXPECT_EQ(l.record, (QStringList{QStringLiteral("restore"), QStringLiteral("new window")}));
        }
    }
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kOpenNewBrowserOnLaunch);
}

// File > New Window, the launch and a reopen with no window open all open a window on the folder
// of "kZKDefaultTabPath", or on the home folder without one.
TEST(AppControllerLaunch, NewBrowserWindowsOpenOnTheDefaultTabFolder)
{
    TestDir d;
    d.dir("start");
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const struct {
        const char *what;
        QVariant setting;
        QString shown;
    } cases[] = {
        {"the default tab folder", d.abs("start"), d.abs("start")},
        {"home without one", QVariant(), QDir::homePath()},
    };
    OmbrixAppController controller;   // with the application's own hooks
    for (const auto &c : cases) {
        if (c.setting.isValid())
            defaults.setObject(kZKDefaultTabPath, c.setting);
        else
            defaults.removeObjectForKey(kZKDefaultTabPath);
        const QList<QWidget *> before = ZKRevealer::browserWindows(false);
        controller.hooks().openNewBrowserWindow();
        QList<QWidget *> after = ZKRevealer::browserWindows(false);
        for (QWidget *w : before)
            after.removeAll(w);
        ASSERT_EQ(after.size(), 1) << c.what;
        auto *document = dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(after.first()));
        ASSERT_TRUE(document && document->browser()) << c.what;
        const ZKFileServerRequestPtr shown = document->browser()->serverRequest();
        EXPECT_EQ(shown && shown->directory() ? shown->directory()->path() : QString(), c.shown) << c.what;
        document->setTerminating(true);
        document->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    defaults.removeObjectForKey(kZKDefaultTabPath);
}

TEST(AppControllerLaunch, CompressionFormatOutsideItsRangeOrNotANumberBecomesOne)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const struct {
        QVariant stored;
        qint64 expected;
    } cases[] = {
        {QVariant(), 1}, {qint64(0), 1}, {qint64(20), 1}, {qint64(-3), 1}, {qint64(1), 1}, {qint64(19), 19}, {qint64(7), 7},
        {QStringLiteral("7"), 1}, {QStringLiteral("zip"), 1}, {true, 1},
    };
    for (const auto &c : cases) {
        defaults.removeObjectForKey(kZKDefaultCompressionFormat);
        defaults.setObject(kZKDefaultCompressionFormat, c.stored);
        OmbrixAppController::repairCompressionFormat(defaults);
        EXPECT_EQ(defaults.objectForKey(kZKDefaultCompressionFormat).toLongLong(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(AppControllerOpen, RequestsBeforeStartUpWaitAndABurstIsRevealedOnce)
{
    TestDir d;
    const QString a = d.file(QStringLiteral("a.txt")), b = d.file(QStringLiteral("b.txt")), c = d.file(QStringLiteral("c.txt"));
    Launch l;
    l.controller.openFiles({a});
    l.controller.openFiles({b});
    // The timer fires before start-up is done: the items stay queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l.controller.isRevealTimerArmed(); }));
    EXPECT_TRUE(l.reveals.isEmpty());
    EXPECT_EQ(l.controller.revealedDescs().size(), 2);
    l.controller.launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l.reveals.isEmpty(); }));
    EXPECT_EQ(l.reveals, (QList<QStringList>{{a, b}}));
    EXPECT_TRUE(l.controller.revealedDescs().isEmpty());

    // After start-up: three requests in a row are revealed together, once.
    l.reveals.clear();
    l.controller.openFiles({a});
    l.controller.openFiles({b, c});
    l.controller.openFiles({c});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !l.reveals.isEmpty(); }));
    EXPECT_FALSE(l.controller.isRevealTimerArmed());
    EXPECT_EQ(l.reveals, (QList<QStringList>{{a, b, c, c}}));
}

TEST(AppControllerQuit, TheQuitCommandAsksAndTheSuppressedQuestionIsNotAskedAgain)
{
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kDisableWarnOnQuit);
    {
        Launch l;
        l.controller.launch();
        l.controller.terminateAction();
        ASSERT_EQ(l.alerts.size(), 1);
        EXPECT_EQ(l.alerts[0].message, QStringLiteral("Are you sure you want to quit Ombrix?"));
        EXPECT_EQ(l.alerts[0].buttons, (QStringList{QStringLiteral("Quit"), QStringLiteral("Cancel")}));
        EXPECT_EQ(l.alerts[0].suppressionKey, kDisableWarnOnQuit);
        EXPECT_FALSE(l.controller.hasTerminated());
        l.alerts[0].finish(1, false);   // Cancel
        EXPECT_FALSE(l.controller.hasTerminated());

        l.controller.terminateAction();
        ASSERT_EQ(l.alerts.size(), 2);
        bool attemptingWhileSaving = false;
        l.controller.setWillTerminateSaver([&] { attemptingWhileSaving = OmbrixAppController::attemptingToTerminate(); });
        l.alerts[1].finish(0, true);   // Quit, and do not ask again
        EXPECT_TRUE(l.controller.hasTerminated());
        EXPECT_TRUE(attemptingWhileSaving);
        EXPECT_FALSE(OmbrixAppController::attemptingToTerminate());
    }
    Launch again;
    again.controller.launch();
    again.controller.terminateAction();
    EXPECT_TRUE(again.alerts.isEmpty());
    EXPECT_TRUE(again.controller.hasTerminated());
    EXPECT_EQ(again.record.last(), QStringLiteral("save windows"));
}

TEST(AppControllerQuit, WhileAnOperationRunsEveryRequestIsRefusedWithOnlyTheRefusal)
{
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kDisableWarnOnQuit);
    Launch l;
    l.controller.launch();
    {
        RunningOperation copy;
        l.controller.terminateAction();       // the Quit command
        EXPECT_FALSE(l.controller.requestTermination());   // the last window closing, a logout
        ASSERT_EQ(l.alerts.size(), 2);
        for (const ZKSimpleAlert::Alert &a : l.alerts) {
            EXPECT_EQ(a.message, QStringLiteral("Ombrix cannot be quit because an operation is in progress."));
            EXPECT_EQ(a.buttons, QStringList{QStringLiteral("OK")});
        }
        EXPECT_FALSE(l.controller.hasTerminated());
        EXPECT_FALSE(l.record.contains(QStringLiteral("save windows")));
    }
    EXPECT_TRUE(l.controller.requestTermination());
    EXPECT_TRUE(l.controller.hasTerminated());
}

TEST(AppControllerQuit, AnEndBeforeStartUpKeepsTheStoredWindows)
{
    Launch l;
    l.controller.terminateNow();
    EXPECT_TRUE(l.controller.hasTerminated());
    EXPECT_FALSE(l.record.contains(QStringLiteral("save windows")));
}

// A window whose delegate is a browser window document, as the revealer tells them.
struct BrowserDocumentStandIn : ZKResponder, ZKBrowserWindowDocumentKind {
    QWidget *window() const override { return nullptr; }
    bool selectTabWithDesc(const ZKFileDescPtr &, const ZKFileDescList &) override { return false; }
    void showTabWithDesc(const ZKFileDescPtr &, const ZKFileDescList &, bool) override {}
};

TEST(AppControllerReopen, RulesOfActivate)
{
    struct Case {
        const char *name;
        bool otherShown;
        bool browserShown;
        bool browserMinimized;
        int newWindows;
        bool browserComesBack;
    };
    const Case cases[] = {
        {"nothing shown", false, false, false, 1, false},
        {"only a browser window, minimised", false, true, true, 1, false},
        {"another window shown, a browser minimised", true, true, true, 0, true},
        {"another window shown, no browser", true, false, false, 1, false},
        {"a browser window shown", true, true, false, 0, true},
    };
    for (const Case &c : cases) {
        Launch l;
        l.controller.launch();
        l.documentWindowShown = c.browserShown && !c.browserMinimized;
        QWidget other;
        BrowserDocumentStandIn document;
        QWidget browser;
        ZKResponderChain::setWindowDocument(&browser, &document);
        if (c.otherShown)
            other.show();
        if (c.browserShown)
            c.browserMinimized ? browser.showMinimized() : browser.show();
        l.newWindows = 0;
        l.controller.applicationShouldHandleReopen();
        EXPECT_EQ(l.newWindows, c.newWindows) << c.name;
        if (c.browserComesBack) {
            EXPECT_FALSE(browser.isMinimized()) << c.name;
        }
        ZKResponderChain::setWindowDocument(&browser, nullptr);
    }
}

TEST(AppControllerReopen, NothingBeforeStartUpIsDone)
{
    Launch l;
    l.controller.applicationShouldHandleReopen();
    EXPECT_EQ(l.newWindows, 0);
}

// Records what the revealer is asked.
struct RecordingRevealer : ZKRevealer {
    QStringList calls;
    bool doOpenItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior b) override
    {
        calls << QStringLiteral("open %1 %2").arg(descs.value(0)->name()).arg(int(b));
        return true;
    }
    void doRevealItem(const ZKFileDescPtr &folder, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior b) override
    {
        calls << QStringLiteral("reveal %1 %2").arg(folder->name()).arg(int(b));
    }
    void doRevealParentAndSelectItems(const ZKFileDescList &items, const ZKRevealParametersPtr &, QWidget *, ZKRevealBehavior b) override
    {
        for (const ZKFileDescPtr &item : items)
            calls << QStringLiteral("reveal %1 %2").arg(item->name()).arg(int(b));
    }
    void doShowParentAndSelectItem(const ZKFileDescPtr &, quint16, QWidget *, bool) override {}
};

TEST(AppControllerOpen, OpenFileRevealsFoldersApplicationsAudioAndVideoAndOpensTheRest)
{
    TestDir d;
    d.dir(QStringLiteral("Folder"));
    d.file(QStringLiteral("tool.desktop"), "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n");
    d.file(QStringLiteral("song.mp3"), QByteArray("ID3") + QByteArray(64, '\0'));
    d.file(QStringLiteral("clip.mp4"), QByteArray(64, '\0'));
    d.file(QStringLiteral("notes.txt"), "notes");
    auto revealer = std::make_shared<RecordingRevealer>();
    ZKRevealer::setSharedInstance(revealer);
    Launch l;
    EXPECT_FALSE(l.controller.openFile(d.abs(QStringLiteral("notes.txt")), ZKRevealBehaviorNewWindow));   // before start-up
    l.controller.launch();
    const struct {
        const char *item;
        bool answer;
        const char *call;
    } cases[] = {
        {"Folder", true, "reveal Folder 2"},
        {"tool.desktop", true, "reveal tool.desktop 2"},
        {"song.mp3", true, "reveal song.mp3 2"},
        {"clip.mp4", true, "reveal clip.mp4 2"},
        {"notes.txt", true, "open notes.txt 2"},
        {"missing", false, nullptr},
    };
    for (const auto &c : cases) {
        revealer->calls.clear();
        EXPECT_EQ(l.controller.openFile(d.abs(QString::fromLatin1(c.item)), ZKRevealBehaviorNewWindow), c.answer) << c.item;
        EXPECT_EQ(revealer->calls, c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList()) << c.item;
    }
    ZKRevealer::setSharedInstance(nullptr);
}

TEST(AppControllerVolumes, MountedServersAreKeptNewestFirstOnceAndWithoutPasswords)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kQOConnectToServerURLs);
    for (const char *url : {"smb://ann:secret@nas/share", "nfs://filer/export", "smb://ann@nas/share", "sftp://bob:pw@host/home"})
        OmbrixAppController::addMountedURL(QUrl(QString::fromLatin1(url)));
    EXPECT_EQ(defaults.stringArrayForKey(kQOConnectToServerURLs),
              (QStringList{QStringLiteral("sftp://bob@host/home"), QStringLiteral("smb://ann@nas/share"), QStringLiteral("nfs://filer/export")}));
}

} // namespace
