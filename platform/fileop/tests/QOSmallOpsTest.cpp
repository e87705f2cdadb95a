// Deleting, new items, aliases, renaming and attributes.

#include "EngineTestSupport.h"
#include "FaultIO.h"
#include "QODelete.h"
#include "QOFileCreation.h"
#include "Unprivileged.h"

#include <unistd.h>

// These tests run deletion, item creation, aliases, renaming and attribute changes on real files
// in a TestDir, then check both the returned value and what is left on disk. Deletion is an object
// whose run() returns a map with an error entry and the URLs of what was removed; the others are
// static calls that return 0 on success and, where a name is made, fill in the resulting path. One
// deletion test hands in its own file IO to make a chosen unlink fail. The last test checks the
// path and URL conversion that requests and results depend on.
TEST(QODelete, RemovesTreesButNeverFollowsLinks)
{
    TestDir t;
    t.file("keep/precious.txt", "precious");
    t.file("gone/a/b.txt", "b");
    t.link("gone/a/to-keep", t.abs("keep"));
    t.file("gone.txt", "x");
    // Each pass deletes the tree, so the loop body builds it again at its end for the next level
    // to start from the same state.
    for (int level : {0, 1}) {
        auto control = autoControl();
        const QVariantMap r = QODelete({N(t.abs("gone")), N(t.abs("gone.txt"))}, level, control).run();
        EXPECT_FALSE(r.contains(kKeyError));
        EXPECT_FALSE(t.exists("gone"));
        EXPECT_FALSE(t.exists("gone.txt"));
        // The deleted folder held a link to keep; had the recursion gone through it, this file
        // would be missing.
        EXPECT_EQ(t.read("keep/precious.txt"), "precious");
        EXPECT_EQ(urlsToPaths(r[kKeyResultURLs]), (QStringList{t.abs("gone"), t.abs("gone.txt")}));
        t.file("gone/a/b.txt", "b");
        t.link("gone/a/to-keep", t.abs("keep"));
        t.file("gone.txt", "x");
    }
}

TEST(QODelete, AFailureIsReportedNotHidden)
{
    class RefusingIO : public FaultIO {
    public:
        int unlinkat(int dirfd, const char *name, int flags) override
        {
            // The match is on the entry name, which is relative to dirfd. Failures are returned as
            // a negative errno, and other names go on to the real call.
            return std::string(name) == "stuck.txt" ? -EACCES : QOFileIO::unlinkat(dirfd, name, flags);
        }
    };
    TestDir t;
    t.file("d/stuck.txt", "s");
    t.file("d/free.txt", "f");
    t.file("other.txt", "o");
    // With Skip as the answer, the run goes on past the failure, so free.txt and other.txt are
    // still removed.
    const QVariantMap r = QODelete({N(t.abs("d")), N(t.abs("other.txt"))}, 0, autoControl(QOResponseNone, QOResponseSkip),
                                   std::make_shared<RefusingIO>()).run();
    EXPECT_TRUE(r.contains(kKeyError));
    // Folder d still holds stuck.txt, so it is not among the results although part of its content
    // went.
    EXPECT_EQ(urlsToPaths(r[kKeyResultURLs]), QStringList{t.abs("other.txt")});
    EXPECT_TRUE(t.exists("d/stuck.txt"));
    EXPECT_FALSE(t.exists("d/free.txt"));
}

TEST(QODelete, MatchingItemsAreFoundAndRemoved)
{
    TestDir t;
    t.file("p/.svn/entries", "e");
    t.file("p/sub/.svn/x", "x");
    t.file("p/sub/keep.txt", "k");
    t.file("outside/.svn/y", "y");
    t.link("p/link-out", t.abs("outside"));
    // With true as the last argument the matches are counted and left in place. The count is
    // p/.svn and p/sub/.svn; a third would mean that link-out was followed into outside.
    EXPECT_EQ(QODelete::deleteMatchingItems(N(t.abs("p")), ".svn", true).size(), 2);
    EXPECT_TRUE(t.exists("p/.svn"));
    EXPECT_EQ(QODelete::deleteMatchingItems(N(t.abs("p")), ".svn", false).size(), 2);
    EXPECT_FALSE(t.exists("p/.svn"));
    EXPECT_FALSE(t.exists("p/sub/.svn"));
    EXPECT_TRUE(t.exists("p/sub/keep.txt"));
    EXPECT_TRUE(t.exists("outside/.svn/y"));
}

TEST(QOFileCreation, NewItemsNeverTakeAnExistingName)
{
    TestDir t;
    t.file("f/untitled file", "do not truncate me");
    QByteArray made;
    EXPECT_EQ(QOFileCreation::makeFile(N(t.abs("f")), "untitled file", &made), 0);
    // The plain name is taken, so numbering starts at 2, and the caller learns the name really
    // used from this path.
    EXPECT_EQ(made, N(t.abs("f/untitled file 2")));
    EXPECT_EQ(t.read("f/untitled file"), "do not truncate me");
    EXPECT_EQ(QOFileCreation::makeFolder(N(t.abs("f")), "untitled folder", &made), 0);
    EXPECT_EQ(QOFileCreation::makeFolder(N(t.abs("f")), "untitled folder", &made), 0);
    EXPECT_EQ(made, N(t.abs("f/untitled folder 2")));
    // From inside f this name would lead to the folder above it, which is why the next check looks
    // for escape beside f.
    EXPECT_EQ(QOFileCreation::makeFolder(N(t.abs("f")), "../escape", &made), -QOFileOp::kErrInvalidName);
    EXPECT_FALSE(t.exists("escape"));
}

