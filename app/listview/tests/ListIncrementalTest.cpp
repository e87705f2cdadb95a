// Rows that arrive in a shown folder: files created, renamed and deleted underneath go in and out
// at their sorted places as row ranges (never a reset), a thousand files arrive in one or two
// updates, the first read of a big folder shows its first batch before the rest, and through all
// of it the rows keep their items, the selection stays on its items and the rows on screen stay
// where they are.

#include "ListView.h"
#include "ListViewController.h"
#include "TestBrowserController.h"
#include "TestDir.h"
#include "ZKFolderListing.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QString numbered(const char *prefix, int i) { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 4, 10, QLatin1Char('0')); }

// A shown list over a real folder, with the signals its model sent.
struct Shown {
    ListViewController vc{1};
    QAbstractItemModelTester tester{vc.outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy resets{vc.outlineModel(), &QAbstractItemModel::modelReset};
    QSignalSpy inserted{vc.outlineModel(), &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{vc.outlineModel(), &QAbstractItemModel::rowsRemoved};
    QSignalSpy rearranged{vc.outlineModel(), &QAbstractItemModel::layoutChanged};

    explicit Shown(const QString &path, qint64 rows)
    {
        vc.listView()->resize(400, 300);
        vc.listView()->show();
        vc.setServerRequest(requestFor(path), nullptr);
        EXPECT_TRUE(waitRows(rows));
        clear();
    }
    ListView *view() { return vc.listView(); }
    QScrollBar *bar() { return view()->verticalScrollBar(); }
    // The row at a point of the viewport.
    qint64 rowAt(const QPoint &p) { return view()->rowForIndex(view()->indexAt(p)); }
    bool waitRows(qint64 rows)
    {
        return QTest::qWaitFor([&] { return view()->numberOfRows() == rows && !vc.dataMgr()->busy(); }, 20000);
    }
    void clear()
    {
        resets.clear();
        inserted.clear();
        removed.clear();
        rearranged.clear();
    }
    // The item of the row at the top of the list's viewport.
    ZKFileServerItemPtr topItem() { return vc.outlineModel()->itemForIndex(view()->indexAt(QPoint(1, 1))); }
    int topOffset() { return view()->visualRect(view()->indexAt(QPoint(1, 1))).top(); }
    QString nameAt(qint64 row) { return vc.itemAtRow(row)->desc()->name(); }
    QStringList selectedNames()
    {
        QStringList out;
        for (const auto &d : vc.selectedDescs(false))
            out << d->name();
        return out;
    }
};

// Restores the batch timing of first reads when a test ends.
struct BatchTiming {
    BatchTiming(int first, int interval) { ZKFolderListing::setBatchTiming(first, interval); }
    ~BatchTiming() { ZKFolderListing::setBatchTiming(ZKFolderListing::kFirstBatchMs, ZKFolderListing::kBatchIntervalMs); }
};

} // namespace

TEST(ListIncremental, FilesCreatedRenamedAndDeletedGoInAndOutAtTheirPlaces)
{
    TestDir d;
    for (int i = 0; i < 400; i += 2)
        d.file(numbered("f", i));
    Shown s(d.path(), 200);
    // The middle of the list on screen, a row on screen selected.
    s.view()->scrollRowToVisible(199);
    s.view()->scrollRowToVisible(100);
    s.vc.selectVisibleIndexes({qsizetype(s.rowAt(QPoint(1, 1)) + 2)}, false);
    const QStringList selected = s.selectedNames();
    ASSERT_EQ(selected.size(), 1);
    const ZKFileServerItemPtr top = s.topItem();
    const int offset = s.topOffset();
    QHash<QString, ZKFileServerItemPtr> items;
    for (qint64 r = 0; r < s.view()->numberOfRows(); ++r)
        items.insert(s.nameAt(r), s.vc.itemAtRow(r));

    struct Step {
        const char *what;
        std::function<void()> change;
        qint64 rows;
        QList<int> insertedAt, removedAt;
    };
    const Step steps[] = {
        {"created above the screen", [&] { d.file(numbered("f", 9)); }, 201, {5}, {}},
        {"created below the screen", [&] { d.file(numbered("f", 391)); }, 202, {197}, {}},
        {"deleted above the screen", [&] { ::unlink(QFile::encodeName(d.abs(numbered("f", 20))).constData()); }, 201, {}, {11}},
        {"renamed from above to below",
         [&] { QFile::rename(d.abs(numbered("f", 30)), d.abs(numbered("f", 393))); }, 201, {197}, {15}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        s.clear();
        step.change();
        ASSERT_TRUE(s.waitRows(step.rows));
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.inserted.size() + s.removed.size()
                                                 == step.insertedAt.size() + step.removedAt.size(); }, 10000));
        EXPECT_EQ(s.resets.size(), 0);
        EXPECT_EQ(s.rearranged.size(), 0);
        QList<int> insertedAt, removedAt;
        for (const auto &args : std::as_const(s.inserted)) {
            EXPECT_EQ(args.at(1).toInt(), args.at(2).toInt());   // one row each
            insertedAt << args.at(1).toInt();
        }
        for (const auto &args : std::as_const(s.removed))
            removedAt << args.at(1).toInt();
        EXPECT_EQ(insertedAt, step.insertedAt);
        EXPECT_EQ(removedAt, step.removedAt);
        // The rows on screen and the selection stay put, and the rows still hold their items.
        EXPECT_EQ(s.topItem(), top);
        EXPECT_EQ(s.topOffset(), offset);
        EXPECT_EQ(s.selectedNames(), selected);
        for (qint64 r = 0; r < s.view()->numberOfRows(); ++r)
            if (const auto it = items.constFind(s.nameAt(r)); it != items.constEnd())
                EXPECT_EQ(s.vc.itemAtRow(r), *it) << qPrintable(s.nameAt(r));
    }
}

