// The outline tree of the list over real folders: folders listed when expanded, expansions
// remembered per folder and browser and replayed, and the expand-with-children budget.

#include "ListViewController.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKFileOutlineModel.h"
#include "ListView.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The visible rows as "name" indented by two blanks per level.
QString rows(ListViewController &vc)
{
    QStringList out;
    for (qint64 r = 0; r < vc.listView()->numberOfRows(); ++r)
        out << QString(vc.listView()->levelForRow(r) * 2, QLatin1Char(' ')) + vc.itemAtRow(r)->desc()->name();
    return out.join(QLatin1Char('|'));
}

qint64 rowOf(ListViewController &vc, const QString &name)
{
    for (qint64 r = 0; r < vc.listView()->numberOfRows(); ++r)
        if (vc.itemAtRow(r)->desc()->name() == name)
            return r;
    return -1;
}

bool waitRows(ListViewController &vc, const QString &expected)
{
    return QTest::qWaitFor([&] { return rows(vc) == expected; }, 10000);
}

void open(ListViewController &vc, const QString &path)
{
    vc.setServerRequest(requestFor(path), nullptr);
}

int expandedRowsAtLevel(ListViewController &vc, int level)
{
    int n = 0;
    for (qint64 r = 0; r < vc.listView()->numberOfRows(); ++r)
        if (vc.listView()->levelForRow(r) == level && vc.listView()->isExpanded(vc.listView()->indexAtRow(r)))
            ++n;
    return n;
}

bool waitSaved(ListViewController &vc)
{
    return QTest::qWaitFor([&] { return !vc.expansionSavePending(); }, 10000);
}

} // namespace

TEST(ListOutline, ExpansionsAreListedLazilyRememberedAndReplayed)
{
    TestDir d;
    d.file("a/b/y.txt");
    d.file("a/x.txt");
    d.file("c.txt");
    {
        ListViewController vc(1);
        open(vc, d.path());
        ASSERT_TRUE(waitRows(vc, "a|c.txt")) << rows(vc).toStdString();
        vc.expandRow(rowOf(vc, "a"));
        ASSERT_TRUE(waitRows(vc, "a|  b|  x.txt|c.txt")) << rows(vc).toStdString();
        vc.expandRow(rowOf(vc, "b"));
        ASSERT_TRUE(waitRows(vc, "a|  b|    y.txt|  x.txt|c.txt")) << rows(vc).toStdString();
        EXPECT_TRUE(vc.expansionSavePending());
        ASSERT_TRUE(waitSaved(vc));
    }
    const QString key = ZKFileDesc::descNoResolve(d.path())->dictionaryKey();
    EXPECT_EQ(ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(key, 1).size(), 1);
    // Another browser keeps its own expansions.
    EXPECT_TRUE(ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(key, 2).isEmpty());

    // The folder shown again: both levels come back, and the replay itself records nothing.
    {
        ListViewController vc(1);
        open(vc, d.path());
        EXPECT_TRUE(waitRows(vc, "a|  b|    y.txt|  x.txt|c.txt")) << rows(vc).toStdString();
        EXPECT_FALSE(vc.expansionSavePending());
    }
    // Under a new name the expanded folder is still the same folder (the folders inside it are
    // remembered by its path, so they start collapsed).
    ASSERT_TRUE(QDir(d.path()).rename("a", "a2"));
    {
        ListViewController vc(1);
        open(vc, d.path());
        EXPECT_TRUE(waitRows(vc, "a2|  b|  x.txt|c.txt")) << rows(vc).toStdString();

        // Collapsed by the person: forgotten.
        vc.collapseRow(rowOf(vc, "a2"));
        ASSERT_TRUE(waitRows(vc, "a2|c.txt")) << rows(vc).toStdString();
        ASSERT_TRUE(waitSaved(vc));
    }
    ListViewController vc(1);
    open(vc, d.path());
    ASSERT_TRUE(waitRows(vc, "a2|c.txt")) << rows(vc).toStdString();
    // Expanded and collapsed again within one batch: stored as not expanded.
    vc.expandRow(rowOf(vc, "a2"));
    vc.collapseRow(rowOf(vc, "a2"));
    ASSERT_TRUE(waitSaved(vc));
    EXPECT_TRUE(ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(key, 1).isEmpty());
}

