// The inotify watcher: folding rules, and real changes reported on the main thread.

#include "HeldWatchSetUp.h"
#include "InotifyWatches.h"
#include "TestDir.h"
#include "ZKFileWatcher.h"
#include "ZKShutdown.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using K = ZKFileChange::Kind;

// Collects what one watch reports until the wanted change has come.
struct Collector {
    QList<ZKFileChange> seen;
    QThread *thread = nullptr;
    ZKFileWatcher::Callback callback()
    {
        return [this](const QList<ZKFileChange> &c) {
            thread = QThread::currentThread();
            seen += c;
        };
    }
    bool waitFor(const ZKFileChange &c)
    {
        return QTest::qWaitFor([&] { return seen.contains(c); }, 10000);
    }
};
} // namespace

TEST(ZKFileWatcher, FoldingRules)
{
    struct Case { K pending, incoming; bool keep; K result; };
    const Case cases[] = {
        {K::Added, K::Removed, false, K::Added},      // made and gone: nothing
        {K::Added, K::Modified, true, K::Added},
        {K::Removed, K::Added, true, K::Modified},    // replaced
        {K::Modified, K::Removed, true, K::Removed},
        {K::Modified, K::Added, true, K::Modified},
        {K::Removed, K::Removed, true, K::Removed},
        {K::Added, K::Rescan, true, K::Rescan},
        {K::Rescan, K::Removed, true, K::Rescan},
    };
    for (const Case &c : cases) {
        K k = c.pending;
        EXPECT_EQ(ZKFileWatcher::fold(k, c.incoming), c.keep) << int(c.pending) << "+" << int(c.incoming);
        if (c.keep) {
            EXPECT_EQ(k, c.result) << int(c.pending) << "+" << int(c.incoming);
        }
    }
}

TEST(ZKFileWatcher, FolderChangesReachTheMainThread)
{
    TestDir t;
    t.dir("w");
    t.file("w/old", "1");
    QObject ctx;
    Collector c;
    auto &w = ZKFileWatcher::sharedInstance();
    const auto token = w.watchFolder(t.abs("w").toUtf8(), &ctx, c.callback());
    ASSERT_NE(token, 0u);

    t.file("w/new", "x");
    ASSERT_TRUE(c.waitFor({t.abs("w/new").toUtf8(), K::Added}));
    EXPECT_EQ(c.thread, QThread::currentThread());
    ASSERT_TRUE(QFile::remove(t.abs("w/old")));
    ASSERT_TRUE(c.waitFor({t.abs("w/old").toUtf8(), K::Removed}));
    t.file("w/new", "changed");
    ASSERT_TRUE(c.waitFor({t.abs("w/new").toUtf8(), K::Modified}));
    // Changes elsewhere are not reported to this watch.
    t.file("elsewhere", "x");
    t.file("w/marker", "x");
    ASSERT_TRUE(c.waitFor({t.abs("w/marker").toUtf8(), K::Added}));
    for (const auto &ch : c.seen)
        EXPECT_TRUE(ch.path.startsWith(t.abs("w").toUtf8())) << ch.path.toStdString();
    w.unwatch(token);
}

TEST(ZKFileWatcher, ItemSurvivesAnAtomicReplace)
{
    TestDir t;
    t.file("doc.txt", "v1");
    t.file("sibling", "s");
    QObject ctx;
    Collector c;
    auto &w = ZKFileWatcher::sharedInstance();
    const QByteArray item = t.abs("doc.txt").toUtf8();
    const auto token = w.watchItem(item, &ctx, c.callback());
    ASSERT_NE(token, 0u);
    // Write beside and rename over, as editors save.
    for (int round = 0; round < 2; ++round) {
        c.seen.clear();
        t.file("doc.txt.tmp", "v2");
        ASSERT_EQ(::rename(t.abs("doc.txt.tmp").toUtf8().constData(), item.constData()), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.seen.isEmpty(); }, 10000)) << "round " << round;
        for (const auto &ch : c.seen)
            EXPECT_EQ(ch.path, item);
    }
    t.file("sibling", "changed");
    ASSERT_TRUE(QFile::remove(t.abs("doc.txt")));
    ASSERT_TRUE(c.waitFor({item, K::Removed}));
    w.unwatch(token);
}

