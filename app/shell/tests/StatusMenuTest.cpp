// The status menu's model and its tray icon following the preference, and the recent-items
// menus over an XBEL fixture: read on a worker, rebuilt only after a change, watched on disk.

#include "QOFileHistoryMgr.h"
#include "QOGlobalHotKey.h"
#include "QORecentMenu.h"
#include "TestDir.h"
#include "ZKMenuItem.h"
#include "ZKModifierKeyActionHandler.h"
#include "ZKOmbrixGlobalMenuMgr.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Collects the texts of the menu's own rows in display order and leaves separators out, so an
// expected list need not say where they stand. A test that cares about separators subtracts the
// size of this list from the number of actions.
QStringList titles(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Compares the whole text and returns the first match, so of two rows with the same title only the
// upper one is found. Rows inside submenus are not searched; nullptr means no such row.
QAction *itemTitled(const QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

// Builds a bookmark file in memory, one bookmark per pair in the order given. The one time goes
// into added, modified and visited alike, so the order a reader finds does not depend on which of
// the three it sorts by. An empty list still gives a complete document.
QByteArray xbel(const QList<std::pair<QString, QString>> &entries)   // path, modified
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""
                     " xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const auto &[path, modified] : entries) {
        const QByteArray href = path.contains(QLatin1String("://")) ? path.toUtf8() : QUrl::fromLocalFile(path).toEncoded();
        out += "<bookmark href=\"" + href + "\" added=\"" + modified.toUtf8() + "\" modified=\"" + modified.toUtf8()
               + "\" visited=\"" + modified.toUtf8() + "\"><info><metadata owner=\"http://freedesktop.org\">"
               "<mime:mime-type type=\"text/plain\"/></metadata></info></bookmark>\n";
    }
    return out + "</xbel>\n";
}
} // namespace

TEST(StatusMenu, RowsKeysAndValidity)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // The defaults object is shared by the whole process. The values are set before the manager
    // exists, so that its first build already sees them.
    defaults.setBool(kGlobalAppsMenuEnabledKey, true);
    defaults.setBool(QStringLiteral("applicationLauncherFKeyEnabled"), true);
    defaults.setInteger(QStringLiteral("applicationLauncherFKey"), 63243);   // F8
    defaults.setInteger(QStringLiteral("applicationLauncherFKeyModifiers"), ZKModifierKeyActionHandler::kCommandMask);
    ZKOmbrixGlobalMenuMgr manager;
    // Constructing the manager does not fill the menu; it counts as invalid until the first
    // menuNeedsUpdate().
    EXPECT_FALSE(manager.menuIsValid());
    manager.menuNeedsUpdate();
    EXPECT_TRUE(manager.menuIsValid());
    // Fetched once and used across the rebuild below, so a rebuild has to replace the rows inside
    // this QMenu and not the menu itself.
    QMenu *menu = manager.statusMenu();
    // The order matters as well as the titles. Only the home folder's row is computed, because its
    // name depends on the account that runs the test.
    const QStringList expected = {
        QStringLiteral("New Browser"), QStringLiteral("New Terminal"), QStringLiteral("New Text File"),
        QStringLiteral("Launch Application..."), QStringLiteral("Recent Applications"), QStringLiteral("Recent Documents"),
        QStringLiteral("Recent Folders"), QStringLiteral("Computer"), QStringLiteral("Applications"),
        ZKFileDesc::descNoResolve(QDir::homePath())->displayName(), QStringLiteral("Documents"), QStringLiteral("Desktop"),
        QStringLiteral("Downloads"), QStringLiteral("Music"), QStringLiteral("Pictures"), QStringLiteral("Movies"),
        QStringLiteral("Library"), QStringLiteral("Preferences"), QStringLiteral("Trash"), QStringLiteral("Hide Ombrix")};
    EXPECT_EQ(titles(menu), expected);
    // Commands nobody takes yet show disabled; the recent rows carry their lists.
    EXPECT_FALSE(itemTitled(menu, QStringLiteral("New Text File"))->isEnabled());
    EXPECT_TRUE(itemTitled(menu, QStringLiteral("New Terminal"))->isEnabled());
    for (const char *recent : {"Recent Applications", "Recent Documents", "Recent Folders"})
        EXPECT_NE(itemTitled(menu, QString::fromLatin1(recent))->menu(), nullptr) << recent;
    QAction *launch = itemTitled(menu, QStringLiteral("Launch Application..."));
    // The function keys are numbered upwards from 63236 for F1, so 63243 is seven further on: F8.
    // The command mask appears as Qt's CTRL.
    EXPECT_EQ(launch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F8));

    // Unchanged preferences keep the items; a key change rebuilds them at the next opening.
    manager.menuNeedsUpdate();
    // Compares the pointer and not the title, since a rebuilt row would carry the same title and
    // go unnoticed.
    EXPECT_EQ(itemTitled(menu, QStringLiteral("Launch Application...")), launch);
    // The menu turns invalid as soon as the value changes, but its rows stay until
    // menuNeedsUpdate(). A double tap cannot be written as a key sequence, so the rebuilt row
    // shows no shortcut. The row is looked up again because the old pointer belongs to the
    // replaced items.
    defaults.setInteger(QStringLiteral("applicationLauncherFKey"), QOGlobalHotKey::kDoubleTapKey);
    EXPECT_FALSE(manager.menuIsValid());
    manager.menuNeedsUpdate();
    EXPECT_TRUE(itemTitled(menu, QStringLiteral("Launch Application..."))->shortcut().isEmpty());

    // Covers both ends of the range: 63236 is F1, and 63236 + 14 = 63250 is F15, the last key
    // accepted. 63251 is one too far, 63270 stays empty even with a modifier, and 65 lies below
    // the range.
    const struct {
        int character;
        quint64 modifiers;
        QKeySequence key;
    } keys[] = {
        {63236, ZKModifierKeyActionHandler::kCommandMask, QKeySequence(Qt::CTRL | Qt::Key_F1)},
        {63250, 0, QKeySequence(Qt::Key_F15)},
        {63237, 0, QKeySequence(Qt::Key_F2)},
        {63251, 0, QKeySequence()},
        {63270, ZKModifierKeyActionHandler::kCommandMask, QKeySequence()},
        {65, 0, QKeySequence()},
    };
    for (const auto &k : keys)
        EXPECT_EQ(ZKOmbrixGlobalMenuMgr::keyForChoice(k.character, k.modifiers), k.key) << k.character;
}

