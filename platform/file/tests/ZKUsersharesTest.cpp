// Folders shared with Samba usershares: which definition files count, and where they are found.

#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKUsershares.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
// Builds Samba usershare definitions in a temporary directory and checks which folders
// ZKUsershares then counts as shared, and which usershare path it reads from a Samba config text.
// The override path is state that outlives a test. This fixture therefore points it at its own
// "usershares" folder on construction and clears it in the destructor, whose body runs while the
// temporary directory still exists. share() writes one well-formed definition; tests that need a
// malformed one write the file themselves.
struct UsershareFolder {
    TestDir t;
    UsershareFolder() { ZKUsershares::setUsersharePathOverride(t.dir("usershares")); }
    ~UsershareFolder() { ZKUsershares::setUsersharePathOverride({}); }
    QString share(const QString &name, const QString &folder)
    {
        return t.file("usershares/" + name, "#VERSION 2\npath=" + folder.toUtf8() + "\ncomment=\nusershare_acl=S-1-1-0:F,\nguest_ok=n\n");
    }
};
} // namespace

TEST(ZKUsershares, OnlyReadableRegularBoundedDefinitionsNameSharedFolders)
{
    UsershareFolder u;
    const QString shared = u.t.dir("shared");
    const QString viaLink = u.t.dir("viaLink");
    const QString huge = u.t.dir("huge");
    const QString garbled = u.t.dir("garbled");
    const QString inSubfolder = u.t.dir("inSubfolder");
    const QString notShared = u.t.dir("notShared");
    u.share("music", shared + "/");                       // a trailing slash is the same folder
    u.t.file("elsewhere/def", "path=" + viaLink.toUtf8() + "\n");
    u.t.link("usershares/linked", u.t.abs("elsewhere/def"));   // a link is no definition
    // The filler alone is as long as the limit, so together with the path line the file is over
    // it, although its path line is well formed.
    u.t.file("usershares/huge", "path=" + huge.toUtf8() + "\n" + QByteArray(ZKUsershares::kMaxDefinitionSize, '#'));
    // The last line holds a path that does not begin with a slash, so it must not be matched to
    // the folder whose name it ends in.
    u.t.file("usershares/garbled", "\xff\xfe\x00path\x01=" + garbled.toUtf8() + "\npath=relative/" + garbled.toUtf8());
    u.t.file("usershares/sub/def", "path=" + inSubfolder.toUtf8() + "\n");

    // The temporary directory itself is listed because it is the parent of a shared folder:
    // sharing must not spread upwards. The null string must answer false too.
    const struct { QString folder; bool shared; } cases[] = {
        {shared, true}, {viaLink, false}, {huge, false}, {garbled, false}, {inSubfolder, false}, {notShared, false},
        {u.t.path(), false}, {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZKUsershares::isSharedPath(c.folder), c.shared) << c.folder.toStdString();
    EXPECT_TRUE(ZKUsershares::isSharedDirectory(ZKFileDesc::descNoResolve(shared)));
    EXPECT_FALSE(ZKUsershares::isSharedDirectory(nullptr));

    // A link to a shared folder is that folder.
    u.t.link("toShared", shared);
    EXPECT_TRUE(ZKUsershares::isSharedPath(u.t.abs("toShared")));
}

TEST(ZKUsershares, NoUsershareFolderSharesNothing)
{
    TestDir t;
    const QString folder = t.dir("folder");
    // This path is never created. Without the fixture, the override has to be cleared by hand at
    // the end, and EXPECT lets the test reach that line even when the check fails.
    ZKUsershares::setUsersharePathOverride(t.abs("missing"));
    EXPECT_FALSE(ZKUsershares::isSharedPath(folder));
    ZKUsershares::setUsersharePathOverride({});
}

TEST(ZKUsershares, AnUnreadableDefinitionIsIgnored)
{
    UsershareFolder u;
    const QString folder = u.t.dir("folder");
    u.share("private", folder);
    u.t.setMode("usershares/private", 0600);
    // Both directories are opened to everyone, so that the 0600 mode of the definition is what
    // keeps the other user out.
    u.t.setMode("usershares", 0755);
    u.t.setMode("", 0755);
    EXPECT_TRUE(ZKUsershares::isSharedPath(folder));   // its owner reads it
    runAsUnprivileged([&] {
        ZKUsershares::setUsersharePathOverride(u.t.abs("usershares"));
        EXPECT_FALSE(ZKUsershares::isSharedPath(folder));
    });
}

TEST(ZKUsershares, TheUsersharePathComesFromTheGlobalSection)
{
    // Keys before the first section count as global, those under another section do not, and lines
    // starting with # or ; are skipped. Section and key match in any case, and a run of blanks
    // inside the key equals one blank.
    const struct { const char *config; const char *path; } cases[] = {
        {"[global]\n   usershare path = /srv/shares\n", "/srv/shares"},
        {"usershare path=/top\n[homes]\nusershare path = /not/global\n", "/top"},
        {"[global]\n# usershare path = /commented\n;usershare path = /also\n", ""},
        {"[printers]\nusershare path = /printers\n", ""},
        {"[GLOBAL]\nUsershare   Path = /upper\n", "/upper"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZKUsershares::usersharePathFromConfig(c.config), QString::fromUtf8(c.path)) << c.config;
}
