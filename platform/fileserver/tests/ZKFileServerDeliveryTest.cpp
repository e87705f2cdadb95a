// How lists reach the delegate: the rows each delivery changed (ZKListChanges), first reads of big
// folders in sorted batches whose items keep their identity, and small folders in one delivery.

#include "Recorder.h"
#include "TestDir.h"
#include "ZKFolderListing.h"
#include "ZKListChanges.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>
#include <functional>
#include <numeric>
#include <random>
#include <unistd.h>

namespace {

// Applies the ranges as a view would: removals from the last, then insertions from the first.
// Answers the list it makes; `kept` gets the items the ranges left alone.
ZKFileServerItemList applied(const ZKFileServerItemList &old, const ZKFileServerItemList &now, const ZKListChanges &c,
                             ZKFileServerItemList *kept = nullptr)
{
    ZKFileServerItemList rows = old;
    for (qsizetype k = c.removed.size() - 1; k >= 0; --k)
        rows.remove(c.removed[k].first, c.removed[k].count());
    if (kept)
        *kept = rows;
    for (const ZKRowRange &r : c.inserted)
        for (qsizetype i = r.first; i <= r.last; ++i)
            rows.insert(i, now[i]);
    return rows;
}

bool ascendingAndApart(const QList<ZKRowRange> &ranges)
{
    for (qsizetype k = 0; k < ranges.size(); ++k)
        if (ranges[k].first > ranges[k].last || (k > 0 && ranges[k].first <= ranges[k - 1].last + 1))
            return false;
    return true;
}

// Records every delivery: its list, the changes from the one before, and the call order.
struct Deliveries : Recorder {
    QList<ZKFileServerItemList> lists;
    QList<ZKListChanges> changes;
    ZKFileServerRequestPtr req;
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &r, const ZKSavedState &s) override
    {
        Recorder::fileServer_didUpdateRequest(r, s);
        lists << server->listForRequest(req);
        changes << server->changesForRequest(req);
    }
};

struct Shown {
    Deliveries rec;
    ZKFileServer server{&rec};
    explicit Shown(const QString &path)
    {
        rec.server = &server;
        rec.req = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
        server.listForRequest(rec.req);
    }
    ~Shown() { server.clearDelegate(); }
    bool waitIdle() { return QTest::qWaitFor([&] { return !rec.lists.isEmpty() && !server.isBusy(); }, 20000); }
};

// Restores the batch timing of first reads when a test ends.
struct BatchTiming {
    BatchTiming(int first, int interval, int longestWait = -1)
    {
        ZKFolderListing::setBatchTiming(first, interval, longestWait);
    }
    ~BatchTiming() { ZKFolderListing::setBatchTiming(ZKFolderListing::kFirstBatchMs, ZKFolderListing::kBatchIntervalMs); }
};

QString numbered(int i) { return QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')); }

} // namespace

