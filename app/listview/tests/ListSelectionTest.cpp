// The list's selection over a real folder: several rows selected at once stay selected, and a
// selection survives a refresh of the folder, a renamed item and an expanded folder included.

#include "ListView.h"
#include "ListViewController.h"
#include "SelectionOnAnotherThread.h"
#include "TestBrowserController.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <QTest>
#include <algorithm>
#include <string>
#include <thread>
#include <gtest/gtest.h>

namespace {

QStringList selectedNames(ListViewController &vc)
{
    QStringList out;
    for (const auto &d : vc.selectedDescs(false))
        out << d->name();
    return out;
}

// A list showing a folder of 300 files ("f000.txt" …), and every `every`-th of them as the rows to
// select and their names.
struct ThreeHundredShown {
    static QString fileName(int i) { return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')); }
    TestDir d;
    ListViewController vc{1};
    ListView *view = vc.listView();
    bool shown = false;
    QList<qsizetype> rows;
    QStringList wanted;
    explicit ThreeHundredShown(int every)
    {
        for (int i = 0; i < 300; ++i)
            d.file(fileName(i));
        vc.setServerRequest(requestFor(d.path()), nullptr);
        shown = QTest::qWaitFor([&] { return view->numberOfRows() == 300; }, 10000);
        for (int i = 0; i < 300; i += every) {
            rows << i;
            wanted << fileName(i);
        }
    }
    QString nameAt(qint64 r)
    {
        const auto item = vc.itemAtRow(r);
        return item && item->desc() ? item->desc()->name() : QString();
    }
};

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

TEST(ListSelection, TheControllerAnswersForTheSelectedRowsAndMovesByTarget)
{
    TestDir d;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        d.file(name);
    ListViewController vc(1);
    ListView *view = vc.listView();
    view->resize(600, 300);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->numberOfRows() == 5; }, 10000));
    const auto name = [](const ZKFileServerItemPtr &item) { return item && item->desc() ? item->desc()->name() : QString(); };

    // Nothing selected: no items, no image.
    EXPECT_EQ(vc.firstSelectedItem(), nullptr);
    EXPECT_EQ(vc.afterSelectionItem(), nullptr);
    QRect imageRect(1, 1, 1, 1);
    EXPECT_TRUE(vc.imageForSelection(&imageRect).isNull());
    EXPECT_TRUE(imageRect.isNull());

    vc.selectVisibleIndexes({1, 2}, false);
    EXPECT_EQ(name(vc.firstSelectedItem()), QStringLiteral("b.txt"));
    EXPECT_EQ(name(vc.afterSelectionItem()), QStringLiteral("d.txt"));
    // Another selection within the same turn is not answered from the one before.
    vc.selectVisibleIndexes({4}, false);
    EXPECT_EQ(name(vc.firstSelectedItem()), QStringLiteral("e.txt"));
    EXPECT_EQ(vc.afterSelectionItem(), nullptr);   // past the end

    // The name cell of a row on the screen, its icon and text inside it; none for no row.
    QRect icon, text;
    const QRect frame = vc.rectForVisibleIndex(2, &icon, &text);
    const QRectF local = view->frameOfCellAtColumn(view->helper()->nameColumnIndex(), 2);
    EXPECT_EQ(frame.topLeft(), view->viewport()->mapToGlobal(local.toAlignedRect().topLeft()));
    EXPECT_FALSE(icon.isEmpty());
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(frame.contains(icon.center()));
    EXPECT_TRUE(frame.contains(text.center()));
    EXPECT_LT(icon.center().x(), text.center().x());
    EXPECT_TRUE(vc.rectForVisibleIndex(9, &icon, nullptr).isNull());
    EXPECT_TRUE(icon.isNull());
    // An item by its descriptor: its row's rectangle; an item not listed: none.
    EXPECT_EQ(vc.screenRectForItemWithDesc(vc.itemAtRow(2)->desc(), &icon), frame);
    EXPECT_TRUE(vc.screenRectForItemWithDesc(ZKFileDesc::descNoResolve(d.abs("missing.txt")), nullptr).isNull());

    // The image of the selection stands where its rows are shown.
    const QPixmap image = vc.imageForSelection(&imageRect);
    ASSERT_FALSE(image.isNull());
    const QRect row4 = vc.rectForVisibleIndex(4, nullptr, nullptr);
    EXPECT_TRUE(imageRect.intersects(row4));
    EXPECT_EQ(imageRect.top(), row4.top());

    using T = ZKScrollTarget;
    struct Move {
        T target;
        bool extend;
        QList<qint64> selected;
    };
    const Move moves[] = {
        {T::First, false, {0}}, {T::Next, false, {1}},     {T::Next, true, {1, 2}},
        {T::Last, false, {4}},  {T::Previous, false, {3}}, {T::Previous, true, {2, 3}},
    };
    for (const Move &m : moves) {
        vc.scrollTo(m.target, true, m.extend);
        EXPECT_EQ(view->selectedRowIndexes(), m.selected) << "target " << int(m.target);
    }
    // Beside the rows there is nothing to go to.
    vc.scrollTo(T::Right, true, false);
    EXPECT_EQ(view->selectedRowIndexes(), QList<qint64>({2, 3}));
}