TEST(ZKFileWatcher, NothingAfterUnwatchOrWhenTheContextIsGone)
{
    TestDir t;
    t.dir("a");
    t.dir("b");
    auto &w = ZKFileWatcher::sharedInstance();
    Collector gone, stopped, live;
    auto *ctx = new QObject;
    QObject ctx2, ctx3;
    w.watchFolder(t.abs("a").toUtf8(), ctx, gone.callback());
    const auto t2 = w.watchFolder(t.abs("a").toUtf8(), &ctx2, stopped.callback());
    const auto t3 = w.watchFolder(t.abs("a").toUtf8(), &ctx3, live.callback());
    delete ctx;
    w.unwatch(t2);
    t.file("a/x", "1");
    ASSERT_TRUE(live.waitFor({t.abs("a/x").toUtf8(), K::Added}));
    EXPECT_TRUE(gone.seen.isEmpty());
    EXPECT_TRUE(stopped.seen.isEmpty());
    w.unwatch(t3);
    EXPECT_EQ(w.watchFolder(t.abs("missing").toUtf8(), &ctx2, live.callback()), 0u);
}

TEST(ZKFileWatcher, RemovingTheWatchedFolderIsReported)
{
    TestDir t;
    t.dir("doomed");
    QObject ctx;
    Collector c;
    const auto token = ZKFileWatcher::sharedInstance().watchFolder(t.abs("doomed").toUtf8(), &ctx, c.callback());
    ASSERT_TRUE(QDir(t.abs("doomed")).removeRecursively());
    ASSERT_TRUE(c.waitFor({t.abs("doomed").toUtf8(), K::Removed}));
    ZKFileWatcher::sharedInstance().unwatch(token);
}

TEST(ZKFSWatcher, ReportsChangedItemsAsDescriptors)
{
    TestDir t;
    t.file("one", "1");
    t.file("two", "2");
    ZKFSWatcher watcher;
    watcher.watchItems({ZKFileDesc::descNoResolve(t.abs("one")), ZKFileDesc::descNoResolve(t.abs("two"))});
    ZKFileDescList changed;
    QObject::connect(&watcher, &ZKFSWatcher::itemsChanged, [&](const ZKFileDescList &l) { changed += l; });
    t.file("two", "changed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, 10000));
    EXPECT_EQ(changed.first()->path(), t.abs("two"));
}

TEST(ZKFileWatcher, TheFolderAboveHearsThatAFoldersDatesMoved)
{
    TestDir t;
    t.dir("top/box");
    t.dir("top/quiet");
    QObject ctx;
    Collector above, inside;
    auto &w = ZKFileWatcher::sharedInstance();
    const auto topToken = w.watchFolder(t.abs("top").toUtf8(), &ctx, above.callback());
    const auto boxToken = w.watchFolder(t.abs("top/box").toUtf8(), &ctx, inside.callback());
    ASSERT_TRUE(topToken && boxToken);

    // An entry made in a watched folder: the folder itself changed, for the folder above.
    t.file("top/box/new", "x");
    ASSERT_TRUE(inside.waitFor({t.abs("top/box/new").toUtf8(), K::Added}));
    ASSERT_TRUE(above.waitFor({t.abs("top/box").toUtf8(), K::Modified}));

    // Writing into an entry leaves the folder's dates alone.
    above.seen.clear();
    t.file("top/box/new", "rewritten");
    ASSERT_TRUE(inside.waitFor({t.abs("top/box/new").toUtf8(), K::Modified}));
    t.file("top/marker", "m");
    ASSERT_TRUE(above.waitFor({t.abs("top/marker").toUtf8(), K::Added}));
    EXPECT_FALSE(above.seen.contains(ZKFileChange{t.abs("top/box").toUtf8(), K::Modified}));

    // What this process says it changed is reported at once, though the kernel reports nothing of
    // a folder nobody watches.
    w.noteChanges({t.abs("top/quiet").toUtf8(), t.abs("elsewhere/unwatched").toUtf8()});
    ASSERT_TRUE(above.waitFor({t.abs("top/quiet").toUtf8(), K::Modified}));
    for (const ZKFileChange &c : above.seen)
        EXPECT_TRUE(c.path.startsWith(t.abs("top").toUtf8())) << c.path.toStdString();
    w.unwatch(topToken);
    w.unwatch(boxToken);
}

// A folder whose watch cannot be set up at once (a mount that stops answering stands behind the
// held kernel call here) holds up neither the caller nor other watches; when the call returns, the
// watch reports changes. Folders that cannot be watched (vanished, a FIFO) give quiet watches.
TEST(ZKFileWatcher, ABackgroundSetUpHoldsUpNoOneAndReportsOnceItIsThere)
{
    TestDir t;
    t.dir("slow");
    t.dir("quick");
    ASSERT_EQ(::mkfifo(t.abs("fifo").toUtf8().constData(), 0600), 0);
    const QByteArray slow = t.abs("slow").toUtf8();
    const auto held = HeldWatchSetUp::install(slow);
    const auto restore = qScopeGuard([&] { held->uninstall(); });
    auto &w = ZKFileWatcher::sharedInstance();
    QObject ctx;
    Collector slowChanges, quickChanges;
    const auto slowToken = w.watchFolderInBackground(slow, &ctx, slowChanges.callback());
    ASSERT_NE(slowToken, 0u);
    ASSERT_TRUE(held->waitEntered());
    // The set-up is held: other watches, in the background or not, are set up and report.
    const auto quickToken = w.watchFolder(t.abs("quick").toUtf8(), &ctx, quickChanges.callback());
    ASSERT_NE(quickToken, 0u);
    t.file("quick/a", "x");
    ASSERT_TRUE(quickChanges.waitFor({t.abs("quick/a").toUtf8(), K::Added}));
    EXPECT_FALSE(w.hasKernelWatch(slow));

    // Folders that cannot be watched: a token all the same, no kernel watch, nothing reported.
    Collector quiet;
    const QByteArray unwatchable[] = {t.abs("vanished").toUtf8(), t.abs("fifo").toUtf8()};
    QList<ZKFileWatcher::Token> quietTokens;
    for (const QByteArray &path : unwatchable) {
        quietTokens << w.watchFolderInBackground(path, &ctx, quiet.callback());
        EXPECT_NE(quietTokens.last(), 0u) << path.toStdString();
    }

    held->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hasKernelWatch(slow); }, 10000));
    t.file("slow/b", "x");
    ASSERT_TRUE(slowChanges.waitFor({t.abs("slow/b").toUtf8(), K::Added}));
    for (const QByteArray &path : unwatchable)
        EXPECT_FALSE(w.hasKernelWatch(path)) << path.toStdString();
    t.dir("vanished");
    t.file("vanished/c", "x");
    QTest::qWait(300);
    EXPECT_TRUE(quiet.seen.isEmpty());
    for (const auto token : quietTokens)
        w.unwatch(token);
    w.unwatch(slowToken);
    w.unwatch(quickToken);
    EXPECT_FALSE(w.hasKernelWatch(slow));
}

