// The copy and move engine on a healthy file system: what a copy keeps, names, conflicts,
// copying into itself, moves.

#include "EngineTestSupport.h"
#include "QOTrash.h"
#include "Unprivileged.h"

#include <QDateTime>
#include <acl/libacl.h>
#include <fcntl.h>
#include <cstring>
#include <sys/acl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
bool xattrsSupported(const QString &p)
{
    // Support depends on the file system, so it is tried on the file itself. The probe is taken
    // off again, or it would be copied along with the real attributes.
    return ::lsetxattr(N(p).constData(), "user.ombrix.probe", "1", 1, 0) == 0
        && ::lremovexattr(N(p).constData(), "user.ombrix.probe") == 0;
}
// The access ACL of an item, with numeric ids; empty when it has none to read.
QByteArray aclText(const QString &p)
{
    acl_t acl = acl_get_file(N(p).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return {};
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    // The text belongs to libacl; QByteArray takes its own copy before acl_free releases it.
    const QByteArray out(text);
    acl_free(text);
    acl_free(acl);
    return out;
}
} // namespace

TEST(QOCopy, CopiesATreeWithEverythingThatMakesIt)
{
    TestDir t;
    t.file("src/a.txt", "alpha");
    t.file("src/sub/b.bin", QByteArray(300000, 'b'));
    t.dir("src/empty");
    t.link("src/sub/rel-link", "../a.txt");
    t.link("src/dangling", "nowhere");
    t.hardLink("src/sub/a-again.txt", "src/a.txt");
    t.setMode("src/a.txt", 0640);
    t.setMode("src/sub", 0750);
    const QDateTime when(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    t.setTime("src/sub/b.bin", when);
    // Set once the folder has its last entry, because adding one would change its time again.
    t.setTime("src/sub", when);
    const bool xa = xattrsSupported(t.abs("src/a.txt"));
    if (xa) {
        ASSERT_EQ(::setxattr(N(t.abs("src/a.txt")).constData(), "user.xdg.tags", "red,work", 8, 0), 0);
    }
    // a sparse file: 4 MiB with data only at both ends
    {
        const int fd = ::open(N(t.abs("src/sparse")).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        // The offset is 4194304 - 4 = 4194300, so the file ends at exactly 4 MiB and the part
        // between the two writes is a hole.
        ASSERT_EQ(::pwrite(fd, "tail", 4, (4 << 20) - 4), 4);
        ::close(fd);
    }
    // an ACL beyond the mode bits
    acl_t acl = acl_from_text("u::rw-,u:12345:r--,g::r--,m::r--,o::---");
    ASSERT_NE(acl, nullptr);
    // A file system without ACLs only turns off the ACL check below; the rest of the test still
    // counts.
    const bool aclOk = acl_set_file(N(t.abs("src/sub/b.bin")).constData(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    if (::geteuid() == 0) {
        // Only root may give a file away. The numbers need no account behind them.
        ASSERT_EQ(::lchown(N(t.abs("src/sub/b.bin")).constData(), 4321, 4321), 0);
    }
    t.dir("dst");

    const CopyRun r = runCopy({item(t.abs("src"), t.abs("dst"))}, copyOptions());
    ASSERT_FALSE(r.result.contains(kKeyError)) << r.result.value(kKeyError).toString().toStdString();
    EXPECT_TRUE(r.performedWork);
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginOriginalURLs]), QStringList{t.abs("src")});
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginNewURLs]), QStringList{t.abs("dst/src")});
    EXPECT_TRUE(r.result[kZKFOPluginCopy].toBool());

    EXPECT_EQ(t.read("dst/src/a.txt"), "alpha");
    EXPECT_EQ(t.read("dst/src/sub/b.bin"), QByteArray(300000, 'b'));
    EXPECT_TRUE(t.exists("dst/src/empty"));
    EXPECT_EQ(lstatOf(t.abs("dst/src/a.txt")).st_mode & 07777, 0640u);
    EXPECT_EQ(lstatOf(t.abs("dst/src/sub")).st_mode & 07777, 0750u);
    EXPECT_EQ(lstatOf(t.abs("dst/src/sub/b.bin")).st_mtim.tv_sec, when.toSecsSinceEpoch());
    // Filling the copied folder changes its time, so this holds only if the engine sets the time
    // after the contents are in.
    EXPECT_EQ(lstatOf(t.abs("dst/src/sub")).st_mtim.tv_sec, when.toSecsSinceEpoch());
    // links stay links, with their text unchanged
    EXPECT_TRUE(S_ISLNK(lstatOf(t.abs("dst/src/sub/rel-link")).st_mode));
    // symLinkTarget answers with an absolute path seen from the link's own folder: "../a.txt" in
    // dst/src/sub is dst/src/a.txt. A link rewritten to point at the source would give src/a.txt.
    EXPECT_EQ(QFile::symLinkTarget(t.abs("dst/src/sub/rel-link")), t.abs("dst/src/a.txt"));
    EXPECT_TRUE(S_ISLNK(lstatOf(t.abs("dst/src/dangling")).st_mode));
    // hard links inside the tree stay one file
    EXPECT_EQ(lstatOf(t.abs("dst/src/a.txt")).st_ino, lstatOf(t.abs("dst/src/sub/a-again.txt")).st_ino);
    // The copy must be a new file: linking it to the source would also pass the checks of its
    // contents.
    EXPECT_NE(lstatOf(t.abs("dst/src/a.txt")).st_ino, lstatOf(t.abs("src/a.txt")).st_ino);
    // sparse stays sparse, with the same bytes
    const struct stat sp = lstatOf(t.abs("dst/src/sparse"));
    EXPECT_EQ(sp.st_size, 4 << 20);
    // st_blocks counts units of 512 bytes whatever the block size is. Eight bytes of data need a
    // few blocks, a copy with its hole filled in would take the full 4 MiB, and the limit of 1 MiB
    // lies well between.
    EXPECT_LT(qint64(sp.st_blocks) * 512, qint64(1) << 20);
    EXPECT_EQ(t.read("dst/src/sparse"), t.read("src/sparse"));
    if (xa) {
        EXPECT_EQ(xattr(t.abs("dst/src/a.txt"), "user.xdg.tags"), "red,work");
    }
    if (aclOk) {
        EXPECT_TRUE(aclText(t.abs("dst/src/sub/b.bin")).contains("user:12345:r--")) << aclText(t.abs("dst/src/sub/b.bin")).constData();
    }
    if (::geteuid() == 0) {
        EXPECT_EQ(lstatOf(t.abs("dst/src/sub/b.bin")).st_uid, 4321u);
        EXPECT_EQ(lstatOf(t.abs("dst/src/sub/b.bin")).st_gid, 4321u);
    }
    EXPECT_TRUE(leftovers(t.path()).isEmpty()) << leftovers(t.path()).join(QLatin1Char(' ')).toStdString();
    // the source is untouched
    EXPECT_EQ(t.read("src/a.txt"), "alpha");
}

