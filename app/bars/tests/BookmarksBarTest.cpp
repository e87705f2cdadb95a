// The bookmarks: the default list, what is stored (an empty list, a corrupt value), drops between
// buttons (one write), aliases following renames, and a rename refreshing every window's bar.

#include "TestDir.h"
#include "ZKAlias.h"
#include "ZKBookmarksBar.h"
#include "ZKBookmarksBarDelegate.h"
#include "ZKBookmarksBarItemMgr.h"
#include "ZKBookmarksContainerView.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileWatcher.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lists the paths the aliases hold at this moment, without resolving them, so a comparison shows
// whether an alias was really replaced after a rename.
QStringList names(const ZKAliasList &aliases)
{
    QStringList out;
    for (const ZKAliasPtr &a : aliases)
        out << QString::fromUtf8(a->path());
    return out;
}

// Reads the live buttons from left to right. It checks what a bar displays, while names() checks
// what the manager holds, and the two can differ until a refresh has run.
QStringList buttonTexts(ZKBookmarksBar *bar)
{
    QStringList out;
    for (ZKFileBookmarksBarItem *i : bar->items())
        out << i->text();
    return out;
}

// The manager and the defaults are shared by the whole process, so a list left by one test would
// show up in the next. Clearing both before and after each test keeps the tests independent of
// their order.
struct Bookmarks : ::testing::Test {
    TestDir d;
    ZKBookmarksBarItemMgr &mgr = ZKBookmarksBarItemMgr::sharedInstance();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();

    void SetUp() override
    {
        // The key goes first and the reset second, so the next read of the list starts from a
        // missing key.
        defaults.removeObjectForKey(kBookmarksBarItemsDefaultsKey);
        mgr.reset();
    }
    void TearDown() override
    {
        defaults.removeObjectForKey(kBookmarksBarItemsDefaultsKey);
        mgr.reset();
    }
    // Takes a path relative to the test folder. A caller holding an absolute path has to cut the
    // folder's prefix off first.
    ZKAliasPtr alias(const QString &rel) { return ZKAlias::aliasWithDesc(ZKFileDesc::descNoResolve(d.abs(rel))); }
};

} // namespace

