// A browser view controller over real folders, listed by the real listing engine, and the events
// it reports to its window's hub, in order.

#include "HubRecorder.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKViewOptionsMgr.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct BrowserInWindow {
    QWidget window;
    TestWindowDocument doc;
    std::unique_ptr<ZKCurrentBrowserMgr> hub = ZKCurrentBrowserMgr::browserMgr(&window);
    TestBrowserController *vc;
    Browser browser{1};
    HubRecorder rec{&window};

    explicit BrowserInWindow(int style = ZKBrowserViewStyleList)
    {
        auto controller = std::make_unique<TestBrowserController>(1, style);
        vc = controller.get();
        vc->containingView()->setParent(&window);
        browser.setBrowserView(std::move(controller));
        doc.hub = hub.get();
        doc.current = &browser;
        doc.browsers = {&browser};
        ZKResponderChain::setWindowDocument(&window, &doc);
    }
    ~BrowserInWindow() { ZKResponderChain::setWindowDocument(&window, nullptr); }

    // Shows the folder and waits until its listing is shown and its events are out.
    void open(const QString &path, const QStringList &expected)
    {
        vc->setNewRequestAndViewOptions(requestFor(path), nullptr);
        waitFor(expected);
    }
    void waitFor(const QStringList &expected)
    {
        EXPECT_TRUE(waitUntil([&] { return rec.events.size() >= expected.size(); })) << qPrintable(rec.events.join(' '));
        // Nothing else follows on the next turns.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(rec.take(), expected);
    }
    void reloadAndWait(const QStringList &expected)
    {
        afterUpdate([&] { vc->dataMgr()->reloadRequest(vc->serverRequest()); }, expected);
    }
    // Does something that makes the listing arrive again, and waits for it and its events.
    template <class F>
    void afterUpdate(F change, const QStringList &expected)
    {
        const int before = vc->updates;
        change();
        ASSERT_TRUE(waitUntil([&] { return vc->updates > before; }));
        waitFor(expected);
    }
};

} // namespace

TEST(BrowserEvents, NewFolderReportsContentThenDisplayedItems)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    t.file("e/x");
    BrowserInWindow b;
    b.open(t.abs("d"), {"1:1", "3:1"});
    EXPECT_EQ(b.vc->rows.size(), 2);
    EXPECT_EQ(b.browser.numberOfVisibleItemsForDisplay(nullptr), 2u);
    EXPECT_TRUE(b.browser.containingDirectory()->isEqualToDesc(ZKFileDesc::descNoResolve(t.abs("d"))));

    // Another folder with as many items: content only; one with fewer: content and count.
    t.file("e/y");
    b.open(t.abs("e"), {"1:1"});
    t.file("f/only");
    b.open(t.abs("f"), {"1:1", "3:1"});
    // The same folder again without a selection: nothing at all.
    b.vc->setNewRequestAndViewOptions(requestFor(t.abs("f")), nullptr);
    b.waitFor({});
}

TEST(BrowserEvents, ReloadKeepsTheSelectionWithoutASelectionEvent)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    t.file("d/c");
    BrowserInWindow b;
    b.open(t.abs("d"), {"1:1", "3:1"});
    b.browser.selectDescs({ZKFileDesc::descNoResolve(t.abs("d/b"))}, false, false);
    EXPECT_EQ(b.rec.take(), QStringList{"2:1"});

    // A new item: the selection comes back by node, so only the count changes.
    t.file("d/new");
    b.reloadAndWait({"3:1"});
    EXPECT_EQ(b.vc->selectedNames(), QStringList{"b"});

    // A selected item that goes away: the rest stays selected and the change is reported.
    b.vc->selectVisibleIndexes({b.vc->indexOfName("a"), b.vc->indexOfName("c")}, true);
    EXPECT_EQ(b.rec.take(), QStringList{"2:1"});
    ASSERT_TRUE(QFile::remove(t.abs("d/c")));
    b.reloadAndWait({"2:1", "3:1"});
    EXPECT_EQ(b.vc->selectedNames(), (QStringList{"a", "b"}));
}

