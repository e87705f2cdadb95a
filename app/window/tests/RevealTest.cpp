// Where folders are shown, in real browser windows and tabs: the reveal behaviours, the tab search
// over the active panes, grouping items by folder, several folders opened at once, and the alert
// for a folder that may not be listed.

#include "OpenDocument.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKBrowserRevealer.h"
#include "ZKCombiView.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"
#include "ZKTabbedBrowserView.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString folderShownBy(Browser *browser)
{
    const ZKFileServerRequestPtr r = browser ? browser->serverRequest() : nullptr;
    return r && r->directory() ? r->directory()->path() : QString();
}

QStringList selectedNames(Browser *browser)
{
    QStringList out;
    for (const ZKFileDescPtr &d : browser->selectedDescs(false))
        out << d->name();
    out.sort();
    return out;
}

struct RevealTest : ::testing::Test {
    TestDir d;
    QList<ZKSimpleAlert::Alert> alerts;
    std::vector<std::unique_ptr<OpenDocument>> documents;

    void SetUp() override
    {
        ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
        ZKFileBrowserDocument::installTabHandlers();
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        for (const char *name : {"A/x.txt", "A/z.txt", "B/y.txt", "C/c.txt", "F/a.txt"})
            d.file(QString::fromLatin1(name), "t");
    }
    void TearDown() override
    {
        // Windows the revealer opened are closed with the test's own.
        for (QWidget *window : ZKRevealer::browserWindows(false))
            if (auto *w = qobject_cast<QOBrowserWindow *>(window)) {
                if (auto *doc = dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::documentWithWindow(w)))
                    doc->setTerminating(true);
                w->closeWithoutAsking();
            }
        documents.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker(nullptr);
        ZKSimpleAlert::setPresenter({});
        ZKRevealer::setSharedInstance(nullptr);
    }

    ZKFileDescPtr desc(const QString &rel) { return ZKFileDesc::descNoResolve(d.abs(rel)); }

    // A shown browser window whose first tab shows `folder`.
    ZKFileBrowserDocument *window(const QString &folder)
    {
        documents.push_back(std::make_unique<OpenDocument>(true));
        ZKFileBrowserDocument *doc = documents.back()->doc;
        doc->showFolder(desc(folder));
        EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(doc->browser()) == d.abs(folder); }, 10000));
        return doc;
    }
    void addTab(ZKFileBrowserDocument *doc, const QString &folder)
    {
        doc->activeTabs()->addBrowser(ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(desc(folder)), 0, {}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(doc->browser()) == d.abs(folder); }, 10000));
    }
    void activate(ZKFileBrowserDocument *doc)
    {
        doc->browserWindow()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(doc->browserWindow()));
    }
    QStringList tabFolders(ZKFileBrowserDocument *doc) const
    {
        QStringList out;
        ZKTabbedBrowserViewMgr *tabs = doc->activeTabs();
        for (qsizetype i = 0; i < tabs->numberOfTabs(); ++i) {
            const ZKFileServerRequestPtr r = tabs->tabAtIndex(i)->serverRequest();
            out << (r && r->directory() ? QDir(r->directory()->path()).dirName() : QStringLiteral("-"));
        }
        return out;
    }
    bool waitSelected(Browser *browser, const QStringList &names)
    {
        return QTest::qWaitFor([&] { return selectedNames(browser) == names; }, 10000);
    }
};

} // namespace

TEST_F(RevealTest, TabSearchFindsTheActivePanesOfTheWindowsTheBehaviourAllows)
{
    ZKFileBrowserDocument *back = window(QStringLiteral("C"));
    ZKFileBrowserDocument *front = window(QStringLiteral("A"));
    addTab(front, QStringLiteral("B"));
    activate(front);

    // Behaviour 0 without a window: the front window's tab that shows A is selected with the file.
    ZKRevealer::revealItem(desc(QStringLiteral("A/x.txt")), nullptr, ZKRevealBehaviorThisBrowser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return front->activeTabs()->selectedIndex() == 0; }, 5000));
    EXPECT_TRUE(waitSelected(front->browser(), {"x.txt"}));
    EXPECT_EQ(tabFolders(front), (QStringList{"A", "B"}));
    EXPECT_EQ(folderShownBy(back->browser()), d.abs("C"));

    // Behaviour 1 finds the background window's tab and brings that window to the front.
    ZKRevealer::revealItem(desc(QStringLiteral("C/c.txt")), nullptr, ZKRevealBehaviorAnyWindow);
    EXPECT_TRUE(QTest::qWaitForWindowActive(back->browserWindow()));
    EXPECT_TRUE(waitSelected(back->browser(), {"c.txt"}));
    EXPECT_EQ(tabFolders(front), (QStringList{"A", "B"}));

    // Behaviour 0 does not look at a background window: the active browser shows C itself.
    activate(front);
    ZKRevealer::revealItem(desc(QStringLiteral("C")), nullptr, ZKRevealBehaviorThisBrowser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(front->browser()) == d.abs("C"); }, 5000));
    EXPECT_EQ(tabFolders(front), (QStringList{"C", "B"}));
    EXPECT_TRUE(front->browserWindow()->isActiveWindow());
    EXPECT_EQ(ZKRevealer::browserWindows(false).size(), 2);
}

