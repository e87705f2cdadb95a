// The column node tree: identity of nodes (device and inode, also across two file systems whose
// inode numbers coincide), the wholesale rebuild of children on each listing, rows whose nodes are
// made when asked for and found again by identity, reloads of changed rows, and the delayed
// clean-up of nodes no column shows, driven by an injected clock.

#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileDesc.h"
#include "ZKNSBNode.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ZKFileServerItemPtr itemAt(const QString &path) { return ZKFileServerItem::item(ZKFileDesc::descNoResolve(path)); }
ZKFileServerRequestPtr requestAt(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// A delegate that lists from a table, records reloads and answers the shown columns' parents.
struct RecordingDelegate : ZKNSBNodeMgrDelegateProtocol {
    QHash<QString, ZKFileServerItemList> listings;   // by folder path
    QSet<quint64> shown;
    QList<int> reloadedColumns;
    QList<std::pair<QList<qsizetype>, int>> reloadedRows;
    QList<ZKNSBNodeList> updates;
    int shownAsked = 0;
    std::function<void(int)> onReloadColumn;

    ZKFileServerItemList nsbNodeMgr_listForNode(ZKNSBNodeMgr *, const ZKNSBNode &node) override
    {
        const auto r = node.serverRequest();
        return r && r->directory() ? listings.value(r->directory()->path()) : ZKFileServerItemList();
    }
    QSet<quint64> nsbNodeMgr_nodesForColumns(ZKNSBNodeMgr *) override
    {
        ++shownAsked;
        return shown;
    }
    void nsbNodeMgr_reloadColumn(ZKNSBNodeMgr *, int column) override
    {
        reloadedColumns << column;
        if (onReloadColumn)
            onReloadColumn(column);
    }
    void nsbNodeMgr_reloadNodeIndexes(ZKNSBNodeMgr *, const QList<qsizetype> &rows, int column) override
    {
        reloadedRows.append({rows, column});
    }
    void nsbNodeMgr_updatedActiveNodes(ZKNSBNodeMgr *, const ZKNSBNodeList &nodes) override { updates << nodes; }
};

// The clock of the clean-up: what was scheduled, run when the test says.
struct FakeClock {
    QList<std::pair<double, std::function<void()>>> pending;
    void install(ZKNSBNodeMgr &mgr)
    {
        mgr.setScheduler([this](double s, std::function<void()> work) { pending.append({s, std::move(work)}); });
    }
    void runAll()
    {
        auto now = std::exchange(pending, {});
        for (auto &[s, work] : now)
            work();
    }
};

struct Tree {
    RecordingDelegate delegate;
    FakeClock clock;
    std::unique_ptr<ZKNSBNodeMgr> mgr = ZKNSBNodeMgr::nodeMgr(&delegate);
    Tree() { clock.install(*mgr); }
    ~Tree() { mgr->clearDelegate(); }
};

} // namespace

TEST(ZKNSBNode, EqualityAndHashFollowTheFileSystemNode)
{
    TestDir d;
    d.file("a.txt");
    d.file("b.txt");
    d.hardLink("a-again.txt", "a.txt");
    d.dir("sub");
    Tree t;
    const auto root = t.mgr->nodeWithRequest(requestAt(d.path()));
    const auto node = [&](const QString &rel) { return ZKNSBNode::nodeWithMgr(nullptr, 0, 0, itemAt(d.abs(rel))); };
    struct Case {
        const char *a, *b;
        bool equal;
    } cases[] = {
        {"a.txt", "a.txt", true},         // two items of one file
        {"a.txt", "a-again.txt", true},   // a hard link is the same node
        {"a.txt", "b.txt", false},
        {"sub", "sub/", true},
        {"sub", "a.txt", false},
    };
    for (const Case &c : cases) {
        const auto a = node(c.a), b = node(c.b);
        EXPECT_EQ(a->isEqual(*b), c.equal) << c.a << " / " << c.b;
        if (c.equal) {
            EXPECT_EQ(a->hash(), b->hash()) << c.a << " / " << c.b;
        }
    }
    // Roots compare by the folder they list; a root is never a row.
    EXPECT_TRUE(root->isEqual(*t.mgr->nodeWithRequest(requestAt(d.path()))));
    EXPECT_FALSE(root->isEqual(*node("sub")));
    EXPECT_FALSE(node("sub")->isEqual(*root));
    EXPECT_FALSE(root->leaf());
}