TEST_F(Bookmarks, MissingKeyGivesTheDefaultPlacesThatExistInOrder)
{
    const QString home = QDir::homePath();
    // Pictures is created and Music removed, so the expected list has one optional place that is
    // there and one that is not, whatever the home folder held before.
    QDir().mkpath(home + QStringLiteral("/Pictures"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    QDir(home + QStringLiteral("/Music")).removeRecursively();
    QStringList expected{ZKDefaultDirectory::home()->path(), ZKDefaultDirectory::documents()->path()};
    // The other places count only when they exist, and a place whose path is already in the list
    // is not added a second time.
    for (const ZKFileDescPtr &place : {ZKDefaultDirectory::music(), ZKDefaultDirectory::movies(), ZKDefaultDirectory::pictures(),
                                       ZKDefaultDirectory::desktop(), ZKDefaultDirectory::applications()})
        if (place->stillExists() && !expected.contains(place->path()))
            expected << place->path();
    EXPECT_EQ(names(mgr.bookmarksBarItems()), expected);
    EXPECT_FALSE(defaults.objectForKey(kBookmarksBarItemsDefaultsKey).isValid());   // nothing written by reading
}

TEST_F(Bookmarks, StoredValuesEmptyListStaysCorruptValueIsKept)
{
    d.dir(QStringLiteral("X"));
    // The user removed the last bookmark: it stays removed.
    mgr.setBookmarksBarItems({});
    // Without the reset the list in memory would answer. Read back from the defaults, a stored
    // empty list must stay distinct from a missing key, which gives the default places.
    mgr.reset();
    EXPECT_TRUE(mgr.bookmarksBarItems().isEmpty());

    // Four ways to be wrong: no list at all, a path stored as text instead of bytes, a path that
    // is not absolute, and an entry that is not a map. The two maps are otherwise complete, so the
    // path alone must cause the refusal.
    const QVariant corrupt[] = {
        QVariant(QStringLiteral("not a list")),
        QVariant(QVariantList{QVariantMap{{QStringLiteral("path"), QStringLiteral("/text/not/bytes")},
                                          {QStringLiteral("device"), 1}, {QStringLiteral("inode"), 2}}}),
        QVariant(QVariantList{QVariantMap{{QStringLiteral("path"), QByteArray("relative")},
                                          {QStringLiteral("device"), 1}, {QStringLiteral("inode"), 2}}}),
        QVariant(QVariantList{42}),
    };
    for (const QVariant &bad : corrupt) {
        SCOPED_TRACE(bad.toString().toStdString());
        defaults.setObject(kBookmarksBarItemsDefaultsKey, bad);
        mgr.reset();
        EXPECT_EQ(names(mgr.bookmarksBarItems()), names(ZKBookmarksBarItemMgr::defaultBookmarksBarItems()));
        // Falling back to the default places must not overwrite the stored value.
        EXPECT_EQ(defaults.objectForKey(kBookmarksBarItemsDefaultsKey), bad);
    }
    // A good list comes back as stored.
    mgr.setBookmarksBarItems({alias(QStringLiteral("X"))});
    mgr.reset();
    EXPECT_EQ(names(mgr.bookmarksBarItems()), QStringList{d.abs(QStringLiteral("X"))});
}

TEST_F(Bookmarks, AliasFollowsARenameInPlaceAndStaysWhenGone)
{
    d.dir(QStringLiteral("box/old"));
    d.dir(QStringLiteral("box/gone"));
    // Both aliases are taken before the folders change, so they start with the old paths.
    const ZKAliasPtr renamed = alias(QStringLiteral("box/old"));
    const ZKAliasPtr gone = alias(QStringLiteral("box/gone"));
    ASSERT_TRUE(renamed && gone);
    EXPECT_FALSE(renamed->hasBeenRenamed());
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("box"))).rename(QStringLiteral("old"), QStringLiteral("new")));
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("box/gone"))).removeRecursively());
    // These checks follow the rename directly, without waiting for a watcher. The removed folder
    // has no new place to be found at, so it does not count as renamed and keeps its old path.
    EXPECT_TRUE(renamed->hasBeenRenamed());
    EXPECT_EQ(renamed->resolve()->path(), d.abs(QStringLiteral("box/new")));
    EXPECT_EQ(QString::fromUtf8(renamed->freshAlias()->path()), d.abs(QStringLiteral("box/new")));
    EXPECT_FALSE(gone->hasBeenRenamed());
    EXPECT_EQ(gone->resolve()->path(), d.abs(QStringLiteral("box/gone")));
    // The stored record round-trips.
    EXPECT_EQ(ZKAlias::fromPropertyList(renamed->propertyList())->node(), renamed->node());
}

TEST_F(Bookmarks, SeveralItemsDroppedBetweenButtonsAreInsertedInOrderWithOneWrite)
{
    for (const char *n : {"A", "B", "p", "q", "r"})
        d.dir(QString::fromLatin1(n));
    mgr.setBookmarksBarItems({alias(QStringLiteral("A")), alias(QStringLiteral("B"))});
    ZKBookmarksContainerView view;
    view.resize(800, 30);
    ZKBookmarksBar *bar = view.bookmarksBar();
    ASSERT_EQ(bar->items().size(), 2);
    // The manager is shared and has already stored A and B, so only the difference from this count
    // means anything.
    const int writes = mgr.writeCount();
    ZKFileDescList dropped;
    for (const char *n : {"p", "q", "r"})
        dropped << ZKFileDesc::descNoResolve(d.abs(QString::fromLatin1(n)));
    // Index 1 is the gap between A (0) and B (1). The three files land at 1, 2 and 3 and push B to
    // 4, all with a single write.
    EXPECT_TRUE(view.bookmarksBarDelegate()->bookmarksBar_droppedOnBar(ZKDragInfo::dragInfo(dropped, ZKDragOperationEvery), 1));
    EXPECT_EQ(mgr.writeCount(), writes + 1);
    EXPECT_EQ(buttonTexts(bar), (QStringList{"A", "p", "q", "r", "B"}));
    EXPECT_EQ(names(mgr.bookmarksBarItems()).size(), 5);
    // A drag without files adds nothing and writes nothing.
    EXPECT_FALSE(view.bookmarksBarDelegate()->bookmarksBar_droppedOnBar(ZKDragInfo::dragInfo({}, ZKDragOperationEvery), -1));
    EXPECT_EQ(mgr.writeCount(), writes + 1);
    // Removing a bookmark stores the list without it.
    view.bookmarksBarDelegate()->bookmarksBar_removeItem(bar->items().at(0));
    EXPECT_EQ(buttonTexts(bar), (QStringList{"p", "q", "r", "B"}));
    // Reading again after a reset shows that the removal reached the stored list and not just the
    // buttons.
    mgr.reset();
    EXPECT_EQ(names(mgr.bookmarksBarItems()).first(), d.abs(QStringLiteral("p")));
}