TEST(BrowserEvents, SelectionByDescriptorsWaitsForItemsNotListedYet)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    BrowserInWindow b;
    b.open(t.abs("d"), {"1:1", "3:1"});
    const ZKFileDescList wanted{ZKFileDesc::descNoResolve(t.abs("d/a")), ZKFileDesc::descNoResolve(t.abs("d/b")),
                                ZKFileDesc::descNoResolve(t.abs("d/later"))};
    b.browser.selectDescs(wanted, false, true);
    EXPECT_EQ(b.rec.take(), QStringList{"2:1"});
    EXPECT_EQ(b.vc->selectedNames(), (QStringList{"a", "b"}));

    // Selecting the one item already selected only scrolls to it.
    const int scrolls = b.vc->scrolls;
    b.browser.selectDescs({wanted[0]}, false, false);
    b.rec.take();
    b.browser.selectDescs({wanted[0]}, false, false);
    EXPECT_EQ(b.vc->scrolls, scrolls + 2);
    EXPECT_TRUE(b.rec.events.isEmpty());

    // The missing item appears: the whole selection is applied with the listing.
    t.file("d/later");
    b.reloadAndWait({"2:1", "3:1"});
    EXPECT_EQ(b.vc->selectedNames(), (QStringList{"a", "b", "later"}));
}

TEST(BrowserEvents, ShowingTheFolderAgainWithAnotherSelectionReplaysTheListing)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    BrowserInWindow b;
    b.open(t.abs("d"), {"1:1", "3:1"});
    auto request = requestFor(t.abs("d"));
    request->setSelectionSpec(ZKSelectionSpec::spec({ZKFileDesc::descNoResolve(t.abs("d/b"))}));
    const int updates = b.vc->updates;
    b.browser.setServerRequest(request);
    ASSERT_TRUE(waitUntil([&] { return b.vc->updates == updates + 1; }));
    b.waitFor({"2:1"});
    EXPECT_EQ(b.vc->selectedNames(), QStringList{"b"});
}

TEST(BrowserEvents, SortChangesReportTheSortOrderAndAHandSortGivesTheFolderItsOwnOptions)
{
    TestDir t;
    t.file("d/a-small", "1");
    t.file("d/b-big", QByteArray(5000, 'x'));
    t.dir("d/zdir");
    BrowserInWindow b;
    b.open(t.abs("d"), {"1:1", "3:1"});
    const QString key = ZKFileDesc::descNoResolve(t.abs("d"))->dictionaryKey();
    EXPECT_TRUE(ZKDirectoryAttributesStore::sharedInstance().useDefaultViewOptions(key, 1));
    int keyWindowPosts = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(NSWindowDidBecomeKeyNotification, &b.window,
        [&](const ZKNotification &) { ++keyWindowPosts; });

    // Only the smart-sort flag of the default options: a sort-order change too.
    const auto defaults = b.vc->viewOptionsModel();
    b.afterUpdate([&] { defaults->setSmartSort(!defaults->smartSort()); }, {"4:1"});

    const ZKSortDescriptors bySize{ZKSortDescriptor{ZKAttributeSize, false}};
    b.afterUpdate([&] { b.vc->updateToSortDescriptors(bySize, true); }, {"4:1"});
    EXPECT_EQ(b.vc->rows.first()->desc()->name(), QStringLiteral("b-big"));
    EXPECT_EQ(b.vc->syncedSort, bySize);
    EXPECT_FALSE(ZKDirectoryAttributesStore::sharedInstance().useDefaultViewOptions(key, 1));
    EXPECT_EQ(keyWindowPosts, 1);
    const auto own = b.vc->viewOptionsModel();
    EXPECT_EQ(own->sortOrder(), int(ZKAttributeSize));
    EXPECT_FALSE(ZKViewOptionsMgr::sharedInstance().isDefaultViewOption(own.get()));
    EXPECT_EQ(own->smartSort(), defaults->smartSort());   // a copy of the options in use

    // The next time the folder is opened it comes with its own sort, applied before its listing.
    t.file("e/x");
    b.vc->setNewRequestAndViewOptions(requestFor(t.abs("e")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return b.vc->rows.size() == 1; }));
    b.vc->setNewRequestAndViewOptions(requestFor(t.abs("d")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return b.vc->rows.size() == 3; }));
    EXPECT_EQ(b.vc->rows.first()->desc()->name(), QStringLiteral("b-big"));
}

TEST(BrowserEvents, SortingInTheColumnStyleLeavesTheFolderOnTheDefaults)
{
    TestDir t;
    t.file("d/a");
    BrowserInWindow b(ZKBrowserViewStyleColumn);
    b.open(t.abs("d"), {"1:1", "3:1"});
    const QString key = ZKFileDesc::descNoResolve(t.abs("d"))->dictionaryKey();
    b.vc->updateToSortDescriptors({ZKSortDescriptor{ZKAttributeDate, true}}, false);
    EXPECT_TRUE(ZKDirectoryAttributesStore::sharedInstance().useDefaultViewOptions(key, 1));
    EXPECT_TRUE(b.vc->hasCustomSortSettings());
    EXPECT_TRUE(ZKViewOptionsMgr::sharedInstance().isDefaultViewOption(b.vc->viewOptionsModel().get()));
}