TEST(QOCopy, PipesAndDevicesKeepModeOwnerTimesAndAcls)
{
    // mknod is subject to the umask, so a copy that only made the node would lose bits
    struct Umask {
        // Fixes the umask at a known value; the destructor puts the old one back even when an
        // ASSERT leaves the test early.
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask;
    struct Case { const char *what; mode_t type; dev_t device; };
    bool deviceMade = false;
    for (const Case &c : {Case{"a pipe", S_IFIFO, 0}, Case{"a device", S_IFCHR, makedev(1, 3)}}) {
        SCOPED_TRACE(c.what);
        TestDir t;
        t.dir("src");
        t.dir("dst");
        const QByteArray node = N(t.abs("src/node"));
        if (::mknod(node.constData(), c.type | 0600, c.device) != 0) {
            // The one failure that may be passed over is an ordinary user being refused a device.
            // A pipe needs no privilege, so there it is a real error.
            ASSERT_TRUE(c.type == S_IFCHR && errno == EPERM && ::geteuid() != 0) << std::strerror(errno);
            continue;   // a device file needs root (CI runs as root)
        }
        deviceMade |= c.type == S_IFCHR;
        // group and others may write: bits the umask takes away
        acl_t acl = acl_from_text("u::rw-,u:12345:r--,g::rw-,m::rw-,o::-w-");
        // With an ACL the group bits of the mode show the mask: rw- for the owner, rw- for the
        // mask and -w- for others make 0662. The chmod further down sets the same number, so one
        // check of the mode serves both cases.
        ASSERT_NE(acl, nullptr);
        const bool aclOk = acl_set_file(node.constData(), ACL_TYPE_ACCESS, acl) == 0;
        acl_free(acl);
        if (!aclOk) {
            ASSERT_EQ(::chmod(node.constData(), 0662), 0);
        }
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(node.constData(), 4321, 4322), 0);
        }
        const QDateTime when(QDate(2003, 4, 5), QTime(6, 7, 8), Qt::UTC);
        t.setTime("src/node", when);

        // The node has to be made anew, not read: opening a pipe for reading waits for a writer,
        // and none comes here.
        const CopyRun r = runCopy({item(t.abs("src/node"), t.abs("dst"))}, copyOptions());
        ASSERT_FALSE(r.result.contains(kKeyError)) << r.result.value(kKeyError).toString().toStdString();
        const struct stat from = lstatOf(t.abs("src/node"));
        const struct stat to = lstatOf(t.abs("dst/node"));
        EXPECT_EQ(to.st_mode & S_IFMT, c.type);
        EXPECT_EQ(to.st_rdev, from.st_rdev);
        // A copy that relied on mknod alone would have 0662 without 022, which is 0640.
        EXPECT_EQ(to.st_mode & 07777, 0662u);
        EXPECT_EQ(to.st_uid, from.st_uid);
        EXPECT_EQ(to.st_gid, from.st_gid);
        EXPECT_EQ(to.st_mtim.tv_sec, when.toSecsSinceEpoch());
        if (aclOk) {
            EXPECT_TRUE(aclText(t.abs("dst/node")).contains("user:12345:r--")) << aclText(t.abs("dst/node")).constData();
        }
        EXPECT_TRUE(leftovers(t.path()).isEmpty());
    }
    // Reached after the pipe has passed its checks, so the skip speaks only of the device.
    if (!deviceMade)
        GTEST_SKIP() << "the pipe was copied; only the superuser may make a device file (CI does)";
}

