// The freedesktop trash: its files as the other Linux file managers share them, putting back,
// the per-volume trash folders and their checks, and the same trash seen by trash-cli and gio.

#include "EngineTestSupport.h"
#include "QOFileOperationKeys.h"
#include "QOTaskWork.h"
#include "QOTrash.h"
#include "Unprivileged.h"

#include <QProcess>
#include <QUrl>
#include <QStandardPaths>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {
// By the bytes of the path (a name need not be UTF-8).
QByteArray readFile(const QByteArray &path)
{
    // The stream opens the path by its raw bytes, whereas decoding to a QString can lose bytes
    // that are not UTF-8. A file that cannot be opened reads as empty, so a caller's content check
    // fails instead of the test crashing.
    std::ifstream f(path.constData(), std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(f), {}));
}

// The result points into the vector passed in. Callers that use the item must keep the list in a
// variable; comparing with nullptr is fine even on a temporary list.
const QOTrashItem *find(const std::vector<QOTrashItem> &items, const QString &original)
{
    for (const QOTrashItem &i : items)
        if (i.originalPath == N(original))
            return &i;
    return nullptr;
}

QString uid() { return QString::number(::geteuid()); }

// The path of a tool; the test is skipped when it is not installed.
#define REQUIRE_TOOL(var, name)                                                                    \
    const QString var = QStandardPaths::findExecutable(QStringLiteral(name));                     \
    if (var.isEmpty())                                                                            \
        GTEST_SKIP() << name " is not installed"

QByteArray runTool(const QString &path, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(path, args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Closing the channel gives the tool an end of input, so one that prompts for more than it was
    // given does not wait for it. Both output streams are returned together for use in failure
    // messages.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.readAllStandardOutput() + p.readAllStandardError();
}
} // namespace

TEST(QOTrash, TrashesAndPutsBackAFileAndAFolder)
{
    TestDir t;
    // The space and the percent sign have to be escaped in the .trashinfo, while the names under
    // files and info keep them as they are.
    t.file("docs/a b%.txt", "text");
    t.file("docs/folder/inner", QByteArray(10000, 'i'));
    QOTrash trash;
    const QOTrash::TrashResult rf = trash.trash(N(t.abs("docs/a b%.txt")));
    const QOTrash::TrashResult rd = trash.trash(N(t.abs("docs/folder")));
    ASSERT_EQ(rf.error, 0);
    ASSERT_EQ(rd.error, 0);
    const QByteArray home = QOTrash::homeTrash();
    EXPECT_EQ(home, N(testRoot() + QStringLiteral("/home/.local/share/Trash")));
    EXPECT_EQ(rf.trashedPath, home + "/files/a b%.txt");
    EXPECT_FALSE(t.exists("docs/a b%.txt"));

    // the .trashinfo as the peers write it: absolute, %-escaped, "/" kept, local time
    const QByteArray info = readFile(home + "/info/a b%.txt.trashinfo");
    const QList<QByteArray> lines = info.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "[Trash Info]");
    EXPECT_EQ(lines[1], "Path=" + N(t.abs("docs/a%20b%25.txt")));
    // The first 13 characters are "DeletionDate=", and the rest must parse as a date and time.
    EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid())
        << lines[2].constData();
    // folders are listed in directorysizes: size on disk, time of the .trashinfo, escaped name
    const QList<QByteArray> sizes = readFile(home + "/directorysizes").trimmed().split(' ');
    // Fields are separated by spaces and names are escaped, so one entry gives exactly three
    // pieces. An extra line for the plain file would give five, so this also shows that files are
    // not listed.
    ASSERT_EQ(sizes.size(), 3);
    // The size on disk depends on the file system's blocks, so only the lower bound given by the
    // 10000 bytes of content is certain.
    EXPECT_GE(sizes[0].toLongLong(), 10000);
    // The time ties the cached size to this record: when the two differ, a reader knows the entry
    // belongs to an earlier item of the same name.
    EXPECT_EQ(sizes[1].toLongLong(), lstatOf(QFile::decodeName(home + "/info/folder.trashinfo")).st_mtime);
    EXPECT_EQ(sizes[2], "folder");

    const std::vector<QOTrashItem> items = trash.list();
    ASSERT_NE(find(items, t.abs("docs/a b%.txt")), nullptr);
    ASSERT_NE(find(items, t.abs("docs/folder")), nullptr);
    EXPECT_FALSE(trash.isEmpty());

    for (const QString &original : {t.abs("docs/a b%.txt"), t.abs("docs/folder")}) {
        // No control is passed, so there is nobody to ask; that works here because both places are
        // free. The list was read before the first restore, and its second item remains usable
        // afterwards.
        const QOTrash::RestoreResult r = trash.restore(*find(items, original), nullptr);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.restoredPath, N(original));
    }
    EXPECT_EQ(t.read("docs/a b%.txt"), "text");
    EXPECT_EQ(t.read("docs/folder/inner"), QByteArray(10000, 'i'));
    EXPECT_TRUE(trash.list().empty());
    EXPECT_TRUE(trash.isEmpty());
    // Putting the folder back must also drop its line here, or a size would remain for an item
    // that is no longer in the trash.
    EXPECT_TRUE(readFile(home + "/directorysizes").trimmed().isEmpty());
}