// What the list hands over for another thread lists, there, the rows selected when it was handed
// over: top rows as runs over the shared rows, rows inside an expanded folder listed at once.
TEST(ListSelection, TheSelectionHandedOverListsTheRowsSelectedWhenItWasHandedOver)
{
    TestDir d;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        d.file(name);
    d.file("box/inner.txt");
    ListViewController vc(1);
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 6; }, 10000));
    const auto rowOf = [&](const QString &path) {
        for (qint64 r = 0; r < vc.listView()->numberOfRows(); ++r)
            if (vc.itemAtRow(r)->desc()->path() == path)
                return qsizetype(r);
        return qsizetype(-1);
    };
    struct Case {
        const char *what;
        QList<qsizetype> rows;
        bool expandBox = false;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"one row", {2}},
        {"rows apart", {0, 3, 4}},
        {"every row", {0, 1, 2, 3, 4, 5}},
        {"top rows while a folder is expanded", {-1, -2}, true},
        {"a row inside the expanded folder", {-3, -2}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.expandBox && vc.listView()->numberOfRows() == 6) {
            vc.expandRow(rowOf(d.abs("box")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 7; }, 10000));
        }
        // Negative rows name items: -1 a.txt, -2 e.txt, -3 box/inner.txt.
        QList<qsizetype> rows;
        for (qsizetype r : c.rows)
            rows << (r >= 0 ? r : rowOf(d.abs(r == -1 ? "a.txt" : r == -2 ? "e.txt" : "box/inner.txt")));
        vc.deselectAll();
        vc.selectVisibleIndexes(rows, false);
        const QStringList now = pathsOfDescs(vc.selectedDescs(false));
        ASSERT_EQ(now.size(), c.rows.size());
        const ZKSelectionHandOver handOver = vc.selectionHandOver();
        EXPECT_EQ(handOver.count(), now.size());
        EXPECT_EQ(takenOnAnotherThread(handOver), now);
    }

    // Handed over, then the folder changes: the hand-over still lists what was selected.
    ListViewController flat(2);
    flat.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flat.listView()->numberOfRows() == 6; }, 10000));
    flat.selectVisibleIndexes({0, 1}, false);
    const QStringList before = pathsOfDescs(flat.selectedDescs(false));
    const ZKSelectionHandOver handOver = flat.selectionHandOver();
    ASSERT_TRUE(QFile::remove(d.abs("a.txt")));
    d.file("0.txt");
    d.file("00.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return flat.listView()->numberOfRows() == 7; }, 10000));
    EXPECT_NE(pathsOfDescs(flat.selectedDescs(false)), before);
    EXPECT_EQ(takenOnAnotherThread(handOver), before);
}

