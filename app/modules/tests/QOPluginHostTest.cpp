// The module host of a window, with the test module Probepane in real windows: which browser
// changes reach the modules of each kind of host, what the host's own events are (a key window for
// the inspector, a renamed item for an info host), and the lock of a sole pane.

#include "QOModuleBrowserAccess.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginHost.h"
#include "QOPluginLoader.h"
#include "ProbepaneFixture.h"
#include "TestDir.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"

#include <QFileInfo>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The browsers as the test sets them: one layout and one current browser for every window.
class TestBrowsers : public QOModuleBrowserAccess {
public:
    TestBrowsers() { install(this); }
    ~TestBrowsers() override { install(nullptr); }
    DualLayout dualLayout(QWidget *) const override { return layout; }
    quint16 currentBrowserID(QWidget *) const override { return current; }
    ZKFileDescList selection(QWidget *, quint16 browserID) override { return {ZKFileDesc::descNoResolve(QStringLiteral("/recorded/%1").arg(browserID))}; }
    ZKFileDescList selectionFromUI(QWidget *, quint16 browserID) override { return {ZKFileDesc::descNoResolve(QStringLiteral("/shown/%1").arg(browserID))}; }
    ZKFileDescList displayedItems(QWidget *, quint16) override { return {}; }
    ZKFileDescPtr directory(QWidget *, quint16) override { return nullptr; }
    ZKFileDescPtr rootDirectory(QWidget *, quint16) override { return nullptr; }
    void setSelection(const ZKFileDescList &, bool, QWidget *, quint16) override {}
    bool setServerRequest(const ZKFileServerRequestPtr &request, QWidget *, quint16 browserID) override
    {
        requests << std::make_pair(request, browserID);
        return true;
    }
    void compressItems(const ZKFileDescList &items, QWidget *) override { compressed << items; }
    QList<std::pair<ZKFileServerRequestPtr, quint16>> requests;
    QList<ZKFileDescList> compressed;
    DualLayout layout;
    quint16 current = 1;
};

class InspectorDocument : public ZKResponder, public QOInspectorDocument {
};

class ModuleHost : public ProbepaneFixture {
protected:
    // A pane of the module registered with the host, its first selection heard and forgotten.
    std::unique_ptr<QOModulePluginWrapper> probe(QOPluginHost &host, quint16 browserID = 0, bool locked = false)
    {
        auto w = makeProbe(browserID, &host, false, locked);
        if (w) {
            host.addModulePlugin(w.get());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !events(w.get()).isEmpty(); }, 5000));
            forgetEvents(w.get());
        }
        return w;
    }
    static void postState(QWidget *window, qint64 event, quint16 browserID)
    {
        ZKNotificationCenter::defaultCenter().post(kZKBrowserStateChangedNotificationName, window,
                                                   {{QStringLiteral("event"), event}, {QStringLiteral("browserID"), browserID}});
    }

    TestBrowsers browsers;
};

} // namespace

TEST_F(ModuleHost, EachRegistryEventBecomesItsOneBitForTheModulesOfThatWindow)
{
    QWidget windowA, windowB;
    QOPluginHost hostA(&windowA), hostB(&windowB);
    auto a = probe(hostA), b = probe(hostB);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(hostA.modulePlugins(), QList<QOModulePluginWrapper *>{a.get()});
    const struct {
        qint64 event;
        const char *heard;   // by a pane following the current browser 1, single browser
    } cases[] = {{0, "2:1"}, {1, "1:1"}, {2, "4:1"}, {3, "8:1"}, {7, nullptr}, {-1, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        postState(&windowA, c.event, 1);
        EXPECT_EQ(events(a.get()), c.heard ? QStringList{QString::fromLatin1(c.heard)} : QStringList());
        EXPECT_TRUE(events(b.get()).isEmpty()) << "another window's change";
        a->mainViewController()->setProperty("browserEvents", QStringList());
    }
    // A notification without its numbers is no event.
    ZKNotificationCenter::defaultCenter().post(kZKBrowserStateChangedNotificationName, &windowA, {});
    EXPECT_TRUE(events(a.get()).isEmpty());
}

TEST_F(ModuleHost, AnEventOfTheOtherBrowserReachesOnlyPanesThatFollowIt)
{
    browsers.layout.dual = true;
    browsers.current = 1;
    QWidget window;
    QOPluginHost host(&window);
    auto follower = probe(host, 0), second = probe(host, 2), first = probe(host, 1);
    ASSERT_TRUE(follower && second && first);
    postState(&window, 0, 2);   // the folder of the second browser, the first being current
    EXPECT_TRUE(events(follower.get()).isEmpty());
    EXPECT_EQ(events(second.get()), QStringList{"2:2"});
    EXPECT_TRUE(events(first.get()).isEmpty());
    EXPECT_TRUE(host.isDualBrowserMode());
    EXPECT_FALSE(host.isDualBrowserSwapped());
    // While modules are registered, the recorded selection; the browser's own only before.
    EXPECT_EQ(host.selectedItemsInWindow(nullptr, 2).value(0)->path(), QStringLiteral("/recorded/2"));
    QWidget empty;
    QOPluginHost bare(&empty);
    EXPECT_EQ(bare.selectedItemsInWindow(nullptr, 2).value(0)->path(), QStringLiteral("/shown/2"));
}

TEST_F(ModuleHost, AnInfoHostsModulesHearOnlyOfItsItemsChangingOnDisk)
{
    const QString a = dir.file(QStringLiteral("items/a.txt"), "a");
    const QString b = dir.file(QStringLiteral("items/b.txt"), "b");
    QWidget window, browserWindow;
    QOPluginHost host(&window, {ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(b)});
    EXPECT_TRUE(host.hostsInfoModules());
    EXPECT_FALSE(host.hostsInspectorModules());
    auto w = probe(host, 2);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isInfoModule());
    // Its items, whatever is asked, while a browser shows others.
    for (quint16 id : {0, 1, 2}) {
        const ZKFileDescList items = host.selectedItemsInWindow(&browserWindow, id);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items.at(0)->path(), a);
    }
    postState(&window, 1, 0);
    postState(&browserWindow, 1, 0);
    EXPECT_TRUE(events(w.get()).isEmpty()) << "browser changes are not its modules'";
    ASSERT_TRUE(QFile::rename(a, dir.abs(QStringLiteral("items/renamed.txt"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return events(w.get()).contains(QStringLiteral("1:0")); }, 5000));
}

