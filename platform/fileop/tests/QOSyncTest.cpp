// Synchronising two real trees: what arrives, what stays, and that everything replaced or deleted
// is in the trash afterwards.

#include "EngineTestSupport.h"
#include "QOSync.h"
#include "QOTrash.h"
#include "Unprivileged.h"

#include <QDir>
#include <map>

namespace {

// Every item below `root`: relative path → content (folders: "<dir>", links: "-> target").
std::map<std::string, std::string> snapshot(const QString &root)
{
    std::map<std::string, std::string> out;
    // Hidden and System bring in dot files and broken links, which would otherwise escape a before
    // and after comparison. Links to folders are listed but not entered, since FollowSymlinks is
    // not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi = it.fileInfo();
        QByteArray content = "<dir>";
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be recorded as "<dir>" and its target lost.
        if (fi.isSymLink()) {
            content = "-> " + N(fi.symLinkTarget());
        } else if (!fi.isDir()) {
            QFile f(p);
            content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        out[QDir(root).relativeFilePath(p).toStdString()] = content.toStdString();
    }
    return out;
}

// What the trash holds: original path → content.
std::map<QByteArray, QByteArray> trashed()
{
    std::map<QByteArray, QByteArray> out;
    for (const QOTrashItem &i : QOTrash().list()) {
        QFile f(QFile::decodeName(i.filesPath()));
        // The map is keyed by original path, so two trashed items from the same place show up as
        // one entry, the later one in the list. A file that cannot be opened gives empty content.
        out[i.originalPath] = QFileInfo(f).isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

// The trash lies outside the TestDir and outlives it. Tests that compare its whole content call
// this first, or items left by another test would show up in their result.
void emptyTrash()
{
    QOTrash().empty([] { return true; });
}

QVariantMap runSync(QOSyncRequest r, bool *performed = nullptr)
{
    // The request is moved into the sync object, and performedWork() is asked of that same object
    // after run() has finished.
    QOSync sync(std::move(r), autoControl());
    const QVariantMap m = sync.run();
    if (performed)
        *performed = sync.performedWork();
    return m;
}

QList<QByteArray> natives(const QStringList &paths)
{
    QList<QByteArray> out;
    for (const QString &p : paths)
        out << N(p);
    return out;
}

// The order of the error array is kept, so callers can compare it with an exact list.
QStringList errorPaths(const QVariantMap &m)
{
    QStringList out;
    for (const QVariant &e : m.value(kKeyErrorArray).toList())
        out << e.toMap().value(kKeyFileURL).toUrl().toLocalFile();
    return out;
}

} // namespace

TEST(QOSync, TwoTreesEndAsAskedAndNothingIsLost)
{
    emptyTrash();
    TestDir t;
    // Quotes and a newline would break a name that passed through a shell command or a list split
    // by lines.
    const QString odd = QStringLiteral("name with 'quotes' \"and\"\na newline");
    t.file("L/new.txt", "new");
    t.file("L/changed.txt", "left v2");
    t.file("R/changed.txt", "right v1");
    t.file("L/same.txt", "same");
    t.file("R/same.txt", "same");
    t.file("L/ignored.txt", "left only, left alone");
    t.file("L/dir/a.txt", "a");
    t.file("L/dir/keep-out.txt", "ignored inside a copied folder");
    t.file("L/dir/sub/deep.txt", "deep");
    t.file("L/dir/sub/secret/x.txt", "an ignored folder deep down");
    t.file("L/" + odd, "odd");
    t.file("R/old.txt", "old");
    t.file("R/olddir/x.txt", "x");
    t.file("R/olddir/keep.txt", "kept: ignored inside a deleted folder");
    // The request does not name R/same.txt. Its inode and times are taken now to show later that
    // it was not even rewritten with equal content.
    const struct stat sameBefore = lstatOf(t.abs("R/same.txt"));
    const auto leftBefore = snapshot(t.abs("L"));

    QOSyncRequest r;
    // Sources and destinations are parallel lists: entry i of one belongs to entry i of the other,
    // and the destination is the folder that receives the item, not its final path. L/gone.txt is
    // never created, so it plays the source that vanished.
    for (const char *s : {"L/new.txt", "L/changed.txt", "L/ignored.txt", "L/dir", "L/gone.txt"}) {
        r.sources << N(t.abs(QLatin1String(s)));
        r.destinations << N(t.abs("R"));
    }
    r.sources << N(t.abs("L/" + odd));
    r.destinations << N(t.abs("R") + "/");   // a trailing slash is the same folder
    r.sources << N(t.abs("L/same.txt"));       // already in place: the same item stays as it is
    r.destinations << N(t.abs("L"));
    r.deletes = natives({t.abs("R/old.txt"), t.abs("R/olddir")});
    // The ignored paths cover both sides and several depths: a source named in the request itself,
    // a file and a folder inside a copied folder, and a file inside a deleted one.
    r.ignores = natives({t.abs("L/ignored.txt"), t.abs("L/dir/keep-out.txt"), t.abs("L/dir/sub/secret"), t.abs("R/olddir/keep.txt")});
    bool performed = false;
    const QVariantMap m = runSync(r, &performed);
    EXPECT_TRUE(performed);

    struct Case {
        const char *what;
        QString path;
        const char *content;   // null: absent
    } cases[] = {
        {"new", "R/new.txt", "new"},
        {"changed", "R/changed.txt", "left v2"},
        {"unchanged", "R/same.txt", "same"},
        {"in place already", "L/same.txt", "same"},
        {"ignored at the top", "R/ignored.txt", nullptr},
        {"folder copied", "R/dir/a.txt", "a"},
        {"deep in it", "R/dir/sub/deep.txt", "deep"},
        {"ignored inside", "R/dir/keep-out.txt", nullptr},
        {"ignored folder deep inside", "R/dir/sub/secret", nullptr},
        {"odd name", "R/" + odd, "odd"},
        {"deleted", "R/old.txt", nullptr},
        {"deleted inside a folder that holds an ignored item", "R/olddir/x.txt", nullptr},
        {"ignored inside a deleted folder", "R/olddir/keep.txt", "kept: ignored inside a deleted folder"},
        {"sources stay", "L/changed.txt", "left v2"},
        {"ignored source stays", "L/ignored.txt", "left only, left alone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(t.exists(c.path), c.content != nullptr);
        if (c.content) {
            EXPECT_EQ(t.read(c.path), QByteArray(c.content));
        }
    }
    EXPECT_EQ(snapshot(t.abs("L")), leftBefore);   // the source side, a destination too, gains nothing
    const struct stat sameAfter = lstatOf(t.abs("R/same.txt"));
    // A replacement by a new file would change the inode, and a rewrite in place would change the
    // modification time, so both are compared.
    EXPECT_EQ(sameAfter.st_ino, sameBefore.st_ino);
    EXPECT_EQ(sameAfter.st_mtim.tv_nsec, sameBefore.st_mtim.tv_nsec);

    // Nothing lost: what was replaced or deleted is in the trash, and nothing else is.
    const std::map<QByteArray, QByteArray> expectedTrash{{N(t.abs("R/changed.txt")), "right v1"},
                                                         {N(t.abs("R/old.txt")), "old"},
                                                         {N(t.abs("R/olddir/x.txt")), "x"}};
    // R/olddir is not expected here: it has to stay for the sake of keep.txt, so x.txt goes to the
    // trash on its own. Comparing whole maps also catches an item that should not be there.
    EXPECT_EQ(trashed(), expectedTrash);

    // The vanished source is the one failure, and it did not stop the rest.
    EXPECT_EQ(errorPaths(m), QStringList{t.abs("L/gone.txt")});
    EXPECT_FALSE(m.value(kKeyError).toString().isEmpty());
    // The results name what was deleted, not what was copied, and for olddir they name the child
    // that went.
    EXPECT_EQ(urlsToPaths(m[kKeyResultURLs]), (QStringList{t.abs("R/old.txt"), t.abs("R/olddir/x.txt")}));
    EXPECT_TRUE(leftovers(t.path()).isEmpty());
    emptyTrash();
}

// Each request pairs its bad part with a workable one, such as copying b.txt or deleting old.txt.
// If the items were checked one at a time while working, the good part would already have changed
// the disk.
TEST(QOSync, ARequestThatCannotBeCarriedOutChangesNothing)
{
    emptyTrash();
    TestDir t;
    t.file("L/dir/sub/a.txt", "a");
    t.file("L/b.txt", "b");
    t.file("R/b.txt", "old b");
    t.file("R/old.txt", "old");
    const QByteArray dir = N(t.abs("L/dir")), sub = N(t.abs("L/dir/sub")), r = N(t.abs("R")), b = N(t.abs("L/b.txt"));
    const QByteArray old = N(t.abs("R/old.txt"));
    // The braces fill sources, destinations, deletes and ignores in that order. The path with NUL
    // gives its length, 2, because a plain string literal would end at the NUL and the byte would
    // never reach the request.
    struct Case {
        const char *what;
        QOSyncRequest request;
    } cases[] = {
        {"destination inside its source", {{b, dir}, {r, sub}, {old}, {}}},
        {"destination is its source", {{dir}, {dir}, {old}, {}}},
        {"lists out of step", {{b, dir}, {r}, {old}, {}}},
        {"a path with ..", {{b}, {r + "/../R"}, {old}, {}}},
        {"a path with .", {{b}, {r}, {r + "/./old.txt"}, {}}},
        {"a relative path", {{"L/b.txt"}, {r}, {old}, {}}},
        {"a path with NUL", {{b}, {r}, {old}, {r + QByteArray("\0x", 2)}}},
    };
    const auto before = snapshot(t.path());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // It starts as true so that the false expected below must come from the sync.
        bool performed = true;
        const QVariantMap m = runSync(c.request, &performed);
        EXPECT_FALSE(m.value(kKeyError).toString().isEmpty());
        EXPECT_FALSE(performed);
        EXPECT_EQ(snapshot(t.path()), before);
        EXPECT_TRUE(trashed().empty());
    }
}

TEST(QOSync, ARefusedFolderLosesNothing)
{
    emptyTrash();
    TestDir t;
    t.file("src/new.txt", "new");
    t.file("src/changed.txt", "v2");
    t.file("locked/changed.txt", "v1");
    t.file("locked/old.txt", "old");
    t.file("open/x.txt", "x");
    // The modes are set outright so that the umask of whoever runs the tests has no say in what
    // the child may read or write.
    for (const char *f : {"src/new.txt", "src/changed.txt", "locked/changed.txt", "locked/old.txt"})
        t.setMode(QLatin1String(f), 0644);
    t.setMode("src", 0755);
    // Adding, renaming and removing entries need write permission on the folder, so 0555 blocks
    // them even though the files inside are 0644.
    t.setMode("locked", 0555);   // the test's own user's: nobody else may write
    t.setMode("open", 0777);
    // The body runs in a child process of its own, on its own copy of these files.
    runAsUnprivileged([&] {
        // This is taken inside the child, because it is compared with the child's own copy of the
        // files.
        const auto before = snapshot(t.abs("locked"));
        QOSyncRequest r;
        r.sources = natives({t.abs("src/new.txt"), t.abs("src/changed.txt"), t.abs("src/new.txt")});
        r.destinations = natives({t.abs("locked"), t.abs("locked"), t.abs("open")});
        r.deletes = natives({t.abs("locked/old.txt")});
        const QVariantMap m = runSync(r);
        // The two copies into locked come first, in request order and named by their source, then
        // the deletion. src/new.txt is listed once although it was asked for twice, because its
        // copy into open succeeds.
        EXPECT_EQ(errorPaths(m), (QStringList{t.abs("src/new.txt"), t.abs("src/changed.txt"), t.abs("locked/old.txt")}));
        EXPECT_EQ(t.read("open/new.txt"), "new");   // what could be done was done
        EXPECT_EQ(snapshot(t.abs("locked")), before);
        // The item could not leave its folder, so no copy or record of it may remain in the trash
        // either.
        EXPECT_TRUE(trashed().empty());
        EXPECT_TRUE(leftovers(t.path()).isEmpty());
    });
}