// Rows inside expanded folders, at several depths, are handed over like the top rows: listed on
// another thread in the view's order, as the rows were when handed over.
TEST(ListSelection, RowsInsideExpandedFoldersAreHandedOverInTheViewsOrder)
{
    TestDir d;
    d.file("a.txt");
    d.file("box/inner.txt");
    d.file("box/sub/deep.txt");
    d.file("box/sub/deep2.txt");
    d.file("box/z.txt");
    d.file("e.txt");
    ListViewController vc(1);
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 3; }, 10000));
    const auto rowOf = [&](const char *name) {
        for (qint64 r = 0; r < vc.listView()->numberOfRows(); ++r)
            if (vc.itemAtRow(r)->desc()->path() == d.abs(name))
                return qsizetype(r);
        return qsizetype(-1);
    };
    vc.expandRow(rowOf("box"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 6; }, 10000));
    vc.expandRow(rowOf("box/sub"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 8 && !vc.expansionSavePending(); }, 10000));

    // Eight rows: the three top ones, box's three, sub's two.
    const QList<QList<const char *>> cases = {
        {"box/inner.txt"},
        {"box/sub/deep.txt"},
        {"box/inner.txt", "box/sub/deep2.txt"},
        {"box", "box/sub/deep2.txt", "e.txt"},
        {"a.txt", "box/sub", "box/sub/deep.txt", "box/sub/deep2.txt", "box/z.txt", "e.txt"},
        {"box/sub/deep.txt", "e.txt"},
        {"a.txt", "box", "box/inner.txt", "box/sub", "box/sub/deep.txt", "box/sub/deep2.txt", "box/z.txt", "e.txt"},
    };
    for (QList<const char *> names : cases) {
        // In the view's order (folders may come first).
        std::sort(names.begin(), names.end(), [&](const char *x, const char *y) { return rowOf(x) < rowOf(y); });
        QList<qsizetype> rows;
        QStringList expected;
        for (const char *name : names) {
            rows << rowOf(name);
            expected << d.abs(name);
        }
        SCOPED_TRACE(expected.join(QLatin1Char(' ')).toStdString());
        ASSERT_FALSE(rows.contains(-1));
        // Given backwards: the view's order is what counts.
        std::reverse(rows.begin(), rows.end());
        vc.deselectAll();
        vc.selectVisibleIndexes(rows, false);
        ASSERT_EQ(pathsOfDescs(vc.selectedDescs(false)), expected);
        const ZKSelectionHandOver handOver = vc.selectionHandOver();
        EXPECT_EQ(handOver.count(), expected.size());
        EXPECT_EQ(takenOnAnotherThread(handOver), expected);
    }

    // Handed over, then rows come and go inside the expanded folders: still the rows selected then.
    vc.deselectAll();
    vc.selectVisibleIndexes({rowOf("box/inner.txt"), rowOf("box/sub/deep.txt"), rowOf("box/sub/deep2.txt")}, false);
    const QStringList before = pathsOfDescs(vc.selectedDescs(false));
    const ZKSelectionHandOver handOver = vc.selectionHandOver();
    ASSERT_TRUE(QFile::remove(d.abs("box/inner.txt")));
    d.file("box/sub/deep1.txt");
    d.file("box/sub/a0.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 9; }, 10000));
    EXPECT_EQ(takenOnAnotherThread(handOver), before);
}

// The rows shared for a pass over all of them: the rows shown, row for row, whether a folder is
// expanded or not; taken, they stay as they were while the folder changes (read on another thread).
TEST(ListSelection, SharedVisibleItemsAreTheRowsAsTheyWereWhenTaken)
{
    TestDir d;
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        d.file(name);
    d.file("box/inner.txt");
    ListViewController vc(1);
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 4; }, 10000));
    const auto pathsOf = [](const ZKVisibleItems &items) {
        QStringList out;
        std::thread([&] {
            for (qsizetype i = 0; i < items.size(); ++i)
                out << items[i]->desc()->path();
        }).join();
        return out;
    };
    const auto pathsNow = [&] {
        QStringList out;
        for (const auto &item : vc.visibleItems())
            out << item->desc()->path();
        return out;
    };
    const QStringList flat = pathsNow();
    const ZKVisibleItems taken = vc.sharedVisibleItems();
    EXPECT_EQ(pathsOf(taken), flat);
    EXPECT_EQ(taken.toList(), vc.visibleItems());

    // The folder changes while they are held: the rows taken stay, the view shows the new ones.
    ASSERT_TRUE(QFile::remove(d.abs("a.txt")));
    d.file("0.txt");
    d.file("00.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 5; }, 10000));
    EXPECT_EQ(pathsOf(taken), flat);
    EXPECT_EQ(pathsOf(vc.sharedVisibleItems()), pathsNow());
    EXPECT_NE(pathsNow(), flat);

    // A folder shows its rows inside the list: they are among the items, in their places.
    for (qint64 r = 0; r < vc.listView()->numberOfRows(); ++r)
        if (vc.itemAtRow(r)->desc()->name() == QLatin1String("box"))
            vc.expandRow(r);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 6; }, 10000));
    EXPECT_TRUE(pathsNow().contains(d.abs("box/inner.txt")));
    EXPECT_EQ(pathsOf(vc.sharedVisibleItems()), pathsNow());
}

