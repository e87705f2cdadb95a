/*
 * Runs ZKFolderAttributes::applyToContents on real folder trees and reads the outcome back from
 * the file system. The helpers fetch modes, owners and ACLs; each test builds its own TestDir,
 * sets attributes that differ between the folder and its contents, makes the call and compares.
 * The second argument is false where modes and owners are checked and true where ACLs are. Owner
 * checks run only as root, while the error test drops to an unprivileged user.
 */
#include "ZKFolderAttributes.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QFile>
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a link is described itself, not its target. If the call fails, the test is
// marked failed but goes on with a zeroed struct.
struct stat lstatOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// The mask 07777 keeps the set-id and sticky bits next to the permissions, so a stray one of those
// also breaks a comparison.
mode_t modeOf(const QString &path)
{
    return lstatOf(path).st_mode & 07777;
}

// Numeric ids make a named entry read "user:65534:…" whether or not the system has a name for that
// id. The text is copied into the QByteArray before acl_free releases it.
QByteArray aclText(const QString &path, acl_type_t type)
{
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), type);
    if (!acl)
        return "error";
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const QByteArray out(text ? text : "");
    acl_free(text);
    acl_free(acl);
    return out;
}

// A failed ASSERT here leaves this helper, not the test that called it, so the test carries on
// with the ACL unset.
void setAcl(const QString &path, acl_type_t type, const char *text)
{
    acl_t acl = acl_from_text(text);
    ASSERT_NE(acl, nullptr);
    ASSERT_EQ(acl_set_file(QFile::encodeName(path).constData(), type, acl), 0) << text;
    acl_free(acl);
}

} // namespace

