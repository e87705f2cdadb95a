// New items, aliases, renames, attributes and ejecting, through their tools.

#include "IconFamilyData.h"
#include "ManagerTestSupport.h"
#include "QOOperationManager.h"
#include "ZKFileActions.h"
#include "ZKFileMetadata.h"
#include "ZKSetFileTool.h"
#include "ZKVolumeUnmounter.h"

#include <QDateTime>
#include <sys/stat.h>

// The folders are made one after the other in the same parent, so the second finds "untitled
// folder" taken and gets the number 2. The result tells the kinds apart by command ID, 3 for a
// folder and 2 for a file, and gives the path really used, which the caller cannot know
// beforehand.
TEST(ZKFileActions, NewFoldersAndFilesTakeFreeNames)
{
    TestDir t;
    t.dir("f");
    QStringList made;
    for (int i = 0; i < 2; ++i) {
        TokenWaiter w(ZKActionToken::createNewFolder());
        ZKFileActions::newFolder(D(t.abs("f")), w.token());
        ASSERT_EQ(w.wait(), kActionTokenNotificationName);
        EXPECT_EQ(w.result()[kKeyCommandID].toInt(), 3);
        made << w.result()[kKeyFileURL].toUrl().toLocalFile();
    }
    EXPECT_EQ(made, (QStringList{t.abs("f/untitled folder"), t.abs("f/untitled folder 2")}));
    TokenWaiter w(ZKActionToken::createNewFile());
    ZKFileActions::newFile(D(t.abs("f")), w.token());
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    EXPECT_EQ(w.result()[kKeyCommandID].toInt(), 2);
    EXPECT_EQ(w.result()[kKeyFileURL].toUrl().toLocalFile(), t.abs("f/untitled file"));
    EXPECT_TRUE(t.exists("f/untitled file"));
}

// With empty folder and name lists the link is made beside the original, as "a.txt alias". With
// the lists filled, the item goes into the given folder under the given name. The number after
// them is the alias type, 1 for the symbolic link, and comes back in the result.
TEST(ZKFileActions, AliasesAreMadeBesideOrWhereAsked)
{
    TestDir t;
    t.file("a.txt", "a");
    t.dir("links");
    TokenWaiter w(ZKActionToken::makeSymbolicLink());
    ZKFileActions::createAliases({D(t.abs("a.txt"))}, {}, {}, 1, w.token());
    ASSERT_EQ(w.wait(), kActionTokenNotificationName);
    EXPECT_EQ(w.result()[kKeyAliasType].toInt(), 1);
    EXPECT_EQ(paths(w.result()[kKeyResultURLs]), QStringList{t.abs("a.txt alias")});
    TokenWaiter w2(ZKActionToken::makeAlias());
    ZKFileActions::createAliases({D(t.abs("a.txt"))}, {D(t.abs("links"))}, {QStringLiteral("to a")}, 0, w2.token());
    ASSERT_EQ(w2.wait(), kActionTokenNotificationName);
    // Reading the new item gives the original's text, so the alias works for a plain file read.
    EXPECT_EQ(t.read("links/to a"), "a");
}

// The three parts use the same files, and the order counts: the first two must leave d/a under its
// name, or the third could not rename it.
TEST(ZKFileActions, RenameReportsWhatWasAskedAndWhatHappened)
{
    TestDir t;
    t.file("d/a", "a");
    t.file("d/b", "b");
    t.file("d/c", "c");
    {   // a taken name: refused, nothing replaced
        TokenWaiter w(ZKActionToken::rename());
        ZKFileActions::rename(D(t.abs("d/a")), QStringLiteral("b"), w.token());
        ASSERT_EQ(w.wait(), kActionTokenFailedNotificationName);
        const QVariantMap r = w.result();
        EXPECT_TRUE(r[kKeyError].toString().contains(QStringLiteral("already taken")));
        EXPECT_TRUE(paths(r[kKeyFileURLs]).isEmpty());
        // The destination list holds what was asked for even though nothing was renamed; the file
        // list holds only the items whose rename worked, so it is empty here.
        EXPECT_EQ(paths(r[kKeyDestURLs]), QStringList{t.abs("d/b")});
        EXPECT_EQ(r[kKeyErrorArray].toList().size(), 1);
        EXPECT_EQ(t.read("d/b"), "b");
    }
    {   // a name that is a path is never followed out of the folder
        TokenWaiter w(ZKActionToken::rename());
        ZKFileActions::rename(D(t.abs("d/a")), QStringLiteral("../escaped"), w.token());
        EXPECT_EQ(w.wait(), kActionTokenFailedNotificationName);
        // Joined to the folder, the name would give d/../escaped, which is "escaped" in the test
        // folder itself, the path looked at here.
        EXPECT_FALSE(t.exists("escaped"));
        EXPECT_TRUE(t.exists("d/a"));
    }
    {   // three items, one fails: the whole action is a failure and says which
        TokenWaiter w(ZKActionToken::rename());
        // Worked in the given order: a becomes a2, b cannot become c because c is still there, and
        // then c becomes c2. Had c been renamed first, b would have found the name free.
        ZKFileActions::rename({D(t.abs("d/a")), D(t.abs("d/b")), D(t.abs("d/c"))},
                              {QStringLiteral("a2"), QStringLiteral("c"), QStringLiteral("c2")}, w.token());
        ASSERT_EQ(w.wait(), kActionTokenFailedNotificationName);
        const QVariantMap r = w.result();
        // With several items there is no single error text; the failure of b is found only as the
        // one entry of the error array.
        EXPECT_FALSE(r.contains(kKeyError));
        EXPECT_EQ(r[kKeyErrorArray].toList().size(), 1);
        // The first list holds the old paths of the two items that were renamed, the second all
        // three destinations asked for. Their lengths differ after a failure, so they cannot be
        // paired by index.
        EXPECT_EQ(paths(r[kKeyFileURLs]), (QStringList{t.abs("d/a"), t.abs("d/c")}));
        EXPECT_EQ(paths(r[kKeyDestURLs]), (QStringList{t.abs("d/a2"), t.abs("d/c"), t.abs("d/c2")}));
        EXPECT_EQ(t.read("d/a2"), "a");
        EXPECT_EQ(t.read("d/c2"), "c");
        EXPECT_EQ(t.read("d/b"), "b");
    }
}