TEST(ZKNSBNode, GroupRowEqualsOnlyItself)
{
    const auto group = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::groupHeader(ZKAttributeKind, "Folders"));
    const auto same = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::groupHeader(ZKAttributeKind, "Folders"));
    EXPECT_TRUE(group->isEqual(*group));
    EXPECT_FALSE(group->isEqual(*same));
    EXPECT_FALSE(same->isEqual(*group));
    EXPECT_EQ(group->hash(), group->hash());
}

// Two fresh tmpfs mounts: both roots are inode 1 and their first folders inode 2, so only the
// device tells them apart.
TEST(ZKNSBNode, FoldersOfTwoMountsWithTheSameInodeAreDifferentNodes)
{
    TestDir d;
    const QByteArray m1 = QFile::encodeName(d.dir("m1")), m2 = QFile::encodeName(d.dir("m2"));
    const int status = statusOfChildProcess([&]() -> int {
        if (::unshare(CLONE_NEWNS) != 0 && (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0))
            return 10;
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 10;
        if (::mount("tmpfs", m1.constData(), "tmpfs", 0, nullptr) != 0
            || ::mount("tmpfs", m2.constData(), "tmpfs", 0, nullptr) != 0)
            return 10;
        ::mkdir((m1 + "/x").constData(), 0755);
        ::mkdir((m2 + "/x").constData(), 0755);
        struct stat s1 {}, s2 {};
        ::stat((m1 + "/x").constData(), &s1);
        ::stat((m2 + "/x").constData(), &s2);
        if (s1.st_ino != s2.st_ino)
            return 11;   // the fixture does not show what it should
        const auto x1 = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::item(ZKFileDesc::descNoResolve(m1 + "/x")));
        const auto x2 = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::item(ZKFileDesc::descNoResolve(m2 + "/x")));
        const auto r1 = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::item(ZKFileDesc::descNoResolve(m1)));
        const auto r2 = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::item(ZKFileDesc::descNoResolve(m2)));
        const auto x1again = ZKNSBNode::nodeWithMgr(nullptr, 0, 0, ZKFileServerItem::item(ZKFileDesc::descNoResolve(m1 + "/x")));
        int failures = 0;
        failures |= x1->isEqual(*x2) ? 1 : 0;
        failures |= r1->isEqual(*r2) ? 2 : 0;
        failures |= !x1->isEqual(*x1again) || x1->hash() != x1again->hash() ? 4 : 0;
        return failures;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        GTEST_SKIP() << "this machine gives no mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: folders equal, 2: roots equal, 4: one folder unequal to itself";
}

TEST(ZKNSBNodeMgr, ListingRebuildsEveryNodeOfTheFolderBeforeAnyColumnReloads)
{
    TestDir d;
    d.file("f/one");
    d.file("f/two");
    Tree t;
    const QString folder = d.abs("f");
    t.delegate.listings[folder] = {itemAt(d.abs("f/one"))};
    // The same folder shown by two active nodes.
    const auto root = t.mgr->nodeWithRequest(requestAt(folder));
    const auto again = t.mgr->nodeWithRequest(requestAt(folder));
    ASSERT_EQ(root->children().size(), 1);
    // A node made without a manager has none to ask: no children.
    EXPECT_TRUE(ZKNSBNode::nodeWithMgr(nullptr, 1, 0, itemAt(folder))->children().isEmpty());

    const auto firstChild = root->children().first();
    const ZKFileServerItemList two = {itemAt(d.abs("f/one")), itemAt(d.abs("f/two"))};
    const auto list = t.mgr->activeNodesForRequest(requestAt(folder));
    ASSERT_EQ(list.size(), 2);
    bool allRebuiltFirst = true;
    t.delegate.onReloadColumn = [&](int) {
        for (const auto &n : t.mgr->activeNodesForRequest(requestAt(folder)))
            allRebuiltFirst = allRebuiltFirst && n->children().size() == 2;
    };
    t.mgr->setList(two, requestAt(folder));
    EXPECT_TRUE(allRebuiltFirst);
    EXPECT_EQ(t.delegate.reloadedColumns, (QList<int>{0, 0}));
    ASSERT_EQ(root->children().size(), 2);
    EXPECT_EQ(again->children().size(), 2);
    EXPECT_NE(root->children().first(), firstChild);              // new nodes …
    EXPECT_TRUE(root->children().first()->isEqual(*firstChild));   // … of the same file
    EXPECT_NE(root->children().first()->uniqueID(), firstChild->uniqueID());
    EXPECT_EQ(root->children()[1]->rowIndex(), 1);
    EXPECT_EQ(root->children()[1]->columnIndex(), 0);

    // An empty listing leaves no children, yet the column still reloads.
    t.delegate.reloadedColumns.clear();
    t.mgr->setList({}, requestAt(folder));
    EXPECT_TRUE(root->children().isEmpty());
    EXPECT_EQ(t.delegate.reloadedColumns, (QList<int>{0, 0}));
    // A listing no node shows rebuilds nothing but still schedules the clean-up.
    t.clock.runAll();
    t.delegate.reloadedColumns.clear();
    t.mgr->setList(two, requestAt(d.path()));
    EXPECT_TRUE(t.delegate.reloadedColumns.isEmpty());
    EXPECT_EQ(t.clock.pending.size(), 1);
}