TEST(QOTrash, MakesEveryMissingFolderOfTheTrashAndSaysWhyWhenItCannot)
{
    TestDir t;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The destructor puts the variable back on every way out, including the early return of a
    // failed ASSERT, so later tests find the shared home trash again.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("XDG_DATA_HOME", value); }
    } restore{saved};
    // The object is made before the variable changes and is still expected to use the new places,
    // so the home trash has to be looked up at each use and not kept from construction.
    QOTrash trash;

    // a home without ~/.local, as a fresh account has it
    t.file("fresh/item.txt", "fresh");
    qputenv("XDG_DATA_HOME", N(t.abs("fresh/.local/share")));
    const QOTrash::TrashResult made = trash.trash(N(t.abs("fresh/item.txt")));
    ASSERT_EQ(made.error, 0) << QOFileOp::errorText(made.error).toStdString();
    EXPECT_EQ(made.trashedPath, N(t.abs("fresh/.local/share/Trash/files/item.txt")));
    // Folders made on the way to the trash must be private to the user too, not just those of the
    // trash itself.
    for (const char *dir : {"fresh/.local", "fresh/.local/share", "fresh/.local/share/Trash/info"})
        EXPECT_EQ(lstatOf(t.abs(QString::fromLatin1(dir))).st_mode & 07777, 0700u) << dir;
    QOTrashItem item;
    ASSERT_TRUE(trash.findItem(made.trashedPath, &item));
    EXPECT_EQ(item.originalPath, N(t.abs("fresh/item.txt")));

    // a file where a folder of the path must go: said as it is, and the item stays
    t.file("blocked/.local", "a file");
    t.file("blocked/item.txt", "blocked");
    qputenv("XDG_DATA_HOME", N(t.abs("blocked/.local/share")));
    EXPECT_EQ(trash.trash(N(t.abs("blocked/item.txt"))).error, -ENOTDIR);
    EXPECT_EQ(t.read("blocked/item.txt"), "blocked");

    // a home the user may not write into: a refused permission, not a missing item
    t.dir("readonly");
    t.setMode("readonly", 0555);
    t.file("shared/item.txt", "shared");
    // The source folder is open to everyone, so the refusal below can only come from the readonly
    // home.
    t.setMode("shared", 0777);
    qputenv("XDG_DATA_HOME", N(t.abs("readonly/.local/share")));
    // Root is not held back by mode 0555, so the attempt is made as an ordinary user.
    runAsUnprivileged([&] {
        EXPECT_EQ(QOTrash().trash(N(t.abs("shared/item.txt"))).error, -EACCES);
    });
    EXPECT_EQ(t.read("shared/item.txt"), "shared");
}