TEST(ListOutline, ExpandWithChildrenOpensSubfoldersWithinTheBudget)
{
    TestDir d;
    for (int i = 0; i < 15; ++i)
        d.file(QStringLiteral("top/sub%1/f.txt").arg(i, 2, 10, QLatin1Char('0')));
    ListViewController vc(3);
    open(vc, d.path());
    ASSERT_TRUE(waitRows(vc, "top"));
    vc.expandRow(0, true);
    // The top folder's counter is 1: ten of its fifteen sub-folders open.
    auto expandedSubfolders = [&] { return expandedRowsAtLevel(vc, 1); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return expandedSubfolders() == 10 && vc.listView()->numberOfRows() == 1 + 15 + 10; },
                                10000))
        << expandedSubfolders() << " " << vc.listView()->numberOfRows();
    ASSERT_TRUE(waitSaved(vc));
    // Only the folder the person expanded is remembered.
    const QString key = ZKFileDesc::descNoResolve(d.path())->dictionaryKey();
    EXPECT_EQ(ZKDirectoryAttributesStore::sharedInstance().listViewExpandedFileReps(key, 3).size(), 1);
    EXPECT_TRUE(ZKDirectoryAttributesStore::sharedInstance()
                    .listViewExpandedFileReps(ZKFileDesc::descNoResolve(d.abs("top"))->dictionaryKey(), 3)
                    .isEmpty());
}

TEST(ListOutline, RefreshingTheFolderKeepsWhatWasJustExpanded)
{
    TestDir d;
    d.file("a/x.txt");
    d.file("b/y.txt");
    d.file("c.txt");
    ListViewController vc(4);
    open(vc, d.path());
    ASSERT_TRUE(waitRows(vc, "a|b|c.txt"));
    vc.expandRow(rowOf(vc, "a"));
    ASSERT_TRUE(waitRows(vc, "a|  x.txt|b|c.txt")) << rows(vc).toStdString();
    const ZKOutlineTreeNode *before = vc.outlineModel()->nodeForIndex(vc.listView()->indexAtRow(0));

    // The folder's listing comes again before the expansion was saved: the rows are rebuilt,
    // and the expansion, taken from the store, is still there.
    ASSERT_TRUE(vc.expansionSavePending());
    vc.dataMgr()->delayedSimulatedListUpdate(vc.serverRequest());
    EXPECT_NE(vc.outlineModel()->nodeForIndex(vc.listView()->indexAtRow(0)), before);
    EXPECT_TRUE(waitRows(vc, "a|  x.txt|b|c.txt")) << rows(vc).toStdString();
    EXPECT_FALSE(vc.expansionSavePending());

    // A sub-folder's own update rebuilds only its rows.
    vc.expandRow(rowOf(vc, "b"));
    ASSERT_TRUE(waitRows(vc, "a|  x.txt|b|  y.txt|c.txt")) << rows(vc).toStdString();
    d.file("a/z.txt");
    EXPECT_TRUE(waitRows(vc, "a|  x.txt|  z.txt|b|  y.txt|c.txt")) << rows(vc).toStdString();
}

TEST(ListOutline, ExpandWithChildrenOfAListedFolderStartsItsSubfoldersAtOnce)
{
    TestDir d;
    for (int i = 0; i < 12; ++i)
        d.file(QStringLiteral("top/sub%1/f.txt").arg(i, 2, 10, QLatin1Char('0')));
    ListViewController vc(5);
    open(vc, d.path());
    ASSERT_TRUE(waitRows(vc, "top"));
    vc.expandRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 13; }, 10000));
    vc.collapseRow(0);
    // Listed already, so no listing of "top" will come: its sub-folders start now.
    vc.expandRow(0, true);
    auto expandedSubfolders = [&] { return expandedRowsAtLevel(vc, 1); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return expandedSubfolders() == 10 && vc.listView()->numberOfRows() == 1 + 12 + 10; },
                                10000))
        << expandedSubfolders() << " " << vc.listView()->numberOfRows();
    EXPECT_FALSE(vc.nodeMgr()->enableExpandChildrenMode());
}