// What waits for a background set-up is told once it is over, whether the folder is watched: off
// the main thread once a held call returns (a second watch of the same folder waits for the same
// call), at once when the folder is watched already or cannot be watched.
TEST(ZKFileWatcher, ABackgroundSetUpTellsWhenItIsOver)
{
    TestDir t;
    t.dir("slow");
    t.dir("quick");
    const QByteArray slow = t.abs("slow").toUtf8(), quick = t.abs("quick").toUtf8();
    const auto held = HeldWatchSetUp::install(slow);
    const auto restore = qScopeGuard([&] { held->uninstall(); });
    auto &w = ZKFileWatcher::sharedInstance();
    QObject ctx;
    Collector c;
    struct Told {
        std::mutex m;
        QList<std::pair<bool, bool>> answers;   // watched, on the main thread
        ZKFileWatcher::Ready ready()
        {
            return [this](bool watched) {
                std::lock_guard lock(m);
                answers.append({watched, QThread::currentThread() == qApp->thread()});
            };
        }
        QList<std::pair<bool, bool>> get()
        {
            std::lock_guard lock(m);
            return answers;
        }
    } first, second, already, missing;
    QList<ZKFileWatcher::Token> tokens;
    tokens << w.watchFolderInBackground(slow, &ctx, c.callback(), first.ready());
    ASSERT_TRUE(held->waitEntered());
    tokens << w.watchFolderInBackground(slow, &ctx, c.callback(), second.ready());
    tokens << w.watchFolder(quick, &ctx, c.callback());
    tokens << w.watchFolderInBackground(quick, &ctx, c.callback(), already.ready());
    tokens << w.watchFolderInBackground(t.abs("missing").toUtf8(), &ctx, c.callback(), missing.ready());
    using Answers = QList<std::pair<bool, bool>>;
    EXPECT_EQ(already.get(), (Answers{{true, true}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !missing.get().isEmpty(); }, 10000));
    EXPECT_EQ(missing.get(), (Answers{{false, false}}));
    QTest::qWait(100);
    EXPECT_TRUE(first.get().isEmpty());
    EXPECT_TRUE(second.get().isEmpty());
    held->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !first.get().isEmpty() && !second.get().isEmpty(); }, 10000));
    EXPECT_EQ(first.get(), (Answers{{true, false}}));
    EXPECT_EQ(second.get(), (Answers{{true, false}}));
    EXPECT_TRUE(w.hasKernelWatch(slow));
    for (const auto token : tokens)
        w.unwatch(token);
}

