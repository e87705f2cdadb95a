// The sidebar's settings record over the real settings store: its operations as tables, the
// devices across unmounting and mounting, and the tags other parts of this process set.

#include "QOSidebarItemsManager.h"
#include "QOSidebarSettings.h"
#include "TestDir.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileMetadata.h"
#include "ZKNotificationCenter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
// The group types in stored order. A map without the type key would read as 0, which is also a
// real group's type.
QList<int> groupTypes(const QOSidebarSettings &s)
{
    QList<int> out;
    for (const QVariant &g : s.groups())
        out << g.toMap().value(QOSidebarGroupTypeKey).toInt();
    return out;
}

// The form in which favourites are stored: an alias as a property list. The result is an invalid
// QVariant if no alias could be made for the path.
QVariant bookmark(const QString &path)
{
    const ZKAliasPtr a = ZKAlias::aliasWithDesc(ZKFileDesc::descNoResolve(path));
    return a ? a->propertyList() : QVariant();
}

// The last path component of each bookmark, so /x/y/keep gives "keep" and the temporary folder's
// own path stays out of the expected lists. Each entry has to be a readable bookmark, since the
// alias is dereferenced unchecked.
QStringList paths(const QVariantList &bookmarks)
{
    QStringList out;
    for (const QVariant &b : bookmarks)
        out << QFile::decodeName(ZKAlias::fromPropertyList(b)->path()).section(QLatin1Char('/'), -1);
    return out;
}
} // namespace

// A new record lists the groups in the order of their type numbers, all shown. Other tests here
// rely on that order to use a type as an index into groups().
TEST(SidebarSettings, ANewRecordShowsTheSevenGroupsWithItsDefaults)
{
    const auto s = QOSidebarSettings::create();
    ASSERT_TRUE(s);
    EXPECT_EQ(groupTypes(*s), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    for (const QVariant &g : s->groups()) {
        const QVariantMap m = g.toMap();
        const int type = m.value(QOSidebarGroupTypeKey).toInt();
        EXPECT_TRUE(m.value(QOSidebarGroupShownKey).toBool()) << type;
        // Two groups start collapsed, the recent folders and the searches; the others start
        // expanded.
        EXPECT_EQ(m.value(QOSidebarGroupExpandedKey).toBool(),
                  type != QOSidebarGroupTypeRecentFolders && type != QOSidebarGroupTypeSearches) << type;
    }
    EXPECT_EQ(s->iconSize(), 18.0);
    EXPECT_TRUE(s->translucentBackground());
    EXPECT_EQ(s->tags().size(), 7);
    // The default tags do not follow the order of the label tags: the one at index 5 comes first.
    EXPECT_EQ(s->tags().first(), QOTags::labelTags().at(5));
    // The stored record is found again under its identifier, with the same values.
    const auto again = QOSidebarSettings::settingsWithIdentifier(s->identifier());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->groups(), s->groups());
}

// A target index counts the list as it was before the group is taken out, and the identifier
// passed is the group's type number.
TEST(SidebarSettings, GroupsMoveShowAndHideAsTheirOperationsSay)
{
    struct Case {
        const char *name;
        std::function<void(QOSidebarSettings &)> op;
        QList<int> order;
    };
    // A group that moves down leaves a gap above its target, so the index drops by one: 1 to index
    // 4 lands at 3, and 2 to index 3 lands at 2, where it already was.
    const Case cases[] = {
        {"position 1 to index 4 lands at 3", [](QOSidebarSettings &s) { s.reorderGroupWithIdentifier(1, 4, false); }, {0, 2, 3, 1, 4, 5, 6}},
        {"to the index after its own: no move", [](QOSidebarSettings &s) { s.reorderGroupWithIdentifier(2, 3, false); }, {0, 1, 2, 3, 4, 5, 6}},
        {"to index 0: first", [](QOSidebarSettings &s) { s.reorderGroupWithIdentifier(5, 0, false); }, {5, 0, 1, 2, 3, 4, 6}},
        {"past the end: last", [](QOSidebarSettings &s) { s.reorderGroupWithIdentifier(0, 99, false); }, {1, 2, 3, 4, 5, 6, 0}},
        {"unknown group: nothing", [](QOSidebarSettings &s) { s.reorderGroupWithIdentifier(42, 0, false); }, {0, 1, 2, 3, 4, 5, 6}},
        {"hiding moves to the end", [](QOSidebarSettings &s) { s.removeGroupWithIdentifier(2); }, {0, 1, 3, 4, 5, 6, 2}},
        {"showing goes before the first hidden",
         [](QOSidebarSettings &s) {
             // Hiding 5, 6 and 1 in turn gives 0 2 3 4 5 6 1. The first hidden group is then 5, so
             // showing 6 puts it between 4 and 5.
             s.removeGroupWithIdentifier(5);
             s.removeGroupWithIdentifier(6);
             s.removeGroupWithIdentifier(1);
             s.addGroupWithIdentifier(6);
         },
         {0, 2, 3, 4, 6, 5, 1}},
    };
    for (const Case &c : cases) {
        // Each case starts from a new record, so the expected orders all count from 0 to 6.
        const auto s = QOSidebarSettings::create();
        c.op(*s);
        EXPECT_EQ(groupTypes(*s), c.order) << c.name;
    }
}