TEST(QOFileCreation, AliasesAreLinksToTheAbsolutePlace)
{
    TestDir t;
    t.file("docs/a.txt", "a");
    t.dir("elsewhere");
    QByteArray made;
    // An empty folder and an empty name choose the defaults: beside the original, with " alias"
    // added to its name.
    ASSERT_EQ(QOFileCreation::makeAlias(N(t.abs("docs/a.txt")), {}, {}, &made), 0);
    EXPECT_EQ(made, N(t.abs("docs/a.txt alias")));
    EXPECT_EQ(QFile::symLinkTarget(QFile::decodeName(made)), t.abs("docs/a.txt"));
    // This link is moved up one level below. A relative target such as ../docs/a.txt would stop
    // resolving there, while an absolute one still works.
    ASSERT_EQ(QOFileCreation::makeAlias(N(t.abs("docs/a.txt")), N(t.abs("elsewhere")), "l", &made), 0);
    // moved elsewhere, it still finds the original
    ASSERT_EQ(::rename(made.constData(), N(t.abs("moved")).constData()), 0);
    EXPECT_EQ(t.read("moved"), "a");
}

TEST(QOFileCreation, RenamingStaysInTheFolderAndNeverReplaces)
{
    TestDir t;
    t.file("d/a.txt", "a");
    t.file("d/b.txt", "b");
    QByteArray renamed;
    EXPECT_EQ(QOFileCreation::rename(N(t.abs("d/a.txt")), "b.txt", &renamed), -EEXIST);
    EXPECT_TRUE(QOFileCreation::renameErrorText(-EEXIST, {}).contains(QStringLiteral("already taken")));
    EXPECT_EQ(t.read("d/b.txt"), "b");
    for (const char *bad : {"", ".", "..", "x/../../y", "../a.txt"})
        EXPECT_EQ(QOFileCreation::rename(N(t.abs("d/a.txt")), bad, &renamed), -QOFileOp::kErrInvalidName) << bad;
    EXPECT_EQ(QOFileCreation::rename(N(t.abs("d/a.txt")), "c.txt", &renamed), 0);
    EXPECT_EQ(renamed, N(t.abs("d/c.txt")));
    EXPECT_EQ(t.read("d/c.txt"), "a");
}

TEST(QOSetFileAttribute, ChangesTheItemNeverALinksTarget)
{
    TestDir t;
    t.file("f", "f");
    t.link("l", t.abs("f"));
    EXPECT_EQ(QOSetFileAttribute::setPermissions(N(t.abs("f")), 0604), 0);
    EXPECT_EQ(lstatOf(t.abs("f")).st_mode & 07777, 0604u);
    // A link has no mode of its own on Linux, so the call has to fail instead of reaching f.
    EXPECT_NE(QOSetFileAttribute::setPermissions(N(t.abs("l")), 0777), 0);
    EXPECT_EQ(lstatOf(t.abs("f")).st_mode & 07777, 0604u);
    // The date is in milliseconds: 1000000000123 is 1000000000 seconds and 123 milliseconds.
    EXPECT_EQ(QOSetFileAttribute::setModificationDate(N(t.abs("f")), 1000000000123), 0);
    EXPECT_EQ(lstatOf(t.abs("f")).st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(QOSetFileAttribute::setCreationDate(N(t.abs("f")), 0), -ENOTSUP);
    EXPECT_EQ(QOSetFileAttribute::setOwner(N(t.abs("f")), -5), -EINVAL);
    if (::geteuid() == 0) {
        EXPECT_EQ(QOSetFileAttribute::setOwner(N(t.abs("l")), 777), 0);
        EXPECT_EQ(lstatOf(t.abs("l")).st_uid, 777u);
        EXPECT_EQ(lstatOf(t.abs("f")).st_uid, 0u);
    }
    // An ordinary user can give nothing away, nor change what is not theirs.
    const uid_t owner = lstatOf(t.abs("f")).st_uid;
    runAsUnprivileged([&] {
        EXPECT_EQ(QOSetFileAttribute::setOwner(N(t.abs("f")), 4321), -EPERM);
        // An owner may change the mode of their own file, so a refusal is expected only when f
        // belongs to someone else.
        if (owner != unprivilegedUid()) {
            EXPECT_EQ(QOSetFileAttribute::setPermissions(N(t.abs("f")), 0777), -EPERM);
        }
    });
    EXPECT_EQ(lstatOf(t.abs("f")).st_uid, owner);
    EXPECT_EQ(lstatOf(t.abs("f")).st_mode & 07777, 0604u);
}

TEST(QOFileOp, URLsKeepNamesThatAreNotUtf8)
{
    // Requests and results carry items as URLs; a name of bytes that are not UTF-8 must come back
    // as the same bytes, or the operation would miss its item (or act on another one).
    for (const QByteArray &path : {QByteArray("/tmp/caf\xe9\xff.txt"), QByteArray("/a b/%41#?"), QByteArray("/\xc3\xa9t\xc3\xa9")}) {
        const QUrl url = QOFileOp::urlOf(path);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(QOFileOp::pathOfUrl(url), path);
    }
    // For a valid UTF-8 name the URL must equal the one Qt makes, or comparing the two would fail.
    EXPECT_EQ(QOFileOp::urlOf("/x/y"), QUrl::fromLocalFile(QStringLiteral("/x/y")));
    EXPECT_EQ(QOFileOp::urlOf("/\xc3\xa9t\xc3\xa9"), QUrl::fromLocalFile(QString::fromUtf8("/\xc3\xa9t\xc3\xa9")));
}
