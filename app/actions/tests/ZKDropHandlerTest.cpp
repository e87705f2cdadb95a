// Drops on real files: copy, move, link into folders, onto the trash, the refusals, the token each
// drop answers with and what the drag source is told.

#include "ActionTokenWait.h"
#include "QOTrash.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKActionToken.h"
#include "ZKDefaultDirectory.h"
#include "ZKDropHandler.h"
#include "ZKNotificationCenter.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path is taken as it stands, so a link is handed to the handler as a link and the handler has
// to follow it itself.
ZKFileDescPtr D(const QString &path)
{
    return ZKFileDesc::descNoResolve(path);
}

// With all three actions allowed, the operation follows from the keys, the items and the target. A
// case that wants the source to forbid something passes a narrower mask instead.
constexpr Qt::DropActions kAll = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// A drag of these items as a view receives it, with these keys held.
ZKDragInfoPtr drag(const QStringList &paths, Qt::KeyboardModifiers keys = Qt::NoModifier, Qt::DropActions allowed = kAll)
{
    // The mime data is gone when this function returns, while the tests go on using the info, so
    // dragInfo has to take what it needs from it here.
    QMimeData data;
    ZKDragDropUtils::writeDescs(ZKFileDesc::pathsToDescs(paths), &data);
    return ZKDragInfo::dragInfo(&data, allowed, keys);
}

QString waitFor(const ZKActionTokenPtr &token) { return waitForActionToken(token); }

// A new tree for each test: two files and a folder with content to drag, and an empty dst, so that
// anything found in dst later came from a drop.
struct Files {
    TestDir t;
    Files()
    {
        t.file("src/a.txt", "A");
        t.file("src/b.txt", "B");
        t.file("src/sub/inner.txt", "I");
        t.dir("dst");
    }
    QString abs(const QString &rel) const { return t.abs(rel); }
};

}  // namespace

