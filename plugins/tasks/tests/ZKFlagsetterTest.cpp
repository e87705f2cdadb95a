/*
 * Runs the Flagsetter task bundle and reads the resulting modes, owners, access-control lists and
 * hidden list back from the file system. One test spreads a folder's attributes over its contents
 * with commands 2 and 3; the other sets single attributes on listed targets with command 1. A run
 * that succeeds sends no output at all, so an empty output list is the sign of success and a
 * single message the sign of failure. The cases of a test work on the same files one after
 * another, so their order decides the state checked at the end.
 */
#include "TaskBundleRun.h"
#include "TestDir.h"

#include <QFile>
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds the command and the targets to a copy of the extra parameters; insert() replaces, so these
// two win over equal keys in `more`.
QVariantMap command(int id, const QStringList &targets, QVariantMap more = {})
{
    QVariantList urls;
    for (const QString &t : targets)
        urls << QUrl::fromLocalFile(t);
    more.insert(kZKPluginKey_commandID, id);
    more.insert(kZKPluginKey_fileURLs, urls);
    return more;
}

// Uses lstat so that a link is described itself, not what it points to.
struct stat lstatOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st;
}

} // namespace

TEST(Flagsetter, FolderAttributesReachItsContentsButNothingALinkPointsTo)
{
    TestDir t;
    const QString outside = t.file("outside/secret", "keep");
    t.setMode("outside/secret", 0600);
    t.file("tree/a.txt", "a");
    t.file("tree/sub/b.txt", "b");
    t.link("tree/sub/secret-link", outside);
    t.link("tree/outside-link", t.abs("outside"));
    // Differs from the usual modes of new files and folders, so the contents can match it only if
    // the task changed them.
    t.setMode("tree", 0775);
    // Only root may give files away. With another owner on the folder, the owner check below
    // proves a change; otherwise everything belongs to the test's user already.
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(t.abs("tree")).constData(), 65534, 65534), 0);
    const struct stat before = lstatOf(outside);
    const mode_t outsideFolder = lstatOf(t.abs("outside")).st_mode;
    for (int id : {2, 3}) {
        SCOPED_TRACE(id);
        TaskBundleRun r;
        r.start(QStringLiteral("Flagsetter"), command(id, {t.abs("tree")}));
        ASSERT_TRUE(r.finish());
        EXPECT_TRUE(r.outputs.isEmpty()) << r.joined(kZKPluginKey_error).toStdString();
        for (const char *item : {"tree/a.txt", "tree/sub", "tree/sub/b.txt"}) {
            // The mode is taken over whole: even the plain file a.txt gets the execute bits of
            // 0775.
            EXPECT_EQ(lstatOf(t.abs(item)).st_mode & 07777, 0775u) << item;
            EXPECT_EQ(lstatOf(t.abs(item)).st_uid, lstatOf(t.abs("tree")).st_uid) << item;
        }
        // Both links lead here, one straight to the file and one through its folder, so following
        // either would show in mode or owner.
        const struct stat after = lstatOf(outside);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(lstatOf(t.abs("outside")).st_mode, outsideFolder);
    }
}

TEST(Flagsetter, SetsOneAttributeOnEveryTargetAndReportsTheFirstFailure)
{
    TestDir t;
    const QString a = t.file("f/a", "a"), b = t.file("f/b", "b");
    const QString missing = t.abs("f/missing");
    // The order matters: the access-control list is set on f/a after the permissions. The value
    // 0x10000 | 0640 is 0x101a0, whose low 16 bits, 0x01a0, are 0640 again.
    const struct {
        const char *name;
        QVariantMap parameters;
        bool error;
    } cases[] = {
        {"hidden", command(1, {a, b}, {{"key_fileAttributeID", 5}, {"key_fileAttributeValue", true}}), false},
        {"permissions, a missing target among them",
         command(1, {a, missing, b}, {{"key_fileAttributeID", 17}, {"key_fileAttributeValue", 0x10000 | 0640}}), true},
        {"access-control list", command(1, {a}, {{"key_fileAttributeID", 22}, {"key_fileAttributeValue", "u::rw-,u:65534:r--,g::r--,m::r--,o::---"}}), false},
        {"bad access-control list", command(1, {a}, {{"key_fileAttributeID", 22}, {"key_fileAttributeValue", "nonsense"}}), true},
        {"an attribute Linux has no place for", command(1, {a}, {{"key_fileAttributeID", 3}, {"key_fileAttributeValue", 1}}), true},
        {"an unknown attribute", command(1, {a}, {{"key_fileAttributeID", 99}, {"key_fileAttributeValue", 1}}), true},
        {"hidden without a value", command(1, {a}, {{"key_fileAttributeID", 5}}), true},
        {"no targets", {{kZKPluginKey_commandID, 1}, {"key_fileAttributeID", 5}, {"key_fileAttributeValue", true}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskBundleRun r;
        r.start(QStringLiteral("Flagsetter"), c.parameters);
        ASSERT_TRUE(r.finish());
        if (!c.error) {
            EXPECT_TRUE(r.outputs.isEmpty()) << r.joined(kZKPluginKey_error).toStdString();
            continue;
        }
        // one failure message: the parameters and the first error
        ASSERT_EQ(r.outputs.size(), 1);
        EXPECT_FALSE(r.outputs[0].value(kZKPluginKey_error).toString().isEmpty());
        // The request's parameters come back with the error, so the receiver can tell which
        // attribute failed.
        EXPECT_EQ(r.outputs[0].value("key_fileAttributeID"), c.parameters.value("key_fileAttributeID"));
        EXPECT_FALSE(r.outputs[0].contains(kZKPluginKey_done));
    }
    // hidden is a line in the folder's list; the items keep their names
    EXPECT_EQ(t.read("f/.hidden"), "a\nb\n");
    EXPECT_TRUE(t.exists("f/a"));
    // the permissions reached the item past the missing one, low 16 bits only (the first one's
    // mode changed again with its access-control list)
    EXPECT_EQ(lstatOf(b).st_mode & 07777, 0640u);
    acl_t acl = acl_get_file(QFile::encodeName(a).constData(), ACL_TYPE_ACCESS);
    ASSERT_NE(acl, nullptr);
    // Numeric ids keep 65534 as a number; otherwise the system's name for that user would be
    // printed. The text and the list are both allocated by the library and each needs its own
    // acl_free.
    char *text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    EXPECT_TRUE(QByteArray(text).contains("user:65534:r--")) << text;
    acl_free(text);
    acl_free(acl);

    TaskBundleRun unhide;
    unhide.start(QStringLiteral("Flagsetter"), command(1, {a}, {{"key_fileAttributeID", 5}, {"key_fileAttributeValue", false}}));
    ASSERT_TRUE(unhide.finish());
    // Only the line of f/a goes; f/b stays hidden, so the list is edited rather than removed.
    EXPECT_EQ(t.read("f/.hidden"), "b\n");
}