TEST(QOCopy, AnOrdinaryUserCopiesAnotherUsersFileAsTheirOwnAndIsTold)
{
    TestDir t;
    t.file("theirs.txt", "theirs");
    t.dir("dst");
    // The copy is made by another user than the one who created the folder, so that user needs the
    // right to write here.
    t.setMode("dst", 0777);
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(N(t.abs("theirs.txt")).constData(), 4321, 4321), 0);
    }
    runAsUnprivileged([&] {
        const CopyRun r = runCopy({item(t.abs("theirs.txt"), t.abs("dst"))}, copyOptions());
        // An owner that cannot be kept is no error: the copy succeeds and the loss goes into the
        // warnings.
        EXPECT_FALSE(r.result.contains(kKeyError)) << r.result.value(kKeyError).toString().toStdString();
        EXPECT_EQ(t.read("dst/theirs.txt"), "theirs");
        EXPECT_EQ(lstatOf(t.abs("dst/theirs.txt")).st_uid, unprivilegedUid());
        // When the test did not start as root, the file was not given to another user. The warning
        // is demanded only where the owners really differ.
        if (lstatOf(t.abs("theirs.txt")).st_uid != unprivilegedUid()) {
            EXPECT_TRUE(r.result.value(kKeyWarnings).toStringList().join(' ').contains(QStringLiteral("owner")))
                << r.result.value(kKeyWarnings).toStringList().join(' ').toStdString();
        }
    });
}

TEST(QOCopy, CopyOntoItselfMakesAUniqueNameAndKeepsTheOriginal)
{
    TestDir t;
    t.file("f/report.txt", "original");
    t.dir("f/folder");
    t.file("f/folder/x", "x");
    // Source and target folder are the same, so the item in the way is the source itself. That
    // gives a new name without a conflict question.
    const CopyRun r = runCopy({item(t.abs("f/report.txt"), t.abs("f")), item(t.abs("f/folder"), t.abs("f"))}, copyOptions());
    EXPECT_FALSE(r.result.contains(kKeyError));
    // The number goes before the extension of a file and at the end of a folder's name. The
    // results keep the order of the items.
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginNewURLs]), (QStringList{t.abs("f/report 2.txt"), t.abs("f/folder 2")}));
    EXPECT_EQ(t.read("f/report.txt"), "original");
    EXPECT_EQ(t.read("f/report 2.txt"), "original");
    EXPECT_EQ(t.read("f/folder 2/x"), "x");
    // and again: the next free number
    const CopyRun again = runCopy({item(t.abs("f/report.txt"), t.abs("f"))}, copyOptions());
    // "report 2.txt" is taken by the first run, so counting goes on to 3.
    EXPECT_EQ(urlsToPaths(again.result[kZKFOPluginNewURLs]), QStringList{t.abs("f/report 3.txt")});
}

