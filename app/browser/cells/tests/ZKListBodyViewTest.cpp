// The list body on the offscreen platform, over a plain tree model: visible rows against a walk of
// the expanded folders through expansions, collapses, insertions, removals and moves; the
// selection kept as runs of rows while rows arrive above it; the disclosure triangles and keys;
// scrolling to a row and finding it again.

#include "ZKListBodyView.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Folders "f<n>" hold `children` items; every third item of a folder is a folder again, down to
// `depth` levels.
void fill(QStandardItem *parent, const QString &prefix, int count, int depth)
{
    for (int i = 0; i < count; ++i) {
        auto *item = new QStandardItem(QStringLiteral("%1.%2").arg(prefix).arg(i));
        QList<QStandardItem *> row{item, new QStandardItem(QStringLiteral("size %1").arg(i))};
        if (depth > 0 && i % 3 == 0)
            fill(item, item->text(), 5, depth - 1);
        parent->appendRow(row);
    }
}

struct WalkRow {
    QModelIndex index;
    int level;
};

// The visible rows as a depth-first walk of the expanded folders lays them out.
std::vector<WalkRow> walk(const ZKListBodyView &view)
{
    std::vector<WalkRow> rows;
    const QAbstractItemModel *m = view.model();
    std::function<void(const QModelIndex &, int)> visit = [&](const QModelIndex &parent, int level) {
        for (int r = 0; r < m->rowCount(parent); ++r) {
            const QModelIndex i = m->index(r, 0, parent);
            rows.push_back({i, level});
            if (view.isExpanded(i))
                visit(i, level + 1);
        }
    };
    visit(view.rootIndex(), 0);
    return rows;
}

// Every model index under the root, shown or not.
QModelIndexList allIndexes(const QAbstractItemModel *m, const QModelIndex &parent = {})
{
    QModelIndexList out;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        out << i << allIndexes(m, i);
    }
    return out;
}

void expectMatchesWalk(const ZKListBodyView &view, const char *step)
{
    SCOPED_TRACE(step);
    const std::vector<WalkRow> rows = walk(view);
    ASSERT_EQ(view.visibleRowCount(), qint64(rows.size()));
    QHash<QModelIndex, qint64> rowOf;
    for (size_t r = 0; r < rows.size(); ++r) {
        int level = -2;
        EXPECT_EQ(view.indexAtVisibleRow(qint64(r), &level), rows[r].index) << "row " << r;
        EXPECT_EQ(level, rows[r].level) << "row " << r;
        rowOf.insert(rows[r].index, qint64(r));
    }
    for (const QModelIndex &i : allIndexes(view.model())) {
        int level = -2;
        EXPECT_EQ(view.visibleRowOfIndex(i.siblingAtColumn(1), &level), rowOf.value(i, -1))
            << i.data().toString().toStdString();
        if (rowOf.contains(i))
            EXPECT_EQ(level, rows[size_t(rowOf.value(i))].level);
    }
    EXPECT_FALSE(view.indexAtVisibleRow(qint64(rows.size())).isValid());
    // Runs over a few windows: consecutive rows of one parent, in visual order, covering the window.
    const qint64 n = qint64(rows.size());
    for (auto [first, last] : {std::pair<qint64, qint64>{0, n - 1}, {n / 3, n / 2}, {n - 2, n + 5}, {-3, 1}}) {
        std::vector<QModelIndex> seen;
        view.forEachRunOfVisibleRows(first, last, [&](const QModelIndex &parent, int top, int bottom) {
            EXPECT_LE(top, bottom);
            for (int r = top; r <= bottom; ++r)
                seen.push_back(view.model()->index(r, 0, parent));
        });
        std::vector<QModelIndex> expected;
        for (qint64 r = qMax<qint64>(0, first); r <= qMin(last, n - 1); ++r)
            expected.push_back(rows[size_t(r)].index);
        EXPECT_EQ(seen, expected) << "window " << first << ".." << last;
    }
}

class ListBodyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fill(model.invisibleRootItem(), QStringLiteral("f"), 40, 3);
        view.setModel(&model);
        view.resize(400, 300);
        view.show();
    }
    QModelIndex at(std::initializer_list<int> path) const
    {
        QModelIndex i;
        for (int r : path)
            i = model.index(r, 0, i);
        return i;
    }
    QStandardItemModel model;
    ZKListBodyView view;
};

