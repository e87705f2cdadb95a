// The favourites shared with the GTK file managers, over real files: what is read, what a rewrite
// keeps byte for byte, and the places KDE lists.

#include "QOSidebarGtkBookmarks.h"
#include "QOSidebarItemsManager.h"
#include "QOSidebarSettings.h"
#include "TestDir.h"
#include "ZKDefaultDirectory.h"
#include "ZKNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Gives the percent-encoded form the bookmark files use, so a folder named "with space" ends in
// with%20space.
QByteArray uri(const QString &path) { return QUrl::fromLocalFile(path).toEncoded(); }

// Compares by last path component, which keeps the temporary folder's path out of the
// expectations. toLocalFile decodes, so %20 is a space again.
QStringList names(const QList<QOSidebarGtkBookmarks::Entry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << QFileInfo(e.url.toLocalFile()).fileName();
    return out;
}

// Makes the parent folders first and replaces any earlier contents. A failed assertion leaves only
// this helper, not the test that called it. The bytes reach the disk when the QFile is destroyed
// at the end.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(SidebarGtkBookmarks, ReadsFileURLsAndSkipsEverythingElse)
{
    TestDir d;
    const QString file = d.abs(QStringLiteral("bookmarks"));
    // One line for each case: a labelled folder, a remote address, plain junk, a blank line, a
    // Windows line ending and a broken percent escape. The label runs from the first space to the
    // end of the line, and the carriage return must not become part of the folder's name.
    writeFile(file, uri(d.dir(QStringLiteral("Projects"))) + " My projects\n"
                "sftp://host/srv Server\n"
                "this is junk\n"
                "\n"
                + uri(d.dir(QStringLiteral("with space"))) + "\r\n"
                "file:///%ZZbad\n");
    const auto entries = QOSidebarGtkBookmarks::readGtk(file);
    EXPECT_EQ(names(entries), (QStringList{"Projects", "with space"}));
    EXPECT_EQ(entries.value(0).label, QStringLiteral("My projects"));
}

TEST(SidebarGtkBookmarks, AppendingAndRemovingKeepEveryOtherLineByteForByte)
{
    TestDir d;
    const QString file = d.abs(QStringLiteral("bookmarks"));
    // The accented letters in raw UTF-8 and the two leading spaces would show up any rewrite that
    // re-encodes or trims lines it does not understand.
    const QByteArray foreign = "smb://nas/share Nas \xc3\xa9t\xc3\xa9\n"
                               "  junk that is kept\n"
                               + uri(d.dir(QStringLiteral("first"))) + "\n";
    writeFile(file, foreign);
    const QString added = d.dir(QStringLiteral("added folder"));
    ASSERT_TRUE(QOSidebarGtkBookmarks::append(QUrl::fromLocalFile(added), QStringLiteral("added folder"), file));
    // The new line is the encoded address, a space and the label; the space in the address is %20,
    // while the one in the label stays plain.
    EXPECT_EQ(readFile(file), foreign + uri(added) + " added folder\n");
    // Listed already (with or without a trailing slash): nothing more.
    ASSERT_TRUE(QOSidebarGtkBookmarks::append(QUrl::fromLocalFile(added + QLatin1Char('/')), QString(), file));
    EXPECT_EQ(readFile(file), foreign + uri(added) + " added folder\n");
    ASSERT_TRUE(QOSidebarGtkBookmarks::remove(QUrl::fromLocalFile(added), file));
    // Removing the added line brings back the exact bytes the file began with.
    EXPECT_EQ(readFile(file), foreign);
    // A file that does not end in a newline gets one before the new line.
    writeFile(file, "smb://nas/share");
    ASSERT_TRUE(QOSidebarGtkBookmarks::append(QUrl::fromLocalFile(added), QString(), file));
    // With an empty label the line is the address alone, with no space after it.
    EXPECT_EQ(readFile(file), "smb://nas/share\n" + uri(added) + "\n");
}

TEST(SidebarGtkBookmarks, AHugeFileIsReadOnlyToItsCapAndKeptWholeOnRewrite)
{
    TestDir d;
    const QString file = d.abs(QStringLiteral("bookmarks"));
    const QByteArray head = uri(d.dir(QStringLiteral("early"))) + "\n";
    QByteArray junk;
    // Grows by 52 bytes a turn and stops at the first size of 10485760 bytes or more, which puts
    // the "late" bookmark beyond that point.
    while (junk.size() < 10 * 1024 * 1024)
        junk += "junk line that no one can read as a bookmark at all\n";
    const QByteArray tail = uri(d.dir(QStringLiteral("late"))) + "\n";
    writeFile(file, head + junk + tail);
    // "late" is a valid bookmark, so its absence shows that reading stopped before it.
    EXPECT_EQ(names(QOSidebarGtkBookmarks::readGtk(file)), (QStringList{"early"}));
    const QString added = d.dir(QStringLiteral("added"));
    ASSERT_TRUE(QOSidebarGtkBookmarks::append(QUrl::fromLocalFile(added), QString(), file));
    // The cap on reading must not apply to rewriting: the junk and the unread "late" line have to
    // survive the append.
    EXPECT_EQ(readFile(file), head + junk + tail + uri(added) + "\n");
}