TEST(ZKFolderAttributes, ItemsTakeTheFoldersModeAndOwnersAndNothingOutsideIsTouched)
{
    TestDir t;
    const QString outsideFile = t.file("outside/secret", "keep");
    t.file("outside/dir/inner", "keep");
    // The modes outside differ from the folder's later 0751, so a change made through one of the
    // links would show.
    t.setMode("outside/secret", 0604);
    t.setMode("outside/dir/inner", 0640);
    t.file("folder/a.txt", "a");
    t.file("folder/sub/deep/b.sh", "b");
    t.setMode("folder/sub/deep", 0700);
    t.link("folder/to-secret", t.abs("outside/secret"));
    t.link("folder/sub/to-dir", t.abs("outside/dir"));
    t.setMode("folder", 0751);
    const bool root = ::geteuid() == 0;
    if (root)   // the owners only root can give
        ASSERT_EQ(::chown(QFile::encodeName(t.abs("folder")).constData(), 65534, 65534), 0);
    const struct stat outsideBefore = lstatOf(outsideFile);

    QByteArray failed;
    ASSERT_EQ(ZKFolderAttributes::applyToContents(QFile::encodeName(t.abs("folder")), false, &failed), 0) << failed.constData();
    for (const char *item : {"folder/a.txt", "folder/sub", "folder/sub/deep", "folder/sub/deep/b.sh"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(modeOf(t.abs(item)), 0751u);
        if (root) {
            EXPECT_EQ(lstatOf(t.abs(item)).st_uid, 65534u);
            EXPECT_EQ(lstatOf(t.abs(item)).st_gid, 65534u);
        }
    }
    // the links themselves get the owners, their targets nothing
    EXPECT_TRUE(S_ISLNK(lstatOf(t.abs("folder/to-secret")).st_mode));
    if (root)
        EXPECT_EQ(lstatOf(t.abs("folder/to-secret")).st_uid, 65534u);
    const struct stat outsideAfter = lstatOf(outsideFile);
    EXPECT_EQ(outsideAfter.st_mode, outsideBefore.st_mode);
    EXPECT_EQ(outsideAfter.st_uid, outsideBefore.st_uid);
    // No link points at "outside" itself, so its mode serves as the expected value for the linked
    // folder "outside/dir".
    EXPECT_EQ(modeOf(t.abs("outside/dir")), modeOf(t.abs("outside")));
    EXPECT_EQ(modeOf(t.abs("outside/dir/inner")), 0640u);
}

TEST(ZKFolderAttributes, ATargetThatIsALinkIsRefused)
{
    TestDir t;
    t.file("real/a", "a");
    t.setMode("real/a", 0600);
    t.setMode("real", 0755);
    t.link("link", t.abs("real"));
    EXPECT_LT(ZKFolderAttributes::applyToContents(QFile::encodeName(t.abs("link")), false), 0);
    // Had the link been followed, the file would have taken the 0755 of "real" in place of its own
    // 0600.
    EXPECT_EQ(modeOf(t.abs("real/a")), 0600u);
}

TEST(ZKFolderAttributes, ACLsGoToFoldersAsTheyAreAndToFilesFromTheDefault)
{
    TestDir t;
    t.file("withDefault/file", "f");
    t.dir("withDefault/sub");
    t.file("accessOnly/file", "f");
    // The same user gets r-x in the access ACL and rw- in the default one, so the checks can tell
    // which of the two an item received.
    setAcl(t.abs("withDefault"), ACL_TYPE_ACCESS, "u::rwx,u:65534:r-x,g::r-x,m::r-x,o::---");
    setAcl(t.abs("withDefault"), ACL_TYPE_DEFAULT, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---");
    setAcl(t.abs("accessOnly"), ACL_TYPE_ACCESS, "u::rwx,u:65534:rwx,g::---,m::rwx,o::---");

    ASSERT_EQ(ZKFolderAttributes::applyToContents(QFile::encodeName(t.abs("withDefault")), true), 0);
    EXPECT_EQ(aclText(t.abs("withDefault/sub"), ACL_TYPE_ACCESS), aclText(t.abs("withDefault"), ACL_TYPE_ACCESS));
    EXPECT_EQ(aclText(t.abs("withDefault/sub"), ACL_TYPE_DEFAULT), aclText(t.abs("withDefault"), ACL_TYPE_DEFAULT));
    // the file's mode is the folder's, so the mask follows it; the named entry is the default's
    EXPECT_TRUE(aclText(t.abs("withDefault/file"), ACL_TYPE_ACCESS).contains("user:65534:rw-"));

    // Without a default ACL on the folder, the file is expected to get the folder's access ACL
    // unchanged.
    ASSERT_EQ(ZKFolderAttributes::applyToContents(QFile::encodeName(t.abs("accessOnly")), true), 0);
    EXPECT_EQ(aclText(t.abs("accessOnly/file"), ACL_TYPE_ACCESS), aclText(t.abs("accessOnly"), ACL_TYPE_ACCESS));
}

TEST(ZKFolderAttributes, ARefusedItemEndsTheWalkWithItsError)
{
    TestDir t;
    t.dir("base");
    // Open to everyone, because the unprivileged user has to create its folders in here.
    t.setMode("base", 0777);
    const QByteArray base = QFile::encodeName(t.abs("base"));
    runAsUnprivileged([&] {
        // made by the unprivileged user: a folder it shut itself out of
        ASSERT_EQ(::mkdir((base + "/folder").constData(), 0755), 0);
        ASSERT_EQ(::mkdir((base + "/folder/closed").constData(), 0755), 0);
        ASSERT_EQ(::mkdir((base + "/folder/closed/inner").constData(), 0755), 0);
        // Must follow the creation of "inner", which mode 0 would prevent. Root would pass over
        // these mode bits, hence the unprivileged run.
        ASSERT_EQ(::chmod((base + "/folder/closed").constData(), 0), 0);
        QByteArray failed;
        const int r = ZKFolderAttributes::applyToContents(base + "/folder", false, &failed);
        EXPECT_EQ(r, -EACCES);
        EXPECT_EQ(failed, base + "/folder/closed");
        ::chmod((base + "/folder/closed").constData(), 0755);
    });
}