TEST_F(ListBodyTest, VisibleRowsFollowExpansionAndChangesOfTheModel)
{
    expectMatchesWalk(view, "flat");
    struct Step {
        const char *name;
        std::function<void()> apply;
    };
    const std::vector<Step> steps = {
        {"a folder expanded", [&] { view.expand(at({3})); }},
        {"a nested folder and a later one", [&] { view.expand(at({3, 0})); view.expand(at({12})); }},
        {"a folder under a collapsed one (kept, not shown)", [&] { view.expand(at({6, 3})); }},
        {"its parent expanded", [&] { view.expand(at({6})); }},
        {"rows inserted at the top", [&] { model.insertRows(0, 7); }},
        {"rows inserted inside an expanded folder",
         [&] { model.itemFromIndex(at({10}))->insertRow(1, new QStandardItem(QStringLiteral("new"))); }},
        {"rows removed between expanded folders", [&] { model.removeRows(11, 4); }},
        {"an expanded folder removed", [&] { model.removeRows(12, 1); }},
        {"rows removed inside a nested folder", [&] { model.itemFromIndex(at({10, 0}))->removeRows(1, 2); }},
        {"a top-level folder collapsed (its children stay expanded)", [&] { view.collapse(at({10})); }},
        {"expanded again", [&] { view.expand(at({10})); }},
        {"a row taken out and put back lower", [&] { model.insertRow(20, model.takeRow(2)); }},
        {"sorted (a layout change)", [&] { model.sort(0, Qt::DescendingOrder); }},
        {"every row removed", [&] { model.removeRows(0, model.rowCount()); }},
    };
    for (const Step &step : steps) {
        step.apply();
        expectMatchesWalk(view, step.name);
    }
}

TEST_F(ListBodyTest, SelectionStaysInRunsWhileRowsArriveAbove)
{
    view.expand(at({3}));
    // Shift with End from the second row: the rows before the folder's children, its children
    // (with the nested folders collapsed), the rows after.
    view.setCurrentIndex(at({1}));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    const qint64 count = view.visibleRowCount();
    ASSERT_EQ(count, 45);
    const QItemSelection selection = view.selectionModel()->selection();
    EXPECT_EQ(selection.size(), 3);
    QList<QPersistentModelIndex> selected;
    for (qint64 r = 1; r < count; ++r)
        selected << QPersistentModelIndex(view.indexAtVisibleRow(r));
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), selected.size());
    // A thousand rows arrive above, then some go again: the ranges stay as many, the same items
    // stay selected, and the current row is still the last one.
    model.insertRows(0, 1000);
    EXPECT_EQ(view.selectionModel()->selection().size(), 3);
    model.removeRows(0, 500);
    EXPECT_EQ(view.selectionModel()->selection().size(), 3);
    for (const QPersistentModelIndex &i : std::as_const(selected))
        EXPECT_TRUE(view.selectionModel()->isSelected(i)) << i.data().toString().toStdString();
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), selected.size());
    EXPECT_EQ(view.visibleRowOfIndex(view.currentIndex()), view.visibleRowCount() - 1);
    // Select all takes the visible rows, one range per run.
    view.selectAll();
    EXPECT_EQ(view.selectionModel()->selection().size(), 3);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), view.visibleRowCount());
}

TEST_F(ListBodyTest, DisclosureTrianglesAndKeysExpandAndCollapse)
{
    QSignalSpy expanded(&view, &ZKListBodyView::expanded);
    QSignalSpy collapsed(&view, &ZKListBodyView::collapsed);
    const QRect row3 = view.visualRect(at({3}));
    ASSERT_TRUE(row3.isValid());
    // The triangle sits in the indentation left of the row's cell.
    const QPoint triangle(row3.left() - view.indentation() / 2, row3.center().y());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, triangle);
    EXPECT_TRUE(view.isExpanded(at({3})));
    EXPECT_EQ(expanded.size(), 1);
    EXPECT_FALSE(view.selectionModel()->hasSelection());   // the click selects nothing
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, triangle);
    EXPECT_FALSE(view.isExpanded(at({3})));
    EXPECT_EQ(collapsed.size(), 1);
    // A row without children has no triangle: a click there selects the row.
    const QRect row4 = view.visualRect(at({4}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(row4.left() - view.indentation() / 2, row4.center().y()));
    EXPECT_FALSE(view.isExpanded(at({4})));
    EXPECT_TRUE(view.selectionModel()->isRowSelected(4, {}));

    struct KeyCase {
        int key;
        bool expandedAfter;
    };
    view.setFocus();
    view.setCurrentIndex(at({6}));
    for (const KeyCase &c : {KeyCase{Qt::Key_Right, true}, {Qt::Key_Left, false}, {Qt::Key_Plus, true}, {Qt::Key_Minus, false}}) {
        QTest::keyClick(&view, Qt::Key(c.key));
        EXPECT_EQ(view.isExpanded(at({6})), c.expandedAfter) << c.key;
    }
}