// A saved selection brought back after the rows were rebuilt (nothing kept in place): top-level
// rows and rows inside an expanded folder, the inner file and not its top-level namesake.
TEST(ListSelection, ASavedSelectionComesBackOnTheSameItems)
{
    TestDir d;
    d.file("box/inner.txt");
    d.file("box/other.txt");
    d.file("inner.txt");
    d.file("z.txt");
    ListViewController vc(1);
    vc.setServerRequest(requestFor(d.path()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 3; }, 10000));
    vc.expandRow(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == 5 && !vc.expansionSavePending(); }, 10000));
    // box, box/inner.txt, box/other.txt, inner.txt, z.txt
    const struct {
        QList<qsizetype> rows;
        QStringList paths;
    } cases[] = {
        {{1}, {d.abs("box/inner.txt")}},
        {{3}, {d.abs("inner.txt")}},
        {{0, 2, 4}, {d.abs("box"), d.abs("box/other.txt"), d.abs("z.txt")}},
    };
    for (const auto &c : cases) {
        vc.selectVisibleIndexes(c.rows, false);
        const QVariant saved = vc.saveSelectionState();
        vc.deselectAll();
        ASSERT_EQ(vc.numItemsSelected(), 0);
        vc.restoreSelectionState(saved);
        QStringList paths;
        for (const auto &desc : vc.selectedDescs(false))
            paths << desc->path();
        EXPECT_EQ(paths, c.paths);
    }
}

// Many scattered selected rows are carried across a change of the folder apart from the selection
// model, a few are left to it: either way the same items stay selected, rows that arrive inside a
// selected run are not, rows that went are dropped, and the view answers for the new rows.
TEST(ListSelection, ScatteredSelectedRowsFollowTheirItemsWhenFilesArriveAndGo)
{
    struct Case {
        const char *what;
        int everyOtherFrom;   // files 0..9, then every other file from here on (of 200)
        bool expandBox;       // the folder "zbox" expanded, two of its rows selected
    };
    const auto fileName = [](int i) { return QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')); };
    for (const Case &c : {Case{"many runs", 20, true}, Case{"a few runs", 194, true},
                          Case{"many runs, nothing expanded", 20, false}}) {
        SCOPED_TRACE(c.what);
        TestDir d;
        for (int i = 0; i < 200; ++i)
            d.file(fileName(i));
        d.file(QStringLiteral("zbox/inner1.txt"));
        d.file(QStringLiteral("zbox/inner2.txt"));
        d.file(QStringLiteral("zbox/inner3.txt"));
        ListViewController vc(1);
        ListView *view = vc.listView();
        const auto nameAt = [&](qint64 r) {
            const auto item = vc.itemAtRow(r);
            return item && item->desc() ? item->desc()->name() : QString();
        };
        const auto rowOf = [&](const QString &name) {
            for (qint64 r = 0; r < view->numberOfRows(); ++r)
                if (nameAt(r) == name)
                    return r;
            return qint64(-1);
        };
        const qint64 boxRows = c.expandBox ? 3 : 0;
        vc.setServerRequest(requestFor(d.path()), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->numberOfRows() == 201; }, 10000));
        if (c.expandBox) {
            vc.expandRow(rowOf(QStringLiteral("zbox")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->numberOfRows() == 204 && !vc.expansionSavePending(); }, 10000));
        }

        QStringList wanted;
        for (int i = 0; i < 10; ++i)
            wanted << fileName(i);
        for (int i = c.everyOtherFrom; i < 200; i += 2)
            wanted << fileName(i);
        if (c.expandBox)
            wanted << QStringLiteral("inner1.txt") << QStringLiteral("inner3.txt");
        QList<qsizetype> rows;
        for (const QString &name : std::as_const(wanted))
            rows << rowOf(name);
        ASSERT_FALSE(rows.contains(-1));
        vc.selectVisibleIndexes(rows, false);
        const QModelIndex before = view->currentIndex();
        const QString current = nameAt(view->visibleRowOfIndex(before));
        ASSERT_FALSE(current.isEmpty());

        // The controller's, the view's (row by row) and the selection model's own answers all
        // name the wanted items.
        const auto expectSelected = [&](QStringList expected) {
            std::sort(expected.begin(), expected.end());
            QStringList names = selectedNames(vc);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, expected);
            EXPECT_EQ(vc.numItemsSelected(), expected.size());
            QStringList byRow;
            for (qint64 r : view->selectedRowIndexes())
                byRow << nameAt(r);
            std::sort(byRow.begin(), byRow.end());
            EXPECT_EQ(byRow, expected);
            QStringList byModel;
            for (const QModelIndex &i : view->selectionModel()->selectedRows())
                byModel << nameAt(view->visibleRowOfIndex(i));
            std::sort(byModel.begin(), byModel.end());
            EXPECT_EQ(byModel, expected);
        };

        // One above everything, one inside the selected run, a selected and an unselected one gone.
        d.file(QStringLiteral("a-new.txt"));
        d.file(QStringLiteral("f004b.txt"));
        const QString goneSelected = fileName(c.everyOtherFrom);
        ASSERT_TRUE(QFile::remove(d.abs(goneSelected)));
        ASSERT_TRUE(QFile::remove(d.abs(fileName(199))));
        wanted.removeAll(goneSelected);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return view->numberOfRows() == 201 + boxRows && rowOf(QStringLiteral("a-new.txt")) >= 0
                && rowOf(QStringLiteral("f004b.txt")) >= 0 && rowOf(fileName(199)) < 0 && rowOf(goneSelected) < 0;
        }, 10000));
        expectSelected(wanted);
        EXPECT_EQ(nameAt(view->visibleRowOfIndex(view->currentIndex())), current);

        // Then files arriving alone, above everything and between selected rows, and going alone:
        // each change starts from the selection the one before made again.
        d.file(QStringLiteral("a-newer.txt"));
        d.file(QStringLiteral("f150b.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return view->numberOfRows() == 203 + boxRows && rowOf(QStringLiteral("f150b.txt")) >= 0;
        }, 10000));
        expectSelected(wanted);
        const QString goneSelectedToo = fileName(196);
        ASSERT_TRUE(QFile::remove(d.abs(QStringLiteral("a-new.txt"))));
        ASSERT_TRUE(QFile::remove(d.abs(goneSelectedToo)));
        wanted.removeAll(goneSelectedToo);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return view->numberOfRows() == 201 + boxRows && rowOf(goneSelectedToo) < 0;
        }, 10000));
        expectSelected(wanted);
        EXPECT_EQ(nameAt(view->visibleRowOfIndex(view->currentIndex())), current);
    }
}