namespace {
// Runs a call that posts its end under the name it is given, and returns the user info of that
// notification. The counter makes a new name each time, so a late end of an earlier call is not
// taken for this one. The observer is there before the call starts. After a timeout the check
// fails and an empty map is returned.
QVariantMap setAndWait(const std::function<void(const QString &)> &call)
{
    static int n = 0;
    const QString name = QStringLiteral("SetFileToolTest%1").arg(++n);
    QVariantMap got;
    bool done = false;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(name, nullptr, [&](const ZKNotification &note) {
        got = note.userInfo;
        done = true;
    });
    call(name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    return got;
}
} // namespace

// A custom icon: the item named in the result without its data, its folder to refresh; data that is
// not an icon family, or an item that is gone, is a failure and sets nothing.
TEST(ZKFileActions, CustomIconsReportTheItemAndRefuseWhatIsNotAnIcon)
{
    TestDir t;
    t.dir("bin");
    t.file("bin/gio", "#!/bin/sh\nexit 1\n");   // no GIO metadata store here: folders take it in ".directory"
    QFile::setPermissions(t.abs("bin/gio"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The test folder goes in front, so a lookup finds this gio before an installed one. The old
    // value is put back after the loop, because the environment is shared by the process.
    qputenv("PATH", QFile::encodeName(t.abs("bin")) + ':' + path);
    t.dir("f");
    const struct {
        const char *what;
        ZKFileDescPtr item;
        QByteArray data;
        bool works;
    } cases[] = {
        {"an icon family for a folder", D(t.abs("f")), icnsOf(Qt::blue), true},
        {"data that is not an icon family", D(t.abs("f")), "not an icon", false},
        {"no data", D(t.abs("f")), QByteArray(), false},
        {"no item", nullptr, icnsOf(Qt::blue), false},
    };
    // The working case has to run first: the refused ones then use the same folder, and the check
    // after the loop shows that they did not take its icon away.
    for (const auto &c : cases) {
        TokenWaiter w(ZKActionToken::token(ZKActionToken::Rename, QString(), 0));
        ZKFileActions::setCustomIcon(c.item, c.data, w.token());
        EXPECT_EQ(w.wait(), c.works ? kActionTokenNotificationName : kActionTokenFailedNotificationName) << c.what;
        const QVariantMap r = w.result();
        EXPECT_EQ(r[kKeyCommandID].toInt(), 6) << c.what;
        EXPECT_FALSE(r.contains(kKeyDataInput)) << c.what;
        EXPECT_EQ(r.contains(kKeyError), !c.works) << c.what;
        if (c.item)
            EXPECT_EQ(r[kKeyFileURL].toUrl().toLocalFile(), t.abs("f")) << c.what;
    }
    qputenv("PATH", path);
    EXPECT_TRUE(t.read("f/.directory").contains("Icon=/")) << "the one icon family was set";
}

// The steps work on the same three files one after the other, and setAndWait() sees to it that
// each has ended before its outcome is read from the disk.
TEST(ZKSetFileTool, SetsAttributesAndPostsTheEnd)
{
    // A change refused in a task process stays in the operations list as failed until its error is
    // read: dismissed at the end, as the person would, so that the later tests find none listed.
    struct DismissFailed {
        ~DismissFailed()
        {
            // Walks over a copy, as cancel() may change the manager's own list. Being a
            // destructor, this also runs when an assertion or the skip below leaves the test
            // early.
            for (const QOOperationManager::Operation &op : QList(QOOperationManager::sharedManager().operations()))
                if (op.failed)
                    QOOperationManager::sharedManager().cancel(op.operationID);
        }
    } dismissFailed;
    TestDir t;
    t.file("a", "aaaa");
    t.file("b", "bbbb");
    t.file("c", "cccc");
    const ZKFileDescList items{D(t.abs("a")), D(t.abs("b")), D(t.abs("c"))};
    QVariantMap r = setAndWait([&](const QString &n) { ZKSetFileTool::set(0600, kZKFileAttributePermissions, items, n); });
    EXPECT_FALSE(r.contains(kKeyError));
    struct stat st;
    ASSERT_EQ(::stat(N(t.abs("c")).constData(), &st), 0);
    // The mask keeps the permission bits with setuid, setgid and sticky; st_mode also holds the
    // file type.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The step before set the mode to 0600, so the sticky bit is off and the toggle has to turn it
    // on.
    r = setAndWait([&](const QString &n) { ZKSetFileTool::toggleAttributeID(kZKFileAttributeStickyBit, {D(t.abs("a"))}, n); });
    ASSERT_EQ(::stat(N(t.abs("a")).constData(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_ISVTX);

    // a missing value is an error, never a length of 0
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(QVariant(), kZKFileAttributeLength, items, n); });
    EXPECT_TRUE(r.contains(kKeyError));
    EXPECT_EQ(t.read("a"), "aaaa");

    // A fixed time in UTC and whole seconds, so the comparison with st_mtime does not depend on
    // the time zone of the machine.
    const QDateTime when(QDate(2010, 5, 6), QTime(7, 8, 9), Qt::UTC);
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(when, kZKFileAttributeModificationDate, items, n); });
    ASSERT_EQ(::stat(N(t.abs("b")).constData(), &st), 0);
    EXPECT_EQ(st.st_mtime, when.toSecsSinceEpoch());
    r = setAndWait([&](const QString &n) { ZKSetFileTool::touchModificationDates(items, n); });
    ASSERT_EQ(::stat(N(t.abs("b")).constData(), &st), 0);
    // Compared with the date in 2010 and not with the present time, so the check does not depend
    // on how long the call took.
    EXPECT_GT(st.st_mtime, when.toSecsSinceEpoch());

    int err = 0;
    // The remaining steps need user extended attributes, which not every file system has. Setting
    // a comment on c is the trial; where it fails, the test stops here with the checks above
    // already made.
    if (!ZKFileMetadata::setComment(N(t.abs("c")), QStringLiteral("probe"), &err))
        GTEST_SKIP() << "no user extended attributes here";
    // tags: one list per item; the item past its end keeps what it had
    ASSERT_TRUE(QOTags::setTags(N(t.abs("c")), {QStringLiteral("keep")}));
    r = setAndWait([&](const QString &n) {
        // Two lists for three items, matched by position: a gets "one", b gets "two", and c has no
        // list.
        ZKSetFileTool::set(QVariantList{QVariantList{QStringLiteral("one")}, QVariantList{QStringLiteral("two")}},
                           kZKFileAttributeTags, items, n);
    });
    EXPECT_FALSE(r.contains(kKeyError));
    EXPECT_EQ(QOTags::tags(N(t.abs("a"))), QStringList{QStringLiteral("one")});
    EXPECT_EQ(QOTags::tags(N(t.abs("b"))), QStringList{QStringLiteral("two")});
    EXPECT_EQ(QOTags::tags(N(t.abs("c"))), QStringList{QStringLiteral("keep")});
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(QStringLiteral("a note"), kZKFileAttributeComment, items, n); });
    EXPECT_EQ(ZKFileMetadata::comment(N(t.abs("b"))), QStringLiteral("a note"));
    // A rating of 8 is stored; 11, a few lines on, is refused with an error.
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(8, kZKFileAttributeRating, items, n); });
    EXPECT_EQ(ZKFileMetadata::rating(N(t.abs("a"))), 8);
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(11, kZKFileAttributeRating, items, n); });
    EXPECT_TRUE(r.contains(kKeyError));
    // a label is a tag of the shared list too: the new one takes the old one's place, plain tags stay
    ASSERT_TRUE(QOTags::setTags(N(t.abs("c")), {QStringLiteral("Red"), QStringLiteral("keep")}));
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(2, kZKFileAttributeLabel, {D(t.abs("c"))}, n); });
    EXPECT_FALSE(r.contains(kKeyError));
    EXPECT_EQ(QOTags::tags(N(t.abs("c"))), (QStringList{QStringLiteral("Green"), QStringLiteral("keep")}));
    EXPECT_EQ(ZKFileMetadata::plainTags(N(t.abs("c"))), (QStringList{QStringLiteral("Green"), QStringLiteral("keep")}));
    // Label 0 takes the label's tag away without putting another in its place, so only the plain
    // tag is left.
    r = setAndWait([&](const QString &n) { ZKSetFileTool::set(0, kZKFileAttributeLabel, {D(t.abs("c"))}, n); });
    EXPECT_EQ(QOTags::tags(N(t.abs("c"))), QStringList{QStringLiteral("keep")});
}

