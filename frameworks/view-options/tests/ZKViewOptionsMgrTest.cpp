/*
 * Tests which options a folder gets and how folder attributes, put-back places and view options
 * are kept in their stores. A lookup goes by style, folder and browser number: the browser's
 * attributes decide between the shared default model and the folder's own record. Many tests make
 * a change through the shared objects and then open the written file as a second store, so both
 * memory and disk are checked. The stores live as long as the process, so they are emptied before
 * each test, and the corrupt file case needs a fresh process.
 */
#include "ZKDirectoryAttributesStore.h"
#include "ZKTrashAttributesStore.h"
#include "ZKViewOptionsMgr.h"
#include "ZKViewOptionsStore.h"
#include "LogCapture.h"

#include "PerTestReset.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ViewOptionStores.h"
#include "ZKPropertyList.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
const QString kFolder = QStringLiteral("/home/u/Projects");

// Being a namespace-scope object, it registers the reset while the program starts, before the
// first test runs. Nothing refers to it by name.
const PerTestReset emptyStores(emptyViewOptionStores);

QString storeFile(const char *name)
{
    return ZKDataStore::pathToDataStoreFolder() + QLatin1Char('/') + QLatin1String(name);
}

// The file as another run of the application would read it.
std::unique_ptr<ZKDataStore> reread(const char *storeName, const char *file)
{
    // Changes still held in memory must be written before the file is opened a second time, or the
    // new store would show an older state.
    ZKDataStore::synchronizeAll();
    auto s = ZKDataStore::open(QLatin1String(storeName), storeFile(file));
    // A path here would mean that the file was unreadable and had been set aside, leaving an empty
    // store whose missing values would mislead the caller. EXPECT is used because ASSERT can't be
    // used in a function that returns a value.
    EXPECT_TRUE(s->movedAsidePath().isEmpty());
    return s;
}
} // namespace

TEST(ZKViewOptionsMgr, UntouchedFoldersAndOtherStylesUseTheDefaults)
{
    auto &mgr = ZKViewOptionsMgr::sharedInstance();
    auto &attrs = ZKDirectoryAttributesStore::sharedInstance();
    auto model = mgr.optionsForViewStyle(1, kFolder, 1);
    // This compares pointers: an untouched folder gets the shared default model itself, so editing
    // it edits the defaults.
    EXPECT_EQ(model, mgr.listOptions());
    EXPECT_EQ(mgr.optionsForViewStyle(1, kFolder, 1), model);
    EXPECT_TRUE(mgr.isDefaultViewOption(model.get()));
    EXPECT_EQ(attrs.viewStyle(kFolder, 1), 0);
    EXPECT_TRUE(attrs.useDefaultViewOptions(kFolder, 1));
    EXPECT_EQ(attrs.scrollPosition(kFolder, 1), QPointF());
    EXPECT_TRUE(attrs.listViewExpandedFileReps(kFolder, 1).isEmpty());

    // Even with the flag off, the desktop and column styles stay on their defaults, since folder
    // records exist for the list and icon styles alone. A blank folder has no record to use either
    // and gets the icon defaults.
    attrs.setUseDefaultViewOptions(false, kFolder, 1);
    EXPECT_EQ(mgr.optionsForViewStyle(3, kFolder, 1), mgr.desktopOptions());
    EXPECT_EQ(mgr.optionsForViewStyle(4, kFolder, 1), mgr.columnOptions());
    EXPECT_EQ(mgr.optionsForViewStyle(2, QString(), 1), mgr.iconOptions());

    LogCapture log;
    EXPECT_EQ(mgr.optionsForViewStyle(0, kFolder, 1), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("-[ZKViewOptionsMgr defaultForViewStyle:] shouldn't get here")));
    // The store is asked directly here, as it has its own check of the style number apart from the
    // manager's.
    EXPECT_EQ(ZKViewOptionsStore::sharedInstance().defaultViewOptions(7), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("(shouldn't get here)")));
    EXPECT_FALSE(mgr.isDefaultViewOption(nullptr));
}

