// The privileged helper over a real socket, with real bundle folders: what it runs and what it
// refuses. The canary bundle leaves a mark whenever its code is loaded; every refused case checks
// that the mark never appears, and one allowed case shows that the mark does appear when the
// canary is installed as it should be.
#include "PrivhelperSession.h"
#include "Unprivileged.h"

#include <QCborMap>
#include <QCborValue>
#include <QtEndian>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Puts the length in front as four big-endian bytes, the header that HelperProcess::next reads
// back: a body of 5 bytes begins 00 00 00 05.
QByteArray lengthPrefixed(const QByteArray &body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

// The default version is the one PluginFolder writes into its version file, so it is accepted; a
// case that wants a refusal passes another.
QByteArray helloFrame(const QString &version = QStringLiteral(OMBRIX_PRIVHELPER_VERSION))
{
    return *ZKPluginFrame{ZKPluginOp::Hello, 0, 0, QVariantMap{{QStringLiteral("version"), version}}}.encode();
}

// The run number goes into the frame itself, and callers repeat it as the first string. The list
// is taken as it is, so a case can send the wrong number of strings.
QByteArray launchFrame(qint64 run, const QVariantList &args)
{
    return *ZKPluginFrame{ZKPluginOp::Launch, run, 0, QVariantMap{{QStringLiteral("args"), args}}}.encode();
}

// A HELLO frame written with Qt's CBOR classes directly, around data the codec would not write.
QByteArray rawHello(const QCborValue &data)
{
    // Everything but the data is an ordinary HELLO, so a refusal can come only from the data
    // passed in.
    QCborMap frame;
    frame.insert(QStringLiteral("op"), QStringLiteral("HELLO"));
    frame.insert(QStringLiteral("run"), 0);
    frame.insert(QStringLiteral("seq"), 0);
    frame.insert(QStringLiteral("data"), data);
    return lengthPrefixed(frame.toCborValue().toCbor());
}

// Nested deeper than the codec allows.
QByteArray deepFrame()
{
    // Each round wraps the previous map in a new one, so 40 rounds around the empty map give 41
    // nested maps, inside the frame's own. Each layer adds only three bytes, about 121 in all,
    // which leaves the depth and not the size as the reason for the refusal.
    QCborMap inner;
    for (int i = 0; i < 40; ++i) {
        QCborMap outer;
        outer.insert(QStringLiteral("d"), inner);
        inner = outer;
    }
    return rawHello(inner);
}

// Holding a value of a type the codec does not know (a CBOR tag of nobody's).
QByteArray unknownTypeFrame()
{
    QCborMap data;
    // The text inside the tag is the correct version, so without the tag this would be an
    // acceptable HELLO.
    data.insert(QStringLiteral("version"), QCborValue(QCborTag(0x5eed), QStringLiteral(OMBRIX_PRIVHELPER_VERSION)));
    return rawHello(data);
}

} // namespace