// The rows of a folder are its items: a row's node is made when asked for, once, and a node of
// older rows (a selection kept across a listing) is found again among new rows by identity.
TEST(ZKNSBRows, NodesAreMadeOnAskingAndFoundAgainByIdentityInNewRows)
{
    TestDir d;
    d.file("a.txt");
    d.file("b.txt");
    d.file("gone.txt");
    const auto group = ZKFileServerItem::groupHeader(ZKAttributeKind, "Documents");
    const ZKFileServerItemList before = {group, itemAt(d.abs("a.txt")), itemAt(d.abs("b.txt")), itemAt(d.abs("gone.txt"))};
    const ZKNSBRows old(nullptr, 2, before);
    EXPECT_EQ(old.numberOfNodesMade(), 0);
    const ZKNSBNodePtr a = old[1];
    EXPECT_EQ(old[1], a);   // asked again: the same node
    EXPECT_EQ(old.numberOfNodesMade(), 1);
    EXPECT_EQ(a->rowIndex(), 1);
    EXPECT_EQ(a->columnIndex(), 2);
    EXPECT_EQ(old[4], nullptr);
    EXPECT_EQ(old[-1], nullptr);
    EXPECT_TRUE(old.isGroupRow(0));

    // A new listing: re-sorted, a file renamed, and one deleted before either listing read it
    // (neither knows its device and inode: the path tells).
    const ZKNSBNodePtr b = old[2], gone = old[3], oldGroup = old[0];
    ASSERT_TRUE(b->desc()->nodeID().isValid());   // read as a listing reads it
    ASSERT_TRUE(QFile::rename(d.abs("b.txt"), d.abs("z.txt")));
    ASSERT_TRUE(QFile::remove(d.abs("gone.txt")));
    const ZKFileServerItemList after = {group, itemAt(d.abs("gone.txt")), itemAt(d.abs("z.txt")), itemAt(d.abs("a.txt")),
                                        itemAt(d.abs("new.txt"))};
    const ZKNSBRows rows(nullptr, 2, after);
    const ZKNSBNodePtr sameGroup = rows[0];
    struct Case {
        const char *what;
        ZKNSBNodePtr node;
        qsizetype row;
    };
    const Case cases[] = {
        {"moved by the sort", a, 3},
        {"renamed", b, 2},
        {"a file gone from the disk: by its path", gone, 1},
        {"a heading of other rows", oldGroup, -1},
        {"a heading of these rows", sameGroup, 0},
        {"no node", nullptr, -1},
    };
    ZKNSBNodeList asked;
    QList<qsizetype> expected;
    for (const Case &c : cases) {
        EXPECT_EQ(rows.rowsOfNodes(ZKNSBNodeList{c.node}), QList<qsizetype>{c.row}) << c.what;
        asked << c.node;
        expected << c.row;
    }
    // All at once, with one of them twice.
    asked << a;
    expected << 3;
    EXPECT_EQ(rows.rowsOfNodes(asked), expected);
    EXPECT_EQ(rows.rowWithNodeID(a->desc()->nodeID()), 3);
    EXPECT_EQ(rows.rowWithNodeID(ZKNodeID()), -1);
}