TEST_F(ListBodyTest, ScrollingToARowFindsItAgain)
{
    model.insertRows(0, 2000);
    view.expand(at({2003}));
    const QModelIndex target = at({2003, 0});
    for (auto hint : {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop, QAbstractItemView::PositionAtCenter,
                      QAbstractItemView::PositionAtBottom}) {
        view.verticalScrollBar()->setValue(0);
        view.scrollTo(target, hint);
        const QRect r = view.visualRect(target);
        EXPECT_TRUE(view.viewport()->rect().contains(r)) << hint;
        EXPECT_EQ(view.indexAt(r.center()), target) << hint;
    }
    // A row inside a collapsed folder: the folder expands to show it.
    view.collapse(at({2003}));
    EXPECT_EQ(view.visibleRowOfIndex(target), -1);
    view.scrollTo(target);
    EXPECT_TRUE(view.isExpanded(at({2003})));
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(target)));
    // End goes to the last row and shows it; Home back to the first.
    view.setFocus();
    view.setCurrentIndex(at({0}));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.visibleRowOfIndex(view.currentIndex()), view.visibleRowCount() - 1);
    EXPECT_TRUE(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.currentIndex(), at({0}));
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}


// Runs of the root's rows handed over for the next turn are in the selection model before the
// model, the shown rows or the root change, and before the view's own functions answer: the
// selection is what it would be had the selection model taken them at once.
TEST_F(ListBodyTest, RunsPutOffToTheNextTurnAreThereBeforeAnyChange)
{
    struct Case {
        const char *what;
        std::function<void(QStandardItemModel &, ZKListBodyView &)> change;
    };
    const auto index = [](QStandardItemModel &m, std::initializer_list<int> path) {
        QModelIndex i;
        for (int r : path)
            i = m.index(r, 0, i);
        return i;
    };
    const std::vector<Case> cases = {
        {"rows inserted above", [](QStandardItemModel &m, ZKListBodyView &) { m.insertRows(0, 5); }},
        {"rows inserted between selected rows", [](QStandardItemModel &m, ZKListBodyView &) { m.insertRows(4, 2); }},
        {"rows inserted inside a selected run", [](QStandardItemModel &m, ZKListBodyView &) { m.insertRows(61, 3); }},
        {"rows removed across runs", [](QStandardItemModel &m, ZKListBodyView &) { m.removeRows(2, 5); }},
        {"a row taken out and put back lower", [](QStandardItemModel &m, ZKListBodyView &) { m.insertRow(20, m.takeRow(3)); }},
        {"sorted (a layout change)", [](QStandardItemModel &m, ZKListBodyView &) { m.sort(0, Qt::DescendingOrder); }},
        {"a column inserted", [](QStandardItemModel &m, ZKListBodyView &) { m.insertColumns(1, 1); }},
        {"the model reset", [](QStandardItemModel &m, ZKListBodyView &) { m.clear(); }},
        {"a folder expanded", [&](QStandardItemModel &m, ZKListBodyView &v) { v.expand(index(m, {3})); }},
        {"the root changed", [&](QStandardItemModel &m, ZKListBodyView &v) { v.setRootIndex(index(m, {3})); }},
        {"select all", [](QStandardItemModel &, ZKListBodyView &v) { v.selectAll(); }},
    };
    // Every third row of 240, with one run of three rows.
    std::vector<std::pair<qint64, qint64>> runs;
    for (qint64 r = 0; r < 240; r += 3)
        runs.emplace_back(r, r == 60 ? r + 2 : r);
    const auto selectedNames = [](ZKListBodyView &v) {
        QStringList names;
        for (const QModelIndex &i : static_cast<QAbstractItemView &>(v).selectionModel()->selectedIndexes())
            names << QStringLiteral("%1@%2").arg(i.data().toString()).arg(i.column());
        names.sort();
        return names;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel models[2];
        ZKListBodyView views[2];
        for (int k = 0; k < 2; ++k) {
            fill(models[k].invisibleRootItem(), QStringLiteral("f"), 240, 1);
            views[k].setModel(&models[k]);
            views[k].resize(400, 300);
            views[k].show();
            static_cast<QAbstractItemView &>(views[k]).selectionModel()->setCurrentIndex(index(models[k], {7}),
                                                                                        QItemSelectionModel::NoUpdate);
        }
        QItemSelection ranges;
        for (const auto &[first, last] : runs)
            ranges.select(models[1].index(int(first), 0), models[1].index(int(last), 1));
        static_cast<QAbstractItemView &>(views[1]).selectionModel()->select(ranges, QItemSelectionModel::ClearAndSelect);
        views[0].selectRootRunsOnNextTurn(runs);
        ASSERT_TRUE(views[0].hasSelectionForNextTurn());
        ASSERT_FALSE(static_cast<QAbstractItemView &>(views[0]).selectionModel()->hasSelection());
        for (int k = 0; k < 2; ++k)
            c.change(models[k], views[k]);
        EXPECT_EQ(selectedNames(views[0]), selectedNames(views[1]));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !views[0].hasSelectionForNextTurn(); }, 5000));
        EXPECT_EQ(selectedNames(views[0]), selectedNames(views[1]));
        EXPECT_EQ(views[0].currentIndex().data(), views[1].currentIndex().data());
    }
}

} // namespace