// The record is given the address of a flag and holds it true while expand() stores. Whoever hears
// of the change can thus tell an expanding group from other edits.
TEST(SidebarSettings, ExpandingAGroupStoresOnceWithThePaneFlagRaised)
{
    const auto s = QOSidebarSettings::create();
    bool expanding = false;
    s->setGroupExpanding(&expanding);
    int changes = 0;
    bool raisedDuringStore = false;
    // The handler copies the flag at the moment the notification arrives. True there and false
    // once expand() has returned shows that the flag is raised just around the store.
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kQOSettingsChangedNotification, s.get(), [&](const ZKNotification &) {
        ++changes;
        raisedDuringStore = expanding;
    });
    // The dictionary is taken from the record because expand() looks for it in the list of groups.
    // A type works as an index here, since the groups of a new record stand in type order.
    const QVariantMap folders = s->groups().at(QOSidebarGroupTypeRecentFolders).toMap();
    s->expand(true, folders);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(raisedDuringStore);
    EXPECT_FALSE(expanding);
    EXPECT_TRUE(s->groups().at(QOSidebarGroupTypeRecentFolders).toMap().value(QOSidebarGroupExpandedKey).toBool());
    // Already expanded, or a dictionary that is not in the list: nothing stored.
    s->expand(true, s->groups().at(QOSidebarGroupTypeRecentFolders).toMap());
    s->expand(false, QVariantMap{{QOSidebarGroupTypeKey, 9}});
    // Still the one change from the first call: neither of the two calls above posted another.
    EXPECT_EQ(changes, 1);
}

// As with groups, the index counts the list before the call, with the moved entries still in it.
TEST(SidebarSettings, FavouritesMoveToTheIndexCountedBeforeTheCall)
{
    TestDir d;
    for (const char *n : {"a", "b", "c", "d"})
        d.dir(QString::fromLatin1(n));
    struct Case {
        const char *name;
        QStringList insert;
        qsizetype index;
        QStringList expected;
    };
    // In the first case index 3 is where d stands. Taking a out leaves b c d and turns the index
    // into 2, so a goes in just before d. In the last case both entries are already listed, and
    // they arrive in the order given, not in the order they had.
    const Case cases[] = {
        {"listed before the index: just before the entry that was there", {"a"}, 3, {"b", "c", "a", "d"}},
        {"listed at the index: stays", {"c"}, 2, {"a", "b", "c", "d"}},
        {"listed after the index: moves to it", {"d"}, 1, {"a", "d", "b", "c"}},
        {"new, past the end: appended", {"e"}, 99, {"a", "b", "c", "d", "e"}},
        {"several, in their order", {"d", "a"}, 0, {"d", "a", "b", "c"}},
    };
    // Made apart from the other four because it is in none of the starting lists: it is the new
    // entry of the fourth case.
    d.dir(QStringLiteral("e"));
    for (const Case &c : cases) {
        const auto s = QOSidebarSettings::create();
        QVariantList list;
        for (const char *n : {"a", "b", "c", "d"})
            list << bookmark(d.abs(QString::fromLatin1(n)));
        s->setFavorites(list);
        QVariantList given;
        for (const QString &n : c.insert)
            given << bookmark(d.abs(n));
        s->insertBookmarks(given, c.index, QOSidebarGroupTypeFavorites);
        EXPECT_EQ(paths(s->favorites()), c.expected) << c.name;
        // Any group but favourites and searches: nothing changes.
        const QVariantList before = s->favorites();
        // The index is 0 here, so if this group's bookmarks were taken for favourites, the cases
        // whose entries are not already in front would show it.
        s->insertBookmarks(given, 0, QOSidebarGroupTypeTags);
        EXPECT_EQ(s->favorites(), before) << c.name;
    }
}