TEST(QOTrash, NamesThatAreNotUtf8AreListedAndPutBack)
{
    TestDir t;
    const QByteArray dir = N(t.dir("raw"));
    // A hex escape swallows every hex digit that follows it. Here a space, a dot or the end of the
    // string stops each one; a letter from a to f placed right after would change the byte.
    const QByteArray file = dir + "/caf\xe9 \xff.txt";
    const QByteArray folder = dir + "/d\xfe";
    // The folder is needed by the second path only, but mkdir runs in both passes. On the second
    // it finds the folder already there, which is why its result is not checked.
    for (const QByteArray &p : {file, folder + "/inner"}) {
        ::mkdir(folder.constData(), 0755);
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "raw", 3), 3);
        ::close(fd);
    }
    QOTrash trash;
    ASSERT_EQ(trash.trash(file).error, 0);
    ASSERT_EQ(trash.trash(folder).error, 0);
    const QByteArray home = QOTrash::homeTrash();
    // the place is written by its bytes, escaped; the folder's line in directorysizes too
    EXPECT_TRUE(readFile(home + "/info/caf\xe9 \xff.txt.trashinfo").contains("/raw/caf%E9%20%FF.txt\n"));
    // The name is the last field of the line, so the check includes the space before it and the
    // line end after it.
    EXPECT_TRUE(readFile(home + "/directorysizes").endsWith(" d%FE\n")) << readFile(home + "/directorysizes").constData();

    std::vector<QOTrashItem> items = trash.list();
    // The trash may hold items from other tests, so those from outside this folder are dropped
    // before counting.
    std::erase_if(items, [&](const QOTrashItem &i) { return !i.originalPath.startsWith(dir + "/"); });
    ASSERT_EQ(items.size(), 2u);
    for (const QOTrashItem &i : items) {
        // The path is escaped for the trace because its raw bytes could not be shown as text.
        SCOPED_TRACE(i.originalPath.toPercentEncoding().constData());
        EXPECT_TRUE(i.originalPath == file || i.originalPath == folder);
        EXPECT_TRUE(i.deletionDate.isValid());
        const QOTrash::RestoreResult r = trash.restore(i, nullptr);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.restoredPath, i.originalPath);
    }
    struct stat st;
    EXPECT_EQ(::lstat(file.constData(), &st), 0);
    EXPECT_EQ(::lstat((folder + "/inner").constData(), &st), 0);
    for (const QOTrashItem &i : trash.list())
        EXPECT_FALSE(i.originalPath.startsWith(dir + "/"));
    EXPECT_FALSE(readFile(home + "/directorysizes").contains("d%FE"));
}

TEST(QOTrash, SameNamesGetTheirOwnEntriesAndPuttingBackAsksWhenThePlaceIsTaken)
{
    TestDir t;
    QOTrash trash;
    t.file("x.txt", "first");
    ASSERT_EQ(trash.trash(N(t.abs("x.txt"))).error, 0);
    t.file("x.txt", "second");
    const QOTrash::TrashResult second = trash.trash(N(t.abs("x.txt")));
    ASSERT_EQ(second.error, 0);
    // The name x.txt is already used in the trash, so the number goes in before the extension.
    // Both items still record the same original place.
    EXPECT_EQ(QOFileOp::nameOf(second.trashedPath), "x 2.txt");

    t.file("x.txt", "third, in place");
    struct Case { QOResponse answer; QByteArray inPlace; QString other; };
    auto control = std::make_shared<QOOperationControl>();
    QOTrashItem first;
    // The two items share an original path, so the first is picked by its name inside the trash.
    for (const QOTrashItem &i : trash.list())
        if (i.name == "x.txt")
            first = i;
    // skip: nothing moves
    control->setAutoResponse(QOQuestionKind::Conflict, QOResponseSkip);
    // Skipping gives 1, which sets it apart from success at 0 and from failures, which are
    // negative.
    EXPECT_EQ(trash.restore(first, control.get()).error, 1);
    EXPECT_EQ(t.read("x.txt"), "third, in place");
    // keep both: beside it under a new name
    control->setAutoResponse(QOQuestionKind::Conflict, QOResponseKeepBoth);
    const QOTrash::RestoreResult kb = trash.restore(first, control.get());
    EXPECT_EQ(kb.error, 0);
    // This number comes from the folder the item returns to, where x.txt is taken. That the second
    // item is also called "x 2.txt" in the trash has nothing to do with it.
    EXPECT_EQ(kb.restoredPath, N(t.abs("x 2.txt")));
    EXPECT_EQ(t.read("x 2.txt"), "first");
    // replace: the item in the way goes to the trash, not to nowhere
    QOTrashItem secondItem;
    ASSERT_TRUE(trash.findItem(second.trashedPath, &secondItem));
    control->setAutoResponse(QOQuestionKind::Conflict, QOResponseReplace);
    EXPECT_EQ(trash.restore(secondItem, control.get()).error, 0);
    EXPECT_EQ(t.read("x.txt"), "second");
    bool displacedKept = false;
    // The displaced file is recognised by its place and content, since its name in the trash
    // depends on which names are free there.
    for (const QOTrashItem &i : trash.list())
        displacedKept |= i.originalPath == N(t.abs("x.txt")) && readFile(i.filesPath()) == "third, in place";
    EXPECT_TRUE(displacedKept);
}

