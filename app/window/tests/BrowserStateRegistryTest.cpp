// The browser-state registry over a window whose delegate is a stand-in: reports of one kind
// coalesced into one event, equal and reordered selections, a reload that changes nothing but the
// displayed items, a folder removed on disk, the current-browser switch, records gone with their
// window, and one folder watch for a selection in one folder.

#include "TestDir.h"
#include "ZKBrowserStateRegistry.h"
#include "ZKFileServerRequest.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKUserWindow.h"

#include <QDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Plays the window's delegate from plain tables keyed by browser ID, so a test changes the state
// first and then tells the registry about it. In the getters that look up a table, ID 0 stands for
// the current browser: with current at 2, asking for 0 reads entry 2. An ID with no entry gives an
// empty selection or a null request.
struct StandInDocument : ZKResponder, ZKBSMWindowDelegate {
    quint16 current = 1;
    QHash<quint16, ZKFileDescList> selections;
    QHash<quint16, ZKFileServerRequestPtr> requests;

    // Hands the selection over to be listed later, as the views do, rather than listing it at once.
    bool handsOver = false;
    // Mutable because the const getter counts its own calls; a test can then prove that the
    // selection was not asked for directly.
    mutable int listsAtOnce = 0;
    // Atomic because the listing function may run on another thread while the test reads the
    // counts on the main one.
    mutable std::atomic<int> listedOnTheMainThread{0}, listedElsewhere{0};

    quint16 currentStateNofication_browserID() const override { return current; }
    ZKFileDescList currentStateNofication_selection(quint16 id) const override
    {
        ++listsAtOnce;
        return selections.value(id ? id : current);
    }
    ZKSelectionHandOver currentStateNofication_selectionHandOver(quint16 id) const override
    {
        if (!handsOver)
            return ZKBSMWindowDelegate::currentStateNofication_selectionHandOver(id);
        // The list is copied here and captured by value, so a later change to the table cannot
        // alter or race with a listing still under way. The size is passed up front, which lets a
        // receiver know a selection is empty without running the function.
        const ZKFileDescList list = selections.value(id ? id : current);
        return ZKSelectionHandOver::later(list.size(), [this, list] {
            ++(ZKPerform::isMainThread() ? listedOnTheMainThread : listedElsewhere);
            return list;
        });
    }
    ZKFileServerRequestPtr currentStateNofication_fileServerRequest(quint16 id) const override
    {
        return requests.value(id ? id : current);
    }
    ZKFileServerRequestPtr currentStateNofication_rootFileServerRequest(quint16 id) const override
    {
        return currentStateNofication_fileServerRequest(id);
    }
    QRect currentStateNofication_frameForDesc(quint16, const ZKFileDescPtr &) const override { return {}; }
    // Constantly empty, yet a content report still yields event 2, so that event does not depend
    // on this list differing from the last one.
    ZKFileDescList currentStateNofication_displayedItems(quint16) const override { return {}; }
    void currentStateNofication_setSelection(quint16 id, const ZKFileDescList &descs, bool) override { selections[id] = descs; }
    void currentStateNofication_setFileServerRequest(quint16 id, const ZKFileServerRequestPtr &r) override { requests[id] = r; }
};

// Member order matters at teardown: the observation is declared last and so destroyed first,
// before the events list its callback writes to, and the window goes before the document and the
// registry.
struct RegistryFixture {
    TestDir dir;
    ZKBrowserStateRegistry registry;
    StandInDocument document;
    std::unique_ptr<ZKUserWindow> window = std::make_unique<ZKUserWindow>();
    QStringList events;   // "event:browserID"
    ZKObservation observation;

    RegistryFixture()
    {
        ZKResponderChain::setWindowDocument(window.get(), &document);
        // Observes without naming a sender, so the callback itself has to drop notifications that
        // belong to other windows.
        observation = ZKNotificationCenter::defaultCenter().addObserver(kZKBrowserStateChangedNotification, nullptr,
                                                                        [this](const ZKNotification &n) {
            if (n.object == window.get())
                events << QStringLiteral("%1:%2").arg(n.userInfo.value(QStringLiteral("event")).toLongLong())
                              .arg(n.userInfo.value(QStringLiteral("browserID")).toUInt());
        });
        dir.file(QStringLiteral("f/a"));
        dir.file(QStringLiteral("f/b"));
        dir.file(QStringLiteral("f/c"));
        // Only browser 1 gets a folder; browser 2 has a null request until a test gives it one.
        document.requests[1] = ZKFileServerRequest::requestWithDirectory(desc(QStringLiteral("f")));
    }
    ~RegistryFixture()
    {
        // A test may already have destroyed the window; otherwise it must let go of the document
        // while both still exist.
        if (window)
            ZKResponderChain::setWindowDocument(window.get(), nullptr);
    }
    ZKFileDescPtr desc(const QString &rel) const { return ZKFileDesc::descNoResolve(dir.abs(rel)); }
    ZKFileDescList descs(const QStringList &rels) const
    {
        ZKFileDescList out;
        for (const QString &r : rels)
            out << desc(QStringLiteral("f/") + r);
        return out;
    }
    // Waits for the deferred updates and any comparison to be heard.
    QStringList settle(int expected)
    {
        // Both conditions are needed: the count alone could stop before a surplus event arrives,
        // and with nothing pending a comparison's result might still be due. Surplus events are
        // returned too, so the caller's equality check fails on them.
        EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= expected && !registry.hasPendingUpdates(); }))
            << events.join(' ').toStdString();
        const QStringList got = events;
        events.clear();
        return got;
    }
};