// Many scattered rows made again after files arrive reach the selection model on the next turn:
// whatever reads it before that (the selection model itself, the item view making a row current,
// the controller adding a row) finds the rows the view shows, and after that turn it holds them still.
// A few runs are in it at once.
TEST(ListSelection, ScatteredRowsMadeAgainAreInTheSelectionModelForWhoeverReadsItFirst)
{
    const auto fileName = ThreeHundredShown::fileName;
    struct Case {
        const char *what;
        int every;      // every n-th of the 300 files selected
        bool putOff;    // the selection model waits for the next turn
        const char *reader;
    };
    for (const Case &c : {Case{"many runs, read", 3, true, "read"}, Case{"many runs, a row made current", 3, true, "current"},
                          Case{"many runs, a row added", 3, true, "add"}, Case{"a few runs", 50, false, "read"}}) {
        SCOPED_TRACE(c.what);
        ThreeHundredShown s(c.every);
        ASSERT_TRUE(s.shown);
        TestDir &d = s.d;
        ListViewController &vc = s.vc;
        ListView *view = s.view;
        const auto nameAt = [&](qint64 r) { return s.nameAt(r); };
        QList<qsizetype> &rows = s.rows;
        QStringList &wanted = s.wanted;
        vc.selectVisibleIndexes(rows, false);
        static_cast<QAbstractItemView *>(view)->selectionModel()->setCurrentIndex(view->indexAtRow(1), QItemSelectionModel::NoUpdate);
        QString current = fileName(1);
        // Through the view (filled first), or as the selection model holds them now.
        const auto modelNames = [&](const QItemSelectionModel *selection) {
            QStringList names;
            for (const QModelIndex &i : selection->selectedRows())
                names << nameAt(view->rowForIndex(i));
            names.sort();
            return names.join(QLatin1Char(' ')).toStdString();
        };
        const QItemSelectionModel *held = static_cast<QAbstractItemView *>(view)->selectionModel();

        // Right after the turn that made the rows again.
        bool ran = false, pending = false;
        std::string seen;
        const auto connection = QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, view, [&] {
            QTimer::singleShot(0, view, [&] {
                if (ran)
                    return;
                ran = true;
                pending = view->hasSelectionForNextTurn();
                if (QLatin1String(c.reader) == QLatin1String("current")) {
                    // The item view's own: the row alone is selected.
                    for (qint64 r = 0; r < view->numberOfRows(); ++r)
                        if (nameAt(r) == fileName(4))
                            view->setCurrentIndex(view->indexAtRow(r));
                } else if (QLatin1String(c.reader) == QLatin1String("add")) {
                    for (qint64 r = 0; r < view->numberOfRows(); ++r)
                        if (nameAt(r) == fileName(2))
                            vc.selectVisibleIndexes({qsizetype(r)}, true);
                }
                seen = modelNames(view->selectionModel());
            });
        });
        d.file(QStringLiteral("a-new.txt"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
        QObject::disconnect(connection);
        EXPECT_EQ(pending, c.putOff);
        if (QLatin1String(c.reader) == QLatin1String("current"))
            wanted = QStringList{current = fileName(4)};
        if (QLatin1String(c.reader) == QLatin1String("add"))
            wanted << (current = fileName(2));
        wanted.sort();
        const std::string expected = wanted.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->hasSelectionForNextTurn(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(modelNames(held), expected);
        QStringList names = selectedNames(vc);
        names.sort();
        EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(), expected);
        EXPECT_EQ(nameAt(view->rowForIndex(view->currentIndex())), current);
    }
}

// A change that moves many selected runs of the root's rows finds the selection model emptied a
// turn ahead (its records freed in a turn of their own, the rows still the old ones), and the same
// items selected after it; the view answers for the selection throughout. Few runs, or a change
// below every selected row, leave the selection model alone; emptied with no change coming, it
// takes the runs back by itself.
TEST(ListSelection, ManyRunsLeaveTheSelectionModelATurnAheadOfTheChangeThatMovesThem)
{
    struct Case {
        const char *what;
        int every;               // every n-th of the 300 files selected
        const char *arriving;    // the file made, or nothing: emptied directly
        bool emptiedAhead;
    };
    for (const Case &c : {Case{"many runs, a file above them", 3, "a-new.txt", true},
                          Case{"a few runs, a file above them", 50, "a-new.txt", false},
                          Case{"many runs, a file below them", 3, "zz-last.txt", false},
                          Case{"many runs, no change coming", 3, nullptr, true}}) {
        SCOPED_TRACE(c.what);
        ThreeHundredShown s(c.every);
        ASSERT_TRUE(s.shown);
        ListView *view = s.view;
        s.wanted.sort();
        s.vc.selectVisibleIndexes(s.rows, false);
        const QItemSelectionModel *held = static_cast<QAbstractItemView *>(view)->selectionModel();
        ASSERT_EQ(held->selectedRows().size(), s.rows.size());

        // Looked at on every turn, without filling anything: the selection model empty while the
        // rows are still the old 300, and the view's runs then.
        bool emptiedAhead = false;
        size_t runsWhenEmptied = 0;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!emptiedAhead && !held->hasSelection() && view->numberOfRows() == 300) {
                emptiedAhead = true;
                runsWhenEmptied = view->selectedRuns().size();
            }
        });
        watch.start();
        if (c.arriving) {
            s.d.file(QString::fromLatin1(c.arriving));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->numberOfRows() == 301; }, 10000));
        } else {
            ASSERT_TRUE(view->emptySelectionModelAhead());
            EXPECT_FALSE(view->emptySelectionModelAhead());   // already waiting
            emptiedAhead = !held->hasSelection();
            runsWhenEmptied = view->selectedRuns().size();
        }
        EXPECT_EQ(emptiedAhead, c.emptiedAhead);
        if (c.emptiedAhead)
            EXPECT_EQ(runsWhenEmptied, size_t(s.rows.size()));

        // Back in the selection model by itself, on the same items.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->hasSelectionForNextTurn(); }, 10000));
        watch.stop();
        QStringList inModel;
        for (const QModelIndex &i : held->selectedRows())
            inModel << s.nameAt(view->rowForIndex(i));
        inModel.sort();
        EXPECT_EQ(inModel, s.wanted);
        QStringList names = selectedNames(s.vc);
        names.sort();
        EXPECT_EQ(names, s.wanted);
    }
}