// Each case goes the whole way of a drop: validateDrop foretells the operation, acceptDrop starts
// it, the token tells when it has ended, and only then is the disk looked at.
TEST(ZKDropHandler, CopiesMovesAndLinksIntoAFolder)
{
    Files f;
    ZKDropHandler handler;
    // The reported action is kept apart from the operation because a move is told to the source as
    // Qt::TargetMoveAction: the target has moved the files itself, so the source must not delete
    // them.
    struct Case {
        const char *name;
        Qt::KeyboardModifiers keys;
        ZKDragOperation op;
        qint32 tokenType;
        Qt::DropAction reported;
    };
    const Case cases[] = {
        {"plain drag on the same file system moves", Qt::NoModifier, ZKDragOperationMove, ZKActionToken::Move, Qt::TargetMoveAction},
        {"Ctrl copies", Qt::ControlModifier, ZKDragOperationCopy, ZKActionToken::Kopy, Qt::CopyAction},
        {"Ctrl+Shift links", Qt::ControlModifier | Qt::ShiftModifier, ZKDragOperationLink, ZKActionToken::MakeSymbolicLink,
         Qt::LinkAction},
        {"Shift moves", Qt::ShiftModifier, ZKDragOperationMove, ZKActionToken::Move, Qt::TargetMoveAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case drops into a folder of its own, named after the case ("Ctrl copies" gives
        // Ctrl_copies), so one doc.txt never meets another and no name conflict arises.
        const QString dst = f.t.dir(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        // The source folder is numbered by operation, so the two move cases share one path. That
        // works because the first move has taken doc.txt away before the second case writes it
        // again.
        const QString item = f.t.file(QStringLiteral("items/%1/doc.txt").arg(int(c.op)), "content");
        const ZKDragInfoPtr info = drag({item}, c.keys);

        // This has to come before acceptDrop: after a move the item is no longer there to be
        // validated.
        EXPECT_EQ(handler.validateDrop(info, D(dst), false), c.op);
        const ZKDropResult r = handler.acceptDrop(info, D(dst), nullptr, false);
        ASSERT_TRUE(r);
        EXPECT_EQ(r.operation, c.op);
        ASSERT_TRUE(r.token);
        EXPECT_EQ(r.token->type(), c.tokenType);
        EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(r.operation), c.reported);
        // acceptDrop hands back a token for work that may still be running, so the checks on disk
        // below are valid only after this wait.
        ASSERT_EQ(waitFor(r.token), kActionTokenNotificationName);

        const QFileInfo dropped(dst + QStringLiteral("/doc.txt"));
        // QFileInfo::exists follows links and is false for a dangling one. The second test lets
        // such a link through to the switch, where its target is compared.
        ASSERT_TRUE(dropped.exists() || dropped.isSymLink());
        switch (c.op) {
        case ZKDragOperationMove:
            EXPECT_FALSE(QFileInfo::exists(item));
            break;
        case ZKDragOperationCopy:
            EXPECT_TRUE(QFileInfo::exists(item));
            EXPECT_FALSE(dropped.isSymLink());
            break;
        case ZKDragOperationLink:
            EXPECT_TRUE(dropped.isSymLink());
            EXPECT_EQ(dropped.symLinkTarget(), item);
            break;
        default:
            break;
        }
    }
}

TEST(ZKDropHandler, DropsOnTheTrashTrashTheItems)
{
    Files f;
    // The folder is made first, so that the trash can be described and recognised even if nothing
    // was ever trashed for this user.
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(QOTrash::homeTrash() + "/files")));
    const ZKFileDescPtr trash = ZKDefaultDirectory::trash();
    ASSERT_TRUE(ZKDropHandler::isTrashDirectory(trash));
    ZKDropHandler handler;

    const ZKDragInfoPtr info = drag({f.abs("src/a.txt"), f.abs("src/sub")});
    EXPECT_EQ(handler.validateDrop(info, trash, false), ZKDragOperationDelete);
    // Copying into the trash makes no sense; the trash takes only what may leave its folder.
    EXPECT_EQ(handler.validateDrop(drag({f.abs("src/a.txt")}, Qt::ControlModifier), trash, false), ZKDragOperationNone);

    // The info validated above is used again, with a file and a folder in one drag: one token
    // covers both, and both must be gone once it has ended.
    const ZKDropResult r = handler.acceptDrop(info, trash, nullptr, false);
    ASSERT_EQ(r.operation, ZKDragOperationDelete);
    EXPECT_EQ(r.token->type(), ZKActionToken::MoveToTrash);
    EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(r.operation), Qt::TargetMoveAction);
    ASSERT_EQ(waitFor(r.token), kActionTokenNotificationName);
    EXPECT_FALSE(f.t.exists("src/a.txt"));
    EXPECT_FALSE(f.t.exists("src/sub"));
    // In the freedesktop trash layout an item under files has its record under info, with the same
    // name plus .trashinfo: a.txt gives a.txt.trashinfo.
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(QOTrash::homeTrash() + "/info/a.txt.trashinfo")));

    // What is in the trash already is not trashed again.
    const ZKFileDescPtr trashed = ZKFileDesc::descNoResolve(QOTrash::homeTrash() + "/files/a.txt");
    // The source allows every operation here, so the refusal can only come from where the item
    // lies, not from the mask.
    EXPECT_EQ(handler.validateDrop(ZKDragInfo::dragInfo({trashed}, ZKDragOperationEvery), trash, false), ZKDragOperationNone);
}

TEST(ZKDropHandler, ADragThatEndsOnTheTrashTrashesWhatItCarried)
{
    Files f;
    QMimeData data;
    // writeDragDescs also leaves the items on the drag pasteboard. dropInTrash without arguments
    // finds them there, so this call has to come first although the mime data itself is not used
    // again.
    ASSERT_TRUE(ZKDragDropUtils::writeDragDescs(ZKFileDesc::pathsToDescs({f.abs("src/a.txt"), f.abs("src/b.txt")}), &data));
    ZKDropHandler handler;
    const ZKActionTokenPtr token = handler.dropInTrash();
    ASSERT_TRUE(token);
    ASSERT_EQ(waitFor(token), kActionTokenNotificationName);
    EXPECT_FALSE(f.t.exists("src/a.txt"));
    EXPECT_FALSE(f.t.exists("src/b.txt"));

    // With the pasteboard cleared there is nothing to trash, and the answer is a null token rather
    // than one that ends at once.
    ZKDragDropUtils::clearDragPasteboard();
    EXPECT_FALSE(handler.dropInTrash());
}