// The vanished folder stands in the middle. Among the folders that still exist drop has index 1,
// but in the stored list index 1 is gone, so removing by such a position would take the wrong
// entry.
TEST(SidebarSettings, RemovingAFavouriteTakesTheOneRecordedNotOneByPosition)
{
    TestDir d;
    d.dir(QStringLiteral("keep"));
    d.dir(QStringLiteral("gone"));
    d.dir(QStringLiteral("drop"));
    const auto s = QOSidebarSettings::create();
    // Made while the folder still exists and kept, to name the entry after the folder has been
    // deleted.
    const QVariant gone = bookmark(d.abs(QStringLiteral("gone")));
    s->setFavorites({bookmark(d.abs(QStringLiteral("keep"))), gone, bookmark(d.abs(QStringLiteral("drop")))});
    QDir(d.abs(QStringLiteral("gone"))).removeRecursively();
    s->removeBookmark(bookmark(d.abs(QStringLiteral("drop"))), QOSidebarGroupTypeFavorites);
    // The entry of a deleted folder stays in the list until it is removed by name, and its path
    // can still be read from the bookmark.
    EXPECT_EQ(paths(s->favorites()), (QStringList{"keep", "gone"}));
    // A gone one goes by its own record too.
    s->removeBookmark(gone, QOSidebarGroupTypeFavorites);
    EXPECT_EQ(paths(s->favorites()), (QStringList{"keep"}));
}

// Names are compared without regard to case or colour, and a tag inserted again replaces the one
// listed. A colour follows the name after a line break, as in "Work\n3".
TEST(SidebarSettings, TagsAreTenAtMostAndOneNameIsOneTag)
{
    struct Case {
        const char *name;
        QStringList start;
        QStringList insert;
        qsizetype index;
        QStringList expected;
    };
    const QStringList ten = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
    // With ten tags, a new one at index 0 pushes t9 out. In the second case work is taken out
    // first, so index 2 becomes 1 and the coloured tag lands after home. The spelling given last
    // is the one kept, as C replaces c.
    const Case cases[] = {
        {"an eleventh drops the last", ten, {"new"}, 0, QStringList{"new"} + ten.mid(0, 9)},
        {"a name with a colour replaces it without", {"work", "home"}, {"Work\n3"}, 2, {"home", "Work\n3"}},
        {"the same name in another case moves", {"a", "b", "c"}, {"C"}, 0, {"C", "a", "b"}},
        {"an index past the end is the end", {"a"}, {"b"}, 7, {"a", "b"}},
    };
    for (const Case &c : cases) {
        const auto s = QOSidebarSettings::create();
        s->setTags(c.start);
        s->insertTags(c.insert, c.index);
        EXPECT_EQ(s->tags(), c.expected) << c.name;
    }
    const auto s = QOSidebarSettings::create();
    s->setTags({"Work\n3", "home"});
    // Neither the capitals nor the missing colour keeps this from matching the stored "Work\n3".
    s->removeTag(QStringLiteral("WORK"));
    EXPECT_EQ(s->tags(), (QStringList{"home"}));
}

// The record listens for tags set elsewhere in the process and moves them to the front in the
// order they were posted.
TEST(SidebarSettings, TagsSetInThisProcessComeFirst)
{
    const auto s = QOSidebarSettings::create();
    s->setTags({"a", "b"});
    // b is already listed, so it moves and is not doubled, while new is added. The tag that was
    // not posted, a, follows them.
    ZKNotificationCenter::defaultCenter().post(kQOFileTagsSetNotification, nullptr, {{QStringLiteral("tags"), QStringList{"b", "new"}}});
    EXPECT_EQ(s->tags(), (QStringList{"b", "new", "a"}));
    // An empty list changes nothing.
    ZKNotificationCenter::defaultCenter().post(kQOFileTagsSetNotification, nullptr, {{QStringLiteral("tags"), QStringList{}}});
    EXPECT_EQ(s->tags(), (QStringList{"b", "new", "a"}));
}