// The browser the commands act on is the current browser of the active browser window, as the
// window layer's lookup answers it: it follows the active window and its selected tab, and without
// the lookup no window shows a browser until a new window's hub installs it again.
TEST_F(RevealTest, TheActiveBrowserFollowsTheActiveWindowThroughTheWindowLayersLookup)
{
    ZKFileBrowserDocument *back = window(QStringLiteral("C"));
    ZKFileBrowserDocument *front = window(QStringLiteral("A"));
    addTab(front, QStringLiteral("B"));
    for (ZKFileBrowserDocument *active : {front, back, front}) {
        activate(active);
        for (bool browserWindowsOnly : {true, false})
            EXPECT_EQ(ZKRevealer::activeBrowser(browserWindowsOnly), active->browser()) << browserWindowsOnly;
        EXPECT_EQ(ZKRevealer::activeBrowserWindow(), active->browserWindow());
    }
    EXPECT_EQ(folderShownBy(ZKRevealer::activeBrowser(true)), d.abs("B"));
    front->activeTabs()->selectTabAtIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(ZKRevealer::activeBrowser(true)) == d.abs("A"); }, 5000));

    ZKRevealer::setBrowserLookup(nullptr);
    EXPECT_EQ(ZKRevealer::activeBrowser(true), nullptr);
    EXPECT_EQ(ZKRevealer::activeBrowser(false), nullptr);
    EXPECT_EQ(ZKRevealer::activeBrowserWindow(), nullptr);
    ZKFileBrowserDocument *third = window(QStringLiteral("F"));
    activate(third);
    EXPECT_EQ(ZKRevealer::activeBrowser(true), third->browser());
    EXPECT_EQ(ZKRevealer::activeBrowserWindow(), third->browserWindow());
}

TEST_F(RevealTest, TabBehavioursReuseAnyWindowsTabOrAddOneToTheActiveWindow)
{
    ZKFileBrowserDocument *other = window(QStringLiteral("B"));
    ZKFileBrowserDocument *front = window(QStringLiteral("A"));
    activate(front);

    // A tab of another window that shows the folder is taken; nothing is added.
    for (const ZKRevealBehavior behavior : {ZKRevealBehaviorNewTab, ZKRevealBehaviorTabOrNewTab}) {
        activate(front);
        ZKRevealer::revealItem(desc(QStringLiteral("B")), nullptr, behavior);
        EXPECT_TRUE(QTest::qWaitForWindowActive(other->browserWindow()));
        EXPECT_EQ(tabFolders(other), QStringList{"B"});
        EXPECT_EQ(tabFolders(front), QStringList{"A"});
    }
    // A folder no tab shows: a new tab in the active window, for both behaviours.
    activate(front);
    ZKRevealer::revealItem(desc(QStringLiteral("C/c.txt")), nullptr, ZKRevealBehaviorNewTab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabFolders(front) == QStringList({"A", "C"}); }, 5000));
    EXPECT_TRUE(waitSelected(front->browser(), {"c.txt"}));
    activate(front);
    ZKRevealer::revealItem(desc(QStringLiteral("F")), nullptr, ZKRevealBehaviorTabOrNewTab);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabFolders(front) == QStringList({"A", "C", "F"}); }, 5000));
    EXPECT_EQ(ZKRevealer::browserWindows(false).size(), 2);
}

TEST_F(RevealTest, NewWindowAndTheFallback)
{
    ZKFileBrowserDocument *front = window(QStringLiteral("A"));
    activate(front);
    struct Case {
        int behavior;
        int windowsAfter;
    };
    // Behaviour 2 opens a window even though one shows the folder; an unknown behaviour brings
    // the window that shows it forward instead.
    for (const Case &c : {Case{ZKRevealBehaviorNewWindow, 2}, Case{7, 2}}) {
        ZKRevealer::revealItem(desc(QStringLiteral("A/z.txt")), nullptr, ZKRevealBehavior(c.behavior));
        EXPECT_EQ(ZKRevealer::browserWindows(false).size(), c.windowsAfter) << c.behavior;
    }
    // Nothing shows F: the fallback opens a window on it.
    ZKRevealer::revealItem(desc(QStringLiteral("F")), nullptr, ZKRevealBehavior(7));
    const QList<QWidget *> windows = ZKRevealer::browserWindows(false);
    ASSERT_EQ(windows.size(), 3);
    bool shown = false;
    for (QWidget *w : windows)
        if (auto *doc = dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::documentWithWindow(w)))
            shown = shown || QTest::qWaitFor([&] { return folderShownBy(doc->browser()) == d.abs("F"); }, 5000);
    EXPECT_TRUE(shown);
}