TEST(ZKListChanges, RangesTurnTheOldListIntoTheNew)
{
    ZKFileServerItemList pool;
    for (int i = 0; i < 12; ++i)
        pool << ZKFileServerItem::groupHeader(ZKAttributeKind, QString::number(i));
    auto list = [&](std::initializer_list<int> at) {
        ZKFileServerItemList out;
        for (int i : at)
            out << pool[i];
        return out;
    };
    struct Case {
        const char *what;
        ZKFileServerItemList old, now;
        QList<ZKRowRange> removed, inserted;
    };
    const Case cases[] = {
        {"nothing changed", list({0, 1, 2}), list({0, 1, 2}), {}, {}},
        {"one in the middle", list({0, 1, 2}), list({0, 5, 1, 2}), {}, {{1, 1}}},
        {"a run at each end", list({1, 2}), list({5, 6, 1, 2, 7}), {}, {{0, 1}, {4, 4}}},
        {"removed, apart and together", list({0, 1, 2, 3, 4, 5}), list({1, 4}), {{0, 0}, {2, 3}, {5, 5}}, {}},
        {"renamed: out at one place, in at another", list({0, 1, 2, 3}), list({0, 2, 3, 9}), {{1, 1}}, {{3, 3}}},
        {"one moved forward", list({0, 1, 2, 3, 4}), list({0, 2, 3, 1, 4}), {{1, 1}}, {{3, 3}}},
        {"one moved back", list({0, 1, 2, 3, 4}), list({3, 0, 1, 2, 4}), {{3, 3}}, {{0, 0}}},
        {"from nothing", {}, list({0, 1}), {}, {{0, 1}}},
        {"to nothing", list({0, 1}), {}, {{0, 1}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ZKListChanges ch = ZKListChanges::between(c.old, c.now);
        ASSERT_FALSE(ch.reset);
        EXPECT_EQ(ch.removed, c.removed);
        EXPECT_EQ(ch.inserted, c.inserted);
        EXPECT_EQ(ch.oldCount, c.old.size());
        EXPECT_EQ(ch.newCount, c.now.size());
        EXPECT_EQ(applied(c.old, c.now, ch), c.now);
    }

    // Big random edits: the ranges always lead to the new list, and leave alone every item both
    // lists hold in the same order.
    std::mt19937 random(18);
    ZKFileServerItemList many;
    for (int i = 0; i < 3000; ++i)
        many << ZKFileServerItem::groupHeader(ZKAttributeKind, QString::number(i));
    for (int round = 0; round < 20; ++round) {
        ZKFileServerItemList old, now;
        for (const auto &i : many) {
            if (random() % 4)
                old << i;
            if (random() % 4)
                now << i;
        }
        for (int m = 0; m < int(random() % 5); ++m)
            now.move(random() % now.size(), random() % now.size());
        const ZKListChanges ch = ZKListChanges::between(old, now);
        ASSERT_FALSE(ch.reset);
        EXPECT_TRUE(ascendingAndApart(ch.removed));
        EXPECT_TRUE(ascendingAndApart(ch.inserted));
        EXPECT_EQ(applied(old, now, ch), now);
    }

    // A new order altogether is a reset, not thousands of moves.
    ZKFileServerItemList reversed(many.rbegin(), many.rend());
    EXPECT_TRUE(ZKListChanges::between(many, reversed).reset);
}

TEST(ZKFileServerDelivery, ChangesUnderneathComeAsRowRangesAtTheirSortedPlaces)
{
    TestDir t;
    for (int i = 0; i < 200; i += 2)
        t.file("d/" + numbered(i));
    Shown s(t.abs("d"));
    ASSERT_TRUE(s.waitIdle());
    EXPECT_TRUE(s.rec.changes.last().reset);   // the first list

    struct Step {
        const char *what;
        std::function<void()> change;
        qsizetype count;
        QList<ZKRowRange> removed, inserted;
    };
    const Step steps[] = {
        {"one file created", [&] { t.file("d/" + numbered(51)); }, 101, {}, {{26, 26}}},
        {"one file deleted", [&] { ::unlink(QFile::encodeName(t.abs("d/" + numbered(100))).constData()); }, 100, {{51, 51}}, {}},
        {"one file renamed",
         [&] {
             ::rename(QFile::encodeName(t.abs("d/" + numbered(10))).constData(),
                      QFile::encodeName(t.abs("d/" + numbered(197))).constData());
         },
         100, {{5, 5}}, {{98, 98}}},
        {"a run of files created together",
         [&] {
             for (int i = 0; i < 40; ++i)
                 t.file("d/g" + QString::number(1000 + i));
         },
         140, {}, {{100, 139}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = s.rec.lists.size();
        const ZKFileServerItemList old = s.rec.lists.last();
        step.change();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return s.rec.lists.size() > before && s.rec.lists.last().size() == step.count && !s.server.isBusy();
        }, 10000));
        // Each delivery says which rows it changed; files that stayed are the same objects.
        for (qsizetype k = before; k < s.rec.lists.size(); ++k) {
            const ZKListChanges &ch = s.rec.changes[k];
            ASSERT_FALSE(ch.reset);
            EXPECT_EQ(applied(s.rec.lists[k - 1], s.rec.lists[k], ch), s.rec.lists[k]);
        }
        const QStringList now = names(s.rec.lists.last());
        for (const auto &item : old)
            if (now.contains(item->desc()->name()))
                EXPECT_TRUE(s.rec.lists.last().contains(item)) << qPrintable(item->desc()->name());
        // Changes made together arrive together (the watcher folds a burst).
        if (s.rec.lists.size() == before + 1) {
            EXPECT_EQ(s.rec.changes.last().removed, step.removed);
            EXPECT_EQ(s.rec.changes.last().inserted, step.inserted);
        }
        EXPECT_LE(s.rec.lists.size(), before + 2);
    }
    EXPECT_FALSE(s.rec.offMainThread);
}

TEST(ZKFileServerDelivery, AFirstReadComesInSortedBatchesThatKeepTheirItems)
{
    BatchTiming timing(0, 0);   // a batch for every few hundred entries read
    TestDir t;
    constexpr int kFiles = 3000;
    std::vector<int> order(kFiles);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int i : order)
        t.file("big/" + numbered(i));
    Shown s(t.abs("big"));
    ASSERT_TRUE(s.waitIdle());

    const auto &lists = s.rec.lists;
    ASSERT_GE(lists.size(), 2) << "a big first read comes in more than one delivery";
    ASSERT_EQ(lists.last().size(), kFiles);
    QHash<const ZKFileServerItem *, qsizetype> finalRow;
    for (qsizetype r = 0; r < lists.last().size(); ++r)
        finalRow.insert(lists.last()[r].get(), r);
    EXPECT_EQ(names(lists.last()).first(), numbered(0));
    EXPECT_EQ(names(lists.last()).last(), numbered(kFiles - 1));
    for (qsizetype k = 0; k < lists.size(); ++k) {
        SCOPED_TRACE(k);
        // Each batch is sorted as the complete list is, and holds the same item objects.
        qsizetype previous = -1;
        for (const auto &item : lists[k]) {
            ASSERT_TRUE(finalRow.contains(item.get()));
            EXPECT_LT(previous, finalRow.value(item.get()));
            previous = finalRow.value(item.get());
        }
        if (k == 0) {
            EXPECT_TRUE(s.rec.changes[k].reset);
            continue;
        }
        // Later batches only add rows, and say where.
        EXPECT_GT(lists[k].size(), lists[k - 1].size());
        ASSERT_FALSE(s.rec.changes[k].reset);
        EXPECT_TRUE(s.rec.changes[k].removed.isEmpty());
        EXPECT_EQ(applied(lists[k - 1], lists[k], s.rec.changes[k]), lists[k]);
    }
    // will/did pairs, each did with its own will's state, busy until the complete list is in.
    QStringList expected{QStringLiteral("busy")};
    for (int k = 0; k < lists.size(); ++k)
        expected << QStringLiteral("will big") << QStringLiteral("did big %1").arg(k + 1);
    expected << QStringLiteral("idle");
    EXPECT_EQ(s.rec.log, expected);
}