TEST(QOTrash, PuttingBackMakesMissingFoldersAgain)
{
    TestDir t;
    t.file("gone/deeper/f", "f");
    QOTrash trash;
    const QOTrash::TrashResult r = trash.trash(N(t.abs("gone/deeper/f")));
    ASSERT_EQ(r.error, 0);
    // The now empty parents are removed as well, so restoring has to make both gone and
    // gone/deeper before the file can return.
    QDir(t.abs("gone")).removeRecursively();
    QOTrashItem item;
    ASSERT_TRUE(trash.findItem(r.trashedPath, &item));
    EXPECT_EQ(trash.restore(item, nullptr).error, 0);
    EXPECT_EQ(t.read("gone/deeper/f"), "f");
}

TEST(QOTrash, TrashInfoIsReadAsThePeersWriteIt)
{
    QByteArray path;
    QDateTime date;
    // only the first Path= and DeletionDate= count; other groups and lines are ignored
    ASSERT_TRUE(QOTrash::parseInfo("[Other]\nPath=/wrong\n[Trash Info]\nPath=/home/u/a%20b/%C3%A9t%C3%A9\n"
                                   "Extra=1\nDeletionDate=20040831T22:32:08\nPath=/second\n",
                                   &path, &date));
    EXPECT_EQ(path, QByteArray("/home/u/a b/\xC3\xA9t\xC3\xA9"));
    // The date is read in the compact form without dashes, 20040831T22:32:08, as well as in the
    // dashed form tried next.
    EXPECT_EQ(date, QDateTime(QDate(2004, 8, 31), QTime(22, 32, 8)));
    // A relative Path= is accepted at this stage. Whether the place is allowed is decided by
    // originalPathFromField, which knows the top folder of the trash.
    ASSERT_TRUE(QOTrash::parseInfo("[Trash Info]\nPath=rel/x\nDeletionDate=2026-01-31T14:05:09\n", &path, &date));
    EXPECT_EQ(date, QDateTime(QDate(2026, 1, 31), QTime(14, 5, 9)));
    // Without a Path= there is nowhere to put the item back, so the record is refused even though
    // its date is good.
    EXPECT_FALSE(QOTrash::parseInfo("[Trash Info]\nDeletionDate=2026-01-31T14:05:09\n", &path, &date));
    // raw bytes survive (a name that is not UTF-8)
    const QByteArray raw("/d/\xff\xfe name");
    EXPECT_EQ(QOTrash::decodePath(QOTrash::encodePath(raw)), raw);
    EXPECT_EQ(QOTrash::encodePath("/a b/c"), "/a%20b/c");
}

// A shared .Trash on the volume is used, through a subfolder named after the user id, only when it
// is a real folder with the sticky bit. When it is missing, lacks that bit or is a link, the
// user's own .Trash-<uid> is made instead.
TEST(QOTrash, VolumesUseTheirOwnTrashWithItsChecks)
{
    enum Shared { None, Sticky, NotSticky, Link };
    struct Case { Shared shared; QString expectedDir; };
    for (const Case &c : {Case{None, QStringLiteral(".Trash-%1")}, Case{Sticky, QStringLiteral(".Trash/%1")},
                          Case{NotSticky, QStringLiteral(".Trash-%1")}, Case{Link, QStringLiteral(".Trash-%1")}}) {
        SCOPED_TRACE(c.shared);
        TestDir t;
        t.file("vol/dir/item.txt", "on the volume");
        t.dir("elsewhere");
        if (c.shared == Sticky || c.shared == NotSticky) {
            t.dir("vol/.Trash");
            t.setMode("vol/.Trash", c.shared == Sticky ? 01777 : 0777);
        } else if (c.shared == Link) {
            t.dir("elsewhere/shared");
            // The link's target has the right mode, so it can only be turned down for being
            // reached through a link.
            t.setMode("elsewhere/shared", 01777);
            t.link("vol/.Trash", t.abs("elsewhere/shared"));
        }
        QOTrash trash;
        // Declaring the folder a mount point lets the volume rules run without a second file
        // system.
        trash.setMountPoints({N(t.abs("vol"))});
        const QOTrash::TrashResult r = trash.trash(N(t.abs("vol/dir/item.txt")));
        ASSERT_EQ(r.error, 0);
        const QString dir = t.abs(QStringLiteral("vol/") + c.expectedDir.arg(uid()));
        EXPECT_EQ(r.trashedPath, N(dir + QStringLiteral("/files/item.txt")));
        EXPECT_EQ(lstatOf(dir).st_mode & 07777, 0700u);
        // on a volume the place is relative to its top folder
        EXPECT_TRUE(readFile(N(dir + QStringLiteral("/info/item.txt.trashinfo"))).contains("\nPath=dir/item.txt\n"));
        const std::vector<QOTrashItem> items = trash.list();
        // The record holds dir/item.txt, but the list must give the absolute place again, joined
        // to the top of the volume.
        const QOTrashItem *i = find(items, t.abs("vol/dir/item.txt"));
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(trash.restore(*i, nullptr).error, 0);
        EXPECT_EQ(t.read("vol/dir/item.txt"), "on the volume");
    }
}

