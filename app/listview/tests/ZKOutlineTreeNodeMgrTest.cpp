// The outline tree on its own, over real folders listed by a stand-in delegate: stored expansions
// found by node identity and guarded against aliases that lead back up, the expand-with-children
// cascade and its budget, rebuilding on updates, redisplay of items changed in place, the handles
// of released nodes and managers, and the list's item model over the tree.

#include "ListOutlineModel.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKBigArrayAllocator.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKOutlineTreeNodeMgr.h"
#include "ZKShutdown.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

ZKFileServerRequestPtr requestFor(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// A folder's items as a listing hands them over: by name, attributes read.
ZKFileServerItemList listFolder(const QString &path)
{
    ZKFileServerItemList items;
    const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString full = path + QLatin1Char('/') + name;
        const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(full);
        desc->nodeID();   // reads the attributes
        const QFileInfo info(full);
        items << ZKFileServerItem::item(desc, info.isSymLink() && info.isDir());
    }
    return items;
}

void store(const QString &folder, const QStringList &items, quint16 browserID)
{
    QList<ZKFileRep> reps;
    for (const QString &item : items)
        reps << ZKFileRep::rep(ZKFileDesc::descNoResolve(item));
    ZKDirectoryAttributesStore::sharedInstance().addListViewExpandedFileReps(
        reps, ZKFileDesc::descNoResolve(folder)->dictionaryKey(), browserID);
}

// The tree's delegate: lists folders from the disk, at once or when deliver() is called (as the
// file server does for a folder it lists for the first time), and records what it is asked.
// Paths are recorded relative to the root folder; an expansion with children ends in "+".
class TreeDelegate : public ZKOutlineTreeNodeMgrDelegateProtocol {
public:
    TreeDelegate(const QString &root, quint16 browserID) : root(root), mgr(ZKOutlineTreeNodeMgr::nodeMgr(this, browserID)) {}
    ~TreeDelegate() override
    {
        if (mgr)
            mgr->clearDelegate();
    }

    void showRoot() { mgr->setRootList(listFolder(root), requestFor(root)); }
    // Hands every listing asked for to the tree, until none is asked for.
    void deliver()
    {
        while (!pending.isEmpty()) {
            const ZKFileServerRequestPtr request = pending.takeFirst();
            mgr->setList(listFolder(request->directory()->path()), request);
        }
    }
    QString rel(const ZKOutlineTreeNode *node) const
    {
        return node ? QDir(root).relativeFilePath(node->item()->desc()->path()) : QStringLiteral("*");
    }
    // The top-level rows, as paths relative to the root.
    QStringList rootRows() const
    {
        QStringList rows;
        for (const ZKOutlineTreeNodePtr &n : *mgr->rootChildren())
            rows << rel(n.get());
        return rows;
    }
    // The rows redisplayed when `items` change.
    QStringList reloadedFor(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
    {
        reloaded.clear();
        mgr->reloadNodesWithItems(items, request);
        return reloaded;
    }
    ZKOutlineTreeNode *rootNode(const QString &name) const
    {
        for (const ZKOutlineTreeNodePtr &n : *mgr->rootChildren())
            if (n->item()->desc()->name() == name)
                return n.get();
        return nullptr;
    }

    ZKFileServerItemList nodeMgr_listForNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node) override
    {
        listed << rel(node);
        const ZKFileServerRequestPtr request = node->item()->serverRequestForChildren();
        if (!request)
            return {};
        if (!immediate) {
            pending << request;
            return {};
        }
        return answered[rel(node)] = listFolder(request->directory()->path());
    }
    void nodeMgr_expandNode(ZKOutlineTreeNodeMgr *m, ZKOutlineTreeNode *node, bool expandChildren) override
    {
        expanded << rel(node) + (expandChildren ? QStringLiteral("+") : QString());
        restoringWhileExpanding << m->restoringExpandedNodes();
    }
    void nodeMgr_reloadNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, bool reloadChildren) override
    {
        reloaded << rel(node) + (reloadChildren ? QStringLiteral("+") : QString());
    }
    void nodeMgr_willChangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node) override
    {
        if (model)
            model->willChangeChildren(node);
    }
    void nodeMgr_didChangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node) override
    {
        if (model)
            model->didChangeChildren(node);
    }

    QString root;
    std::unique_ptr<ZKOutlineTreeNodeMgr> mgr;
    bool immediate = true;
    ListOutlineModel *model = nullptr;
    QList<ZKFileServerRequestPtr> pending;
    QHash<QString, ZKFileServerItemList> answered;
    QStringList listed, expanded, reloaded;
    QList<bool> restoringWhileExpanding;
};

} // namespace