TEST(ZKFileServerDelivery, AFolderReadQuicklyComesInOneDelivery)
{
    TestDir t;
    for (int i = 0; i < 1000; ++i)
        t.file("d/" + numbered(i));
    Shown s(t.abs("d"));
    ASSERT_TRUE(s.waitIdle());
    EXPECT_EQ(s.rec.lists.size(), 1);
    EXPECT_EQ(s.rec.lists.first().size(), 1000);
}

// Whether a first read is split is decided from what the reader has seen of the folder, not only
// by the clock: with the clock's wait out of reach, a read projected to run past the first-batch
// time hands out its first batch at once, one projected to end in time comes whole, and a folder
// of fewer entries than a first batch is never split.
TEST(ZKFileServerDelivery, AFolderSeenToBeBigShowsItsFirstBatchWithoutWaiting)
{
    struct Case {
        const char *what;
        int files;
        int firstMs;   // the time a read must be projected to take before it is split
        bool split;
    };
    const Case cases[] = {
        {"projected long", 3000, 0, true},
        {"projected short", 3000, 600000, false},
        {"fewer than a first batch", 1000, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BatchTiming timing(c.firstMs, 0, 600000);
        TestDir t;
        for (int i = 0; i < c.files; ++i)
            t.file("d/" + numbered(i));
        Shown s(t.abs("d"));
        ASSERT_TRUE(s.waitIdle());
        ASSERT_EQ(s.rec.lists.last().size(), c.files);
        if (!c.split) {
            EXPECT_EQ(s.rec.lists.size(), 1);
            continue;
        }
        ASSERT_GE(s.rec.lists.size(), 2);
        EXPECT_GE(s.rec.lists.first().size(), qsizetype(ZKFolderListing::kMinBatchEntries));
        EXPECT_LE(s.rec.lists.first().size(), qsizetype(ZKFolderListing::kFirstBatchEntries));
    }
}

// While a first read is handed out in batches, its listing tells how far the read has got now, not
// when the batch was made: never less than the batch's count, and once the reader has seen every
// name, the folder's size, while the batch is still the newest snapshot. Nothing before the read
// starts or once it is complete, and nothing for a read again of a folder already listed.
TEST(ZKFileServerDelivery, AFirstReadInBatchesTellsHowFarItHasGotNow)
{
    BatchTiming timing(0, 0);   // a batch for every few hundred entries read
    TestDir t;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i)
        t.file("big/" + numbered(i));
    struct Seen : ZKFolderListingObserver {
        int batches = 0, complete = 0;
        QStringList faults;
        void listingDidChange(ZKFolderListing *l, const ZKFileServerItemList &) override
        {
            const ZKListingSnapshotPtr snap = l->snapshot();
            ZKFolderListing::ReadProgress now = l->readProgress();
            if (snap->complete) {
                ++complete;
                if (now.names != 0 || now.allNames)
                    faults << QStringLiteral("progress told after the complete list");
                return;
            }
            ++batches;
            if (now.names < snap->namesSeen || now.names > kFiles)
                faults << QStringLiteral("batch %1: %2 names now, %3 at its making").arg(batches).arg(now.names).arg(snap->namesSeen);
            // The complete list cannot come while this runs (it is handed over on this thread):
            // the reader goes on until it has seen every name.
            QElapsedTimer clock;
            clock.start();
            while (!now.allNames && clock.elapsed() < 5000)
                now = l->readProgress();
            if (!now.allNames || now.names != kFiles)
                faults << QStringLiteral("batch %1: all names %2, %3 of them").arg(batches).arg(now.allNames).arg(now.names);
        }
        void listingItemsDidChange(ZKFolderListing *, const ZKFileServerItemList &) override {}
        void listingBusyDidChange(ZKFolderListing *) override {}
    } seen;
    const auto listing = ZKFolderListing::listingFor(ZKFileDesc::descNoResolve(t.abs("big")));
    listing->addObserver(&seen);
    EXPECT_EQ(listing->readProgress().names, 0);
    listing->ensureLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.complete == 1; }, 20000));
    EXPECT_GE(seen.batches, 1);
    EXPECT_TRUE(seen.faults.isEmpty()) << qPrintable(seen.faults.join(QStringLiteral("; ")));

    // Read again (the items of unchanged entries kept): one delivery, no progress told.
    seen.batches = 0;
    listing->reload();
    EXPECT_FALSE(listing->readProgress().allNames);
    EXPECT_EQ(listing->readProgress().names, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.complete == 2; }, 20000));
    EXPECT_EQ(seen.batches, 0);
    EXPECT_TRUE(seen.faults.isEmpty()) << qPrintable(seen.faults.join(QStringLiteral("; ")));
    listing->removeObserver(&seen);
}

TEST(ZKFileServerDelivery, AChangeMadeWhileABigFolderIsFirstReadIsSeen)
{
    // Made or removed after the first batch arrived: while the rest is read, or once the complete
    // list is in; either way the folder's list ends up with the change.
    struct Case {
        const char *what;
        std::function<void(TestDir &)> change;
        qsizetype rows;
        const char *name;
        bool listed;
    };
    const Case cases[] = {
        {"made", [](TestDir &t) { t.file("big/late"); }, 3001, "late", true},
        {"removed", [](TestDir &t) { ::unlink(QFile::encodeName(t.abs("big/" + numbered(7))).constData()); }, 2999,
         "f0007", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BatchTiming timing(0, 0);   // a batch for every few hundred entries read
        TestDir t;
        for (int i = 0; i < 3000; ++i)
            t.file("big/" + numbered(i));
        Shown s(t.abs("big"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.rec.lists.isEmpty(); }, 20000));
        c.change(t);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !s.server.isBusy() && s.rec.lists.last().size() == c.rows
                && names(s.rec.lists.last()).contains(QLatin1String(c.name)) == c.listed;
        }, 20000)) << s.rec.lists.last().size() << " rows";
    }
}