TEST(QOTrash, AVolumeTrashThatIsNotOursIsNeverUsed)
{
    TestDir t;
    t.file("vol/item.txt", "x");
    t.dir("target");
    // a link where our trash folder would be: the trash would land somewhere else
    t.link(QStringLiteral("vol/.Trash-") + uid(), t.abs("target"));
    QOTrash trash;
    trash.setMountPoints({N(t.abs("vol"))});
    // The item is refused outright: it neither goes through the link nor falls back to the home
    // trash.
    EXPECT_EQ(trash.trash(N(t.abs("vol/item.txt"))).error, -QOFileOp::kErrNoTrash);
    EXPECT_EQ(t.read("vol/item.txt"), "x");
    EXPECT_TRUE(QDir(t.abs("target")).isEmpty());
    // Giving a folder to another user needs root, so this part is left out for an ordinary
    // account.
    if (::geteuid() == 0) {
        // a trash folder owned by someone else
        ::unlink(N(t.abs(QStringLiteral("vol/.Trash-") + uid())).constData());
        // The link had to be unlinked first because the folder takes the same name.
        t.dir(QStringLiteral("vol/.Trash-") + uid());
        ASSERT_EQ(::chown(N(t.abs(QStringLiteral("vol/.Trash-") + uid())).constData(), 4242, 4242), 0);
        EXPECT_EQ(trash.trash(N(t.abs("vol/item.txt"))).error, -QOFileOp::kErrNoTrash);
        EXPECT_EQ(t.read("vol/item.txt"), "x");
    }
}

TEST(QOTrash, EmptyingRemovesEverything)
{
    TestDir t;
    t.file("a", "a");
    t.file("d/b", "b");
    QOTrash trash;
    ASSERT_EQ(trash.trash(N(t.abs("a"))).error, 0);
    ASSERT_EQ(trash.trash(N(t.abs("d"))).error, 0);
    // The home trash may still hold items from earlier tests; this call removes those as well, or
    // the two checks below would fail.
    EXPECT_EQ(trash.empty(), 0);
    EXPECT_TRUE(trash.isEmpty());
    EXPECT_TRUE(trash.list().empty());
}

TEST(QOTrash, CountsTheItemsWaitingInEveryTrash)
{
    TestDir t;
    // Two trashes; only regular "*.trashinfo" records are items.
    t.file("one/info/a.trashinfo", "[Trash Info]\n");
    t.file("one/info/b c.trashinfo", "[Trash Info]\n");
    t.dir("one/info/folder.trashinfo");                   // a folder, not a record
    t.link("one/info/link.trashinfo", "a.trashinfo");    // a link, not a record
    t.file("one/info/.trashinfo", "");                    // no name before the suffix
    t.file("one/info/notes.txt", "");
    t.file("one/info/x.trashinfo.tmp", "");
    // This record is empty and still counts: the count goes by name and file type and does not
    // read the content.
    t.file("two/info/d.trashinfo", "");
    t.dir("three");                                       // no info folder at all
    const QList<QByteArray> trashes = {N(t.abs("one")), N(t.abs("two")), N(t.abs("three")), N(t.abs("gone"))};
    // The three are a and "b c" in one, and d in two. The folder three has no info and gone does
    // not exist, and both add nothing without causing an error.
    EXPECT_EQ(QOTrash::countItems(trashes), 3);
    EXPECT_EQ(QOTrash::countItems({}), 0);

    // An info folder that cannot be read counts nothing and stops nothing.
    t.setMode("two/info", 0);
    // The item in two drops out, leaving the 2 from one. This needs an ordinary user, since root
    // can read a folder of mode 0.
    runAsUnprivileged([&] { EXPECT_EQ(QOTrash::countItems(trashes), 2); });
    t.setMode("two/info", 0755);
}

