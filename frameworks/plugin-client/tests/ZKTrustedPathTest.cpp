/*
 * Checks ZKTrustedPath on real files laid out through TestDir. The first test runs open() over a
 * table of paths and requires that it gives either a descriptor or a reason; the second has
 * trustedTool() resolve links and judge what they lead to. The uids used depend on whether the
 * tests run as root.
 */
#include "ZKTrustedPath.h"
#include "TestDir.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(ZKTrustedPath, OpensOnlyWhatNobodyButItsTrustedOwnersCouldHaveChanged)
{
    TestDir t;
    const uid_t me = ::geteuid();
    t.file("ok/lib.so", "x");
    t.file("groupWritable/lib.so", "x");
    t.setMode("groupWritable/lib.so", 0664);
    t.file("openFolder/lib.so", "x");
    t.setMode("openFolder", 0777);
    t.file("real/lib.so", "x");
    t.link("viaLink", t.abs("real"));
    t.dir("folderOnly");
    const QByteArray root = QFile::encodeName(t.path());
    // a file of someone else: another user's when the tests run as root, else one nobody trusts
    const QByteArray foreign = QFile::encodeName(t.file("foreign/lib.so", "x"));
    uid_t trusted = me;
    if (me == 0)
        ASSERT_EQ(::chown(foreign.constData(), 65534, 65534), 0);
    // Each refused row is meant to have one thing wrong with it, so a failure points at one rule.
    const struct {
        const char *name;
        QByteArray path;
        bool opens;
    } cases[] = {
        {"plain file in plain folders", root + "/ok/lib.so", true},
        {"file writable by its group", root + "/groupWritable/lib.so", false},
        {"folder writable by others", root + "/openFolder/lib.so", false},
        {"a link on the way", root + "/viaLink/lib.so", false},
        {"a folder at the end", root + "/folderOnly", false},
        {"missing", root + "/ok/none.so", false},
        {"dot-dot", root + "/ok/../ok/lib.so", false},
        {"relative", "ok/lib.so", false},
        {"double slash", root + "//ok/lib.so", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared afresh for each case, so that a reason left by an earlier refusal cannot make a
        // later success look wrong.
        QString why;
        const int fd = ZKTrustedPath::open(c.path, trusted, &why);
        EXPECT_EQ(fd >= 0, c.opens) << why.toStdString();
        EXPECT_EQ(why.isEmpty(), c.opens);
        if (fd >= 0)
            ::close(fd);
    }
    QString why;
    // The uid passed differs from the file's owner either way: as root, the file belongs to 65534
    // and 12345 is passed; otherwise the file is the tester's own and 0 is passed.
    const uid_t stranger = me == 0 ? 12345 : 0;
    EXPECT_LT(ZKTrustedPath::open(me == 0 ? foreign : root + "/ok/lib.so", stranger, &why), 0);
    EXPECT_TRUE(why.contains(QStringLiteral("owned by")));
}

TEST(ZKTrustedPath, AToolIsResolvedThroughItsLinksAndThenChecked)
{
    TestDir t;
    // the system's shell: root's, wherever its links lead
    const QByteArray sh = ZKTrustedPath::trustedTool("/bin/sh", 0);
    ASSERT_FALSE(sh.isEmpty());
    EXPECT_TRUE(sh.startsWith('/'));
    struct stat st;
    // lstat() does not follow a link, so the S_ISREG check fails if the result is itself still a
    // link.
    ASSERT_EQ(::lstat(sh.constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // a link of anyone's to it is as good as the shell itself; a copy writable by others is not
    t.link("my-sh", QStringLiteral("/bin/sh"));
    EXPECT_EQ(ZKTrustedPath::trustedTool(QFile::encodeName(t.abs("my-sh")), 0), sh);
    t.file("tool", "#!/bin/sh\n");
    t.setMode("tool", 0777);
    QString why;
    // The owner is the uid passed here, so only the 0777 mode is left to refuse it.
    EXPECT_TRUE(ZKTrustedPath::trustedTool(QFile::encodeName(t.abs("tool")), ::geteuid(), &why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(ZKTrustedPath::trustedTool("relative/tool", 0).isEmpty());
}