TEST(ZKOutlineTreeNodeMgr, StoredExpansionsFindTheirFoldersByIdentity)
{
    struct Case {
        const char *name;
        std::function<void(TestDir &)> change;   // after the expansion was stored
        QStringList expanded;
    };
    const QList<Case> cases = {
        {"unchanged", [](TestDir &) {}, {"a", "a/b"}},
        {"renamed: the same folder", [](TestDir &d) { ASSERT_TRUE(QDir(d.path()).rename("a", "a2")); },
         // The folders inside are stored under the old path, so they stay collapsed.
         {"a2"}},
        {"deleted", [](TestDir &d) { ASSERT_TRUE(QDir(d.abs("a")).removeRecursively()); }, {}},
        {"a sub-folder deleted", [](TestDir &d) { ASSERT_TRUE(QDir(d.abs("a/b")).removeRecursively()); }, {"a"}},
    };
    quint16 browserID = 40;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir d;
        d.file("a/b/f.txt");
        d.file("a/g.txt");
        d.dir("c");
        store(d.path(), {d.abs("a")}, browserID);
        store(d.abs("a"), {d.abs("a/b")}, browserID);
        c.change(d);
        TreeDelegate t(d.path(), browserID++);
        t.showRoot();
        EXPECT_EQ(t.expanded, c.expanded);
        // Only what is re-applied is listed: never the folder "c", never the files.
        for (const QString &folder : std::as_const(t.listed))
            EXPECT_TRUE(c.expanded.contains(folder)) << folder.toStdString();
        EXPECT_FALSE(t.restoringWhileExpanding.contains(false));
        EXPECT_FALSE(t.mgr->restoringExpandedNodes());
    }
}

TEST(ZKOutlineTreeNodeMgr, AnAliasLeadingBackUpIsExpandedButNotWalkedAgain)
{
    // A holds L, an alias of the folder above A. A, L and the A shown inside L are stored as
    // expanded, and so is L inside that inner A (its stored items name L again).
    TestDir d;
    d.dir("A");
    d.link("A/L", d.path());
    const quint16 browserID = 50;
    store(d.path(), {d.abs("A")}, browserID);
    store(d.abs("A"), {d.abs("A/L")}, browserID);
    store(d.abs("A/L"), {d.abs("A/L/A")}, browserID);
    store(d.abs("A/L/A"), {d.abs("A/L/A/L")}, browserID);

    TreeDelegate t(d.path(), browserID);
    t.showRoot();
    EXPECT_EQ(t.expanded, QStringList({"A", "A/L", "A/L/A"}));
    // The inner A is expanded, but its children are never asked for.
    EXPECT_EQ(t.listed, QStringList({"A", "A/L"}));

    // A listing update of A starts a walk of its own, with no alias expanded yet: it expands L
    // and the inner A again, and stops at the same place.
    t.expanded.clear();
    t.listed.clear();
    t.mgr->setList(listFolder(d.abs("A")), requestFor(d.abs("A")));
    EXPECT_EQ(t.expanded, QStringList({"A/L", "A/L/A"}));
    EXPECT_EQ(t.listed, QStringList({"A/L"}));
}

