#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKItemDetails.h"
#include "ZKSizeWalker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What `find` counts: every item that is not a folder, once per (device, node), on the root's volume.
quint64 findTotal(const QString &dir)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                   QStringLiteral("find \"$1\" -xdev ! -type d -printf '%D %i %s\\n' | sort -u"),
                                   QStringLiteral("sh"), dir});
    EXPECT_TRUE(p.waitForFinished(60000));
    quint64 total = 0;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            total += line.split(' ').value(2).toULongLong();
    return total;
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

ZKSizeNode *childNamed(const ZKSizeNode *folder, const char *name)
{
    return folder->childNamed(name);
}

// Every finished folder's total is the sum of its children that are still in the tree (no recursion:
// the deep fixture is 10,000 levels).
void expectConsistentTotals(ZKSizeNode *root)
{
    std::vector<ZKSizeNode *> todo{root};
    while (!todo.empty()) {
        ZKSizeNode *n = todo.back();
        todo.pop_back();
        if (n->kind() != ZKSizeNode::Folder)
            continue;
        EXPECT_TRUE(n->isFinished()) << n->path().constData();
        quint64 sum = 0;
        for (ZKSizeNode &c : n->children()) {
            if (!c.isRemoved())
                sum += c.bytes();
            todo.push_back(&c);
        }
        EXPECT_EQ(n->bytes(), sum) << n->path().constData();
    }
}

struct TreeCase {
    const char *name;
    std::function<void(TestDir &)> make;
};

const TreeCase kTrees[] = {
    {"plain tree", [](TestDir &d) {
         d.file("a/one", QByteArray(1000, 'x'));
         d.file("a/b/two", QByteArray(2500, 'y'));
         d.file("c/three", QByteArray(7, 'z'));
         d.dir("empty");
     }},
    {"hard links count once", [](TestDir &d) {
         d.file("a/big", QByteArray(50000, 'x'));
         d.hardLink("a/again", "a/big");
         d.hardLink("b/third", "a/big");
         d.file("b/small", "12345");
     }},
    {"links are not followed", [](TestDir &d) {
         d.file("a/data", QByteArray(4000, 'x'));
         d.link("a/up", "..");                       // a link to the parent
         d.link("a/loop", "loop");                   // a link to itself
         d.link("to-a", "a");
         d.link("dangling", "nothing-here");
     }},
    {"hidden items count", [](TestDir &d) {
         d.file(".hidden", QByteArray(3000, 'h'));
         d.file(".cache/blob", QByteArray(9000, 'b'));
         d.file("shown", "1");
     }},
    {"odd names", [](TestDir &d) {
         d.file(QStringLiteral("new\nline"), QByteArray(123, 'n'));
         d.dir("sub");
         // Invalid UTF-8 in a name: made through the raw bytes.
         QFile f(QFile::decodeName(native(d.abs("sub")) + "/bad\xff\xfe" "name"));
         EXPECT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray(321, 'b'));
     }},
};

} // namespace

TEST(ZKSizeWalker, TotalsEqualFindsOnTreesWithLinksHiddenItemsAndOddNames)
{
    for (const TreeCase &c : kTrees) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
            TestDir d;
            c.make(d);
            ZKSizeWalker w(native(d.path()));
            EXPECT_TRUE(w.run(threads));
            EXPECT_EQ(w.root()->bytes(), findTotal(d.path()));
            EXPECT_GT(w.root()->bytes(), 0u);
            expectConsistentTotals(w.root());
            qint64 bytes = -1, items = -1;
            ZKItemDetails::folderSize(native(d.path()), std::atomic<bool>(false), &bytes, &items);
            EXPECT_EQ(quint64(bytes), findTotal(d.path()));
        }
    }
}