// The allowed case that gives the refusals below their meaning: the same canary, properly
// installed, does run and does leave its mark.
TEST(Privhelper, RunsAnInstalledBundleAndReportsItFinished)
{
    PluginFolder folder;
    folder.install(QStringLiteral("Oddjobs"));
    HelperProcess helper(folder);
    helper.send(helloFrame());
    // Waits for the helper's own HELLO before launching, so a failed greeting is reported here
    // together with the log and not later as a missing run.
    const auto hello = helper.next();
    ASSERT_TRUE(hello && hello->op == ZKPluginOp::Hello) << helper.log().toStdString();
    helper.send(launchFrame(7, {QStringLiteral("7"), folder.bundle(QStringLiteral("Oddjobs")), QString()}));
    const QList<ZKPluginFrame> frames = helper.serveRun(7, {{QStringLiteral("echo"), QStringLiteral("hi")}});
    // The ASSERT guards the call of last() below, which needs a non-empty list.
    ASSERT_FALSE(frames.isEmpty()) << helper.log().toStdString();
    EXPECT_EQ(frames.last().op, ZKPluginOp::ToolFinished);
    QVariantMap output;
    // A later Output frame replaces an earlier one; the canary puts all its answers into a single
    // frame.
    for (const auto &f : frames)
        if (f.op == ZKPluginOp::Output && f.data)
            output = *f.data;
    EXPECT_EQ(output.value(QStringLiteral("echo")).toString(), QStringLiteral("hi"));
    EXPECT_EQ(output.value(QStringLiteral("canary")).toLongLong(), helper.pid());   // in the helper itself
    EXPECT_EQ(output.value(QStringLiteral("trustedOwner")).toLongLong(), qint64(::getuid()));
    // Its environment is cleared, but the home (and so the trash) is its user's from the password
    // database: root's own, never "/" (where the trash would be /.local/share/Trash).
    const struct passwd *user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(output.value(QStringLiteral("homeTrash")).toString(),
              QDir::cleanPath(QFile::decodeName(user->pw_dir) + QStringLiteral("/.local/share/Trash")));
    EXPECT_TRUE(helper.canaryRan());
    // A helper that has served its run waits for the application to close the socket, so the test
    // hangs up before it asks for the exit status.
    helper.hangUp();
    EXPECT_EQ(helper.exitStatus(), 0);
    EXPECT_TRUE(helper.log().contains(QStringLiteral("caller uid %1, run 7, plug-in Oddjobs.plugin").arg(::getuid())))
        << helper.log().toStdString();
}