TEST(ZKViewOptionsMgr, AFolderGetsItsOwnOptionsAsACopyOfTheDefaults)
{
    auto &mgr = ZKViewOptionsMgr::sharedInstance();
    auto &attrs = ZKDirectoryAttributesStore::sharedInstance();
    // The default is changed before the folder's first lookup, because that lookup makes the copy.
    // The folder starts with 20 and keeps it when the default later becomes 40.
    mgr.listOptions()->setIconSize(20);
    attrs.setUseDefaultViewOptions(false, kFolder, 1);

    auto own = mgr.optionsForViewStyle(1, kFolder, 1);
    ASSERT_TRUE(own);
    EXPECT_FALSE(mgr.isDefaultViewOption(own.get()));
    EXPECT_EQ(own->iconSize(), 20u);
    mgr.listOptions()->setIconSize(40);   // later default changes do not reach it
    EXPECT_EQ(own->iconSize(), 20u);
    own->setShowInvisibles(true);
    EXPECT_FALSE(mgr.listOptions()->showInvisibles());

    auto again = mgr.optionsForViewStyle(1, kFolder, 1);
    // Each lookup wraps the folder's record in a new model, unlike the shared default model. To
    // find out whether two models edit the same options, compare their dataStoreObject, not the
    // models.
    EXPECT_NE(again, own);
    EXPECT_EQ(again->dataStoreObject(), own->dataStoreObject());

    // Browser 2 keeps the defaults until its own flag is off; then it shares the folder's options.
    EXPECT_EQ(mgr.optionsForViewStyle(1, kFolder, 2), mgr.listOptions());
    attrs.setUseDefaultViewOptions(false, kFolder, 2);
    EXPECT_EQ(mgr.optionsForViewStyle(1, kFolder, 2)->dataStoreObject(), own->dataStoreObject());
    // With the flag back on the folder's record is only ignored, and used again unchanged later.
    attrs.setUseDefaultViewOptions(true, kFolder, 1);
    EXPECT_EQ(mgr.optionsForViewStyle(1, kFolder, 1), mgr.listOptions());
    attrs.setUseDefaultViewOptions(false, kFolder, 1);
    EXPECT_TRUE(mgr.optionsForViewStyle(1, kFolder, 1)->showInvisibles());

    // The icon style has its own folder records; the list record is not touched by them.
    auto icon = mgr.optionsForViewStyle(2, kFolder, 1);
    // The icon record is copied from the icon defaults, so it has 128 and not the 20 of the
    // folder's list record.
    EXPECT_EQ(icon->iconSize(), 128u);
    EXPECT_NE(icon->dataStoreObject(), own->dataStoreObject());

    auto file = reread("directoryViewOptionsStore", "directoryViewOptions.plist");
    // Option records are keyed by the plain folder path, without a browser number. That is why
    // both browsers share them, while the flag that turns them on is kept per browser.
    auto record = file->storeWithName(QStringLiteral("listViewOptions"))->recordForKey(kFolder);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->objectForKey(QStringLiteral("iconSize")).toInt(), 20);
    EXPECT_EQ(record->objectForKey(QStringLiteral("showInvisibles")), QVariant(true));
    EXPECT_TRUE(file->storeWithName(QStringLiteral("iconViewOptions"))->recordForKey(kFolder));
}

TEST(ZKDirectoryAttributesStore, WritesOfWhatAMissingRecordReadsAsMakeNoRecord)
{
    auto &attrs = ZKDirectoryAttributesStore::sharedInstance();
    auto sub = attrs.dataStore()->storeWithName(QStringLiteral("directoryAttributes"));
    // These values equal what a missing record reads as: style 0, a zero position, defaults in use
    // and empty sets. Skipping such writes keeps the file from filling up with folders that were
    // merely visited.
    attrs.setViewStyle(0, kFolder, 1);
    attrs.setScrollPosition(QPointF(), kFolder, 1);
    attrs.setUseDefaultViewOptions(true, kFolder, 1);
    attrs.addListViewExpandedFileReps({}, kFolder, 1);
    attrs.removeListViewExpandedFileReps({}, kFolder, 1);
    EXPECT_EQ(sub->count(), 0);

    attrs.setViewStyle(2, kFolder, 1);
    attrs.setScrollPosition(QPointF(0, 512.5), kFolder, 1);
    EXPECT_EQ(attrs.viewStyle(kFolder, 1), 2);
    EXPECT_EQ(attrs.scrollPosition(kFolder, 1), QPointF(0, 512.5));
    EXPECT_EQ(attrs.viewStyle(kFolder, 2), 0);   // per browser
    // The key is the folder path, a colon and the browser number, so browser 1 has a record of its
    // own and browser 2 still has none.
    ASSERT_EQ(sub->allKeys(), QStringList{kFolder + QStringLiteral(":1")});
    // Into a record that exists, the plain values are written too.
    attrs.setViewStyle(0, kFolder, 1);
    // These writes can't be skipped, or the old style 2 and the position (0, 512.5) would stay in
    // the record. The file must therefore hold 0 and "{0, 0}" explicitly.
    attrs.setScrollPosition(QPointF(), kFolder, 1);
    EXPECT_EQ(attrs.viewStyle(kFolder, 1), 0);

    auto file = reread("directoryAttributesStore", "directoryAttributes.plist");
    auto rec = file->storeWithName(QStringLiteral("directoryAttributes"))->recordForKey(kFolder + QStringLiteral(":1"));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->objectForKey(QStringLiteral("viewStyle")).toInt(), 0);
    EXPECT_EQ(rec->objectForKey(QStringLiteral("scrollPosition")).toString(), QStringLiteral("{0, 0}"));

    // Blank keys are refused with a log line and read as a missing record.
    LogCapture log;
    attrs.setViewStyle(2, QString(), 1);
    EXPECT_EQ(attrs.viewStyle(QString(), 1), 0);
    EXPECT_TRUE(attrs.useDefaultViewOptions(QString(), 1));
    EXPECT_TRUE(log.contains(QStringLiteral("-[ZKDirectoryAttributesStore directoryAttributesForDirectoryID:browserID:create:] directoryID is blank")));
    // The view options store refuses a blank ID even when asked to create, so no record ever lands
    // under an empty key.
    EXPECT_EQ(ZKViewOptionsStore::sharedInstance().viewOptions(1, QString(), true), nullptr);
}