TEST(QOCopy, DuplicateAlwaysGetsANameOfItsOwn)
{
    TestDir t;
    t.file("a.txt", "a");
    t.file("other/a.txt", "other");
    QOCopyOptions o = copyOptions();
    o.uniqueNames = true;
    // The control would answer Replace if it were asked; that other/a.txt survives shows that
    // unique names come before the conflict rule.
    const CopyRun r = runCopy({item(t.abs("a.txt"), t.abs("other"))}, o, autoControl(QOResponseReplace));
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginNewURLs]), QStringList{t.abs("other/a 2.txt")});
    EXPECT_EQ(t.read("other/a.txt"), "other");
}

TEST(QOCopy, NameConflictsFollowTheDecision)
{
    struct Case {
        QOResponse answer;
        QByteArray inPlace;      // what the target holds afterwards
        QString extra;           // a second name that must exist, or empty
        bool trashed;            // the old item went to the trash
    };
    // KeepBoth, for example, leaves "old" in b/n.txt and puts "new" into "b/n 2.txt". Replace is
    // the one answer that sends an item to the trash.
    for (const Case &c : {Case{QOResponseSkip, "old", {}, false}, Case{QOResponseReplace, "new", {}, true},
                          Case{QOResponseKeepBoth, "old", QStringLiteral("b/n 2.txt"), false},
                          Case{QOResponseAbort, "old", {}, false}}) {
        for (bool isCopy : {true, false}) {
            SCOPED_TRACE(testing::Message() << "answer " << c.answer << (isCopy ? " copy" : " move"));
            TestDir t;
            t.file("a/n.txt", "new");
            t.file("b/n.txt", "old");
            const CopyRun r = runCopy({item(t.abs("a/n.txt"), t.abs("b"))}, copyOptions(isCopy), autoControl(c.answer));
            EXPECT_EQ(t.read("b/n.txt"), c.answer == QOResponseKeepBoth ? "old" : c.inPlace);
            if (!c.extra.isEmpty()) {
                EXPECT_EQ(t.read(c.extra), "new");
            }
            bool inTrash = false;
            QOTrash trash;
            // Matched by full original path, since the trash may hold items of other tests with
            // the same file name.
            for (const QOTrashItem &ti : trash.list())
                if (ti.originalPath == N(t.abs("b/n.txt"))) {
                    inTrash = true;
                    QFile f(QFile::decodeName(ti.filesPath()));
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    EXPECT_EQ(f.readAll(), "old");
                    // The trash is the home folder's, which the other tests share.
                    EXPECT_EQ(trash.erase(ti), 0);
                }
            EXPECT_EQ(inTrash, c.trashed);
            // the source goes only when it really moved
            const bool moved = !isCopy && (c.answer == QOResponseReplace || c.answer == QOResponseKeepBoth);
            EXPECT_EQ(t.exists("a/n.txt"), !moved);
            // A skip ends the item and lets the run finish; only an abort counts as stopped.
            EXPECT_EQ(r.stopped, c.answer == QOResponseAbort);
            EXPECT_TRUE(leftovers(t.path()).isEmpty());
        }
    }
}

TEST(QOCopy, AQuestionWaitsForItsAnswer)
{
    TestDir t;
    t.file("a/n.txt", "new");
    t.file("b/n.txt", "old");
    auto control = std::make_shared<QOOperationControl>();
    QList<QOQuestion> asked;
    control->setAskHandler([&](quint64 id, const QOQuestion &q) {
        asked << q;
        // The answer arrives while the handler is still running, so the engine must accept it
        // before the handler returns.
        control->answer(id, QOAnswer{QOResponseKeepBoth, false, {}});
    });
    const CopyRun r = runCopy({item(t.abs("a/n.txt"), t.abs("b"))}, copyOptions(), control);
    // Guards the reads of asked[0] below.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].kind, QOQuestionKind::Conflict);
    EXPECT_EQ(asked[0].path, t.abs("a/n.txt"));
    EXPECT_EQ(asked[0].otherPath, t.abs("b/n.txt"));
    EXPECT_TRUE(asked[0].allowed & QOResponseReplace);
    EXPECT_EQ(t.read("b/n 2.txt"), "new");
}

TEST(QOCopy, ReplacingTheFolderThatHoldsTheSourceIsNotOffered)
{
    // Moving x/x up into the folder that holds x: the item in the way is x itself, which holds
    // the source; replacing it would send the source to the trash.
    TestDir t;
    t.file("p/x/x/data", "keep");
    auto control = std::make_shared<QOOperationControl>();
    int allowed = 0;
    control->setAskHandler([&](quint64 id, const QOQuestion &q) {
        allowed = q.allowed;
        // Replies with Replace although it is not among the allowed answers, to see what the
        // engine makes of it.
        control->answer(id, QOAnswer{QOResponseReplace, false, {}});
    });
    const CopyRun r = runCopy({item(t.abs("p/x/x"), t.abs("p"))}, copyOptions(false), control);
    EXPECT_FALSE(allowed & QOResponseReplace);
    EXPECT_EQ(t.read("p/x/x/data"), "keep");
    EXPECT_TRUE(r.stopped);   // an answer that was not offered stops, it is never guessed at
}