TEST(Privhelper, RefusesHostileRequestsWithoutRunningTheirCode)
{
    // One refusal: prepare fills a fresh folder, frames builds the bytes once that folder exists,
    // and logged is a piece of the expected reason. The reason matters, since every refusal ends
    // with the same exit status.
    struct Case {
        const char *what;
        std::function<void(PluginFolder &)> prepare;
        std::function<QByteArray(PluginFolder &)> frames;
        const char *logged;
    };
    auto hello = [](PluginFolder &) { return helloFrame(); };
    auto launch = [](const QString &path) {
        // The path is captured by value because the returned function runs long after launch has
        // returned. A relative path is completed only then, as each case has its own temporary
        // root.
        return [path](PluginFolder &f) {
            const QString p = path.startsWith(QLatin1Char('/')) ? path : f.path(path);
            return helloFrame() + launchFrame(5, {QStringLiteral("5"), p, QString()});
        };
    };
    auto installed = [](PluginFolder &f) { f.install(QStringLiteral("Oddjobs")); };
    // The oversized frame announces 0x7fffffff, or 2147483647 bytes, and sends 64, so it must be
    // refused from the length alone. The dot-dot path begins with the right folder as text but
    // leads out of it, which a mere comparison of the beginning would miss.
    const Case cases[] = {
        {"wrong version", installed, [](PluginFolder &) { return helloFrame(QStringLiteral("0.0-other")); }, "installed"},
        {"oversized frame", installed, [](PluginFolder &) { return QByteArray("\x7f\xff\xff\xff", 4) + QByteArray(64, 'x'); },
         "bad frame"},
        {"nested too deep", installed, [](PluginFolder &) { return deepFrame(); }, "bad frame"},
        {"unknown value type", installed, [](PluginFolder &) { return unknownTypeFrame(); }, "bad frame"},
        {"an operation only plug-ins send", installed,
         [](PluginFolder &) { return *ZKPluginFrame{ZKPluginOp::Output, 5, 0, QVariantMap{}}.encode(); }, "OUTPUT"},
        {"launch before hello", installed,
         [](PluginFolder &f) { return launchFrame(5, {QStringLiteral("5"), f.bundle(QStringLiteral("Oddjobs")), QString()}); },
         "before HELLO"},
        {"two strings", installed,
         [](PluginFolder &f) { return helloFrame() + launchFrame(5, {QStringLiteral("5"), f.bundle(QStringLiteral("Oddjobs"))}); },
         "bad params: 2"},
        {"path outside the folder",
         [](PluginFolder &f) { f.installElsewhere(QStringLiteral("elsewhere/Oddjobs.plugin")); },
         launch(QStringLiteral("elsewhere/Oddjobs.plugin")), "no plug-in that runs as root"},
        {"dot-dot out of the folder",
         [](PluginFolder &f) { f.installElsewhere(QStringLiteral("elsewhere/Oddjobs.plugin")); },
         launch(QStringLiteral("privileged/../elsewhere/Oddjobs.plugin")), "no plug-in that runs as root"},
        {"a bundle that never runs as root", [](PluginFolder &f) { f.install(QStringLiteral("Trash")); },
         launch(QStringLiteral("privileged/Trash.plugin")), "no plug-in that runs as root"},
        {"bundle folder swapped for a link",
         [](PluginFolder &f) {
             // The link's target is a complete bundle with the right owner and modes, so the link
             // itself is all there is to object to.
             f.installElsewhere(QStringLiteral("elsewhere/Oddjobs.plugin"));
             ASSERT_EQ(::symlink(qPrintable(f.path(QStringLiteral("elsewhere/Oddjobs.plugin"))),
                                 qPrintable(f.bundle(QStringLiteral("Oddjobs")))), 0);
         },
         launch(QStringLiteral("privileged/Oddjobs.plugin")), "is a link"},
        {"library swapped for a link",
         [](PluginFolder &f) {
             f.install(QStringLiteral("Oddjobs"));
             f.installElsewhere(QStringLiteral("elsewhere/Oddjobs.plugin"));
             // The library keeps the name Canary, because install renames only the bundle's
             // folder.
             const QString lib = f.bundle(QStringLiteral("Oddjobs")) + QStringLiteral("/Contents/Linux/Canary");
             // symlink fails when the name is taken, so the real library has to go first.
             ASSERT_EQ(::unlink(qPrintable(lib)), 0);
             ASSERT_EQ(::symlink(qPrintable(f.path(QStringLiteral("elsewhere/Oddjobs.plugin/Contents/Linux/Canary"))),
                                 qPrintable(lib)), 0);
         },
         launch(QStringLiteral("privileged/Oddjobs.plugin")), "is a link"},
        {"group-writable library",
         [](PluginFolder &f) {
             f.install(QStringLiteral("Oddjobs"));
             // 0775 differs from the installed 0755 only in the group's write bit.
             ASSERT_EQ(::chmod(qPrintable(f.bundle(QStringLiteral("Oddjobs")) + QStringLiteral("/Contents/Linux/Canary")), 0775), 0);
         },
         launch(QStringLiteral("privileged/Oddjobs.plugin")), "writable by others"},
        {"group-writable folder",
         [](PluginFolder &f) {
             f.install(QStringLiteral("Oddjobs"));
             // The files inside keep their proper modes here. Write permission on a folder is
             // enough to replace what it holds, so the folders on the way must be checked as well.
             ASSERT_EQ(::chmod(qPrintable(f.bundle(QStringLiteral("Oddjobs")) + QStringLiteral("/Contents")), 0775), 0);
         },
         launch(QStringLiteral("privileged/Oddjobs.plugin")), "writable by others"},
        {"a second hello", installed, [&](PluginFolder &f) { return hello(f) + hello(f); }, "bad HELLO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder and a new helper for each case, so nothing a case has spoilt reaches the
        // next.
        PluginFolder folder;
        c.prepare(folder);
        HelperProcess helper(folder);
        helper.send(c.frames(folder));
        // The test's end stays open while it reads and waits, so the exit shows that the helper
        // ended by its own decision and not because the caller hung up.
        helper.drain();
        EXPECT_EQ(helper.exitStatus(), 3) << helper.log().toStdString();
        EXPECT_TRUE(helper.log().contains(QLatin1String(c.logged))) << helper.log().toStdString();
        // Looked at after the exit, when code that had run would already have left its mark.
        EXPECT_FALSE(helper.canaryRan());
    }
}

TEST(Privhelper, StartsOnlyForItsCallerOverASocket)
{
    PluginFolder folder;
    folder.install(QStringLiteral("Oddjobs"));
    // a caller of another uid: its socket says who it is, whatever it claims
    const uid_t expected = ::getuid();
    const QString program = reachableByUnprivileged(QStringLiteral(OMBRIX_PRIVHELPER_TEST_BUILD));
    // The change of user happens in a child process, because the test itself must keep its rights
    // for the parts that follow.
    const int status = statusOfChildProcess([&] {
        // The child's exit codes tell the failures apart: 10 when it could not become another
        // user, 11 when the helper did not refuse as expected, 0 when it did.
        if (!dropToUnprivilegedUser() || ::getuid() == expected)
            return 10;
        HelperProcess helper(folder, expected, HelperProcess::Through::Socket, program);
        helper.send(helloFrame() + launchFrame(5, {QStringLiteral("5"), folder.bundle(QStringLiteral("Oddjobs")), QString()}));
        helper.drain();
        const bool refused = helper.exitStatus() == 3 && helper.log().contains(QLatin1String("not the caller"));
        return refused ? 0 : 11;
    });
    // Only root can switch to another user, so for an ordinary user the child's result says
    // nothing and is not judged.
    if (::getuid() == 0) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // the caller's uid as the helper is told it, but the peer is not its parent process
    {
        // The uid matches here, which leaves the parent check as the one that has to refuse.
        HelperProcess helper(folder, ::getuid(), HelperProcess::Through::Grandchild);
        helper.send(helloFrame());
        helper.drain();
        EXPECT_TRUE(helper.log().contains(QLatin1String("is not our parent"))) << helper.log().toStdString();
    }
    // standard input a pipe: no peer to check
    {
        // No frame is sent, since this refusal comes before anything is read.
        HelperProcess helper(folder, ::getuid(), HelperProcess::Through::Pipe);
        helper.drain();
        EXPECT_EQ(helper.exitStatus(), 3);
        EXPECT_TRUE(helper.log().contains(QLatin1String("not one socket"))) << helper.log().toStdString();
    }
    // a plug-in folder without its version
    {
        PluginFolder bare;
        // The constructor of PluginFolder wrote this file; without it the helper has nothing to
        // compare the HELLO with.
        ASSERT_EQ(::unlink(qPrintable(bare.path(QStringLiteral("privileged/version")))), 0);
        HelperProcess helper(bare);
        helper.send(helloFrame());
        helper.drain();
        EXPECT_EQ(helper.exitStatus(), 3);
        EXPECT_TRUE(helper.log().contains(QLatin1String("no version"))) << helper.log().toStdString();
    }
}

TEST(Privhelper, InstalledBuildRefusesWithoutRootOrPkexecCaller)
{
    // the installed build's own start checks, run as an ordinary user and with a bad PKEXEC_UID
    struct Case {
        // A null pkexecUid stands for an unset variable. The first case uses a well-formed uid, so
        // only the missing root can be the reason; "0x1" shows that nothing but decimal digits is
        // accepted.
        const char *what;
        const char *pkexecUid;
        bool unprivileged;
        const char *logged;
    } cases[] = {
        {"not root", "0", true, "not running as root"},
        {"no caller", nullptr, false, "no numeric PKEXEC_UID"},
        {"caller not a number", "0x1", false, "no numeric PKEXEC_UID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.unprivileged && ::getuid() != 0)
            continue;   // the remaining checks come after the root check
        PluginFolder folder;
        const QString program = c.unprivileged ? reachableByUnprivileged(QStringLiteral(OMBRIX_PRIVHELPER)) : QStringLiteral(OMBRIX_PRIVHELPER);
        // The environment and the user are changed in a child, so neither carries over to the next
        // case or to other tests.
        const int status = statusOfChildProcess([&] {
            if (c.unprivileged && !dropToUnprivilegedUser())
                return 10;
            if (c.pkexecUid)
                ::setenv("PKEXEC_UID", c.pkexecUid, 1);
            else
                ::unsetenv("PKEXEC_UID");
            // The uid and the folder have no effect with this program: HelperProcess passes them
            // on only to the test build. The caller comes from PKEXEC_UID, which the helper
            // inherits from this child's environment.
            HelperProcess helper(folder, 0, HelperProcess::Through::Socket, program);
            helper.drain();
            // 0 needs both the refused status and the expected reason; 11 covers every other
            // outcome, and 10 above means the user could not be changed.
            return helper.exitStatus() == 3 && helper.log().contains(QLatin1String(c.logged)) ? 0 : 11;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