TEST(ZKDirectoryAttributesStore, TheOlderPerFolderRecordSeedsEachBrowser)
{
    auto &attrs = ZKDirectoryAttributesStore::sharedInstance();
    auto sub = attrs.dataStore()->storeWithName(QStringLiteral("directoryAttributes"));
    // An older record is keyed by the bare folder path, without the colon and browser number.
    auto older = ZKDataStoreObject::object(kFolder, QStringLiteral("directoryAttributesStore"));
    older->setObject(qint64(4), QStringLiteral("viewStyle"));
    older->setObject(false, QStringLiteral("useDefaultViewOptions"));
    sub->setObject(older, kFolder);

    EXPECT_EQ(attrs.viewStyle(kFolder, 1), 4);
    // Browser 1 now has style 1 in its own record, which makes the two possible sources differ:
    // browser 2 would read 1 if it were seeded from browser 1, and it reads 4.
    attrs.setViewStyle(1, kFolder, 1);
    EXPECT_FALSE(attrs.useDefaultViewOptions(kFolder, 2));
    EXPECT_EQ(attrs.viewStyle(kFolder, 2), 4);   // seeded from the older record, not from browser 1
    EXPECT_EQ(sub->recordForKey(kFolder), older);
    EXPECT_EQ(older->objectForKey(QStringLiteral("viewStyle")).toInt(), 4);
    QStringList keys = sub->allKeys();
    keys.sort();
    // Browser 2 was only read from, yet it has a record: where an older record exists, a read is
    // enough to create the browser's copy. The older one stays in place to seed further browsers.
    EXPECT_EQ(keys, (QStringList{kFolder, kFolder + QStringLiteral(":1"), kFolder + QStringLiteral(":2")}));

    // Stored values of the wrong type read as missing.
    auto rec = attrs.directoryAttributesForDirectoryID(kFolder, 1, false);
    // Once a browser has its own record, a bad value in it falls back to the plain default and not
    // to the older record: the style reads 0 rather than 4, and the flag reads true rather than
    // false. The number 0 does not count as a boolean false.
    rec->setObject(QStringLiteral("list"), QStringLiteral("viewStyle"));
    rec->setObject(QVariant(0), QStringLiteral("useDefaultViewOptions"));
    rec->setObject(12, QStringLiteral("scrollPosition"));
    EXPECT_EQ(attrs.viewStyle(kFolder, 1), 0);
    EXPECT_TRUE(attrs.useDefaultViewOptions(kFolder, 1));
    EXPECT_EQ(attrs.scrollPosition(kFolder, 1), QPointF());
}

TEST(ZKDirectoryAttributesStore, ExpandedSubFoldersAreASetThatPersists)
{
    TestDir d;
    const ZKFileRep a = ZKFileRep::rep(ZKFileDesc::descNoResolve(d.dir(QStringLiteral("a"))));
    const ZKFileRep b = ZKFileRep::rep(ZKFileDesc::descNoResolve(d.dir(QStringLiteral("b"))));
    const ZKFileRep c = ZKFileRep::rep(ZKFileDesc::descNoResolve(d.dir(QStringLiteral("c"))));
    const QString folder = d.path();
    auto &attrs = ZKDirectoryAttributesStore::sharedInstance();
    attrs.addListViewExpandedFileReps({a, b}, folder, 1);
    attrs.addListViewExpandedFileReps({b, c}, folder, 1);   // members count once
    EXPECT_EQ(attrs.listViewExpandedFileReps(folder, 1), (QSet<ZKFileRep>{a, b, c}));
    EXPECT_TRUE(attrs.listViewExpandedFileReps(folder, 2).isEmpty());
    attrs.removeListViewExpandedFileReps({a}, folder, 1);

    auto file = reread("directoryAttributesStore", "directoryAttributes.plist");
    auto rec = file->storeWithName(QStringLiteral("directoryAttributes"))->recordForKey(folder + QStringLiteral(":1"));
    ASSERT_TRUE(rec);
    // Adding {a, b} and {b, c} gives {a, b, c}, and taking out a leaves {b, c}, which is what the
    // file must hold.
    EXPECT_EQ(ZKFileRep::unarchiveSet(rec->objectForKey(QStringLiteral("listViewExpandedDirectorySet"))), (QSet<ZKFileRep>{b, c}));

    // Removing the last members removes the value; removing from a folder without a set stores nothing.
    attrs.removeListViewExpandedFileReps({b, c}, folder, 1);
    // The value goes away but the record stays, as the direct use of the looked-up record shows.
    EXPECT_FALSE(attrs.directoryAttributesForDirectoryID(folder, 1, false)->containsKey(QStringLiteral("listViewExpandedDirectorySet")));
    attrs.removeListViewExpandedFileReps({a}, folder, 2);
    // The lookup does not create, so the record of browser 2 exists by now and just the set is
    // absent from it.
    EXPECT_FALSE(attrs.directoryAttributesForDirectoryID(folder, 2, false)->containsKey(QStringLiteral("listViewExpandedDirectorySet")));

    // A stored value of the wrong type reads as no set.
    attrs.directoryAttributesForDirectoryID(folder, 1, false)->setObject(QStringLiteral("oops"), QStringLiteral("listViewExpandedDirectorySet"));
    EXPECT_TRUE(attrs.listViewExpandedFileReps(folder, 1).isEmpty());
}