// Each case is refused twice over, by validateDrop and by acceptDrop, and the tree is compared at
// the end because a refusal must also leave the files alone.
TEST(ZKDropHandler, RefusedDropsDoNothingAndAreReportedAsNotDone)
{
    Files f;
    f.t.link("dst-link", f.abs("dst"));
    ZKDropHandler handler;
    QMimeData words;
    // The text is an absolute path on purpose: a path that comes as plain text does not count as a
    // dragged file.
    words.setText(QStringLiteral("/etc/passwd"));

    struct Case { const char *name; ZKDragInfoPtr info; QString target; };
    // In the case of the forbidden operation Shift asks for a move while the source allows only a
    // copy. The expected answer is none, so a move asked for by key is not quietly turned into a
    // copy.
    const Case cases[] = {
        {"a folder into itself", drag({f.abs("src/sub")}), f.abs("src/sub")},
        {"a folder into a folder inside it", drag({f.abs("src")}), f.abs("src/sub")},
        {"onto a file", drag({f.abs("src/a.txt")}), f.abs("src/b.txt")},
        {"a move into the folder the items are in", drag({f.abs("src/a.txt")}), f.abs("src")},
        {"onto an item that does not exist", drag({f.abs("src/a.txt")}), f.abs("gone")},
        {"items that do not exist", drag({f.abs("src/none.txt")}, Qt::ControlModifier), f.abs("dst")},
        {"text, not files", ZKDragInfo::dragInfo(&words, kAll, Qt::NoModifier), f.abs("dst")},
        {"an operation the source does not allow", drag({f.abs("src/a.txt")}, Qt::ShiftModifier, Qt::CopyAction), f.abs("dst")},
        {"no drag at all", nullptr, f.abs("dst")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handler.validateDrop(c.info, D(c.target), false), ZKDragOperationNone);
        // acceptDrop is called although validateDrop has just said no: it must refuse by itself
        // and not count on the caller having asked first.
        const ZKDropResult r = handler.acceptDrop(c.info, D(c.target), nullptr, false);
        EXPECT_FALSE(r);
        EXPECT_FALSE(r.token);
        EXPECT_EQ(ZKDragDropUtils::dropActionForOperation(r.operation), Qt::IgnoreAction);
    }
    // Nothing moved.
    EXPECT_TRUE(f.t.exists("src/a.txt"));
    // This is the content of the folder that was dropped on itself, and inside the one that was
    // dropped into its own subfolder.
    EXPECT_TRUE(f.t.exists("src/sub/inner.txt"));
    EXPECT_TRUE(QDir(f.abs("dst")).isEmpty());

    // A link to a folder takes the drop into the folder it leads to.
    EXPECT_EQ(handler.validateDrop(drag({f.abs("src/a.txt")}, Qt::ControlModifier), D(f.abs("dst-link")), false),
              ZKDragOperationCopy);
}

TEST(ZKDropHandler, ReadOnlyFoldersTakeNothing)
{
    Files f;
    // Folders the ordinary user may change, and the same read-only.
    f.t.file("src-ro/a.txt", "A");
    f.t.dir("dst-ro");
    // The tree belongs to whoever runs the tests, so the unprivileged user needs the write bits
    // for others to be able to change these two folders.
    for (const char *dir : {"src", "dst"})
        f.t.setMode(QString::fromLatin1(dir), 0777);
    // The write bits go only after src-ro/a.txt has been written, since no entry can be added by
    // an ordinary user afterwards.
    for (const char *dir : {"src-ro", "dst-ro"})
        f.t.setMode(QString::fromLatin1(dir), 0555);
    // Root passes over the mode bits, so as root the read-only folders would look writable and the
    // refusals below would not show.
    runAsUnprivileged([&] {
        ZKDropHandler handler;
        EXPECT_EQ(handler.validateDrop(drag({f.abs("src/a.txt")}, Qt::ControlModifier), D(f.abs("dst")), false), ZKDragOperationCopy);
        EXPECT_EQ(handler.validateDrop(drag({f.abs("src/a.txt")}, Qt::ControlModifier), D(f.abs("dst-ro")), false), ZKDragOperationNone);
        // An item whose folder cannot change is copied by a plain drag, never moved.
        EXPECT_EQ(handler.validateDrop(drag({f.abs("src/a.txt")}), D(f.abs("dst")), false), ZKDragOperationMove);
        // A move removes the entry from the folder it leaves, which needs write permission on that
        // folder. A plain drag leaves the choice open and falls back to a copy.
        EXPECT_EQ(handler.validateDrop(drag({f.abs("src-ro/a.txt")}), D(f.abs("dst")), false), ZKDragOperationCopy);
        // Shift asks for a move and nothing else, so here there is no fallback and the drop is
        // refused.
        EXPECT_EQ(handler.validateDrop(drag({f.abs("src-ro/a.txt")}, Qt::ShiftModifier), D(f.abs("dst")), false), ZKDragOperationNone);
    });
}