TEST(StatusMenu, TheTrayIconFollowsThePreference)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.setBool(kGlobalAppsMenuEnabledKey, true);
    ZKOmbrixGlobalMenuMgr manager;
    ASSERT_NE(manager.trayIcon(), nullptr);
    EXPECT_EQ(manager.trayIcon()->contextMenu(), manager.statusMenu());
    EXPECT_FALSE(manager.trayIcon()->icon().isNull());
    // The preference takes effect within the setBool() call: no event loop runs before the next
    // check. Pointers from trayIcon() must therefore be fetched again after each change.
    defaults.setBool(kGlobalAppsMenuEnabledKey, false);
    EXPECT_EQ(manager.trayIcon(), nullptr);
    defaults.setBool(kGlobalAppsMenuEnabledKey, true);
    ASSERT_NE(manager.trayIcon(), nullptr);
    // QSystemTrayIcon does not own its context menu, so the menu outlives the icon and has to be
    // attached again to the new one.
    EXPECT_EQ(manager.trayIcon()->contextMenu(), manager.statusMenu());
}

TEST(StatusMenu, RunningApplicationsOneRowEachOmbrixFirst)
{
    TestDir d;
    // Writes a minimal desktop entry under applications/ and returns its descriptor. The file name
    // and the Name key are given separately, so that either can be tested without the other.
    const auto entry = [&](const QString &file, const QString &name) {
        return ZKFileDesc::descNoResolve(d.file(QStringLiteral("applications/") + file,
                                                (QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name
                                                 + QStringLiteral("\nExec=true\nIcon=folder\n")).toUtf8()));
    };
    // The desktop file name belongs to the whole process, so the old value is kept and put back at
    // the end.
    const QString ownName = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ombrix.Ombrix"));
    const ZKFileDescPtr zeta = entry(QStringLiteral("zeta.desktop"), QStringLiteral("Zeta"));
    const ZKFileDescPtr alpha = entry(QStringLiteral("alpha.desktop"), QStringLiteral("alpha"));
    const ZKFileDescPtr own = entry(QStringLiteral("org.ombrix.Ombrix.desktop"), QStringLiteral("Ombrix"));
    // With an empty Name the row takes its title from the file name without the suffix, here "Beta
    // Tool".
    const ZKFileDescPtr nameless = entry(QStringLiteral("Beta Tool.desktop"), QString());

    ZKOmbrixGlobalMenuMgr manager;
    manager.menuNeedsUpdate();
    QMenu *menu = manager.statusMenu();
    const QStringList before = titles(menu);
    // titles() skips separators, so the difference between the two sizes is their number.
    const qsizetype separatorsBefore = menu->actions().size() - before.size();
    // Two processes of one application give one row; Ombrix's own row goes to the very top.
    manager.addRunningApplications({zeta, alpha, own, zeta, nameless});
    // The existing rows stay as they were and the new ones follow, sorted without regard to case:
    // "alpha", "Beta Tool", "Zeta". A plain byte order would put "alpha" last. Five descriptors
    // give four rows, as zeta is passed twice.
    const QStringList expected = QStringList{QStringLiteral("Ombrix")} + before
                                 + QStringList{QStringLiteral("alpha"), QStringLiteral("Beta Tool"), QStringLiteral("Zeta")};
    EXPECT_EQ(titles(menu), expected);
    EXPECT_EQ(menu->actions().size() - titles(menu).size(), separatorsBefore + 1);
    for (const QString &title : {QStringLiteral("Ombrix"), QStringLiteral("Zeta")}) {
        QAction *row = itemTitled(menu, title);
        ASSERT_TRUE(row);
        EXPECT_EQ(ZKMenuItemAction(row), QStringLiteral("switchToApplicationAction:"));
        // The row's data carries the descriptor of the application to switch to. Comparing paths
        // shows that each row got its own.
        EXPECT_EQ(row->data().value<ZKFileDescPtr>()->path(), title == QLatin1String("Zeta") ? zeta->path() : own->path());
    }
    QGuiApplication::setDesktopFileName(ownName);
}