TEST(ZKTrashAttributesStore, EmptyingTheTrashForgetsOnlyTheDeletedItems)
{
    auto &trash = ZKTrashAttributesStore::sharedInstance();
    const QString files = QStringLiteral("/home/u/.local/share/Trash/files/");
    trash.setPutBackLocation(QStringLiteral("/home/u/a.txt"), files + QStringLiteral("a.txt"));
    trash.setPutBackLocation(QStringLiteral("/home/u/Docs/b.txt"), files + QStringLiteral("b.txt"));
    trash.setPutBackLocation(QStringLiteral("/home/u/c.txt"), files + QStringLiteral("c.txt"));
    EXPECT_EQ(trash.putBackLocation(files + QStringLiteral("b.txt")), QStringLiteral("/home/u/Docs/b.txt"));
    // A place that is not known reads as a null string, which callers can tell apart from an empty
    // one.
    EXPECT_TRUE(trash.putBackLocation(files + QStringLiteral("zzz")).isNull());

    // b.txt could not be deleted: it keeps its place.
    trash.removePutBackLocations({files + QStringLiteral("a.txt"), files + QStringLiteral("c.txt")});
    EXPECT_TRUE(trash.putBackLocation(files + QStringLiteral("a.txt")).isNull());
    EXPECT_EQ(trash.putBackLocation(files + QStringLiteral("b.txt")), QStringLiteral("/home/u/Docs/b.txt"));

    auto file = reread("trashAttributesStore", "trashAttributes.plist");
    EXPECT_EQ(file->storeWithName(QStringLiteral("trashAttributes"))->allKeys(), QStringList{files + QStringLiteral("b.txt")});

    trash.clearStore();
    EXPECT_TRUE(trash.putBackLocation(files + QStringLiteral("b.txt")).isNull());
    // Clearing empties the store without closing it, so new places can be recorded right away.
    trash.setPutBackLocation(QStringLiteral("/home/u/d"), files + QStringLiteral("d"));
    EXPECT_EQ(trash.putBackLocation(files + QStringLiteral("d")), QStringLiteral("/home/u/d"));
}

TEST(ZKViewOptionsStores, ACorruptStoreFileIsKeptAsideAndTheStoreStartsEmpty)
{
    // The store reads its file when it is made, the first time a process asks for it.
    runInFreshProcess([] {
        QFile f(storeFile("directoryAttributes.plist"));
        // The damaged file has to be in place before the first sharedInstance call below. In a
        // fresh process the folder may not exist yet, so it is made first.
        ASSERT_TRUE(QDir().mkpath(ZKDataStore::pathToDataStoreFolder()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text begins like a binary property list and then breaks off, so the header alone
        // looks valid while the rest can't be parsed.
        f.write("bplist00 truncated");
        // Closing flushes the buffered text, so the store finds the full content on disk.
        f.close();
        LogCapture log;
        auto &attrs = ZKDirectoryAttributesStore::sharedInstance();
        EXPECT_FALSE(attrs.dataStore()->movedAsidePath().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("unusable store file")));
        EXPECT_EQ(attrs.viewStyle(kFolder, 1), 0);
        attrs.setViewStyle(2, kFolder, 1);
        // The helper also checks that the new file was not set aside, so a count of 1 means that a
        // valid file with just the new record took the place of the damaged one.
        EXPECT_EQ(reread("directoryAttributesStore", "directoryAttributes.plist")
                      ->storeWithName(QStringLiteral("directoryAttributes"))->count(), 1);
    });
}