TEST(BrowserStateRegistry, ReportsOfOneKindBecomeOneEventAndEqualSelectionsNone)
{
    RegistryFixture f;
    f.document.selections[1] = f.descs({QStringLiteral("a"), QStringLiteral("b")});
    for (int i = 0; i < 5; ++i)
        f.registry.contentDidChange(f.window.get(), 1);
    for (int i = 0; i < 5; ++i)
        f.registry.sortOrderDidChange(f.window.get(), 0);
    // Ten reports shrink to four events: folder, selection, displayed items and sort order. They
    // are sorted before comparing because their order is not part of this check.
    QStringList got = f.settle(4);
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("0:1"), QStringLiteral("1:1"), QStringLiteral("2:1"), QStringLiteral("3:1")}));
    EXPECT_EQ(f.registry.directory(f.window.get(), 1)->path(), f.dir.abs(QStringLiteral("f")));
    EXPECT_EQ(f.registry.selection(f.window.get(), 0).size(), 2);
    // Two selected items in one folder: one watch.
    EXPECT_EQ(f.registry.selectionWatchCount(f.window.get(), 1), 1);

    const struct {
        const char *name;
        QStringList selection;
        QStringList events;
    } cases[] = {
        // A reload: new descriptors of the same items, the same request.
        {"equal selection, new descriptors", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("2:1")}},
        {"the same items reordered", {QStringLiteral("b"), QStringLiteral("a")}, {QStringLiteral("1:1"), QStringLiteral("2:1")}},
        {"one more item", {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}, {QStringLiteral("1:1"), QStringLiteral("2:1")}},
    };
    // Each case is measured against the state the previous one left, so the order of the table
    // matters: a,b becomes b,a and then b,a,c. The request is a new object for the same folder
    // each time, and no folder event may result.
    for (const auto &c : cases) {
        f.document.selections[1] = f.descs(c.selection);
        f.document.requests[1] = ZKFileServerRequest::requestWithDirectory(f.desc(QStringLiteral("f")));
        f.registry.contentDidChange(f.window.get(), 1);
        got = f.settle(int(c.events.size()));
        got.sort();
        EXPECT_EQ(got, c.events) << c.name;
    }
}

TEST(BrowserStateRegistry, ASelectionHandedOverIsListedOffTheMainThread)
{
    RegistryFixture f;
    f.document.handsOver = true;
    const struct {
        const char *name;
        QStringList selection;
        QStringList events;
        int listings;
    } cases[] = {
        {"first selection", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("1:1")}, 1},
        {"the same again", {QStringLiteral("a"), QStringLiteral("b")}, {}, 1},
        {"another of the same size", {QStringLiteral("a"), QStringLiteral("c")}, {QStringLiteral("1:1")}, 1},
        {"cleared: nothing to list", {}, {QStringLiteral("1:1")}, 0},
    };
    // These cases build on each other as well. Going from a,b to a,c keeps the size at 2, so only
    // a listing can reveal the change, while clearing is settled by the size of 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        f.document.listedElsewhere = 0;
        f.document.selections[1] = f.descs(c.selection);
        f.registry.selectionDidChange(f.window.get(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.registry.hasPendingUpdates(); }));
        // Waiting for an event count would prove nothing where none is expected, so the event loop
        // runs a little longer to let a stray one show up.
        QTest::qWait(20);
        EXPECT_EQ(f.events, c.events);
        f.events.clear();
        EXPECT_EQ(f.document.listedElsewhere.load(), c.listings);
        QStringList recorded;
        for (const ZKFileDescPtr &d : f.registry.selection(f.window.get(), 1))
            recorded << d->name();
        EXPECT_EQ(recorded, c.selection);
    }
    EXPECT_EQ(f.document.listedOnTheMainThread.load(), 0);
    // Still zero after the registry's selection was read in each case, so those reads came from
    // its record and not from the delegate.
    EXPECT_EQ(f.document.listsAtOnce, 0);
}

TEST(BrowserStateRegistry, AFolderRemovedOnDiskIsAFolderEvent)
{
    RegistryFixture f;
    f.registry.contentDidChange(f.window.get(), 1);
    // Clears the first events, so the folder event awaited below can only come from the removal;
    // the test itself reports nothing after it.
    f.settle(2);   // folder, displayed items
    QDir(f.dir.abs(QStringLiteral("f"))).removeRecursively();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.events.contains(QStringLiteral("0:1")); }));
}

TEST(BrowserStateRegistry, SwitchingTheCurrentBrowserPostsFolderThenSelectionAtOnce)
{
    RegistryFixture f;
    f.registry.contentDidChange(f.window.get(), 1);
    f.settle(2);
    // The document must name the new current browser before the report, since the registry learns
    // of the switch by asking it.
    f.document.current = 2;
    f.registry.contentDidChange(f.window.get(), 2);
    // Checked without running the event loop, so both events must be posted inside the call.
    // Neither browser has a selection, yet the selection event is still sent on a switch.
    EXPECT_EQ(f.events, (QStringList{QStringLiteral("0:2"), QStringLiteral("1:2")}));
}

TEST(BrowserStateRegistry, RecordsGoWithTheirWindowAndNothingIsPostedForIt)
{
    RegistryFixture f;
    f.document.selections[1] = f.descs({QStringLiteral("a")});
    // Deliberately not settled, so the deferred updates are still waiting when the window is
    // destroyed.
    f.registry.contentDidChange(f.window.get(), 1);
    EXPECT_EQ(f.registry.windowRecordCount(), 1);
    ZKResponderChain::setWindowDocument(f.window.get(), nullptr);
    f.window.reset();
    EXPECT_EQ(f.registry.windowRecordCount(), 0);
    EXPECT_FALSE(f.registry.hasPendingUpdates());   // the deferred updates find no record
}

} // namespace