TEST(QOTrashInterop, WhatTrashCliTrashesWeListAndPutBack)
{
    TestDir t;
    t.file("cli/one two.txt", "from trash-cli");
    REQUIRE_TOOL(trashPut, "trash-put");
    const QByteArray out = runTool(trashPut, {t.abs("cli/one two.txt")});
    // This makes sure the tool did its part before our side is tested; its output is shown if it
    // did not.
    ASSERT_FALSE(t.exists("cli/one two.txt")) << out.constData();
    QOTrash trash;
    const std::vector<QOTrashItem> items = trash.list();
    const QOTrashItem *i = find(items, t.abs("cli/one two.txt"));
    ASSERT_NE(i, nullptr);
    EXPECT_TRUE(i->deletionDate.isValid());
    EXPECT_EQ(trash.restore(*i, nullptr).error, 0);
    EXPECT_EQ(t.read("cli/one two.txt"), "from trash-cli");
}

TEST(QOTrashInterop, WhatWeTrashTrashCliListsAndPutsBack)
{
    REQUIRE_TOOL(trashList, "trash-list");
    REQUIRE_TOOL(trashRestore, "trash-restore");
    TestDir t;
    t.file("ours/é x.txt", "from us");
    t.file("ours/folder/in", "in");
    QOTrash trash;
    ASSERT_EQ(trash.trash(N(t.abs("ours/é x.txt"))).error, 0);
    ASSERT_EQ(trash.trash(N(t.abs("ours/folder"))).error, 0);
    const QString listed = QString::fromUtf8(runTool(trashList, {}));
    EXPECT_TRUE(listed.contains(t.abs("ours/é x.txt"))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(t.abs("ours/folder"))) << listed.toStdString();
    // trash-restore asks which one; there is one candidate under that folder
    const QByteArray said = runTool(trashRestore, {t.abs("ours/é x.txt")}, "0\n");
    EXPECT_EQ(t.read("ours/é x.txt"), "from us") << said.constData();
    runTool(trashRestore, {t.abs("ours/folder")}, "0\n");
    EXPECT_EQ(t.read("ours/folder/in"), "in");
    // The tool must have removed the records along with the files. This holds only if the trash
    // was empty when the test began.
    EXPECT_TRUE(trash.list().empty());
}

TEST(QOTrashInterop, WhatGioTrashesUnderANameThatIsNotUtf8WeListAndPutBack)
{
    REQUIRE_TOOL(gio, "gio");
    REQUIRE_TOOL(sh, "sh");
    TestDir t;
    const QByteArray name = N(t.dir("g")) + "/caf\xe9.txt";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // the name goes to gio as bytes, through the shell's printf
    QProcess p;
    // The shell command names the file without a folder, so it has to start in the folder that
    // holds it.
    p.setWorkingDirectory(t.abs("g"));
    // The argument after the script becomes $0, here the path of gio. The octal \351 is the byte
    // 0xe9, the same as in name above; as a QString argument that lone byte would have been
    // encoded as UTF-8 and named another file.
    p.start(sh, {QStringLiteral("-c"), QStringLiteral("\"$0\" trash \"$(printf 'caf\\351.txt')\""), gio});
    ASSERT_TRUE(p.waitForFinished(60000));
    struct stat st;
    // A file that is still there means gio declined to trash it, which says nothing about our
    // code, so the test is skipped and not failed.
    if (::lstat(name.constData(), &st) == 0)
        GTEST_SKIP() << "gio could not trash here: " << p.readAllStandardError().constData();
    QOTrash trash;
    QOTrashItem found;
    for (const QOTrashItem &i : trash.list())
        if (i.originalPath == name)
            found = i;
    // When nothing matches, found keeps its empty path and the test stops here, before restore is
    // given an empty item.
    ASSERT_EQ(found.originalPath, name);
    EXPECT_EQ(trash.restore(found, nullptr).error, 0);
    EXPECT_EQ(::lstat(name.constData(), &st), 0);
}