TEST(ListIncremental, AListScrolledToItsEndTakesAThousandFilesAndKeysStillMoveIt)
{
    TestDir d;
    for (int i = 0; i < 500; ++i)
        d.file(numbered("m", i));
    Shown s(d.path(), 500);
    s.vc.selectVisibleIndexes({0}, false);   // End and Home move from the current row
    QTest::keyClick(s.view(), Qt::Key_End);
    ASSERT_GT(s.bar()->maximum(), 0);
    ASSERT_EQ(s.rowAt(QPoint(1, s.view()->viewport()->height() - 2)), 499);

    struct Batch {
        const char *what;
        const char *prefix;
        qint64 rows;
    };
    for (const Batch &b : {Batch{"sorted after the shown rows", "z", 1500}, Batch{"sorted before them", "a", 2500}}) {
        SCOPED_TRACE(b.what);
        const ZKFileServerItemPtr top = s.topItem();
        const int offset = s.topOffset();
        s.clear();
        for (int i = 0; i < 1000; ++i)
            d.file(numbered(b.prefix, i));
        ASSERT_TRUE(s.waitRows(b.rows));
        EXPECT_EQ(s.resets.size(), 0);
        EXPECT_LE(s.inserted.size() + s.rearranged.size(), 2) << "one or two updates";
        EXPECT_EQ(s.topItem(), top);
        EXPECT_EQ(s.topOffset(), offset);
        QTest::keyClick(s.view(), Qt::Key_End);
        EXPECT_GT(s.bar()->value(), s.bar()->maximum() - s.view()->rowHeight());
        EXPECT_EQ(s.rowAt(QPoint(1, s.view()->viewport()->height() - 2)), b.rows - 1);
    }
    QTest::keyClick(s.view(), Qt::Key_Home);
    EXPECT_EQ(s.bar()->value(), 0);
    EXPECT_EQ(s.nameAt(s.rowAt(QPoint(1, 1))), numbered("a", 0));
}

TEST(ListIncremental, ABigFolderShowsItsFirstBatchAndMergesTheRestInPlace)
{
    BatchTiming timing(0, 0);   // a batch for every few hundred entries read
    TestDir d;
    constexpr int kFiles = 3000;
    for (int i = kFiles - 1; i >= 0; --i)
        d.file(numbered("b", i));
    ListViewController vc(1);
    QAbstractItemModelTester tester{vc.outlineModel(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy resets(vc.outlineModel(), &QAbstractItemModel::modelReset);
    QList<qint64> counts;
    ZKFileServerItemPtr chosen;
    QObject::connect(vc.outlineModel(), &QAbstractItemModel::modelReset, [&] { counts << vc.listView()->numberOfRows(); });
    QObject::connect(vc.outlineModel(), &QAbstractItemModel::rowsInserted, [&] { counts << vc.listView()->numberOfRows(); });
    QObject::connect(vc.outlineModel(), &QAbstractItemModel::layoutChanged, [&] {
        counts << vc.listView()->numberOfRows();
        // Whatever has been shown is still shown, with the same item on the selected row.
        if (chosen) {
            EXPECT_EQ(vc.selectedItems(), ZKFileServerItemList{chosen});
        }
    });
    vc.listView()->resize(400, 300);
    vc.listView()->show();
    vc.setServerRequest(requestFor(d.path()), nullptr);
    // The person picks a row of the first batch while the rest is still being read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() > 0; }, 20000));
    vc.selectVisibleIndexes({1}, false);
    chosen = vc.itemAtRow(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc.listView()->numberOfRows() == kFiles && !vc.dataMgr()->busy(); }, 20000));

    EXPECT_EQ(resets.size(), 1) << "only the first batch replaces the rows";
    ASSERT_GE(counts.size(), 2);
    EXPECT_LT(counts.first(), kFiles);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    for (qint64 r = 0; r < kFiles; ++r)
        ASSERT_EQ(vc.itemAtRow(r)->desc()->name(), numbered("b", int(r)));
    EXPECT_EQ(vc.selectedItems(), ZKFileServerItemList{chosen});
}

// A list at its top stays there: a big folder read in batches opens on its first rows, not on the
// first batch's, and files sorted above the first row show at the top.
TEST(ListIncremental, AListAtItsTopStaysAtItsTopWhileRowsArriveAboveIt)
{
    BatchTiming timing(0, 0);   // a batch for every few hundred entries read
    TestDir d;
    constexpr int kFiles = 3000;
    for (int i = kFiles - 1; i >= 0; --i)
        d.file(numbered("m", i));
    Shown s(d.path(), kFiles);
    EXPECT_EQ(s.bar()->value(), 0);
    EXPECT_EQ(s.nameAt(s.rowAt(QPoint(1, 1))), numbered("m", 0));

    for (int i = 0; i < 50; ++i)
        d.file(numbered("a", i));
    ASSERT_TRUE(s.waitRows(kFiles + 50));
    EXPECT_EQ(s.bar()->value(), 0);
    EXPECT_EQ(s.nameAt(s.rowAt(QPoint(1, 1))), numbered("a", 0));
}