TEST_F(Bookmarks, WhatDoesNotFitGoesIntoTheOverflowMenu)
{
    ZKAliasList many;
    // dir() returns the absolute path, and alias() wants a relative one, so the test folder's path
    // and the slash after it (the + 1) are cut off.
    for (int i = 0; i < 12; ++i)
        many << alias(d.dir(QStringLiteral("folder number %1").arg(i)).mid(d.path().size() + 1));
    mgr.setBookmarksBarItems(many);
    ZKBookmarksContainerView view;
    view.resize(300, 30);
    view.show();
    ZKBookmarksBar *bar = view.bookmarksBar();
    ASSERT_EQ(bar->items().size(), 12);
    EXPECT_FALSE(bar->overflowItems().isEmpty());
    // Fewer than twelve in the overflow means that at least one button still has its place on the
    // bar.
    EXPECT_LT(bar->overflowItems().size(), 12);
    for (ZKFileBookmarksBarItem *item : bar->items())
        if (!bar->overflowItems().contains(item))
            EXPECT_LE(item->geometry().right(), bar->overflowButton()->geometry().left());
    // The resize alone must bring every button back, so the overflow has to be worked out again
    // for the new width.
    view.resize(4000, 30);
    EXPECT_TRUE(bar->overflowItems().isEmpty());
}

TEST_F(Bookmarks, ARenameElsewhereRefreshesTheBarsOfTwoWindows)
{
    d.dir(QStringLiteral("Projects"));
    d.dir(QStringLiteral("Other"));
    mgr.setBookmarksBarItems({alias(QStringLiteral("Other")), alias(QStringLiteral("Projects"))});
    // Two containers over the one manager stand for two windows; a refresh that reached only the
    // first would fail the second wait.
    ZKBookmarksContainerView one, two;
    one.resize(800, 30);
    two.resize(800, 30);
    ASSERT_EQ(buttonTexts(one.bookmarksBar()), (QStringList{"Other", "Projects"}));
    // The bookmarks are watched from a set-up thread, and a rename before the kernel watches their
    // folder is not reported; on a busy machine the set-up can come after the rename.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZKFileWatcher::sharedInstance().hasKernelWatch(QFile::encodeName(d.path())); }, 10000));
    // The rename is done by another process, so the program can learn of it only from the file
    // system.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {d.abs(QStringLiteral("Projects")), d.abs(QStringLiteral("Work"))}), 0);
    const QStringList expected{"Other", "Work"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonTexts(one.bookmarksBar()) == expected; }, 5000)) << buttonTexts(one.bookmarksBar()).join(',').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonTexts(two.bookmarksBar()) == expected; }, 5000));
    mgr.reset();
    // The new path must also be stored, with the order of the bookmarks unchanged.
    EXPECT_EQ(names(mgr.bookmarksBarItems()), (QStringList{d.abs(QStringLiteral("Other")), d.abs(QStringLiteral("Work"))}));
}

TEST_F(Bookmarks, AButtonShowsItsNameAtOnceAndItsKindWhenTheWorkerHasReadIt)
{
    d.dir(QStringLiteral("folder"));
    d.file(QStringLiteral("note.txt"), "x");
    // The alias is made while the folder exists and outlives it, which gives a bookmark that
    // points at nothing.
    const ZKAliasPtr gone = alias(d.dir(QStringLiteral("gone")).mid(d.path().size() + 1));
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("gone"))).removeRecursively());
    const struct {
        const char *name;
        ZKAliasPtr alias;
        bool folder;
    } cases[] = {{"folder", alias(QStringLiteral("folder")), true}, {"note.txt", alias(QStringLiteral("note.txt")), false}, {"gone", gone, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ZKFileBookmarksBarItem> item(ZKFileBookmarksBarItem::itemWithAlias(c.alias));
        ASSERT_TRUE(item);
        // Checked before any waiting, so the name cannot depend on the attributes having been
        // read.
        EXPECT_EQ(item->text(), QString::fromLatin1(c.name));
        // This must come true for the missing folder as well; it then counts as no folder and gets
        // no menu.
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->attributesRead(); }, 5000));
        EXPECT_EQ(item->text(), QString::fromLatin1(c.name));
        EXPECT_EQ(item->isFolder(), c.folder);
        EXPECT_EQ(item->menu() != nullptr, c.folder);
    }
}
