// The mount table: parsing, the volumes a user sees, and lookups.

#include "ZKFileDesc.h"
#include "ZKVolume.h"

#include <gtest/gtest.h>

// Checks mount table parsing on a fixed text, where every expected value is known, and lookups on
// the running system's own table, where only facts that hold on any machine can be asserted. Both
// cover the same volume objects: the first their parsed fields, the second the path, mount ID and
// space queries.
TEST(ZKVolumeMgr, ParsesMountInfo)
{
    // Seven lines give six volumes: the garbage line is dropped without ending the parse, so the
    // tmpfs line after it becomes vols[5].
    const QByteArray table =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/nonexistent1 rw\n"
        "22 21 0:5 / /proc rw,nosuid - proc proc rw\n"
        "23 21 8:17 / /media/u/My\\040Disk ro,nosuid shared:5 - vfat /dev/nonexistent2 ro\n"
        "24 21 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
        "25 21 8:1 /home /srv/bind rw - ext4 /dev/nonexistent1 rw\n"
        "garbage line\n"
        "26 21 0:41 / /run/user/1000 rw - tmpfs tmpfs rw\n";
    const auto vols = ZKVolumeMgr::parseMountInfo(table);
    // An ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(vols.size(), 6);
    EXPECT_EQ(vols[0]->mountPoint, QByteArray("/"));
    EXPECT_TRUE(vols[0]->userVisible);
    EXPECT_EQ(vols[0]->name, QStringLiteral("File System"));
    EXPECT_FALSE(vols[1]->userVisible) << "proc";
    // The table holds a backslash and 040, which is octal for 32, the space character.
    EXPECT_EQ(vols[2]->mountPoint, QByteArray("/media/u/My Disk")) << "octal escapes";
    EXPECT_TRUE(vols[2]->readOnly);
    EXPECT_EQ(vols[2]->name, QStringLiteral("My Disk"));
    EXPECT_FALSE(vols[2]->caseSensitive());
    EXPECT_TRUE(vols[3]->network);
    EXPECT_TRUE(vols[3]->userVisible);
    // It has device 8:1 like the root volume, but shows the subtree /home.
    EXPECT_FALSE(vols[4]->userVisible) << "a second mount of one device";
    EXPECT_EQ(vols[4]->root, QByteArray("/home"));
    EXPECT_FALSE(vols[5]->userVisible) << "tmpfs under /run";
}

TEST(ZKVolumeMgr, RealTableAnswersLookups)
{
    const auto root = ZKVolumeMgr::volumeForPath(QByteArray("/"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->mountPoint, QByteArray("/"));
    const auto d = ZKFileDesc::descNoResolve(QByteArray("/"));
    ASSERT_TRUE(d->volume());
    EXPECT_NE(d->volumeRefNum(), 0u);
    EXPECT_EQ(ZKVolumeMgr::volumeForMountID(d->volumeRefNum())->mountPoint, QByteArray("/"));
    EXPECT_TRUE(ZKVolumeMgr::isMountPoint(QByteArray("/")));
    quint64 total = 0, freeB = 0, avail = 0;
    EXPECT_TRUE(root->spaceInfo(&total, &freeB, &avail));
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
    EXPECT_EQ(ZKVolume::volumeTotalBytes(QByteArray("/")), total);
}
