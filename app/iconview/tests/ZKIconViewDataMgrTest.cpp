// The icon data manager's split of a listing into ordinary items and group ranges, and its
// item→index table.

#include "ZKIconViewDataMgr.h"

#include "TestDir.h"
#include "ZKFileDesc.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
// Keeps one item per name, so a name asked for again yields the same object. Each case makes its
// own Fixture, and no file or item carries over to the next.
struct Fixture {
    TestDir d;
    QHash<QString, ZKFileServerItemPtr> items;
    // "H…" names are headings titled by the rest of the name, others files.
    ZKFileServerItemList listing(const QStringList &names)
    {
        ZKFileServerItemList out;
        for (const QString &n : names) {
            // "H1" becomes a heading on ZKAttributeKind titled "1", with no file behind it; "a"
            // becomes a real file in the test folder. A file name here must therefore not begin
            // with H.
            if (!items.contains(n))
                items.insert(n, n.startsWith('H') ? ZKFileServerItem::groupHeader(ZKAttributeKind, n.mid(1))
                                                  : ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.file(n))));
            out << items.value(n);
        }
        return out;
    }
};

QStringList names(const ZKFileServerItemList &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i->desc()->name();
    return out;
}
} // namespace

TEST(IconViewDataMgr, GroupRangesFromHeadings)
{
    struct Case {
        const char *what;
        QStringList listing;
        QStringList items;
        // Each group is title, index of its first item, number of items. The index counts in the
        // list without headings: in the first case a and b take 0 and 1, so "2" starts at 2.
        QList<ZKIconViewGroup> groups;
    };
    const Case cases[] = {
        {"two groups", {"H1", "a", "b", "H2", "c"}, {"a", "b", "c"}, {{"1", 0, 2}, {"2", 2, 1}}},
        {"items before the first heading", {"x", "y", "H1", "a", "b"}, {"x", "y", "a", "b"}, {{"1", 2, 2}}},
        {"a heading right after a heading is an item of the first group", {"H1", "H2", "a"}, {"H2", "a"}, {{"1", 0, 2}}},
        {"a heading at the end: an empty last group", {"H1", "a", "H2"}, {"a"}, {{"1", 0, 1}, {"2", 1, 0}}},
        {"no headings: no groups", {"a", "b"}, {"a", "b"}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const Case &c : cases) {
        Fixture f;
        ZKFileServerItemList items;
        QList<ZKIconViewGroup> groups;
        ZKIconViewDataMgr::buildLists(f.listing(c.listing), &items, &groups);
        QStringList shown;
        // A heading that stayed among the items is written as "H" and its title again, so "H2" in
        // the expected list tells it from a file named "2".
        for (const auto &i : items)
            shown << (i->isGroupHeader() ? "H" + i->valueForAttributeID(i->groupAttributeID()).toString() : i->desc()->name());
        EXPECT_EQ(shown, c.items) << c.what;
        EXPECT_EQ(groups, c.groups) << c.what;
    }
}

namespace {
// Only counts finished updates; the test waits on that count.
struct NullDelegate : ZKBaseViewDataMgrDelegateProtocol {
    ZKSavedState dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &, bool, bool) override { return {}; }
    void dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &, bool, bool, const ZKSavedState &) override { ++updates; }
    void dataMgr_itemsNeedRefresh(const ZKFileServerItemList &, const ZKFileServerRequestPtr &) override {}
    void dataMgr_displayedRequestChanged(const ZKFileServerRequestPtr &) override {}
    int updates = 0;
};
} // namespace

TEST(IconViewDataMgr, IndexOfItemIsByIdentityOverTheListedFolder)
{
    TestDir d;
    for (const char *n : {"a.txt", "b.txt", "c.txt"})
        d.file(n);
    // Declared before mgr, so it is destroyed after it, even when an ASSERT leaves the test early.
    NullDelegate delegate;
    auto mgr = ZKIconViewDataMgr::dataMgr(&delegate);
    mgr->displayServerRequest(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(d.path())), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.updates > 0; }, 10000));
    const ZKFileServerItemList items = mgr->fileServerItems();
    // Must hold before going on, because items[1] is read below.
    ASSERT_EQ(names(items).size(), 3);
    for (qsizetype i = 0; i < items.size(); ++i)
        EXPECT_EQ(mgr->indexOfItem(items[i]), i);
    // An equal item that is another object is not in the list.
    const auto twin = ZKFileServerItem::item(ZKFileDesc::descNoResolve(items[1]->desc()->path()));
    EXPECT_EQ(mgr->indexOfItem(twin), ZKIconViewDataMgr::kNotFound);
    EXPECT_EQ(mgr->indexOfItem(nullptr), ZKIconViewDataMgr::kNotFound);
    // A new file: the next update builds the lists and the table again.
    d.file("d.txt");
    // Waits for the size of the list: updates is already above 0 and would end the wait at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mgr->fileServerItems().size() == 4; }, 10000));
    // Read again, since items still holds the three old entries and the new file may shift
    // positions.
    const ZKFileServerItemList after = mgr->fileServerItems();
    for (qsizetype i = 0; i < after.size(); ++i)
        EXPECT_EQ(mgr->indexOfItem(after[i]), i);
    // The delegate is a local passed by pointer, so it is detached before it goes away.
    mgr->clearDelegate();
}