// A watch that went before its background set-up ended stays gone: its late answer is dropped.
TEST(ZKFileWatcher, AWatchGoneBeforeItsSetUpEndedStaysGone)
{
    TestDir t;
    t.dir("w");
    const QByteArray dir = t.abs("w").toUtf8();
    const auto held = HeldWatchSetUp::install({});
    const auto restore = qScopeGuard([&] { held->uninstall(); });
    auto &w = ZKFileWatcher::sharedInstance();
    QObject ctx;
    Collector c;
    const auto token = w.watchFolderInBackground(dir, &ctx, c.callback());
    ASSERT_TRUE(held->waitEntered());
    w.unwatch(token);
    held->release();
    QTest::qWait(200);
    EXPECT_FALSE(w.hasKernelWatch(dir));
    t.file("w/x", "x");
    QTest::qWait(300);
    EXPECT_TRUE(c.seen.isEmpty());
}

// Set-ups that never come back hold up later ones for a while only: with every set-up thread
// stuck, another folder is still watched, and its ready callback runs once.
TEST(ZKFileWatcher, StuckSetUpsDoNotHoldUpLaterOnesForever)
{
    TestDir t;
    const QByteArray stuck[] = {t.abs("s1").toUtf8(), t.abs("s2").toUtf8(), t.abs("s3").toUtf8()};
    for (const char *name : {"s1", "s2", "s3", "late"})
        t.dir(name);
    const QByteArray late = t.abs("late").toUtf8();
    const auto held = HeldWatchSetUp::installFor(QList<QByteArray>(std::begin(stuck), std::end(stuck)));
    const auto restore = qScopeGuard([&] { held->uninstall(); });
    auto &w = ZKFileWatcher::sharedInstance();
    QObject ctx;
    Collector c;
    QList<ZKFileWatcher::Token> tokens;
    for (const QByteArray &dir : stuck)
        tokens << w.watchFolderInBackground(dir, &ctx, c.callback());
    ASSERT_TRUE(held->waitEntered(3));
    std::atomic<int> told{0};
    tokens << w.watchFolderInBackground(late, &ctx, c.callback(), [&told](bool watched) { told += watched ? 1 : 100; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hasKernelWatch(late); }, 10000));
    t.file("late/x", "x");
    ASSERT_TRUE(c.waitFor({t.abs("late/x").toUtf8(), K::Added}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 10000));
    for (const QByteArray &dir : stuck)
        EXPECT_FALSE(w.hasKernelWatch(dir)) << dir.toStdString();
    for (const auto token : tokens)
        w.unwatch(token);
    held->release();
    QTest::qWait(100);
    for (const QByteArray &dir : stuck)
        EXPECT_FALSE(w.hasKernelWatch(dir)) << dir.toStdString();
    EXPECT_EQ(told, 1);
}