TEST(ZKNSBNodeMgr, ChangedItemsReloadTheirRowsByObjectIdentity)
{
    TestDir d;
    d.file("f/a");
    d.file("f/b");
    d.file("f/c");
    Tree t;
    const QString folder = d.abs("f");
    const ZKFileServerItemList items = {itemAt(d.abs("f/a")), itemAt(d.abs("f/b")), itemAt(d.abs("f/c"))};
    t.delegate.listings[folder] = items;
    const auto root = t.mgr->nodeWithRequest(requestAt(folder));
    root->children();
    // An equal item that is another object is not one of the rows.
    t.mgr->reloadNodesWithItems({items[2], itemAt(d.abs("f/a"))}, requestAt(folder));
    ASSERT_EQ(t.delegate.reloadedRows.size(), 1);
    EXPECT_EQ(t.delegate.reloadedRows.first().first, QList<qsizetype>{2});
    EXPECT_EQ(t.delegate.reloadedRows.first().second, 0);
    root->children()[1]->reload();
    EXPECT_EQ(t.delegate.reloadedRows.last().first, QList<qsizetype>{1});
}

TEST(ZKNSBNodeMgr, CleanUpRunsOnceFiveSecondsAfterUpdatesAndDropsNodesNoColumnShows)
{
    TestDir d;
    d.file("f/sub/inner");
    d.file("f/other/inner");
    Tree t;
    const QString folder = d.abs("f");
    t.delegate.listings[folder] = {itemAt(d.abs("f/sub")), itemAt(d.abs("f/other"))};
    t.delegate.listings[d.abs("f/sub")] = {itemAt(d.abs("f/sub/inner"))};
    t.delegate.listings[d.abs("f/other")] = {itemAt(d.abs("f/other/inner"))};
    const auto root = t.mgr->nodeWithRequest(requestAt(folder));
    const auto sub = root->children()[0], other = root->children()[1];
    sub->children();
    other->children();
    EXPECT_EQ(t.mgr->activeNodes().size(), 3);

    // Several updates: one clean-up, 5 s after the first.
    for (int i = 0; i < 3; ++i)
        t.mgr->setList(t.delegate.listings[d.abs("f/sub")], requestAt(d.abs("f/sub")));
    ASSERT_EQ(t.clock.pending.size(), 1);
    EXPECT_DOUBLE_EQ(t.clock.pending.first().first, 5.0);
    EXPECT_TRUE(t.mgr->removeInactiveNodesPending());

    // Every active node still shown: nothing removed, nobody told.
    t.delegate.shown = {root->uniqueID(), sub->uniqueID(), other->uniqueID()};
    t.clock.runAll();
    EXPECT_EQ(t.delegate.shownAsked, 1);
    EXPECT_TRUE(t.delegate.updates.isEmpty());
    EXPECT_FALSE(t.mgr->removeInactiveNodesPending());

    // "other" closed: dropped with its children; the delegate hears of the nodes left.
    t.delegate.shown = {root->uniqueID(), sub->uniqueID()};
    t.mgr->setList(t.delegate.listings[folder], requestAt(folder));
    t.clock.runAll();
    ASSERT_EQ(t.delegate.updates.size(), 1);
    EXPECT_EQ(t.delegate.updates.first().size(), 2);
    EXPECT_FALSE(other->hasChildrenLoaded());
    EXPECT_TRUE(t.mgr->activeNodesForRequest(requestAt(d.abs("f/other"))).isEmpty());
}

TEST(ZKNSBNodeMgr, NodesOutliveTheirManagerWithoutChildrenOrReloads)
{
    TestDir d;
    d.file("f/a");
    RecordingDelegate delegate;
    ZKNSBNodePtr root;
    ZKNSBNodePtr child;
    {
        auto mgr = ZKNSBNodeMgr::nodeMgr(&delegate);
        delegate.listings[d.abs("f")] = {itemAt(d.abs("f/a"))};
        root = mgr->nodeWithRequest(requestAt(d.abs("f")));
        child = root->children().first();
        mgr->clearDelegate();
    }
    EXPECT_EQ(child->nodeMgr(), nullptr);
    EXPECT_TRUE(child->children().isEmpty());
    child->reload();   // nothing to tell, and no crash
    EXPECT_TRUE(delegate.reloadedRows.isEmpty());
    EXPECT_EQ(ZKNSBNode::nodeWithMgr(nullptr, 0, 0, nullptr)->description(), QStringLiteral("invalid ZKNSBNode"));
}