// A window whose document is the inspector's: its host follows every window.
TEST_F(ModuleHost, AnInspectorHearsEveryWindowAndAKeyWindowAndLocksItsSolePane)
{
    QWidget inspectorWindow, browserWindow;
    InspectorDocument document;
    ZKResponderChain::setWindowDocument(&inspectorWindow, &document);
    QOPluginHost host(&inspectorWindow);
    EXPECT_TRUE(host.hostsInspectorModules());
    EXPECT_FALSE(host.hostsInfoModules());

    // The sole pane: locked, its lock control off; a second gives the first its own lock back;
    // a third leaves the others alone; down to one, it is locked again.
    auto first = probe(host, 0, false);
    ASSERT_NE(first, nullptr);
    const QOPluginSettingsPtr &s1 = first->settings();
    EXPECT_TRUE(s1->locksModule());
    EXPECT_TRUE(s1->disablesLocking());
    EXPECT_FALSE(s1->wasLocked());
    auto second = probe(host, 0, true);
    EXPECT_FALSE(s1->locksModule());
    EXPECT_FALSE(s1->disablesLocking());
    second->settings()->setLocksModule(false);
    auto third = probe(host, 0, true);
    EXPECT_FALSE(second->settings()->locksModule()) << "the user's choice for the second stays";
    host.removeModulePlugin(third.get());
    host.removeModulePlugin(first.get());
    EXPECT_TRUE(second->settings()->locksModule());
    EXPECT_TRUE(second->settings()->disablesLocking());
    EXPECT_FALSE(second->settings()->wasLocked());
    second->mainViewController()->setProperty("browserEvents", QStringList());

    // Any window's browser change, and any window becoming key.
    postState(&browserWindow, 1, 1);
    EXPECT_EQ(events(second.get()), QStringList{"1:1"});
    second->mainViewController()->setProperty("browserEvents", QStringList());
    browserWindow.show();
    browserWindow.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events(second.get()).contains(QStringLiteral("7:0")); }, 5000));
    ZKResponderChain::setWindowDocument(&inspectorWindow, nullptr);
}

TEST_F(ModuleHost, ABrowserWindowsHostNeverTouchesALockAndForgetsAWrapperThatGoes)
{
    QWidget window;
    QOPluginHost host(&window);
    EXPECT_FALSE(host.hostsInfoModules() || host.hostsInspectorModules());
    auto first = probe(host, 0, false);
    EXPECT_FALSE(first->settings()->locksModule());
    EXPECT_FALSE(first->settings()->disablesLocking());
    auto second = probe(host, 0, true);
    host.removeModulePlugin(second.get());
    EXPECT_TRUE(second->settings()->locksModule());
    EXPECT_FALSE(first->settings()->locksModule());
    first.reset();
    EXPECT_TRUE(host.modulePlugins().isEmpty());
    postState(&window, 1, 0);   // nothing left to tell, nothing reached
}

TEST_F(ModuleHost, ASearchGoesToTheNamedBrowserOfAWindowAndNothingIsAskedForNothing)
{
    const ZKSpotlightPredicatePtr predicate =
        ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("report"), {ZKFileDesc::descNoResolve(dir.path())}, false);
    ASSERT_NE(predicate, nullptr);
    QWidget window;
    QOPluginHost host(&window);
    host.searchWithPrecidate(predicate, nullptr, 2);
    host.searchWithPrecidate(nullptr, &window, 2);
    EXPECT_TRUE(browsers.requests.isEmpty());
    host.searchWithPrecidate(predicate, &window, 2);
    ASSERT_EQ(browsers.requests.size(), 1);
    EXPECT_EQ(browsers.requests.first().first->type(), ZKFileServerRequest::Spotlight);
    EXPECT_EQ(browsers.requests.first().first->spotlightPredicate()->string(), QStringLiteral("report"));
    EXPECT_EQ(browsers.requests.first().second, 2);

    // Compressing nothing asks nothing.
    host.compressItems({}, &window);
    EXPECT_TRUE(browsers.compressed.isEmpty());
    host.compressItems({ZKFileDesc::descNoResolve(dir.path())}, &window);
    EXPECT_EQ(browsers.compressed.size(), 1);
}