// A tags write that failed on no item tells this process which tags were set (each once); one
// that failed tells nothing, and nor does any other attribute.
TEST(ZKSetFileTool, ATagsWriteThatWorkedTellsItsTags)
{
    TestDir t;
    t.file("a", "a");
    t.file("b", "b");
    int err = 0;
    if (!ZKFileMetadata::setComment(N(t.abs("a")), QStringLiteral("probe"), &err))
        GTEST_SKIP() << "no user extended attributes here";
    // Gets one entry for each notification, so its size counts the posts and entry 0 holds the
    // tags that were told.
    QList<QStringList> told;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kQOFileTagsSetNotification, nullptr, [&](const ZKNotification &n) {
        told << n.userInfo.value(QStringLiteral("tags")).toStringList();
    });
    const ZKFileDescList items{D(t.abs("a")), D(t.abs("b"))};
    struct Case {
        const char *name;
        QVariant value;
        int attribute;
        ZKFileDescList items;
        QStringList expected;  // empty: nothing told
    };
    // In the case with a list per item, x, y and Y, z are told as x, y, z: "Y" counts as the same
    // tag as "y", and the spelling that came first is kept.
    const Case cases[] = {
        {"one list", QStringList{QStringLiteral("Work"), QStringLiteral("Home")}, kZKFileAttributeTags, items, {"Work", "Home"}},
        {"a list per item", QVariantList{QStringList{QStringLiteral("x"), QStringLiteral("y")}, QStringList{QStringLiteral("Y"), QStringLiteral("z")}},
         kZKFileAttributeTags, items, {"x", "y", "z"}},
        {"an item that is gone", QStringList{QStringLiteral("lost")}, kZKFileAttributeTags, {D(t.abs("gone"))}, {}},
        {"a comment", QStringLiteral("note"), kZKFileAttributeComment, items, {}},
    };
    for (const Case &c : cases) {
        // The observer lives through all the cases, so what the case before was told has to go.
        told.clear();
        const QVariantMap r = setAndWait([&](const QString &n) { ZKSetFileTool::set(c.value, c.attribute, c.items, n); });
        EXPECT_EQ(told.size(), c.expected.isEmpty() ? 0 : 1) << c.name;
        // For the silent cases value(0) of the empty list is an empty string list, which equals
        // the expected one.
        EXPECT_EQ(told.value(0), c.expected) << c.name;
    }
}