// The kernel answers a second watch of one folder with the number of the watch it has, and the
// removal of an unwatched folder's kernel watch runs later, on another thread: watching the folder
// again, through its own path or another one, must never end with the new watch removed by the
// old removal, or its changes dropped when the kernel confirms that removal.
TEST(ZKFileWatcher, AFolderWatchedAgainAfterItsUnwatchKeepsReporting)
{
    enum Hold { Nothing, TheRemoval, TheFirstSetUp, ASetUpGettingTheOldWatchBack };
    struct Case { const char *name; Hold hold; };
    const Case cases[] = {
        {"watched again at once", Nothing},
        {"watched again while the removal is held", TheRemoval},
        {"unwatched and watched again while the first set-up is held", TheFirstSetUp},
        {"another path's set-up gets the old watch back before its removal runs", ASetUpGettingTheOldWatchBack},
    };
    auto &w = ZKFileWatcher::sharedInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir t;
        t.dir("d");
        const QByteArray dir = t.abs("d").toUtf8();
        ASSERT_EQ(::symlink(dir.constData(), t.abs("link").toUtf8().constData()), 0);
        // The path the second watch uses.
        const QByteArray again = c.hold == ASetUpGettingTheOldWatchBack ? t.abs("link").toUtf8() : dir;
        QObject ctx;
        Collector first, second;
        std::shared_ptr<HeldWatchSetUp> heldSetUp;
        std::shared_ptr<HeldWatchRemoval> heldRemoval;
        const auto restore = qScopeGuard([&] {
            if (heldSetUp)
                heldSetUp->uninstall();
            if (heldRemoval)
                heldRemoval->uninstall();
        });

        ZKFileWatcher::Token token = 0, token2 = 0;
        switch (c.hold) {
        case Nothing:
            token = w.watchFolder(dir, &ctx, first.callback());
            w.unwatch(token);
            token2 = w.watchFolderInBackground(again, &ctx, second.callback());
            break;
        case TheRemoval:
            token = w.watchFolder(dir, &ctx, first.callback());
            heldRemoval = HeldWatchRemoval::install();
            w.unwatch(token);
            ASSERT_TRUE(heldRemoval->waitEntered());
            token2 = w.watchFolderInBackground(again, &ctx, second.callback());
            QTest::qWait(100);   // the new set-up reaches the kernel while the removal waits
            heldRemoval->release();
            break;
        case TheFirstSetUp:
            heldSetUp = HeldWatchSetUp::install(dir);
            token = w.watchFolderInBackground(dir, &ctx, first.callback());
            ASSERT_TRUE(heldSetUp->waitEntered());
            w.unwatch(token);
            token2 = w.watchFolderInBackground(again, &ctx, second.callback());
            heldSetUp->release();
            break;
        case ASetUpGettingTheOldWatchBack:
            token = w.watchFolder(dir, &ctx, first.callback());
            heldSetUp = HeldWatchSetUp::install(again, HeldWatchSetUp::AfterTheCall);
            token2 = w.watchFolderInBackground(again, &ctx, second.callback());
            ASSERT_TRUE(heldSetUp->waitEntered());
            // The kernel has answered the second path with the first one's watch; the first
            // path's unwatch removes that watch before the answer is heard.
            w.unwatch(token);
            ASSERT_TRUE(QTest::qWaitFor([&] { return inotifyWatchesOf(dir) == 0; }, 10000));
            heldSetUp->release();
            break;
        }
        ASSERT_NE(token2, 0u);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.hasKernelWatch(again); }, 10000));
        t.file("d/one", "1");
        ASSERT_TRUE(second.waitFor({again + "/one", K::Added}));
        // Whatever the old removal left behind has reached the watcher by now.
        QTest::qWait(300);
        t.file("d/two", "2");
        EXPECT_TRUE(second.waitFor({again + "/two", K::Added}));
        EXPECT_TRUE(first.seen.isEmpty());
        EXPECT_EQ(inotifyWatchesOf(dir), 1);
        w.unwatch(token2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return inotifyWatchesOf(dir) == 0; }, 10000));
    }
}

// A watch that goes before the kernel has answered its set-up leaves no kernel watch behind, unless
// another path to the same folder is still watched; the kernel's own list of watches says so.
TEST(ZKFileWatcher, AWatchUnwatchedBeforeItsSetUpEndedLeavesNoKernelWatch)
{
    struct Case { const char *name; HeldWatchSetUp::When when; bool otherPathWatched; bool widening = false; };
    const Case cases[] = {
        {"unwatched before the kernel call", HeldWatchSetUp::BeforeTheCall, false},
        {"unwatched after the kernel answered", HeldWatchSetUp::AfterTheCall, false},
        {"another path still watched", HeldWatchSetUp::AfterTheCall, true},
        // The folder is watched for names; the set-up widens its kernel watch for a watch needing
        // everything, and both watches go while the kernel is asked.
        {"widening, both watches gone before the kernel call", HeldWatchSetUp::BeforeTheCall, false, true},
        {"widening, both watches gone after the kernel answered", HeldWatchSetUp::AfterTheCall, false, true},
    };
    auto &w = ZKFileWatcher::sharedInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir t;
        t.dir("d");
        const QByteArray dir = t.abs("d").toUtf8(), link = t.abs("link").toUtf8();
        ASSERT_EQ(::symlink(dir.constData(), link.constData()), 0);
        QObject ctx;
        Collector c1, other;
        const ZKFileWatcher::Token kept = c.otherPathWatched ? w.watchFolder(link, &ctx, other.callback()) : 0;
        const ZKFileWatcher::Token names = c.widening ? w.watchFolder(dir, &ctx, other.callback(), ZKFileWatcher::Needs::Entries) : 0;
        const auto held = HeldWatchSetUp::install(dir, c.when);
        const auto restore = qScopeGuard([&] { held->uninstall(); });
        std::atomic<int> told{0};
        const auto token = w.watchFolderInBackground(dir, &ctx, c1.callback(), [&told](bool) { ++told; });
        ASSERT_TRUE(held->waitEntered());
        w.unwatch(token);
        w.unwatch(names);
        held->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 10000));
        const int expected = c.otherPathWatched ? 1 : 0;
        EXPECT_TRUE(QTest::qWaitFor([&] { return inotifyWatchesOf(dir) == expected; }, 10000)) << inotifyWatchesOf(dir);
        QTest::qWait(200);
        EXPECT_EQ(inotifyWatchesOf(dir), expected);
        if (kept) {
            t.file("d/x", "x");
            EXPECT_TRUE(other.waitFor({link + "/x", K::Added}));
            w.unwatch(kept);
        }
        EXPECT_TRUE(c1.seen.isEmpty());
    }
}