TEST(ZKSizeWalker, NodesShowEveryItemWithItsOwnSize)
{
    TestDir d;
    d.file("a/big", QByteArray(50000, 'x'));
    d.hardLink("a/again", "a/big");
    d.link("a/up", "..");
    d.file(".hidden", "abc");
    ZKSizeWalker w(native(d.path()));
    ASSERT_TRUE(w.run(2));
    ZKSizeNode *a = childNamed(w.root(), "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind(), ZKSizeNode::Folder);
    ASSERT_EQ(a->children().size(), 3u);
    // One of the two links carries the file's size, the other counts 0.
    const quint64 big = childNamed(a, "big")->bytes(), again = childNamed(a, "again")->bytes();
    EXPECT_EQ(big + again, 50000u);
    EXPECT_TRUE(big == 0 || again == 0);
    ZKSizeNode *up = childNamed(a, "up");
    EXPECT_EQ(up->kind(), ZKSizeNode::File);   // a link to a folder is not a folder here
    EXPECT_EQ(up->bytes(), 2u);                // the link's own size: its target ".."
    ZKSizeNode *hidden = childNamed(w.root(), ".hidden");
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_EQ(QFile::encodeName(QDir(d.path()).filePath(QStringLiteral(".hidden"))), hidden->path());
    EXPECT_EQ(w.root()->bytes(), 50000u + 2 + 3);
}

TEST(ZKSizeWalker, NestingTenThousandDeepIsWalkedWithoutRecursion)
{
    TestDir d;
    // Made through descriptors: the path is longer than the system takes in one call.
    int fd = ::open(native(d.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    constexpr int kDepth = 10000;
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int f = ::openat(fd, "x", O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(f, 0);
        ASSERT_EQ(::write(f, "12", 2), 2);
        ::close(f);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(fd);
    ZKSizeWalker w(native(d.path()));
    ASSERT_TRUE(w.run(4));
    EXPECT_EQ(w.root()->bytes(), 2u * kDepth);
    EXPECT_TRUE(w.root()->isFinished());
    EXPECT_FALSE(w.root()->isPartial());
    expectConsistentTotals(w.root());
    // Taken apart from the top (too deep for the fixture's own removal): the second level moves up.
    const int top = ::open(native(d.path()).constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kDepth; ++i) {
        ::renameat(top, "d/d", top, "next");
        ::unlinkat(top, "d/x", 0);
        ::unlinkat(top, "d", AT_REMOVEDIR);
        ::renameat(top, "next", top, "d");
    }
    ::close(top);
}

TEST(ZKSizeWalker, RootThatIsNoFolderStaysUnknownAndEmptyFolderIsZero)
{
    TestDir d;
    d.file("file", "hello");
    d.dir("empty");
    ZKSizeWalker file(native(d.abs("file")));
    file.run(1);
    EXPECT_FALSE(file.root()->isCounted());
    EXPECT_TRUE(file.root()->children().empty());
    ZKSizeWalker empty(native(d.abs("empty")));
    EXPECT_TRUE(empty.run(1));
    EXPECT_TRUE(empty.root()->isCounted());
    EXPECT_TRUE(empty.root()->isFinished());
    EXPECT_FALSE(empty.root()->isCalculating());
    EXPECT_EQ(empty.root()->bytes(), 0u);
}

// Mount points below the root: another file system and a bind mount of a folder of the same one.
// Run in a child with a mount namespace of its own, so nothing stays mounted.
TEST(ZKSizeWalker, MountPointsBelowTheRootAreShownNotWalked)
{
    TestDir d;
    d.file("tree/own", QByteArray(100, 'o'));
    d.dir("tree/tmp");
    d.dir("tree/bound");
    d.file("outside/big", QByteArray(70000, 'b'));
    const QByteArray tree = native(d.abs("tree")), tmp = native(d.abs("tree/tmp")),
                     bound = native(d.abs("tree/bound")), outside = native(d.abs("outside"));
    const int status = statusOfChildProcess([&]() -> int {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return 10;
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", tmp.constData(), "tmpfs", 0, nullptr) != 0
            || ::mount(outside.constData(), bound.constData(), nullptr, MS_BIND, nullptr) != 0)
            return 10;
        QFile f(QFile::decodeName(tmp + "/inside"));
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(5000, 't')) != 5000)
            return 11;
        f.close();
        ZKSizeWalker w(tree);
        w.run(2);
        int failures = 0;
        failures |= w.root()->bytes() != 100 ? 1 : 0;
        ZKSizeNode *t = childNamed(w.root(), "tmp"), *b = childNamed(w.root(), "bound");
        failures |= !t || t->kind() != ZKSizeNode::OtherVolume || !t->children().empty() ? 2 : 0;
        failures |= !b || b->kind() != ZKSizeNode::OtherVolume || !b->children().empty() ? 4 : 0;
        return failures;
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10)
        GTEST_SKIP() << "this machine gives no mount namespace";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: total, 2: other file system walked, 4: bind mount walked";
}

TEST(ZKSizeWalker, UnreadableFolderIsCountedAsFarAsReadableAndMarkedPartial)
{
    TestDir d;
    d.file("open/a", QByteArray(10, 'a'));
    d.file("open/locked/secret", QByteArray(500, 's'));
    d.file("other", QByteArray(20, 'o'));
    d.setMode("open/locked", 0);
    ::chmod(QFile::encodeName(d.path()).constData(), 0755);
    ::chmod(native(d.abs("open")).constData(), 0755);
    runAsUnprivileged([&] {
        ZKSizeWalker w(native(d.path()));
        EXPECT_TRUE(w.run(2));
        EXPECT_EQ(w.root()->bytes(), 30u);
        ZKSizeNode *open = childNamed(w.root(), "open");
        ASSERT_TRUE(open);
        ZKSizeNode *locked = childNamed(open, "locked");
        ASSERT_TRUE(locked);
        EXPECT_TRUE(locked->isPartial());
        EXPECT_TRUE(locked->isFinished());
        EXPECT_TRUE(open->isPartial());
        EXPECT_TRUE(w.root()->isPartial());
        EXPECT_FALSE(childNamed(w.root(), "other")->isPartial());
    });
}

TEST(ZKSizeWalker, RemovedNodeLeavesItsAncestorsTotalsAndComesBackWhenRestored)
{
    TestDir d;
    d.file("a/b/file", QByteArray(4000, 'x'));
    d.file("a/keep", QByteArray(10, 'k'));
    ZKSizeWalker w(native(d.path()));
    ASSERT_TRUE(w.run(1));
    ZKSizeNode *a = childNamed(w.root(), "a"), *b = childNamed(a, "b");
    ASSERT_TRUE(b);
    EXPECT_TRUE(w.remove(b));
    EXPECT_FALSE(w.remove(b));
    EXPECT_FALSE(w.remove(w.root()));
    EXPECT_EQ(a->bytes(), 10u);
    EXPECT_EQ(w.root()->bytes(), 10u);
    EXPECT_EQ(b->bytes(), 4000u);
    expectConsistentTotals(w.root());
    w.restore(b);
    EXPECT_EQ(a->bytes(), 4010u);
    EXPECT_EQ(w.root()->bytes(), 4010u);
}

// A folder taken out before the walk reached it is charged 0, and what the walk counts under it
// afterwards does not reach its ancestors; put back, it brings its total with it.
TEST(ZKSizeWalker, FolderRemovedBeforeItIsCountedChargesNothingAndGetsNoLaterTotals)
{
    TestDir d;
    d.file("early/deep/file", QByteArray(6000, 'x'));
    d.file("kept", QByteArray(40, 'k'));
    ZKSizeWalker w(native(d.path()));
    std::atomic<bool> removed{false};
    std::atomic<bool> ended{false};
    ZKSizeWalker::Callbacks callbacks;
    // Runs on the worker once the root is listed, before any subfolder is.
    callbacks.rootListed = [&] {
        ZKSizeNode *early = childNamed(w.root(), "early");
        EXPECT_FALSE(early->isCounted());
        removed = w.remove(early);
        EXPECT_EQ(w.root()->bytes(), 40u);
    };
    callbacks.finished = [&](bool complete) {
        EXPECT_TRUE(complete);
        ended = true;
    };
    w.start(callbacks, 2);
    for (int i = 0; i < 10000 && !ended; ++i)
        ::usleep(1000);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(removed);
    ZKSizeNode *early = childNamed(w.root(), "early");
    EXPECT_EQ(early->bytes(), 6000u);
    EXPECT_EQ(w.root()->bytes(), 40u);
    w.restore(early);
    EXPECT_EQ(w.root()->bytes(), 6040u);
}

// Items come and go while the walk runs: a folder removed after its parent was listed counts 0 and
// is no reading failure; what is made behind the walk is not counted.
TEST(ZKSizeWalker, ItemsDeletedOrMadeDuringTheWalkAreNoErrors)
{
    TestDir d;
    d.file("gone/inner/file", QByteArray(500, 'g'));
    d.file("stays/file", QByteArray(70, 's'));
    ZKSizeWalker w(native(d.path()));
    std::atomic<bool> ended{false};
    ZKSizeWalker::Callbacks callbacks;
    // On the worker, after the root is listed and before any subfolder is.
    callbacks.rootListed = [&] {
        EXPECT_TRUE(QDir(d.abs("gone")).removeRecursively());
        d.file("late", QByteArray(900, 'l'));
    };
    callbacks.finished = [&](bool) { ended = true; };
    w.start(callbacks, 2);
    for (int i = 0; i < 10000 && !ended; ++i)
        ::usleep(1000);
    ASSERT_TRUE(ended);
    ZKSizeNode *gone = childNamed(w.root(), "gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->isFinished());
    EXPECT_FALSE(gone->isPartial());
    EXPECT_FALSE(w.root()->isPartial());
    EXPECT_EQ(gone->bytes(), 0u);
    EXPECT_EQ(childNamed(w.root(), "late"), nullptr);
    EXPECT_EQ(w.root()->bytes(), 70u);
}

TEST(ZKSizeWalker, StoppedWalkCallsNothingBackAndLeavesFoldersUnderWayCalculating)
{
    TestDir d;
    for (int i = 0; i < 50; ++i)
        d.file(QStringLiteral("f%1/g/file").arg(i), "x");
    ZKSizeWalker w(native(d.path()));
    std::atomic<int> listed{0}, finished{0};
    ZKSizeWalker::Callbacks callbacks;
    // Stopped by its owner at its first report, as when the window closes then.
    callbacks.rootListed = [&] {
        ++listed;
        w.stop();
    };
    callbacks.finished = [&](bool) { ++finished; };
    w.start(callbacks, 2);
    for (int i = 0; i < 10000 && !w.isDone(); ++i)
        ::usleep(1000);
    ASSERT_TRUE(w.isDone());
    EXPECT_EQ(listed.load(), 1);
    EXPECT_EQ(finished.load(), 0);
    EXPECT_TRUE(w.root()->isCalculating());
    EXPECT_EQ(w.root()->children().size(), 50u);
}
