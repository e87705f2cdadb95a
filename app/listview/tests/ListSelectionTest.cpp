// The list's selection over a real folder: several rows selected at once stay selected, and a
// selection survives a refresh of the folder, a renamed item and an expanded folder included.

#include "ListView.h"
#include "ListViewController.h"
#include "TestBrowserController.h"
#include "TestDir.h"

#include <QDir>

#include <QTest>
#include <gtest/gtest.h>

namespace {

QStringList selectedNames(ListViewController &vc)
{
    QStringList out;
    for (const auto &d : vc.selectedDescs(false))
        out << d->name();
    return out;
}

} // namespace

TEST(ListSelection, SeveralRowsStaySelectedAndSurviveARefresh)
{
    TestDir d;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        d.file(name);
    ListViewController vc(1);
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 6; }, 10000));

    // Given out of order and twice: each row once.
    vc.selectVisibleIndexes({4, 1, 3, 1}, false);
    EXPECT_EQ(selectedNames(vc), QStringList({"b.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(vc.numItemsSelected(), 3);
    vc.selectVisibleIndexes({0}, true);
    EXPECT_EQ(selectedNames(vc), QStringList({"a.txt", "b.txt", "d.txt", "e.txt"}));

    // A file added before the selection: the same items stay selected on their new rows.
    d.file("0.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 7; }, 10000));
    EXPECT_EQ(selectedNames(vc), QStringList({"a.txt", "b.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(vc.listView()->selectedRowIndexes(), QList<qint64>({1, 2, 4, 5}));

    // Renamed, a selected file is still the same file.
    ASSERT_TRUE(QDir(d.path()).rename("d.txt", "z.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.itemAtRow(6)->desc()->name() == QLatin1String("z.txt"); }, 10000));
    EXPECT_EQ(selectedNames(vc), QStringList({"a.txt", "b.txt", "e.txt", "z.txt"}));
}

TEST(ListSelection, RowsInsideAnExpandedFolderStaySelectedAcrossARefresh)
{
    TestDir d;
    d.file("box/inner.txt");
    d.file("box/other.txt");
    d.file("inner.txt");
    ListViewController vc(1);
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 2; }, 10000));
    vc.expandRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 4 && !vc.expansionSavePending(); }, 10000));
    // box, box/inner.txt, box/other.txt, inner.txt: the inner file of the folder, not its namesake.
    vc.selectVisibleIndexes({1}, false);
    ASSERT_EQ(vc.selectedDescs(false).size(), 1);
    d.file("a.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 5; }, 10000));
    ASSERT_EQ(vc.selectedDescs(false).size(), 1);
    EXPECT_EQ(vc.selectedDescs(false).first()->path(), d.abs("box/inner.txt"));
}