TEST(SidebarSettings, IconSizesAreEvenAndTheGroupFontFollowsTheTextFont)
{
    // Each size goes to the nearest even number: 16.5 down to 16, 19.2 up to 20. Halfway between
    // two of them, 17 goes up to 18.
    const std::pair<double, double> sizes[] = {{17.0, 18.0}, {17.9, 18.0}, {16.5, 16.0}, {19.2, 20.0}, {32.0, 32.0}};
    const auto s = QOSidebarSettings::create();
    for (const auto &[given, stored] : sizes) {
        s->setIconSize(given);
        EXPECT_EQ(s->iconSize(), stored) << given;
    }
    QFont f(QStringLiteral("Sans Serif"));
    f.setPointSizeF(13);
    s->setTextFont(f);
    // Two points below the text font's 13, and bold although the text font is not.
    EXPECT_EQ(s->groupTextFont().pointSizeF(), 11.0);
    EXPECT_TRUE(s->groupTextFont().bold());
}

// Devices stand for mount points here: folders of the test, listed as the items manager would.
class SidebarDevices : public ::testing::Test {
protected:
    TestDir d;
    // Makes the folder and describes it. The folder belongs to the fixture's directory, so it
    // stays for the whole test even while its device counts as unmounted.
    ZKFileDescPtr dev(const char *name) { return ZKFileDesc::descNoResolve(d.dir(QString::fromLatin1(name))); }
    // The computer gets a fixed name here, so the expected lists do not depend on what it is
    // called on the machine running the tests.
    static QStringList names(const ZKFileDescList &list)
    {
        QStringList out;
        for (const ZKFileDescPtr &x : list)
            out << (x->isComputer() ? QStringLiteral("Computer") : x->name());
        return out;
    }
    // Replaces the whole device list, so leaving a device out is how a test unmounts it: mount({a,
    // b}) after mount({a, b, c}) takes c away. The computer is put in front each time.
    static void mount(const ZKFileDescList &list)
    {
        QOSidebarItemsManager::sharedManager().setDevices(ZKFileDescList{ZKFileDesc::computer()} + list);
    }
};

TEST_F(SidebarDevices, UnmountedDevicesKeepTheirPlaceAndHiddenOnesStayHidden)
{
    // e exists from the start but is first mounted later on, as a device the record has not met
    // before.
    const ZKFileDescPtr a = dev("a"), b = dev("b"), c = dev("c"), e = dev("e");
    mount({a, b, c});
    const auto s = QOSidebarSettings::create();
    // The first time: every device, in the tracker's order.
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "a", "b", "c"}));
    EXPECT_EQ(s->sortedDevices().size(), 4);

    // The computer holds index 0, so index 1 puts c right behind it.
    s->insertDevices({QOSidebarSettings::deviceIdentifier(c)}, 1);
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "c", "a", "b"}));
    // Unmounted: gone from the list, kept in the order; back at its place when mounted again.
    mount({a, b});
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "a", "b"}));
    mount({a, b, c, e});
    // c returns between the computer and a, where it was put, although the tracker lists it after
    // b. The unknown e goes to the end.
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "c", "a", "b", "e"}));
    // Hidden: listed among the hidden devices only, also when mounted anew.
    s->removeDevice(QOSidebarSettings::deviceIdentifier(a));
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "c", "b", "e"}));
    EXPECT_EQ(names(s->hiddenDevices()), (QStringList{"a"}));
    // a is unmounted and mounted again while hidden, and must not come back as a newly found
    // device.
    mount({b, c, e});
    mount({a, b, c, e});
    EXPECT_EQ(names(s->hiddenDevices()), (QStringList{"a"}));
    s->unremoveDevice(QOSidebarSettings::deviceIdentifier(a));
    // Hiding did not cost a its place either: it is back between c and b.
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "c", "a", "b", "e"}));
    EXPECT_TRUE(s->hiddenDevices().isEmpty());
}

// Index arithmetic at the upper end of the order, where taking entries out first makes the given
// index larger than the list that is left.
TEST_F(SidebarDevices, ShowingHiddenDevicesAtTheEndOfTheOrderStaysInRange)
{
    const ZKFileDescPtr a = dev("a"), b = dev("b"), c = dev("c");
    mount({a, b, c});
    const auto s = QOSidebarSettings::create();
    const QString ia = QOSidebarSettings::deviceIdentifier(a), ib = QOSidebarSettings::deviceIdentifier(b);
    // Hidden devices stay in the stored order, which therefore still has its four entries: the
    // computer, a, b and c.
    s->removeDevice(ia);
    s->removeDevice(ib);
    // The index counts the order as it stands (four entries): the end.
    s->unremoveDevices({ia, ib}, 4);
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "c", "a", "b"}));
    EXPECT_TRUE(s->removedDevices().isEmpty());
    // a is no longer hidden, yet the call still moves it, and an index far past the end means the
    // end.
    s->unremoveDevices({ia}, 1000);
    EXPECT_EQ(names(s->devices()), (QStringList{"Computer", "c", "b", "a"}));
}

