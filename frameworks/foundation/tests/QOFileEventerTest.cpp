/*
 * Changes real files and folders in a temporary directory and checks which paths the watcher
 * passes to its delegate. Calls arrive off the main thread, so Recorder collects them under a
 * mutex while the test polls for them with waitFor(). A missing call can't be waited for directly,
 * so the tests make a later change that must be reported and then look at what came before it.
 */
#include "QOFileEventer.h"

#include "TestDir.h"
#include "ZKAtomicFile.h"
#include "ZKException.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {
// Keeps each call as its own list of paths, so a test can tell one call with two paths from two
// calls with one path each.
class Recorder : public QOFileEventerDelegate {
public:
    void fileSystemEventHappenedAtPaths(const QStringList &paths) override
    {
        std::lock_guard lock(m_mutex);
        m_calls << paths;
        // Once set, the flag stays set, so a single call on the main thread is still visible after
        // later calls elsewhere.
        m_onMainThread = m_onMainThread || QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    // Returns a copy taken under the lock, which the test can examine while further calls come in.
    QList<QStringList> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool calledOnMainThread()
    {
        std::lock_guard lock(m_mutex);
        return m_onMainThread;
    }

private:
    std::mutex m_mutex;
    QList<QStringList> m_calls;
    bool m_onMainThread = false;
};

// Gives up after ten seconds and returns false; until then the main thread's events are processed
// between checks.
bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10000); }
} // namespace

TEST(QOFileEventerTest, PlainInitRaises)
{
    EXPECT_THROW(QOFileEventer(), ZKException);
}

// Two rewrites close together make one call; an earlier change is not reported; a change of
// another watched file after them comes as its own call, so nothing else was queued before it.
TEST(QOFileEventerTest, ChangesCloseTogetherMakeOneCallOffTheMainThread)
{
    TestDir d;
    const QString a = d.file(QStringLiteral("prefs/a.plist"), "before");
    const QString b = d.file(QStringLiteral("prefs/b.plist"), "b");
    d.file(QStringLiteral("prefs/a.plist"), "changed before the watch");
    // Declared before the watcher, which is given a pointer to it, and therefore destroyed after
    // it.
    Recorder r;
    QOFileEventer watcher(&r, {a, b}, true);
    ASSERT_TRUE(watcher.isWatching());
    EXPECT_EQ(watcher.eventQueueLabel(), QStringLiteral("event_queue"));
    d.file(QStringLiteral("prefs/a.plist"), "one");
    d.file(QStringLiteral("prefs/a.plist"), "two");
    ASSERT_TRUE(waitFor([&] { return r.calls().size() == 1; }));
    d.file(QStringLiteral("prefs/b.plist"), "b2");
    ASSERT_TRUE(waitFor([&] { return r.calls().size() >= 2; }));
    // A separate call for the first rewrite, or a late report of the change made before the watch,
    // would appear as an extra entry here.
    EXPECT_EQ(r.calls(), (QList<QStringList>{{a}, {b}}));
    EXPECT_FALSE(r.calledOnMainThread());
}

TEST(QOFileEventerTest, ReplacedFileIsSeenAndOtherFilesAreNot)
{
    TestDir d;
    const QString a = d.file(QStringLiteral("prefs/a.plist"), "a");
    Recorder r;
    QOFileEventer watcher(&r, {a}, true);
    d.file(QStringLiteral("prefs/other.plist"), "noise");
    // The rename puts a new file under the old name, so watching only the original inode would
    // miss this and later changes.
    ASSERT_TRUE(ZKAtomicFile::write(a, "signal"));   // replaced by rename, as preference writers do
    ASSERT_TRUE(waitFor([&] { return !r.calls().isEmpty(); }));
    EXPECT_EQ(r.calls().first(), QStringList{a});
}

TEST(QOFileEventerTest, FolderLevelReportsTheFolder)
{
    TestDir d;
    const QString folder = d.dir(QStringLiteral("watched"));
    Recorder r;
    QOFileEventer watcher(&r, {folder}, false);
    d.file(QStringLiteral("watched/new.txt"), "x");
    ASSERT_TRUE(waitFor([&] { return !r.calls().isEmpty(); }));
    // With false as the last argument the path reported is the watched folder, not new.txt inside
    // it.
    EXPECT_EQ(r.calls().first(), QStringList{folder});
}

// A file whose folder does not exist yet is reported once the folder appears and the file is written.
TEST(QOFileEventerTest, WaitsForAFolderThatDoesNotExistYet)
{
    TestDir d;
    const QString file = d.abs(QStringLiteral("later/deeper/tags.plist"));
    Recorder r;
    QOFileEventer watcher(&r, {file}, true);
    // Both missing levels appear after the watch has begun, so the watcher has to follow the path
    // down to the file's folder.
    ASSERT_TRUE(QDir().mkpath(d.abs(QStringLiteral("later/deeper"))));
    ASSERT_TRUE(ZKAtomicFile::write(file, "tags"));
    ASSERT_TRUE(waitFor([&] { return !r.calls().isEmpty(); }));
    EXPECT_EQ(r.calls().first(), QStringList{file});
}

TEST(QOFileEventerTest, NoCallsAfterTheDelegateIsCleared)
{
    TestDir d;
    const QString a = d.file(QStringLiteral("a"), "a");
    const QString b = d.file(QStringLiteral("b"), "b");
    Recorder r, later;
    QOFileEventer watcher(&r, {a}, true);
    QOFileEventer sentinel(&later, {b}, true);
    watcher.clearDelegate();
    EXPECT_EQ(watcher.delegate(), nullptr);
    d.file(QStringLiteral("a"), "changed");
    d.file(QStringLiteral("b"), "changed");
    // a was changed before b, so the sentinel's call shows that changes are being delivered and
    // gives a call for a time to arrive.
    ASSERT_TRUE(waitFor([&] { return !later.calls().isEmpty(); }));
    EXPECT_TRUE(r.calls().isEmpty());
}