TEST(QOTrashInterop, WhatGioTrashesWeListAndPutBack)
{
    REQUIRE_TOOL(gio, "gio");
    TestDir t;
    t.file("g/from gio.txt", "gio");
    const QByteArray said = runTool(gio, {QStringLiteral("trash"), t.abs("g/from gio.txt")});
    // As above, a file gio left in place skips the test.
    if (t.exists("g/from gio.txt"))
        GTEST_SKIP() << "gio could not trash here: " << said.constData();
    QOTrash trash;
    const std::vector<QOTrashItem> items = trash.list();
    const QOTrashItem *i = find(items, t.abs("g/from gio.txt"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(trash.restore(*i, nullptr).error, 0);
    EXPECT_EQ(t.read("g/from gio.txt"), "gio");
}

// ---- Put Back: the place a .trashinfo names, checked ---------------------------------------------

TEST(QOTrashPutBack, RecordedPlacesAreCheckedBeforeUse)
{
    struct Case {
        const char *field;
        const char *top;        // "" for the home trash
        const char *expected;   // null: refused
    };
    // With an empty top the field must be absolute; with a volume, a relative field is joined to
    // its top and an absolute one must lie below it. /media/volume2/x starts with the same
    // characters as /media/vol, so comparing plain prefixes would wrongly accept it: whole path
    // components have to match.
    const Case cases[] = {
        {"/home/u/doc.txt", "", "/home/u/doc.txt"},
        {"/home/u/a%20b%25.txt", "", "/home/u/a b%.txt"},
        {"/home/u/%FFraw", "", "/home/u/\xFFraw"},   // not UTF-8: kept byte for byte
        {"/home/u/folder/", "", "/home/u/folder"},   // one trailing slash goes
        {"", "", nullptr},
        {"relative/doc.txt", "", nullptr},           // the home trash records absolute places
        {"/home/u/../etc/passwd", "", nullptr},
        {"/home/u/..", "", nullptr},
        {"/home/u/%2", "", nullptr},                 // malformed escapes
        {"/home/u/%zz", "", nullptr},
        {"/home/u/a%00b", "", nullptr},              // a NUL cut the path short
        {"/", "", nullptr},
        {"dir/item.txt", "/media/vol", "/media/vol/dir/item.txt"},
        {"/media/vol/dir/item.txt", "/media/vol", "/media/vol/dir/item.txt"},
        {"/etc/passwd", "/media/vol", nullptr},      // leaves the volume
        {"/media/volume2/x", "/media/vol", nullptr},
        {"../outside", "/media/vol", nullptr},
        {"dir/../../outside", "/media/vol", nullptr},
    };
    for (const Case &c : cases) {
        QByteArray path;
        const bool ok = QOTrash::originalPathFromField(c.field, c.top, &path);
        EXPECT_EQ(ok, c.expected != nullptr) << c.field << " on " << c.top;
        // A case that should be refused has no path to compare; if it was accepted, the check
        // above has already reported it.
        if (ok && c.expected) {
            EXPECT_EQ(path, QByteArray(c.expected)) << c.field;
        }
    }
}

TEST(QOTrashPutBack, ItemsTrashedByUsAndByTrashCliGoBackByteForByte)
{
    TestDir t;
    const QByteArray odd = N(t.abs("src")) + "/caf\xE9 \xFF.txt";   // not UTF-8
    t.dir("src");
    {
        // The inner block closes the stream, so the content is on disk before the file is trashed.
        std::ofstream f(odd.constData(), std::ios::binary);
        f << "latin";
    }
    t.file("vol/dir/v.txt", "on the volume");
    QOTrash trash;
    trash.setMountPoints({N(t.abs("vol"))});
    struct Trashed {
        QByteArray original;
        QByteArray trashedPath;
        QByteArray content;
    };
    QList<Trashed> items;
    // The first item goes to the home trash with an absolute record, the second to the volume's
    // trash with a relative one, so the loop below covers both ways of finding the place.
    for (const auto &[p, content] : {std::pair{odd, QByteArray("latin")}, std::pair{N(t.abs("vol/dir/v.txt")), QByteArray("on the volume")}}) {
        const QOTrash::TrashResult r = trash.trash(p);
        ASSERT_EQ(r.error, 0) << p.constData();
        items.append({p, r.trashedPath, content});
    }
    // The tool is looked up by hand here because REQUIRE_TOOL would skip the whole test, while a
    // missing trash-put should cost only this one item.
    const QString trashPut = QStandardPaths::findExecutable(QStringLiteral("trash-put"));
    if (!trashPut.isEmpty()) {
        t.file("cli/from cli.txt", "cli");
        runTool(trashPut, {t.abs("cli/from cli.txt")});
        ASSERT_FALSE(t.exists("cli/from cli.txt"));
        // The path in the trash is put together from the plain name, which is right as long as no
        // other "from cli.txt" was there before.
        items.append({N(t.abs("cli/from cli.txt")), QOTrash::homeTrash() + "/files/from cli.txt", "cli"});
    }
    for (const Trashed &i : items) {
        QByteArray location;
        QOTrashItem item;
        // From the path inside the trash this finds the record and fills in both the place and the
        // item; the item is then what restore needs.
        ASSERT_TRUE(trash.putBackLocation(i.trashedPath, &location, &item)) << i.trashedPath.constData();
        EXPECT_EQ(location, i.original);
        EXPECT_EQ(trash.restore(item, nullptr).error, 0);
        EXPECT_EQ(readFile(i.original), i.content) << i.original.constData();
    }
    // An item that is no trash's, or whose record is gone or hostile, has no place.
    t.file("files/not-a-trash", "x");
    QByteArray none;
    // The parent folder is called files, as in a trash, but no record goes with the item, so the
    // name alone must not be enough.
    EXPECT_FALSE(trash.putBackLocation(N(t.abs("files/not-a-trash")), &none));
    t.file("gone.txt", "g");
    const QOTrash::TrashResult g = trash.trash(N(t.abs("gone.txt")));
    ASSERT_EQ(g.error, 0);
    // Only the record is removed; the trashed file itself stays under files.
    ASSERT_EQ(::unlink(g.item.infoPath().constData()), 0);
    EXPECT_FALSE(trash.putBackLocation(g.trashedPath, &none));
    {
        // The record is written again under the right name, so the lookup finds it and has to
        // refuse it for the ".." in its path.
        std::ofstream f(g.item.infoPath().constData(), std::ios::binary);
        f << "[Trash Info]\nPath=" << N(t.abs("x/../../etc/passwd")).constData() << "\nDeletionDate=2026-01-01T00:00:00\n";
    }
    EXPECT_FALSE(trash.putBackLocation(g.trashedPath, &none));
    // ...and listing the trash leaves it out too, so nothing restores it there.
    EXPECT_EQ(find(trash.list(), QStringLiteral("/etc/passwd")), nullptr);
}

// The trash task as a task process runs it: each command by its name, and a command it does not
// know (missing, out of range) leaves every file where it is and says so.
TEST(QOTrashTask, EachCommandDoesItsOwnWorkAndAnUnknownOneNone)
{
    TestDir t;
    t.file("docs/keep.txt", "kept");
    const QVariantList item{QUrl::fromLocalFile(t.abs("docs/keep.txt"))};
    const auto run = [&](const QVariant &command, const QVariantList &urls) {
        QVariantMap p{{kKeyFileURLs, urls}};
        // An invalid QVariant leaves the key out altogether, which is how the missing command is
        // tried.
        if (command.isValid())
            p.insert(kQOTrashCommandKey, command);
        return QOTaskWork::trash(p, std::make_shared<QOOperationControl>());
    };
    // Converting a missing value or a word with a plain toInt() gives 0, which could pass for a
    // real command, so both are tried besides the numbers out of range.
    for (const QVariant &unknown : {QVariant(), QVariant(-1), QVariant(4), QVariant(QStringLiteral("trash"))}) {
        const QVariantMap r = run(unknown, item);
        EXPECT_TRUE(t.exists("docs/keep.txt")) << unknown.toString().toStdString();
        EXPECT_FALSE(r.value(kKeyError).toString().isEmpty()) << unknown.toString().toStdString();
        EXPECT_FALSE(r.value(kKeyPerformedWork).toBool());
    }
    // An unknown command must not have trashed the item; this also needs the trash to be empty
    // when the test starts.
    EXPECT_TRUE(QOTrash().isEmpty());

    const QVariantMap trashed = run(int(QOTrashCommand::Trash), item);
    EXPECT_FALSE(t.exists("docs/keep.txt"));
    ASSERT_EQ(trashed.value(kZKFOPluginNewURLs).toList().size(), 1);
    // PutBack is given the place inside the trash, as reported by the Trash command, and not the
    // original path.
    const QVariantList inTrash{trashed.value(kZKFOPluginNewURLs).toList().first()};
    run(int(QOTrashCommand::PutBack), inTrash);
    EXPECT_EQ(t.read("docs/keep.txt"), "kept");

    run(int(QOTrashCommand::Trash), item);
    EXPECT_FALSE(QOTrash().isEmpty());
    // Empty works on the whole trash, so it is run with no URLs.
    const QVariantMap emptied = run(int(QOTrashCommand::Empty), {});
    EXPECT_TRUE(emptied.value(kKeyPerformedWork).toBool());
    EXPECT_TRUE(QOTrash().isEmpty());
    EXPECT_FALSE(t.exists("docs/keep.txt"));
}