// Only builds the argument lists and runs nothing, so neither the devices nor the mount points
// have to exist.
TEST(ZKVolumeUnmounter, BuildsItsCommandsWithoutAShell)
{
    // with udisks: unmount by device, and power off with the Option modifier
    auto c = ZKVolumeUnmounter::commandsFor("/media/u/STICK", "/dev/sdb1", 0, QStringLiteral("/usr/bin/udisksctl"));
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0], (QStringList{QStringLiteral("/usr/bin/udisksctl"), QStringLiteral("unmount"),
                                  QStringLiteral("--block-device"), QStringLiteral("/dev/sdb1")}));
    c = ZKVolumeUnmounter::commandsFor("/media/u/STICK", "/dev/sdb1", ZKVolumeUnmounter::OptionModifier,
                                       QStringLiteral("/usr/bin/udisksctl"));
    // The order counts: the first command that fails ends the eject, so with the unmount in front
    // a drive whose volume could not be unmounted is not powered off.
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[1][1], QStringLiteral("power-off"));
    // without udisks, or not a block device: umount of the mount point, after "--"
    for (const QString &udisks : {QString(), QStringLiteral("/usr/bin/udisksctl")}) {
        // The first turn has a block device but no client, the second a client but a network share
        // that is no block device; both must come to the same umount command.
        c = ZKVolumeUnmounter::commandsFor("/mnt/-odd name", udisks.isEmpty() ? QByteArray("/dev/sdc1") : QByteArray("server:/share"),
                                           0, udisks);
        ASSERT_EQ(c.size(), 1);
        EXPECT_TRUE(c[0][0].endsWith(QStringLiteral("umount")));
        // mid(1) leaves out the program. "--" ends the options, so what follows is read as a path,
        // and the space in the name needs no quoting because the path is one list entry.
        EXPECT_EQ(c[0].mid(1), (QStringList{QStringLiteral("--"), QStringLiteral("/mnt/-odd name")}));
    }
}