TEST(SidebarGtkBookmarks, KdePlacesSkipHiddenAndSystemItemsAndAMalformedFile)
{
    TestDir d;
    const QString file = d.abs(QStringLiteral("user-places.xbel"));
    const QByteArray shown = uri(d.dir(QStringLiteral("Shown")));
    const QByteArray hidden = uri(d.dir(QStringLiteral("Hidden")));
    const QByteArray system = uri(d.dir(QStringLiteral("System")));
    // Four bookmarks, of which only the first qualifies: the second is marked hidden, the third is
    // a system item, and the last is not a file address.
    writeFile(file, "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
                " <bookmark href=\"" + shown + "\"><title>Shown</title></bookmark>\n"
                " <bookmark href=\"" + hidden + "\"><title>Hidden</title><info><metadata owner=\"http://www.kde.org\"><IsHidden>true</IsHidden></metadata></info></bookmark>\n"
                " <bookmark href=\"" + system + "\"><title>System</title><info><metadata owner=\"http://www.kde.org\"><isSystemItem>true</isSystemItem></metadata></info></bookmark>\n"
                " <bookmark href=\"remote:/\"><title>Network</title></bookmark>\n"
                "</xbel>\n");
    EXPECT_EQ(names(QOSidebarGtkBookmarks::readKde(file)), (QStringList{"Shown"}));
    // The text breaks off inside a closing tag, after a complete address and title. The result
    // must still be empty, so nothing gathered before the error may be returned.
    writeFile(file, "<xbel><bookmark href=\"" + shown + "\"><title>Shown</title></bookm");
    EXPECT_TRUE(QOSidebarGtkBookmarks::readKde(file).isEmpty());
}

TEST(SidebarGtkBookmarks, DefaultFavouritesAreThePlacesThenTheSharedFoldersEachOnce)
{
    const QString home = QDir::homePath();
    for (const char *n : {"Desktop", "Documents", "Downloads", "Videos"})
        QDir(home).mkpath(QString::fromLatin1(n));
    QDir(home).mkpath(QStringLiteral("Work"));
    QDir(home).mkpath(QStringLiteral(".secret"));
    QDir(home).mkpath(QStringLiteral("Kde"));
    // Work is new, Documents is already among the places, .secret is a hidden folder and missing
    // does not exist, so only Work should be added from here.
    writeFile(QOSidebarGtkBookmarks::gtkPath(), uri(home + QStringLiteral("/Work")) + " Work\n" + uri(home + QStringLiteral("/Documents")) + "\n"
                                                + uri(home + QStringLiteral("/.secret")) + "\n" + uri(home + QStringLiteral("/missing")) + "\n");
    // Kde is new, while Work repeats the GTK entry and must not be listed twice.
    writeFile(QOSidebarGtkBookmarks::kdePath(), "<xbel version=\"1.0\"><bookmark href=\"" + uri(home + QStringLiteral("/Kde"))
                                                + "\"><title>Kde</title></bookmark><bookmark href=\"" + uri(home + QStringLiteral("/Work"))
                                                + "\"><title>Work</title></bookmark></xbel>");
    QStringList listed;
    for (const QVariant &b : QOSidebarSettings::defaultFavorites())
        listed << QFile::decodeName(ZKAlias::fromPropertyList(b)->path());
    // The nearby-sharing place first; Music and Pictures do not exist here; Movies is the Videos folder.
    ASSERT_FALSE(listed.isEmpty());
    // Taken off before the home prefix is cut from the rest, as it is compared whole.
    EXPECT_EQ(listed.takeFirst(), ZKDefaultDirectory::airDropPath());
    for (QString &path : listed)
        path = path.mid(home.size());
    // The empty string is the home folder itself, whose path is cut away entirely. Work precedes
    // Kde because the GTK file's folders come before KDE's.
    EXPECT_EQ(listed, (QStringList{"", "/Desktop", "/Documents", "/Downloads", "/Videos", "/Work", "/Kde"}));
}

TEST(SidebarGtkBookmarks, FoldersOtherProgramsAddAreAppendedToTheFavourites)
{
    TestDir d;
    const auto s = QOSidebarSettings::create();
    // Called for its effect: the manager has to exist before the file changes, or nobody would be
    // watching it.
    QOSidebarItemsManager::sharedManager();
    const qsizetype before = s->favorites().size();
    const QString folder = d.dir(QStringLiteral("From Nautilus"));
    // The present contents are written back with one line added, so that folder is the only
    // difference the manager can find.
    const QByteArray bytes = readFile(QOSidebarGtkBookmarks::gtkPath());
    writeFile(QOSidebarGtkBookmarks::gtkPath(), bytes + uri(folder) + " From Nautilus\n");
    // The change is seen through the file's watch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->favorites().size() == before + 1; }, 5000));
    EXPECT_EQ(QFile::decodeName(ZKAlias::fromPropertyList(s->favorites().last())->path()), folder);
    // Seen once: reading the file again adds nothing.
    QOSidebarItemsManager::sharedManager().checkSharedFolders();
    EXPECT_EQ(s->favorites().size(), before + 1);
}