// Both the icon size and the tags change between saving and restoring. The size comes back from
// the preset, while the tags stay as they were just before the restore.
TEST(SidebarSettings, PresetsKeepTheTags)
{
    const auto s = QOSidebarSettings::create();
    s->setIconSize(30);
    s->setTags({"preset tag"});
    ASSERT_TRUE(s->saveWithIdentifier(QStringLiteral("Big")));
    s->setIconSize(16);
    s->setTags({"mine"});
    s->restoreWithIdentifier(QStringLiteral("Big"));
    EXPECT_EQ(s->iconSize(), 30.0);
    EXPECT_EQ(s->tags(), (QStringList{"mine"}));
    s->restoreWithIdentifier(QString());
    EXPECT_EQ(s->iconSize(), 18.0);
}

#include "ZKVolume.h"

// Mount tables as the kernel writes them: the devices come in kind order (the root volume,
// internal disks, removable media, network volumes), and a volume unmounted and mounted again
// comes back to the place the user gave it.
TEST(SidebarDevicesFromMountTables, KindOrderAndPlacesAcrossUnmountAndMount)
{
    // Each text is one line of a mount table and ends in a line break, so the tests below can join
    // them in any order. The mount point is the fifth field, and the file system type follows the
    // dash.
    const QByteArray nfs = "40 1 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n";
    const QByteArray usb = "41 1 8:17 / /media/u/USB rw - vfat /dev/sdb1 rw\n";
    const QByteArray data = "42 1 8:3 / /data rw - ext4 /dev/sda3 rw\n";
    const QByteArray root = "43 0 8:2 / / rw - ext4 /dev/sda2 rw\n";
    // The stick is removable whatever this machine's disks say.
    const auto table = [](const QByteArray &text) {
        QList<ZKVolumePtr> out;
        for (const ZKVolumePtr &v : ZKVolumeMgr::parseMountInfo(text)) {
            // The parsed volume is copied so that its ejectable flag can be set without changing
            // the parser's result.
            auto copy = std::make_shared<ZKVolume>(*v);
            copy->ejectable = copy->mountPoint == "/media/u/USB";
            out << copy;
        }
        return out;
    };
    const auto paths = [](const ZKFileDescList &list) {
        QStringList out;
        for (const ZKFileDescPtr &d : list)
            out << (d->isComputer() ? QStringLiteral("Computer") : d->path());
        return out;
    };
    // The lines are joined in the reverse of the expected order, so the order of kinds cannot
    // simply come from the table.
    const ZKFileDescList all = QOSidebarItemsManager::devicesForVolumes(table(nfs + usb + data + root));
    EXPECT_EQ(paths(all), (QStringList{"Computer", "/", "/data", "/media/u/USB", "/mnt/nas"}));

    QOSidebarItemsManager::sharedManager().setDevices(all);
    const auto s = QOSidebarSettings::create();
    // The user puts the network volume first.
    s->insertDevices({QOSidebarSettings::deviceIdentifier(all.last())}, 0);
    EXPECT_EQ(paths(s->devices()), (QStringList{"/mnt/nas", "Computer", "/", "/data", "/media/u/USB"}));
    // The stick's line is missing, which is how an unmounted volume looks. The network volume
    // comes first in this table, but the next one lists it last and it still leads the sidebar.
    QOSidebarItemsManager::sharedManager().setDevices(QOSidebarItemsManager::devicesForVolumes(table(nfs + data + root)));
    EXPECT_EQ(paths(s->devices()), (QStringList{"/mnt/nas", "Computer", "/", "/data"}));
    QOSidebarItemsManager::sharedManager().setDevices(QOSidebarItemsManager::devicesForVolumes(table(root + usb + data + nfs)));
    // The stick is back behind /data, although this table lists it before /data: the record's
    // order decides, not the table's.
    EXPECT_EQ(paths(s->devices()), (QStringList{"/mnt/nas", "Computer", "/", "/data", "/media/u/USB"}));
}