TEST(QOCopy, AFolderIsNeverCopiedOrMovedIntoItself)
{
    TestDir t;
    t.file("a/b/c/f", "f");
    // Starts with the same letter as "a" but lies beside it: comparing paths as plain text,
    // without the separator, would wrongly refuse it.
    t.dir("ab");
    // The path alias-of-a/b does not mention "a" as a folder, so only resolving the link shows
    // that it leads into the source.
    t.link("alias-of-a", "a");
    struct Case { QString dst; bool refused; };
    for (bool isCopy : {true, false}) {
        for (const Case &c : {Case{t.abs("a"), true}, Case{t.abs("a/b"), true}, Case{t.abs("a/b/c"), true},
                              Case{t.abs("alias-of-a/b"), true}, Case{t.abs("ab"), false}}) {
            SCOPED_TRACE((c.dst + (isCopy ? " copy" : " move")).toStdString());
            const CopyRun r = runCopy({item(t.abs("a"), c.dst)}, copyOptions(isCopy));
            EXPECT_EQ(r.result.contains(kKeyError), c.refused);
            if (!c.refused) {
                // put it back for the next case
                if (!isCopy)
                    ASSERT_EQ(::rename(N(t.abs("ab/a")).constData(), N(t.abs("a")).constData()), 0);
                else
                    QDir(t.abs("ab/a")).removeRecursively();
            }
            // Holds for the allowed case as well, because the block above has put "a" back or
            // removed its copy.
            EXPECT_EQ(t.read("a/b/c/f"), "f");
            // This is the entry that going into a/b/c would create first.
            EXPECT_FALSE(t.exists("a/b/c/a"));
        }
    }
}

TEST(QOCopy, AMoveWithinADeviceIsARename)
{
    TestDir t;
    t.file("a/big/file", QByteArray(1 << 20, 'z'));
    t.dir("b");
    // Taken before the move. The same inode number afterwards means the file itself changed place
    // and none of its 1 MiB was copied.
    const ino_t ino = lstatOf(t.abs("a/big/file")).st_ino;
    const CopyRun r = runCopy({item(t.abs("a/big"), t.abs("b"))}, copyOptions(false));
    EXPECT_FALSE(r.result.contains(kKeyError));
    EXPECT_FALSE(r.result[kZKFOPluginCopy].toBool());
    EXPECT_EQ(lstatOf(t.abs("b/big/file")).st_ino, ino);
    EXPECT_FALSE(t.exists("a/big"));
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginOriginalURLs]), QStringList{t.abs("a/big")});
    EXPECT_EQ(urlsToPaths(r.result[kZKFOPluginNewURLs]), QStringList{t.abs("b/big")});
}

TEST(QOCopy, NamesThatAreNotOneComponentAreRefused)
{
    TestDir t;
    t.file("a.txt", "a");
    t.dir("d");
    // The second name has no slash and still leads out of the folder, so looking for separators is
    // not enough. The first would turn d/../escape into a file beside d.
    for (const QString &bad : {QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("x/y")}) {
        const CopyRun r = runCopy({item(t.abs("a.txt"), t.abs("d"), bad)}, copyOptions());
        EXPECT_TRUE(r.result.contains(kKeyError)) << bad.toStdString();
    }
    EXPECT_FALSE(t.exists("escape"));
    EXPECT_TRUE(QDir(t.abs("d")).isEmpty());
}

TEST(QOCopy, CountsItsProgress)
{
    TestDir t;
    t.file("s/one", QByteArray(1000, '1'));
    t.file("s/two", QByteArray(2000, '2'));
    t.dir("d");
    auto control = autoControl();
    // The control is kept by the test, so its counters can be read after the run is over.
    runCopy({item(t.abs("s"), t.abs("d"))}, copyOptions(), control);
    EXPECT_TRUE(control->totalsKnown());
    EXPECT_EQ(control->totalBytes.load(), 3000);
    EXPECT_EQ(control->doneBytes.load(), 3000);
    // The folder counts as an item of its own: s, one and two make 3, while the bytes are just
    // 1000 + 2000.
    EXPECT_EQ(control->totalItems.load(), 3);
    EXPECT_DOUBLE_EQ(control->fraction(), 1.0);
}