TEST(RecentMenu, ReadsTheSharedListRebuildsOnlyAfterAChangeAndWatchesTheFile)
{
    TestDir d;
    const QString older = d.file(QStringLiteral("older.txt")), newer = d.file(QStringLiteral("newer.txt"));
    const QString folder = d.dir(QStringLiteral("folder"));
    // Asking the history manager for the path puts the fixture where the menu will read it. The
    // folder may not exist yet.
    const QString xbelPath = QOFileHistoryMgr::bookmarkFilePath();
    QDir().mkpath(QFileInfo(xbelPath).absolutePath());
    {
        QFile f(xbelPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two entries that must be dropped carry the latest dates, so a list that kept them
        // would show them at the top.
        f.write(xbel({{older, QStringLiteral("2026-01-01T10:00:00.000000Z")},
                      {newer, QStringLiteral("2026-02-01T10:00:00.000000Z")},
                      {d.abs(QStringLiteral("gone.txt")), QStringLiteral("2026-03-01T10:00:00.000000Z")},
                      {QStringLiteral("https://example.org/page"), QStringLiteral("2026-03-02T10:00:00.000000Z")}}));
    }
    QMenu main;
    ZKSetMenuItemTag(main.addAction(QStringLiteral("Recent Documents")), QORecentMenu::kDocuments);
    // The tag is what ties a list to its row. No row here carries 42, so nothing is installed.
    EXPECT_EQ(QORecentMenu::installWithTag(42, &main), nullptr);
    QORecentMenu *recent = QORecentMenu::installWithTag(QORecentMenu::kDocuments, &main);
    ASSERT_NE(recent, nullptr);
    ASSERT_NE(recent->menu(), nullptr);
    // The file is read on a worker, so the event loop has to run until the result arrives. Ten
    // seconds is only the upper limit; the wait ends once both entries are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->entries().size() == 2; }, 10000));
    EXPECT_EQ(recent->entries(), (QStringList{newer, older}));   // newest first, only what exists
    // New entries only mark the menu as outdated. The rows change in menuNeedsUpdate(), which also
    // clears the mark.
    EXPECT_TRUE(recent->needsRebuild());
    recent->menuNeedsUpdate();
    EXPECT_FALSE(recent->needsRebuild());
    ASSERT_EQ(titles(recent->menu()), (QStringList{QStringLiteral("newer.txt"), QStringLiteral("older.txt")}));
    QAction *first = recent->menu()->actions().value(0);
    recent->menuNeedsUpdate();   // unchanged: the same items
    EXPECT_EQ(recent->menu()->actions().value(0), first);

    // Another program adds an entry: the watch notices it and the next opening shows it.
    const QString added = d.file(QStringLiteral("added.txt"));
    QTest::qWait(50);
    {
        // The new list is written in full under another name and closed before it takes the real
        // one, so a reader cannot catch it half written.
        QFile f(xbelPath + QStringLiteral(".new"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xbel({{older, QStringLiteral("2026-01-01T10:00:00.000000Z")},
                      {newer, QStringLiteral("2026-02-01T10:00:00.000000Z")},
                      {added, QStringLiteral("2026-04-01T10:00:00.000000Z")}}));
    }
    // QFile::rename() refuses to replace an existing file, hence the removal first. The path is
    // gone for a moment and then names a different file, and the watch has to survive both.
    ASSERT_TRUE(QFile::remove(xbelPath));
    ASSERT_TRUE(QFile::rename(xbelPath + QStringLiteral(".new"), xbelPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recent->entries().size() == 3; }, 10000));
    EXPECT_TRUE(recent->needsRebuild());
    recent->menuNeedsUpdate();
    EXPECT_EQ(titles(recent->menu()).value(0), QStringLiteral("added.txt"));
}