// The application ends while removals wait for the kernel: shutting the watcher down neither waits
// for them nor fails, and the process ends cleanly whether they come back before it ends or not.
TEST(ZKFileWatcher, ShutdownWithRemovalsPendingEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool releasedBeforeTheEnd : {false, true}) {
        SCOPED_TRACE(releasedBeforeTheEnd ? "removals come back before the end" : "removals still held at the end");
        EXPECT_EXIT(
            {
                TestDir t;
                t.dir("a");
                t.dir("b");
                auto &w = ZKFileWatcher::sharedInstance();
                QObject ctx;
                Collector c;
                const auto a = w.watchFolder(t.abs("a").toUtf8(), &ctx, c.callback());
                const auto b = w.watchFolder(t.abs("b").toUtf8(), &ctx, c.callback());
                const auto held = HeldWatchRemoval::install();
                w.unwatch(a);
                w.unwatch(b);
                if (!held->waitEntered())
                    std::_Exit(3);
                if (!ZKShutdown::run())
                    std::_Exit(4);
                if (releasedBeforeTheEnd) {
                    held->release();
                    QThread::msleep(200);
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

namespace {
constexpr quint32 kWrittenOrAttributes = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

// Whether a change of `path` of `kind` is among what `c` was told.
bool wasTold(const Collector &c, const QByteArray &path, K kind)
{
    return c.seen.contains(ZKFileChange{path, kind});
}
} // namespace

// A watch of names hears entries made, removed and renamed, and its folder's own end, through a
// kernel watch that asks for nothing else; writes and attribute changes never reach it.
TEST(ZKFileWatcher, AWatchOfNamesHearsEntriesAndItsFoldersEnd)
{
    enum Step { Make, Write, Chmod, Remove, Rename, RemoveTheFolder };
    struct Case { const char *name; Step step; const char *item; K told; bool heard; };
    const Case cases[] = {
        {"made", Make, "new", K::Added, true},
        {"written", Write, "old", K::Modified, false},
        {"attributes changed", Chmod, "old", K::Modified, false},
        {"removed", Remove, "old", K::Removed, true},
        {"renamed away", Rename, "old", K::Removed, true},
        {"renamed to", Rename, "renamed", K::Added, true},
        {"the folder itself removed", RemoveTheFolder, "", K::Removed, true},
    };
    auto &w = ZKFileWatcher::sharedInstance();
    for (const bool inBackground : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inBackground ? ", set up in the background" : ""));
            TestDir t;
            t.dir("d");
            t.file("d/old", "1");
            const QByteArray dir = t.abs("d").toUtf8();
            QObject ctx;
            Collector names;
            std::atomic<bool> ready{false};
            const auto token = inBackground
                ? w.watchFolderInBackground(dir, &ctx, names.callback(), [&ready](bool) { ready = true; }, ZKFileWatcher::Needs::Entries)
                : w.watchFolder(dir, &ctx, names.callback(), ZKFileWatcher::Needs::Entries);
            ASSERT_NE(token, 0u);
            ASSERT_TRUE(!inBackground || QTest::qWaitFor([&] { return ready.load(); }, 10000));
            const QList<quint32> masks = inotifyMasksOf(dir);
            ASSERT_EQ(masks.size(), 1);
            EXPECT_EQ(masks.first() & kWrittenOrAttributes, 0u);
            EXPECT_NE(masks.first() & IN_CREATE, 0u);

            switch (c.step) {
            case Make: t.file("d/new", "x"); break;
            case Write: t.file("d/old", "written"); break;
            case Chmod: ASSERT_EQ(::chmod(t.abs("d/old").toUtf8().constData(), 0600), 0); break;
            case Remove: ASSERT_TRUE(QFile::remove(t.abs("d/old"))); break;
            case Rename: ASSERT_TRUE(QFile::rename(t.abs("d/old"), t.abs("d/renamed"))); break;
            case RemoveTheFolder: ASSERT_TRUE(QDir(t.abs("d")).removeRecursively()); break;
            }
            const QByteArray path = *c.item ? dir + '/' + c.item : dir;
            if (c.heard) {
                EXPECT_TRUE(names.waitFor({path, c.told}));
            } else {
                // A name made afterwards arrives with or after anything the step caused.
                t.file("d/marker", "x");
                ASSERT_TRUE(names.waitFor({dir + "/marker", K::Added}));
                QTest::qWait(int(2 * ZKFileWatcher::kCoalesceInterval.count()));
                EXPECT_FALSE(wasTold(names, path, c.told));
            }
            w.unwatch(token);
        }
    }
}

// A folder watched by name through its parent (a path's component, a tab's folder) hears that it was
// renamed, not that entries came and went inside it: that moves only its dates, which a watch
// needing everything still hears. A busy /tmp must not wake every window showing a folder below it.
TEST(ZKFileWatcher, AWatchOfAFoldersNameIsNotToldOfEntriesMadeInIt)
{
    auto &w = ZKFileWatcher::sharedInstance();
    TestDir t;
    t.dir("p/d");
    const QByteArray d = t.abs("p/d").toUtf8();
    QObject ctx;
    Collector contents, name, dates;
    const auto listed = w.watchFolder(d, &ctx, contents.callback());   // the folder shown, listed
    const auto byName = w.watchItem(d, &ctx, name.callback(), ZKFileWatcher::Needs::Entries);
    const auto everything = w.watchItem(d, &ctx, dates.callback());
    ASSERT_NE(listed, 0u);
    ASSERT_NE(byName, 0u);
    ASSERT_NE(everything, 0u);

    t.file("p/d/new", "x");
    ASSERT_TRUE(contents.waitFor({d + "/new", K::Added}));
    EXPECT_TRUE(dates.waitFor({d, K::Modified}));
    ASSERT_TRUE(QFile::remove(t.abs("p/d/new")));
    t.file("p/d/other", "x");
    ASSERT_TRUE(contents.waitFor({d + "/other", K::Added}));
    QTest::qWait(int(2 * ZKFileWatcher::kCoalesceInterval.count()));
    EXPECT_TRUE(name.seen.isEmpty());

    ASSERT_TRUE(QFile::rename(t.abs("p/d"), t.abs("p/e")));
    EXPECT_TRUE(name.waitFor({d, K::Removed}));
    for (const auto token : {listed, byName, everything})
        w.unwatch(token);
}

// A watch needing everything joins a folder watched for names: the kernel's watch is widened before
// the new watch is ready, the new watch hears writes and attributes, the other one still hears names
// alone; unwatched and watched again, it hears them again.
TEST(ZKFileWatcher, AWatchNeedingEverythingWidensTheKernelWatchBeforeItIsReady)
{
    enum Join { AtOnce, InTheBackground, WhileTheNamesSetUpIsHeld, WhileTheNamesWatchsRemovalRuns };
    struct Case { const char *name; Join join; };
    const Case cases[] = {
        {"set up at once", AtOnce},
        {"set up in the background", InTheBackground},
        {"joining a set-up the kernel answered for names alone", WhileTheNamesSetUpIsHeld},
        {"while the kernel watch of an earlier names watch is being removed", WhileTheNamesWatchsRemovalRuns},
    };
    auto &w = ZKFileWatcher::sharedInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDir t;
        t.dir("d");
        t.file("d/f", "1");
        const QByteArray dir = t.abs("d").toUtf8();
        QObject ctx;
        Collector names, all, gone;
        std::shared_ptr<HeldWatchSetUp> heldSetUp;
        std::shared_ptr<HeldWatchRemoval> heldRemoval;
        const auto restore = qScopeGuard([&] {
            if (heldSetUp)
                heldSetUp->uninstall();
            if (heldRemoval)
                heldRemoval->uninstall();
        });
        // The kernel's mask when each watch was told it is ready.
        std::mutex m;
        QList<quint32> namesReadyMasks, allReadyMasks;
        std::atomic<int> namesReady{0}, allReady{0};
        auto readyRecorder = [&m, &dir](QList<quint32> *masks, std::atomic<int> *count) {
            return [&m, &dir, masks, count](bool watched) {
                EXPECT_TRUE(watched);
                std::lock_guard lock(m);
                *masks = inotifyMasksOf(dir);
                ++*count;
            };
        };
        const auto entries = ZKFileWatcher::Needs::Entries;

        ZKFileWatcher::Token namesToken = 0, allToken = 0;
        if (c.join == WhileTheNamesWatchsRemovalRuns) {
            const auto earlier = w.watchFolder(dir, &ctx, gone.callback(), entries);
            heldRemoval = HeldWatchRemoval::install();
            w.unwatch(earlier);
            ASSERT_TRUE(heldRemoval->waitEntered());
        } else if (c.join == WhileTheNamesSetUpIsHeld) {
            heldSetUp = HeldWatchSetUp::install(dir, HeldWatchSetUp::AfterTheCall);
        }
        namesToken = w.watchFolderInBackground(dir, &ctx, names.callback(), readyRecorder(&namesReadyMasks, &namesReady), entries);
        if (c.join == WhileTheNamesSetUpIsHeld) {
            ASSERT_TRUE(heldSetUp->waitEntered());
        } else if (c.join != WhileTheNamesWatchsRemovalRuns) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return namesReady == 1; }, 10000));
        }
        if (c.join == AtOnce)
            allToken = w.watchFolder(dir, &ctx, all.callback());
        else
            allToken = w.watchFolderInBackground(dir, &ctx, all.callback(), readyRecorder(&allReadyMasks, &allReady));
        ASSERT_NE(allToken, 0u);
        if (heldSetUp)
            heldSetUp->release();
        if (heldRemoval) {
            QTest::qWait(100);   // the set-ups reach the kernel while the removal waits
            heldRemoval->release();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return namesReady == 1 && (c.join == AtOnce || allReady == 1); }, 10000));
        {
            std::lock_guard lock(m);
            if (c.join != AtOnce) {
                ASSERT_EQ(allReadyMasks.size(), 1);
                EXPECT_EQ(allReadyMasks.first() & kWrittenOrAttributes, kWrittenOrAttributes);
            }
        }
        ASSERT_EQ(inotifyMasksOf(dir).size(), 1);
        EXPECT_EQ(inotifyMasksOf(dir).first() & kWrittenOrAttributes, kWrittenOrAttributes);

        const QByteArray f = dir + "/f";
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first watch" : "watched again");
            all.seen.clear();
            names.seen.clear();
            ASSERT_EQ(::chmod(f.constData(), round == 0 ? 0600 : 0644), 0);
            EXPECT_TRUE(all.waitFor({f, K::Modified}));
            const QString name = round == 0 ? QStringLiteral("made") : QStringLiteral("made again");
            const QByteArray made = dir + '/' + name.toUtf8();
            t.file(QStringLiteral("d/") + name, "x");
            EXPECT_TRUE(names.waitFor({made, K::Added}));
            EXPECT_TRUE(all.waitFor({made, K::Added}));
            QTest::qWait(int(2 * ZKFileWatcher::kCoalesceInterval.count()));
            EXPECT_FALSE(wasTold(names, f, K::Modified));
            if (round == 0) {
                // The wider mask stays while the kernel watch does; a watch needing everything is
                // ready again at once.
                w.unwatch(allToken);
                std::atomic<bool> readyAgain{false};
                allToken = w.watchFolderInBackground(dir, &ctx, all.callback(), [&readyAgain](bool watched) { readyAgain = watched; });
                EXPECT_TRUE(readyAgain);
            }
        }
        EXPECT_TRUE(gone.seen.isEmpty());
        w.unwatch(allToken);
        w.unwatch(namesToken);
        EXPECT_TRUE(QTest::qWaitFor([&] { return inotifyWatchesOf(dir) == 0; }, 10000)) << inotifyWatchesOf(dir);
    }
}