TEST(ZKDropHandler, APlainDragCopiesToAnotherFileSystem)
{
    Files f;
    QTemporaryDir other(QStringLiteral("/dev/shm/ombrix-drop-XXXXXX"));
    struct stat a {}, b {};
    // Two paths are on different file systems when their st_dev differ. The test is skipped if
    // /dev/shm cannot be used or if the test tree lies on the same device, as a plain drag would
    // then move.
    if (!other.isValid() || ::stat(QFile::encodeName(f.t.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs a second file system at /dev/shm";
    ZKDropHandler handler;
    const ZKDragInfoPtr info = drag({f.abs("src/a.txt")});
    EXPECT_EQ(handler.validateDrop(info, D(other.path()), false), ZKDragOperationCopy);
    const ZKDropResult r = handler.acceptDrop(info, D(other.path()), nullptr, false);
    ASSERT_EQ(r.operation, ZKDragOperationCopy);
    ASSERT_EQ(waitFor(r.token), kActionTokenNotificationName);
    EXPECT_TRUE(f.t.exists("src/a.txt"));
    EXPECT_TRUE(QFile::exists(other.path() + QStringLiteral("/a.txt")));
    // Shift still moves across file systems.
    EXPECT_EQ(handler.validateDrop(drag({f.abs("src/b.txt")}, Qt::ShiftModifier), D(other.path()), false), ZKDragOperationMove);
}

TEST(ZKDropHandler, NamesThatAreNotUtf8AreDroppedExactly)
{
    Files f;
    // The byte 0xff never occurs in valid UTF-8, so this name would not survive being decoded into
    // a QString and encoded again. The path is therefore kept as bytes from here to the last
    // check.
    const QByteArray raw = QFile::encodeName(f.abs("src")) + "/caf\xe9\xff.txt";
    {
        // The file is created with the system call, which takes the bytes unchanged. O_EXCL makes
        // it fail if the name is already there.
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "raw", 3), 3);
        ::close(fd);
    }
    // The drag travels as a URI list only, as it does from another program.
    QMimeData mine;
    ZKDragDropUtils::writeDescs({ZKFileDesc::descNoResolve(raw)}, &mine);
    QMimeData foreign;
    foreign.setData(kZKUriListMimeType, mine.data(kZKUriListMimeType));
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(&foreign, kAll, Qt::ControlModifier);
    ASSERT_EQ(info->descs().size(), 1);

    ZKDropHandler handler;
    const ZKDropResult r = handler.acceptDrop(info, D(f.abs("dst")), nullptr, false);
    ASSERT_EQ(r.operation, ZKDragOperationCopy);
    ASSERT_EQ(waitFor(r.token), kActionTokenNotificationName);
    struct stat st {};
    // The copy is looked up by its exact bytes, so a name with replaced or re-encoded characters
    // would not be found. lstat looks at the entry itself.
    EXPECT_EQ(::lstat((QFile::encodeName(f.abs("dst")) + "/caf\xe9\xff.txt").constData(), &st), 0);
}

// Spring loading asks only whether the target can be opened as a folder, directly or through a
// link, and whether the setting is on; nothing is dropped here.
TEST(ZKDropHandler, FoldersSpringOpenWhenTheyCanBeListed)
{
    Files f;
    f.t.link("to-sub", f.abs("src/sub"));
    ZKDropHandler handler;
    const ZKDragInfoPtr info = drag({f.abs("src/a.txt")});
    EXPECT_TRUE(handler.validateSpringLoad(info, D(f.abs("dst")), false));
    EXPECT_TRUE(handler.validateSpringLoad(info, D(f.abs("to-sub")), false));
    EXPECT_FALSE(handler.validateSpringLoad(info, D(f.abs("src/b.txt")), false));
    // A dragged folder never opens under itself.
    EXPECT_FALSE(handler.validateSpringLoad(drag({f.abs("src/sub")}), D(f.abs("src/sub")), false));
    EXPECT_FALSE(handler.validateSpringLoad(nullptr, D(f.abs("dst")), false));

    // The defaults are shared by the whole process, so the key has to be removed again below, or
    // later tests would run with spring loading off.
    ZKUserDefaults::standardUserDefaults().setBool(kSpringLoadedFolders, false);
    EXPECT_FALSE(handler.validateSpringLoad(info, D(f.abs("dst")), false));
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kSpringLoadedFolders);
    // With the key removed the built-in value counts again, and it must be on.
    EXPECT_TRUE(handler.validateSpringLoad(info, D(f.abs("dst")), false));
}