TEST_F(RevealTest, ItemsAreGroupedByFolderAndLaterFoldersOpenInTabs)
{
    ZKUserDefaults::standardUserDefaults().setInteger(kRevealInOmbrixBehaviorPrefKey, 0);
    ZKFileBrowserDocument *front = window(QStringLiteral("C"));
    activate(front);

    ZKRevealer::revealParentAndSelectItems({desc("A/x.txt"), desc("B/y.txt"), desc("A/z.txt")}, nullptr,
                                           front->browserWindow(), ZKRevealBehaviorThisBrowser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabFolders(front) == QStringList({"A", "B"}); }, 5000))
        << tabFolders(front).join(',').toStdString();
    EXPECT_TRUE(waitSelected(front->browser(), {"y.txt"}));
    front->activeTabs()->selectTabAtIndex(0);
    EXPECT_TRUE(waitSelected(front->browser(), {"x.txt", "z.txt"}));

    // A folder named in the list is shown without a selection, unless items in it come later.
    struct Case {
        ZKFileDescList items;
        QStringList selected;
    };
    for (const Case &c : {Case{{desc("F/a.txt"), desc("F")}, {}}, Case{{desc("F"), desc("F/a.txt")}, {"a.txt"}}}) {
        front->activeTabs()->selectTabAtIndex(0);
        ZKRevealer::revealParentAndSelectItems(c.items, nullptr, front->browserWindow(), ZKRevealBehaviorThisBrowser);
        EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(front->browser()) == d.abs("F"); }, 5000));
        EXPECT_TRUE(waitSelected(front->browser(), c.selected)) << selectedNames(front->browser()).join(',').toStdString();
        EXPECT_EQ(tabFolders(front).size(), 2);
    }
}

TEST_F(RevealTest, SeveralFoldersOpenedTogetherEachGetATab)
{
    ZKFileBrowserDocument *front = window(QStringLiteral("C"));
    activate(front);
    ZKRevealer::openItems({desc("A"), desc("B"), desc("F")}, nullptr, front->browserWindow(), ZKRevealBehaviorThisBrowser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabFolders(front) == QStringList({"A", "B", "F"}); }, 5000))
        << tabFolders(front).join(',').toStdString();

    // With the reveal preference set to windows, the later folders open in windows of their own.
    ZKUserDefaults::standardUserDefaults().setInteger(kRevealInOmbrixBehaviorPrefKey, 1);
    ZKRevealer::openItems({desc("C"), desc("A")}, nullptr, front->browserWindow(), ZKRevealBehaviorThisBrowser);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(front->browser()) == d.abs("C"); }, 5000));
    EXPECT_EQ(ZKRevealer::browserWindows(false).size(), 2);
}

TEST_F(RevealTest, AFolderThatMayNotBeListedIsOnlyReported)
{
    d.dir(QStringLiteral("locked"));
    d.setMode(QStringLiteral("locked"), 0700);
    ZKFileBrowserDocument *front = window(QStringLiteral("C"));
    activate(front);
    runAsUnprivileged([&] {
        ZKRevealer::revealItem(desc(QStringLiteral("locked")), nullptr, front->browserWindow());
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message,
                  QStringLiteral("The folder \"locked\" cannot be opened because you don't have permission to see its contents."));
        EXPECT_TRUE(alerts[0].window.isNull());
        QTest::qWait(0);
        EXPECT_EQ(folderShownBy(front->browser()), d.abs("C"));
        EXPECT_EQ(ZKRevealer::browserWindows(false).size(), 1);
    });
}

// A window is made with the folder it is for: its first tab shows it, and a window made after it
// without one shows the default folder.
TEST_F(RevealTest, ANewWindowShowsItsOwnRequestAndTheNextOneTheDefaultFolder)
{
    ZKUserDefaults::standardUserDefaults().setObject(kZKDefaultTabPath, d.abs("C"));
    QWidget *made = ZKNextRequestInBrowserMgr::sharedInstance().makeDocumentWithRequest(
        ZKFileServerRequest::requestWithDirectory(desc(QStringLiteral("B"))), false, true);
    auto *forB = made ? dynamic_cast<ZKFileBrowserDocument *>(ZKRevealer::documentWithWindow(made)) : nullptr;
    ASSERT_NE(forB, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(forB->browser()) == d.abs("B"); }, 10000));
    EXPECT_EQ(forB->activeTabs()->numberOfTabs(), 1);

    documents.push_back(std::make_unique<OpenDocument>(true));
    ZKFileBrowserDocument *plain = documents.back()->doc;
    EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(plain->browser()) == d.abs("C"); }, 10000));
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKDefaultTabPath);
}