TEST(ZKOutlineTreeNodeMgr, ExpandWithChildrenStartsSubfoldersWithinTheBudgetAsTheyAreListed)
{
    struct Case {
        const char *name;
        int width, depth;   // sub-folders per folder, levels below "top"
        int started;        // folders listed and expanded with children
    };
    const QList<Case> cases = {
        // Counter 1: ten of fifteen; their counter 16 starts none of theirs.
        {"wide", 15, 2, 1 + 10},
        // The counter grows by one per level: ten levels below "top".
        {"chain", 1, 14, 1 + 10},
        // 1, 3, 9 and 27 folders with counters 1, 4, 7, 10; counter 10 starts one sub-folder
        // each, whose counter 13 starts none.
        {"narrow", 3, 5, 1 + 3 + 9 + 27 + 27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir d;
        std::function<void(const QString &, int)> make = [&](const QString &dir, int level) {
            d.dir(dir);
            if (level < c.depth)
                for (int i = 0; i < c.width; ++i)
                    make(dir + QStringLiteral("/s%1").arg(i, 2, 10, QLatin1Char('0')), level + 1);
        };
        make(QStringLiteral("top"), 0);
        d.file("top/plain.txt");
        TreeDelegate t(d.path(), 60);
        t.immediate = false;
        t.showRoot();

        t.mgr->setEnableExpandChildrenMode(true);
        ZKOutlineTreeNode *top = t.rootNode(QStringLiteral("top"));
        EXPECT_TRUE(top->children()->empty());   // asked for, listed later
        EXPECT_FALSE(t.mgr->enableExpandChildrenMode());
        EXPECT_EQ(top->expandOnSetChildrenMode(), 1u);
        t.deliver();

        EXPECT_EQ(t.listed.size(), c.started) << t.listed.join(' ').toStdString();
        EXPECT_EQ(t.expanded.size(), c.started);
        for (const QString &e : std::as_const(t.expanded))
            EXPECT_TRUE(e.endsWith('+')) << e.toStdString();
        EXPECT_EQ(t.expanded.value(0), QStringLiteral("top+"));
        // Sub-folders are started in order.
        if (c.width == 15)
            EXPECT_TRUE(t.listed.contains("top/s09") && !t.listed.contains("top/s10"));
        EXPECT_EQ(top->expandOnSetChildrenMode(), 0u);
    }
}

TEST(ZKOutlineTreeNodeMgr, UpdatesBuildNewRowsAndTakeExpansionsFromTheStore)
{
    TestDir d;
    d.file("a/x.txt");
    d.file("b/y.txt");
    d.file("c.txt");
    const quint16 browserID = 70;
    store(d.path(), {d.abs("a")}, browserID);
    TreeDelegate t(d.path(), browserID);
    t.showRoot();
    EXPECT_EQ(t.expanded, QStringList({"a"}));
    EXPECT_EQ(t.reloaded, QStringList({"*+"}));
    const ZKOutlineTreeNodeArray before = t.mgr->rootChildren();
    ZKOutlineTreeNode *a = t.rootNode("a");
    ASSERT_EQ(a->children()->size(), 1u);   // as the expanded row asks
    EXPECT_EQ(a->fetchedChildren()->front()->parent(), a);
    EXPECT_EQ(a->fetchedChildren()->front()->parentDesc()->path(), d.abs("a"));

    // An update of a sub-folder gives new children to the node that asked, then its stored
    // expansions are re-applied.
    d.file("a/z.txt");
    t.reloaded.clear();
    t.mgr->setList(listFolder(d.abs("a")), requestFor(d.abs("a")));
    EXPECT_EQ(a->fetchedChildren()->size(), 2u);
    EXPECT_EQ(t.reloaded, QStringList({"a+"}));

    // The top folder refreshed: every row is new, and what is expanded comes from the store, not
    // from the rows before.
    ZKDirectoryAttributesStore::sharedInstance().removeListViewExpandedFileReps(
        {ZKFileRep::rep(ZKFileDesc::descNoResolve(d.abs("a")))}, ZKFileDesc::descNoResolve(d.path())->dictionaryKey(),
        browserID);
    store(d.path(), {d.abs("b")}, browserID);
    t.expanded.clear();
    t.reloaded.clear();
    t.mgr->setList(listFolder(d.path()), requestFor(d.path() + QStringLiteral("/")));
    EXPECT_EQ(t.expanded, QStringList({"b"}));
    EXPECT_EQ(t.reloaded, QStringList({"*+"}));
    ASSERT_EQ(t.mgr->rootChildren()->size(), before->size());
    for (size_t i = 0; i < before->size(); ++i)
        EXPECT_NE(t.mgr->rootChildren()->at(i), before->at(i));
    EXPECT_FALSE(t.mgr->isNodeInTree(a));

    // A listing of a folder no shown row asked for (the old "a" did) changes nothing.
    t.listed.clear();
    t.mgr->setList(listFolder(d.abs("a")), requestFor(d.abs("a")));
    t.mgr->setList(listFolder(d.abs("c.txt")), requestFor(d.abs("elsewhere")));
    EXPECT_EQ(t.expanded, QStringList({"b"}));
    EXPECT_EQ(t.reloaded, QStringList({"*+"}));
    EXPECT_TRUE(t.listed.isEmpty());
}

TEST(ZKOutlineTreeNodeMgr, ItemsChangedInPlaceRedisplayOnlyTheRowsHoldingThem)
{
    TestDir d;
    d.file("a/x.txt");
    d.file("a/y.txt");
    d.file("c.txt");
    TreeDelegate t(d.path(), 80);
    const ZKFileServerItemList top = listFolder(d.path());
    const ZKFileServerRequestPtr request = requestFor(d.path());
    t.mgr->setRootList(top, request);
    t.rootNode("a")->children();
    const ZKFileServerItemList inA = t.answered.value("a");
    ASSERT_EQ(inA.size(), 2);

    struct Case {
        const char *name;
        ZKFileServerItemList items;
        ZKFileServerRequestPtr request;
        QStringList reloaded;
    };
    const QList<Case> cases = {
        {"the same item objects", {top[1]}, request, {"c.txt"}},
        {"equal items, other objects", listFolder(d.path()), request, {}},
        {"children of a sub-folder", {inA[1]}, requestFor(d.abs("a")), {"a/y.txt"}},
        {"a sub-folder's items under the top folder's request", inA, request, {}},
        {"a folder nobody asked for", top, requestFor(d.abs("a/b")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.reloadedFor(c.items, c.request), c.reloaded);
    }
}

// Items changed in place find their top-level rows however the rows got there: inserted and
// removed in place (as ranges, or as one rearrangement when there are many), a renamed item's new
// row, rows rebuilt for a new order. Items no longer shown redisplay nothing.
TEST(ZKOutlineTreeNodeMgr, ItemsChangedInPlaceFindTheirRowsAfterEveryUpdate)
{
    TestDir d;
    for (int i = 0; i < 40; ++i)
        d.file(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
    const ZKFileServerItemList pool = listFolder(d.path());
    ASSERT_EQ(pool.size(), 40);
    const auto pick = [&](std::initializer_list<int> rows) {
        ZKFileServerItemList out;
        for (int r : rows)
            out << pool[r];
        return out;
    };
    ZKFileServerItemList scattered;   // every shown item with a new one after it
    for (int i = 0; i < 10; ++i)
        if (i != 3)
            scattered << pool[i == 5 ? 20 : i] << pool[21 + i];
    ZKFileServerItemList reversed = scattered;
    std::reverse(reversed.begin(), reversed.end());
    const struct {
        const char *what;
        ZKFileServerItemList items;
    } steps[] = {
        {"a row inserted", pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {"a row removed", pick({0, 1, 2, 4, 5, 6, 7, 8, 9, 10})},
        {"a row renamed", pick({0, 1, 2, 4, 20, 6, 7, 8, 9})},
        {"many rows inserted", scattered},
        {"a new order", reversed},
        {"a row removed after the new order", reversed.mid(1)},
    };
    TreeDelegate t(d.path(), 81);
    const ZKFileServerRequestPtr request = requestFor(d.path());
    ZKFileServerItemList shown = pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    t.mgr->setRootList(shown, request);
    t.mgr->reloadNodesWithItems({pool[0]}, request);
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        t.mgr->setList(step.items, request, ZKListChanges::between(shown, step.items));
        ZKFileServerItemList gone;
        for (const auto &item : std::as_const(shown))
            if (!step.items.contains(item))
                gone << item;
        shown = step.items;
        const QStringList rows = t.rootRows();
        EXPECT_EQ(t.reloadedFor(shown + gone, request), rows);
    }
}

TEST(ZKOutlineTreeNodeMgr, ItemsChangedInPlaceFindTheirRowsAfterABigBatchArrives)
{
    // Enough rows arriving at once that the look-up of top-level rows is made again rather than
    // edited, then small changes edit it again.
    TestDir d;
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i)
        d.file(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')));
    const ZKFileServerItemList pool = listFolder(d.path());
    ASSERT_EQ(pool.size(), kFiles);
    ZKFileServerItemList first;   // every fiftieth item: the first batch of a folder read in batches
    for (int i = 0; i < kFiles; i += 50)
        first << pool[i];
    ZKFileServerItemList withoutOne = pool;
    withoutOne.removeAt(7);
    TreeDelegate t(d.path(), 81);
    const ZKFileServerRequestPtr request = requestFor(d.path());
    t.mgr->setRootList(first, request);
    t.mgr->reloadNodesWithItems({first[0]}, request);   // the look-up is made
    ZKFileServerItemList shown = first;
    for (const auto &[what, items] : {std::pair<const char *, ZKFileServerItemList>{"the rest merged in", pool},
                                      {"one row removed", withoutOne},
                                      {"it comes back", pool}}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(t.mgr->setList(items, request, ZKListChanges::between(shown, items)));
        shown = items;
        const QStringList rows = t.rootRows();
        ASSERT_EQ(rows.size(), items.size());
        const QStringList reloaded = t.reloadedFor(pool, request);
        EXPECT_EQ(reloaded.size(), rows.size());
        EXPECT_EQ(reloaded, rows);
    }
}

TEST(ZKOutlineTreeNodeMgr, ABatchMergedInManyRangesKeepsTheLookUpAndTheStoredExpansions)
{
    // The rest of a folder merged into its first batch in many ranges: few enough new rows that
    // the look-up of top-level rows is edited, or so many that it is made again; with or without a
    // stored expansion of a folder among the new rows.
    const struct {
        const char *what;
        int files, firstEvery;
        bool expansionStored;
    } cases[] = {
        {"a few rows, look-up edited", 200, 2, false},
        {"a few rows, an expansion stored", 200, 2, true},
        {"many rows, look-up made again", 5000, 50, false},
        {"many rows, an expansion stored", 5000, 50, true},
    };
    quint16 browserID = 90;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestDir d;
        for (int i = 0; i < c.files; ++i)
            d.file(i == 101 ? QStringLiteral("f0101/inside.txt") : QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')));
        const ZKFileServerItemList all = listFolder(d.path());
        ASSERT_EQ(all.size(), c.files);
        ZKFileServerItemList first;
        for (int i = 0; i < c.files; i += c.firstEvery)
            first << all[i];
        ++browserID;
        if (c.expansionStored)
            store(d.path(), {d.abs("f0101")}, browserID);
        TreeDelegate t(d.path(), browserID);
        const ZKFileServerRequestPtr request = requestFor(d.path());
        t.mgr->setRootList(first, request);
        t.mgr->reloadNodesWithItems({first[0]}, request);   // the look-up is made
        t.expanded.clear();
        ASSERT_TRUE(t.mgr->setList(all, request, ZKListChanges::between(first, all)));
        EXPECT_EQ(t.expanded, c.expansionStored ? QStringList({"f0101"}) : QStringList());
        const QStringList rows = t.rootRows();
        ASSERT_EQ(rows.size(), c.files);
        EXPECT_EQ(t.reloadedFor(all, request), rows);
    }
}

TEST(ZKOutlineTreeNodeMgr, AFolderTooBigToIndexAtOnceKeepsItsRowsRightWhileItsIndexIsMade)
{
    // A big folder's look-up of top-level rows is made on a worker. Rows redisplayed before it is
    // there, rows changed while it is being made (its answer is then stale and must not be
    // taken), and rows looked up through it all find the rows shown. The merge that makes most
    // rows new keeps the first batch's nodes and re-applies a stored expansion to a new row.
    TestDir d;
    constexpr int kFiles = 9000;
    for (int i = 0; i < kFiles; ++i)
        d.file(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')));
    d.dir(QStringLiteral("f4321x"));
    d.file(QStringLiteral("f4321x/inner"));
    store(d.path(), {d.path() + QStringLiteral("/f4321x")}, 82);
    const ZKFileServerItemList pool = listFolder(d.path());
    ASSERT_EQ(pool.size(), kFiles + 1);
    ZKFileServerItemList first;   // every fiftieth item: the first batch of a folder read in batches
    for (int i = 0; i < pool.size(); i += 50)
        first << pool[i];
    ZKFileServerItemList withoutOne = pool;
    withoutOne.removeAt(7);
    TreeDelegate t(d.path(), 82);
    const ZKFileServerRequestPtr request = requestFor(d.path());
    t.mgr->setRootList(first, request);
    const ZKOutlineTreeNodeArray firstNodes = t.mgr->rootChildren();
    ASSERT_TRUE(t.mgr->setList(pool, request, ZKListChanges::between(first, pool)));
    EXPECT_EQ(t.expanded, QStringList{QStringLiteral("f4321x")});
    for (const ZKOutlineTreeNodePtr &n : *firstNodes)
        EXPECT_EQ((*t.mgr->rootChildren())[size_t(n->indexInParent())], n) << qPrintable(t.rel(n.get()));

    ZKFileServerItemList shown = pool;
    const auto expectEveryRowRedisplayed = [&] {
        const QStringList rows = t.rootRows();
        ASSERT_EQ(rows.size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            ASSERT_EQ((*t.mgr->rootChildren())[size_t(i)]->item(), shown[i]) << i;
        EXPECT_EQ(t.reloadedFor(pool, request), rows);
    };
    const auto settle = [] { QTest::qWait(300); };
    const struct {
        const char *what;
        ZKFileServerItemList items;   // empty: no change
        bool wait;                    // for the index being made
    } steps[] = {
        {"before the index is there", {}, false},
        {"a row removed while it is made", withoutOne, false},
        {"the row back, then the stale index arrives", pool, true},
        {"through the index made for these rows", {}, true},
        {"a row removed, the index edited", withoutOne, false},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.items.isEmpty()) {
            ASSERT_TRUE(t.mgr->setList(step.items, request, ZKListChanges::between(shown, step.items)));
            shown = step.items;
        }
        if (step.wait)
            settle();
        expectEveryRowRedisplayed();
    }
}

TEST(ZKOutlineTreeNodeMgr, BatchesThatAreNotMostlyNewKeepTheirNodesOverMemoryMadeAhead)
{
    // A big folder read in batches: a first batch, an early batch of most of the rest, then the
    // complete list, whose new rows are a third of it (not most of it). Each merge, the later ones
    // over memory made ahead for the rest, keeps every node shown before, puts each item at its
    // row, re-applies a stored expansion to a row arriving in it, and redisplays changed items.
    TestDir d;
    d.dir(QStringLiteral("m-sub"));
    d.file(QStringLiteral("m-sub/inner"));
    store(d.path(), {d.path() + QStringLiteral("/m-sub")}, 83);
    constexpr int kItems = 120000;   // enough nodes for memory made ahead
    ZKFileServerItemList all;
    all.reserve(kItems + 1);
    for (int i = 0; i < kItems; ++i) {
        const QString name = QStringLiteral("f%1").arg(i, 5, 10, QLatin1Char('0'));
        all << ZKFileServerItem::item(ZKFileDesc::descNoResolve(d.path() + QLatin1Char('/') + name));
    }
    constexpr qsizetype kSub = 80003;
    all.insert(kSub, listFolder(d.path()).first());   // "m-sub", sorted among them
    const auto every = [&](int step, int offset) {
        ZKFileServerItemList out;
        for (qsizetype i = offset; i < all.size(); i += step)
            out << all[i];
        return out;
    };
    ZKFileServerItemList early;   // two rows of every three, "m-sub" not among them
    for (qsizetype i = 0; i < all.size(); ++i)
        if (i % 3 != 2)
            early << all[i];
    ASSERT_FALSE(early.contains(all[kSub]));
    TreeDelegate t(d.path(), 83);
    const ZKFileServerRequestPtr request = requestFor(d.path());
    ZKFileServerItemList shown = every(51, 0);   // a first batch, all of it in the early one
    t.mgr->setRootList(shown, request);
    std::vector<ZKOutlineTreeNodePtr> kept(t.mgr->rootChildren()->begin(), t.mgr->rootChildren()->end());
    const struct {
        const char *what;
        ZKFileServerItemList items;
        bool memoryAhead;
        QStringList expanded;
    } steps[] = {
        {"an early batch, mostly new, into fresh memory", early, false, {}},
        {"the complete list, a third new, over memory made ahead", all, true, {QStringLiteral("m-sub")}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype rest = step.items.size() - shown.size();
        if (step.memoryAhead) {
            ZKOutlineTreeNode::prepareMemory(rest, step.items.size());
            ZKOutlineTreeNode::waitForPreparedMemory();
        }
        t.expanded.clear();
        ASSERT_TRUE(t.mgr->setList(step.items, request, ZKListChanges::between(shown, step.items)));
        shown = step.items;
        if (step.memoryAhead)   // the merge took the row array made ahead
            EXPECT_EQ(ZKOutlineTreeNode::takePreparedRows(step.items.size()), nullptr);
        const ZKOutlineTreeNodeArray rows = t.mgr->rootChildren();
        ASSERT_EQ(qsizetype(rows->size()), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            ASSERT_EQ((*rows)[size_t(i)]->item(), shown[i]) << i;
            ASSERT_EQ((*rows)[size_t(i)]->indexInParent(), i);
        }
        for (const ZKOutlineTreeNodePtr &n : kept)
            ASSERT_EQ((*rows)[size_t(n->indexInParent())], n) << qPrintable(t.rel(n.get()));
        EXPECT_EQ(t.expanded, step.expanded);
        const ZKFileServerItemList changed = {shown[1], shown[shown.size() / 2], shown.last()};
        EXPECT_EQ(t.reloadedFor(changed, request), QStringList({t.rel((*rows)[1].get()), t.rel((*rows)[rows->size() / 2].get()),
                                           t.rel(rows->back().get())}));
        kept.assign(rows->begin(), rows->end());
    }
}

TEST(ZKOutlineTreeNodeMgr, NodesSeeNoParentOrManagerOnceTheyHaveGone)
{
    TestDir d;
    d.file("a/x.txt");
    auto t = std::make_unique<TreeDelegate>(d.path(), 90);
    t->showRoot();
    ZKOutlineTreeNodePtr a = t->mgr->rootChildren()->front();
    EXPECT_EQ(a->parentDesc()->path(), d.path());
    EXPECT_FALSE(a->leaf());
    const ZKOutlineTreeNodePtr x = a->children()->front();
    EXPECT_TRUE(x->leaf());
    EXPECT_EQ(x->parent(), a.get());
    EXPECT_EQ(x->nodeMgr(), t->mgr.get());

    // Replaced rows live on until the current event has finished.
    t->showRoot();
    a.reset();
    EXPECT_NE(x->parent(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return x->parent() == nullptr; }, 5000));
    EXPECT_EQ(x->parentDesc(), nullptr);

    t.reset();
    EXPECT_EQ(x->nodeMgr(), nullptr);
    EXPECT_TRUE(x->children()->empty());
    // A node kept keeps its item: the rows it was made with may all have gone.
    EXPECT_EQ(x->item()->desc()->name(), QStringLiteral("x.txt"));

    // A volume listed at the top level is a row of the computer root.
    TreeDelegate v(d.path(), 91);
    v.mgr->setRootList({ZKFileServerItem::item(ZKFileDesc::descNoResolve(QStringLiteral("/")))},
                       ZKFileServerRequest::requestWithDirectory(ZKFileDesc::computer()));
    EXPECT_TRUE(v.mgr->rootChildren()->front()->parentDesc()->isComputer());
}

// Memory made ahead for a big folder's rows goes to one array about its size, once: a much smaller
// array leaves it for a later one, a bigger one cannot use it.
TEST(ZKOutlineTreeNodeMgr, RowMemoryMadeAheadGoesOnceToAnArrayOfAboutItsSize)
{
    constexpr qsizetype kPrepared = 80000;
    struct Case {
        qsizetype asked;
        bool taken;
    };
    const Case cases[] = {{kPrepared + 1, false}, {kPrepared / 4 - 1, false}, {kPrepared / 4, true},
                          {kPrepared, true}, {kPrepared - 1000, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        ZKOutlineTreeNode::prepareMemory(kPrepared);
        ZKOutlineTreeNode::waitForPreparedMemory();
        const auto rows = ZKOutlineTreeNode::takePreparedRows(c.asked);
        EXPECT_EQ(rows != nullptr, c.taken);
        if (rows) {
            EXPECT_TRUE(rows->empty());
            EXPECT_GE(qsizetype(rows->capacity()), c.asked);
            EXPECT_EQ(ZKOutlineTreeNode::takePreparedRows(c.asked), nullptr);   // taken once
        }
    }
    // Too few rows to be worth it: nothing is made.
    while (ZKOutlineTreeNode::takePreparedRows(kPrepared)) {}
    ZKOutlineTreeNode::prepareMemory(100);
    ZKOutlineTreeNode::waitForPreparedMemory();
    EXPECT_EQ(ZKOutlineTreeNode::takePreparedRows(100), nullptr);
}

// Node memory made ahead for the rest of a big folder is shared out in turn: a batch that takes it
// and uses part of it leaves the rest to the next block that fits (the rest of the folder), which
// lies right after it in the same memory, whether that rest was asked for again or not. A rest too
// small to be worth keeping, or a block bigger than it, does not take it.
TEST(ZKOutlineTreeNodeMgr, NodeMemoryMadeAheadIsSharedOutToTheBlocksThatFollow)
{
    constexpr qsizetype kPrepared = 60000;
    const size_t huge = ZKBigArrays::kHugePage;
    const qsizetype regionNodes =
        qsizetype(((size_t(kPrepared) * sizeof(ZKOutlineTreeNode) + huge - 1) / huge * huge) / sizeof(ZKOutlineTreeNode));
    struct Case {
        const char *what;
        qsizetype first, second;
        bool askedAgain, shared;
    };
    const Case cases[] = {
        {"a batch, then the rest", 36000, kPrepared - 36000, false, true},
        {"a batch, then the rest asked for again", 36000, kPrepared - 36000, true, true},
        {"a batch, then more than is left", 36000, regionNodes - 36000 + 1, false, false},
        {"a batch leaving too little to keep", regionNodes - 500, 500, false, false},
    };
    ZKFileServerItemList items;
    const ZKFileServerItemPtr item = ZKFileServerItem::groupHeader(ZKAttributeKind, QStringLiteral("x"));
    for (qsizetype i = 0; i < regionNodes + 1; ++i)
        items << item;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZKOutlineTreeNode::prepareMemory(kPrepared);
        ZKOutlineTreeNode::waitForPreparedMemory();
        auto first = ZKOutlineTreeNode::blockAtRows(nullptr, items, {{0, c.first - 1}}, nullptr);
        ASSERT_EQ(first->nodeCount, c.first);
        EXPECT_NE(first->memory, nullptr);   // took the memory made ahead
        if (c.askedAgain) {
            ZKOutlineTreeNode::prepareMemory(c.second, kPrepared);
            ZKOutlineTreeNode::waitForPreparedMemory();
        }
        auto second = ZKOutlineTreeNode::blockAtRows(nullptr, items, {{0, c.second - 1}}, nullptr);
        ASSERT_EQ(second->nodeCount, c.second);
        EXPECT_EQ(second->nodes == first->nodes + c.first, c.shared);
        EXPECT_EQ(second->memory != nullptr && second->memory == first->memory, c.shared);
        // The memory outlives the block that took it first.
        first.reset();
        for (qsizetype i = 0; i < second->nodeCount; i += 997)
            ASSERT_EQ(second->nodes[i].item(), item);
    }
    while (ZKOutlineTreeNode::takePreparedRows(kPrepared)) {}
}

TEST(ListOutlineModel, FollowsTheTreeThroughFetchesUpdatesAndRebuilds)
{
    TestDir d;
    d.file("a/x.txt");
    d.file("a/b/y.txt");
    d.file("c.txt");
    d.dir("empty");
    TreeDelegate t(d.path(), 100);
    t.immediate = false;
    ListOutlineModel model;
    model.setColumnIdentifiers({QStringLiteral("name"), QStringLiteral("size")});
    model.setNodeMgr(t.mgr.get());
    t.model = &model;
    t.showRoot();
    ASSERT_EQ(model.rowCount(), 3);

    const QModelIndex a = model.index(0, 0);
    EXPECT_EQ(model.data(a).toString(), QStringLiteral("a"));
    EXPECT_TRUE(model.hasChildren(a));
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));   // c.txt
    EXPECT_TRUE(model.canFetchMore(a));
    EXPECT_EQ(model.rowCount(a), 0);
    model.fetchMore(a);
    EXPECT_FALSE(model.canFetchMore(a));
    EXPECT_EQ(t.listed, QStringList({"a"}));
    EXPECT_EQ(model.rowCount(a), 0);   // listed later
    EXPECT_TRUE(model.hasChildren(a));

    // From here Qt's checks follow every change (they fetch what can be fetched as they go).
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.deliver();
    ASSERT_EQ(model.rowCount(a), 2);
    const QModelIndex b = model.index(0, 0, a);
    EXPECT_EQ(model.parent(b), a);
    EXPECT_EQ(model.indexForNode(model.nodeForIndex(b)), b);
    EXPECT_EQ(model.data(b).toString(), QStringLiteral("b"));

    // The listing of a changes: its rows are replaced.
    model.fetchMore(b);
    t.deliver();
    EXPECT_EQ(model.rowCount(b), 1);
    const ZKOutlineTreeNode *oldB = model.nodeForIndex(b);
    d.file("a/w.txt");
    d.file("a/z.txt");
    t.mgr->setList(listFolder(d.abs("a")), requestFor(d.abs("a")));
    const QModelIndex a2 = model.index(0, 0);
    ASSERT_EQ(model.rowCount(a2), 4);
    EXPECT_EQ(model.data(model.index(3, 0, a2)).toString(), QStringLiteral("z.txt"));
    EXPECT_NE(model.nodeForIndex(model.index(0, 0, a2)), oldB);   // a new row for b
    t.mgr->setList({}, requestFor(d.abs("a")));
    EXPECT_EQ(model.rowCount(a2), 0);

    // A folder is expandable until its listing shows it empty (a listed folder that becomes empty
    // too); the top level is rebuilt.
    EXPECT_FALSE(model.hasChildren(a2));
    model.fetchMore(model.index(2, 0));
    t.deliver();
    EXPECT_FALSE(model.hasChildren(model.index(2, 0)));
    const ZKOutlineTreeNode *oldA = model.nodeForIndex(model.index(0, 0));
    t.showRoot();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_NE(model.nodeForIndex(model.index(0, 0)), oldA);
    t.model = nullptr;
}

namespace {
// Whether a thread of this process has the name.
bool hasThreadNamed(const char *name)
{
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}
} // namespace

// The thread that makes memory ahead has an owner: it is stopped and joined at quit, and nothing is
// asked of it after that. The quit ends the process's workers for good, so it runs in a process of
// its own: the tests after it in this one still need the thread.
TEST(ZKOutlineTreeNodeMgr, TheThreadMakingMemoryAheadEndsAtQuit)
{
    runInFreshProcess([] {
        constexpr qsizetype kPrepared = 80000;
        ZKOutlineTreeNode::prepareMemory(kPrepared);
        ZKOutlineTreeNode::waitForPreparedMemory();
        ASSERT_TRUE(hasThreadNamed(ZKOutlineTreeNode::kMemoryThreadName));
        while (ZKOutlineTreeNode::takePreparedRows(kPrepared)) {}

        EXPECT_TRUE(ZKShutdown::run());
        EXPECT_FALSE(hasThreadNamed(ZKOutlineTreeNode::kMemoryThreadName));
        // Asked after the quit: nothing is made, and nobody waits for it.
        ZKOutlineTreeNode::prepareMemory(kPrepared);
        ZKOutlineTreeNode::waitForPreparedMemory();
        EXPECT_EQ(ZKOutlineTreeNode::takePreparedRows(kPrepared), nullptr);
    });
}
