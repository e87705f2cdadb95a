/*
 * Runs the launch service against real processes and compares what was started with what was asked
 * for. A fixture builds private application folders and a recorder script; the tests write desktop
 * entries whose Exec points to it, launch through the service, wait, and read the argument lists
 * back from record files. Children run asynchronously, so records are waited for before they are
 * compared. Other tests put a private D-Bus daemon, the gio and xdg-mime tools, or live processes
 * in the recorder's place. The environment variables set here steer both the service in this
 * process and the tools it is compared with.
 */
#include "ZKLaunchServices.h"

#include "ZKFileMetadata.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"
#include "ZKRunningAppManager.h"
#include "TestDir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A fixture of application folders with nothing of the system's in them: $XDG_DATA_HOME,
// two $XDG_DATA_DIRS, $XDG_CONFIG_HOME and one $XDG_CONFIG_DIRS, all below a test folder, and a
// recording program that writes its working folder and argv (NUL separated) to one file per run.
class LaunchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *sub : {"data/applications", "sys1/applications", "sys2/applications", "config", "xdg", "records"})
            d.dir(QString::fromLatin1(sub));
        // The system's MIME database stays visible; its applications do not.
        QFile::link(QStringLiteral("/usr/share/mime"), d.abs(QStringLiteral("sys2/mime")));
        // These variables are process wide and child processes inherit them, so gio, xdg-mime and
        // the recorder see the same folders as the service. In XDG_DATA_DIRS the earlier folder
        // has precedence: an entry in sys1 hides one with the same ID in sys2.
        qputenv("XDG_DATA_HOME", QFile::encodeName(d.abs(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(d.abs(QStringLiteral("sys1")) + u':' + d.abs(QStringLiteral("sys2"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(d.abs(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(d.abs(QStringLiteral("xdg"))));
        // With a desktop name set, desktop-specific mimeapps.list files and the OnlyShowIn and
        // NotShowIn keys could change the answers from one machine to another.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qputenv("OMBRIX_TEST_RECORDS", QFile::encodeName(d.abs(QStringLiteral("records"))));
        // The record is written under a hidden name and renamed once complete: .rec.Ab12Cd becomes
        // recAb12Cd. A rename within one folder is atomic, so a reader never meets half a record.
        // A run without arguments is recorded as one empty argument, because printf uses its
        // format once even then.
        recorder = d.file(QStringLiteral("bin/recorder"),
                          "#!/bin/sh\n"
                          "f=$(mktemp \"$OMBRIX_TEST_RECORDS/.rec.XXXXXX\")\n"
                          "{ pwd; printf '%s\\0' \"$@\"; } > \"$f\"\n"
                          "mv \"$f\" \"$OMBRIX_TEST_RECORDS/$(basename \"$f\" | tr -d .)\"\n");
        d.setMode(QStringLiteral("bin/recorder"), 0755);
        // Has to come after the variables are set: answers kept from an earlier test would belong
        // to that test's folders.
        ZKLaunchServices::invalidate();
    }

    // Writes a minimal entry and returns its path. Name is the file name up to its first dot, so
    // org.example.Viewer.desktop gets Name=org. The text in extra is appended to the same group,
    // and each of its lines needs its own newline.
    QString app(const QString &rel, const QByteArray &exec, const QByteArray &extra = {})
    {
        return d.file(rel, "[Desktop Entry]\nType=Application\nName=" + QFileInfo(rel).baseName().toUtf8() + "\nExec=" + exec + "\n" + extra);
    }

    // The runs recorded so far: working folder, then the arguments.
    QList<QList<QByteArray>> records() const
    {
        QList<QList<QByteArray>> out;
        const QDir dir(d.abs(QStringLiteral("records")));
        for (const QString &name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            // A name with a leading dot is a record still being written.
            if (name.startsWith(u'.'))
                continue;
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray all = f.readAll();
            // Only the first newline separates: what precedes it is the output of pwd, and later
            // ones may belong to an argument. The bytes "/w\n--one\0/a\nb\0" give "/w", "--one"
            // and "/a\nb".
            const qsizetype nl = all.indexOf('\n');
            QList<QByteArray> run{all.left(nl)};
            QList<QByteArray> args = all.mid(nl + 1).split('\0');
            // A NUL ends every argument instead of standing between two, so the split leaves an
            // empty part at the end: "a\0b\0" gives "a", "b" and "".
            args.removeLast();
            run += args;
            out << run;
        }
        // File names come from mktemp and are random, so their order says nothing about the order
        // of the runs. Sorting by content makes the result comparable.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Returns true as soon as at least n runs are complete, false after ten seconds. Events are
    // processed while it waits. The exact number of runs is left to the comparison that follows.
    bool waitForRecords(int n) const
    {
        return QTest::qWaitFor([&] { return records().size() >= n; }, 10000);
    }

    TestDir d;
    QString recorder;
};

// Fixes the element type, so that string literals and QByteArrays can be mixed within one pair of
// braces in the expected lists.
QList<QByteArray> bytes(std::initializer_list<QByteArray> l) { return QList<QByteArray>(l); }

} // namespace

// Covers the three ways an Exec line takes several files: %F passes all paths to one run, %f
// starts one run per file, and %U passes all files to one run as URIs. The order of the selection
// is kept within a run.
TEST_F(LaunchFixture, StartsChildrenWithExactArgvInPath)
{
    // The name holds spaces, quotes, a newline and the byte 0xff, which is not valid UTF-8. It is
    // kept as bytes from here to the comparison, since a detour through QString could change it.
    const QByteArray odd = QFile::encodeName(d.path()) + QByteArray("/docs/a b \"q\"\n\xff.txt");
    d.dir(QStringLiteral("docs"));
    QFile f(QFile::decodeName(odd));
    ::close(::open(odd.constData(), O_CREAT | O_WRONLY, 0644));
    const QByteArray plain = QFile::encodeName(d.file(QStringLiteral("docs/plain.txt"), "x"));
    const QByteArray work = QFile::encodeName(d.dir(QStringLiteral("work dir")));
    const QByteArray rec = QFile::encodeName(recorder);
    // Only this entry has a Path key, with a space in its value; the other two are expected to run
    // in the home folder.
    app(QStringLiteral("data/applications/many.desktop"), rec + " --many %F", "Path=" + work + "\n");
    app(QStringLiteral("data/applications/one.desktop"), rec + " --one %f");
    app(QStringLiteral("data/applications/url.desktop"), rec + " %U");
    const ZKFileDescList items{ZKFileDesc::descNoResolve(plain), ZKFileDesc::descNoResolve(odd)};

    const struct {
        const char *app;
        QList<QList<QByteArray>> expected;
    } cases[] = {
        {"many.desktop", {bytes({work, "--many", plain, odd})}},
        {"one.desktop", {bytes({QFile::encodeName(QDir::homePath()), "--one", odd}), bytes({QFile::encodeName(QDir::homePath()), "--one", plain})}},
        {"url.desktop", {bytes({QFile::encodeName(QDir::homePath()), ZKPathUtilities::fileURIForPath(plain), ZKPathUtilities::fileURIForPath(odd)})}},
    };
    for (const auto &c : cases) {
        // Emptied before every case; otherwise runs of the previous case would count towards the
        // awaited number and spoil the comparison.
        QDir(d.abs(QStringLiteral("records"))).removeRecursively();
        d.dir(QStringLiteral("records"));
        EXPECT_TRUE(ZKLaunchServices::launchDescs(items, QString::fromLatin1(c.app))) << c.app;
        ASSERT_TRUE(waitForRecords(int(c.expected.size()))) << c.app;
        // The case is const, so a copy is sorted. It needs the same order as records(), because
        // the two processes started for %f may finish either way round.
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(records(), expected) << c.app;
    }
}

// A started child stands on its own: its own session, input from /dev/null, none of our other
// descriptors, default signal handling; it is never left a zombie once it ends; and a program that
// cannot run, or a working folder that is not there, is reported as a failure.
TEST_F(LaunchFixture, StartedChildrenAreDetachedAndReaped)
{
    const QString out = d.abs(QStringLiteral("facts"));
    // Takes a descriptor number and an output path. It writes six lines: the target of descriptor
    // 0, whether the given descriptor is open, the session ID (field 6 of stat), its process ID,
    // the mask of ignored signals, and the working folder. The final rename makes the existence of
    // the output file mean that it is complete.
    const QString probe = d.file(QStringLiteral("bin/probe"),
                                 "#!/bin/sh\n"
                                 "{ readlink /proc/$$/fd/0; [ -e /proc/$$/fd/$1 ] && echo leaked || echo closed;\n"
                                 "  cut -d' ' -f6 /proc/$$/stat; echo $$; grep '^SigIgn' /proc/$$/status | tr -d '\\t'; pwd; } > \"$2.tmp\"\n"
                                 "mv \"$2.tmp\" \"$2\"\n");
    d.setMode(QStringLiteral("bin/probe"), 0755);
    // A descriptor of ours that a child must not get (no close-on-exec) and an ignored signal it
    // must not inherit.
    const int ours = ::open("/dev/zero", O_RDONLY);
    // Descriptors 0 to 2 exist in a child anyway, so only a higher number can show a leak.
    ASSERT_GE(ours, 3);
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    const QByteArray work = QFile::encodeName(d.dir(QStringLiteral("work")));
    QString error;
    // The descriptor is still open and SIGPIPE still ignored at this call, which is what gives the
    // probe something to find; both are put back right after it.
    ASSERT_TRUE(ZKLaunchServices::startDetached({QFile::encodeName(probe), QByteArray::number(ours), QFile::encodeName(out)}, work, &error))
        << qPrintable(error);
    ::signal(SIGPIPE, oldPipe);
    ::close(ours);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 10000));
    QFile facts(out);
    ASSERT_TRUE(facts.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = facts.readAll().split('\n');
    // Guards the fixed indexes 0 to 5 used below. The newline at the end of the output adds an
    // empty seventh part.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "/dev/null");
    EXPECT_EQ(lines[1], "closed");
    // A process that starts a session gives it its own process ID, so the two numbers are equal
    // only for a session leader.
    EXPECT_EQ(lines[2], lines[3]);   // the session is its own
    ASSERT_TRUE(lines[4].startsWith("SigIgn:"));
    // The mask is hexadecimal, and signal n has bit n - 1. SIGPIPE is 13 on Linux, so an ignored
    // SIGPIPE would show as 1000, which shifted right by 12 gives 1. The probe strips the tab
    // after the colon, so the digits start at index 7.
    EXPECT_EQ((lines[4].mid(7).toULongLong(nullptr, 16) >> (SIGPIPE - 1)) & 1, 0u);   // SIGPIPE not ignored
    EXPECT_EQ(lines[5], work);
    // Once it ends it is gone, not a zombie of ours.
    const QByteArray stat = "/proc/" + lines[3] + "/stat";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile f(QFile::decodeName(stat));
        // No stat file means that the process has been reaped and its entry is gone.
        if (!f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray all = f.readAll();
        // The state letter follows the program name, which stands in parentheses and may itself
        // contain some; hence the search for the last one. In "123 (probe) S 1" the parenthesis
        // plus 2 is the position of "S".
        return all.mid(all.lastIndexOf(')') + 2, 1) != "Z";
    }, 10000));

    // Every case has a single thing wrong. The file that is not executable has a valid interpreter
    // line and lacks only the mode bit, and the missing folder is paired with the probe, which has
    // already run above.
    const struct {
        const char *what;
        QList<QByteArray> argv;
        QByteArray dir;
    } failures[] = {
        {"no such program", {"/nonexistent/program"}, work},
        {"no such program in PATH", {"ombrix-no-such-program-here"}, work},
        {"not executable", {QFile::encodeName(d.file(QStringLiteral("bin/plain"), "#!/bin/sh\n"))}, work},
        {"no such folder", {QFile::encodeName(probe)}, work + "/missing"},
    };
    for (const auto &c : failures) {
        // Without this, a message left by the previous case would satisfy the check for a
        // non-empty error.
        error.clear();
        EXPECT_FALSE(ZKLaunchServices::startDetached(c.argv, c.dir, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

// No application is named in the first launch, so the default for each item's type is looked up
// and items with the same default share one run. One item without an application makes the result
// false, though the others are still opened.
TEST_F(LaunchFixture, GroupsItemsPerDefaultApplicationAndReportsTheUnopened)
{
    const QByteArray rec = QFile::encodeName(recorder);
    app(QStringLiteral("sys1/applications/text.desktop"), rec + " text %F", "MimeType=text/plain;\n");
    app(QStringLiteral("sys1/applications/image.desktop"), rec + " image %U", "MimeType=image/png;\n");
    const QString a = d.file(QStringLiteral("f/a.txt")), b = d.file(QStringLiteral("f/b.txt"));
    const QString png = d.file(QStringLiteral("f/c.png")), odd = d.file(QStringLiteral("f/d.unknown-kind-xyz"));
    // The second half reads this list straight after launchDescs, without waiting: a failure has
    // to be posted before the call returns.
    QList<ZKNotification> posted;
    ZKObservation obs = ZKNotificationCenter::defaultCenter().addObserver(kLaunchServicesFailedNotification, nullptr,
                                                                           [&](const ZKNotification &n) { posted << n; });

    // The image stands between the two text files, yet a.txt and b.txt must arrive together in one
    // run and in this order.
    EXPECT_FALSE(ZKLaunchServices::launchDescs(ZKFileDesc::pathsToDescs({a, png, b, odd})));
    ASSERT_TRUE(waitForRecords(2));
    const QByteArray home = QFile::encodeName(QDir::homePath());
    // Matches the sorting in records(): the home folder is equal in both runs, so "image" comes
    // before "text".
    EXPECT_EQ(records(), (QList<QList<QByteArray>>{bytes({home, "image", ZKPathUtilities::fileURIForPath(QFile::encodeName(png))}),
                                                   bytes({home, "text", QFile::encodeName(a), QFile::encodeName(b)})}));
    ASSERT_EQ(posted.size(), 1);
    // The notification carries only the items that were not opened, not the whole selection.
    const ZKFileDescList failed = posted[0].userInfo.value(kLaunchServicesFailedNotification_key).value<ZKFileDescList>();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0]->path(), odd);

    // A program that cannot be executed is a failure too.
    posted.clear();
    app(QStringLiteral("data/applications/gone.desktop"), "/nonexistent/program %f");
    EXPECT_FALSE(ZKLaunchServices::launchDescs(ZKFileDesc::pathsToDescs({a}), QStringLiteral("gone.desktop")));
    ASSERT_EQ(posted.size(), 1);
    // The reason has to name the program, so that a user can tell what is missing.
    EXPECT_TRUE(posted[0].userInfo.value(kLaunchServicesFailedReasonKey).toString().contains(QStringLiteral("/nonexistent/program")));
}

TEST_F(LaunchFixture, TerminalEntriesRunInsideTheTerminal)
{
    // A stand-in terminal first in $PATH records what it was asked to run.
    const QString bin = d.dir(QStringLiteral("termbin"));
    QFile::link(recorder, bin + QStringLiteral("/x-terminal-emulator"));
    // Prepended, so that the link is found before an installed terminal. The rest of the path
    // stays, because the recorder needs mktemp, mv and other tools from it.
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    app(QStringLiteral("data/applications/top.desktop"), "top -d 1 %f", "Terminal=true\n");
    const QString f = d.file(QStringLiteral("x.txt"));
    EXPECT_TRUE(ZKLaunchServices::launchDescs(ZKFileDesc::pathsToDescs({f}), QStringLiteral("top.desktop")));
    ASSERT_TRUE(waitForRecords(1));
    // The working folder is dropped by mid(1). The command follows -e as separate arguments, not
    // as one string for a shell to split.
    EXPECT_EQ(records().value(0).mid(1), bytes({"-e", "top", "-d", "1", QFile::encodeName(f)}));
}

namespace {

// Answers org.freedesktop.Application on a private bus and remembers the calls.
class RecordingApplication : public QDBusVirtualObject {
public:
    QList<QDBusMessage> calls;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        calls << message;
        // The empty reply ends the call for a sender that waits for one; returning true tells Qt
        // that the message has been dealt with here.
        connection.send(message.createReply());
        return true;
    }
};

} // namespace

// The bus name is the desktop ID without .desktop, and the object path is the same name with
// slashes for dots: org.example.Viewer is asked at /org/example/Viewer.
TEST_F(LaunchFixture, DBusActivatableEntriesAreAskedOnTheBusWithExecAsFallback)
{
    QProcess daemon;
    // With --nofork the daemon stays the process that QProcess controls and can end. It prints its
    // address on standard output, which has to be read before anything can connect.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 10000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Set before the first launch, so that a session bus looked up from here on is the private one
    // and not that of the logged-in user.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

    // A connection with its own name keeps the service apart from the connection the launcher
    // uses, as two programs would be.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("recording-service"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService(QStringLiteral("org.example.Viewer")));
    RecordingApplication object;
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/example/Viewer"), &object));

    const QByteArray rec = QFile::encodeName(recorder);
    // Both entries ask for activation and differ in whether anyone owns their name on the bus. The
    // words viewer and missing tell in a record which Exec line ran.
    app(QStringLiteral("data/applications/org.example.Viewer.desktop"), rec + " viewer %U", "DBusActivatable=true\n");
    app(QStringLiteral("data/applications/org.example.Missing.desktop"), rec + " missing %U", "DBusActivatable=true\n");
    const QString f = d.file(QStringLiteral("a b.txt"));

    EXPECT_TRUE(ZKLaunchServices::launchDescs(ZKFileDesc::pathsToDescs({f}), QStringLiteral("org.example.Viewer.desktop")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !object.calls.isEmpty(); }, 10000));
    const QDBusMessage call = object.calls[0];
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.Application"));
    EXPECT_EQ(call.member(), QStringLiteral("Open"));
    EXPECT_EQ(call.arguments().value(0).toStringList(), QStringList{QString::fromLatin1(ZKPathUtilities::fileURIForPath(QFile::encodeName(f)))});
    // The call on the bus replaces Exec; running both would open the file twice.
    EXPECT_TRUE(records().isEmpty());

    // No service of that name on the bus: Exec runs instead.
    EXPECT_TRUE(ZKLaunchServices::launchDescs(ZKFileDesc::pathsToDescs({f}), QStringLiteral("org.example.Missing.desktop")));
    ASSERT_TRUE(waitForRecords(1));
    EXPECT_EQ(records().value(0).value(1), QByteArray("missing"));

    // The connection holds a plain pointer to the object, which is a local variable, so it is
    // unregistered before it goes out of scope. The daemon is stopped last, after its client has
    // disconnected.
    service.unregisterObject(QStringLiteral("/org/example/Viewer"));
    QDBusConnection::disconnectFromBus(QStringLiteral("recording-service"));
    daemon.terminate();
    daemon.waitForFinished();
}

// ---- Handlers, compared with GIO and xdg-utils on the same files --------------------------------

namespace {

struct GioAnswer {
    QString defaultId;
    QStringList registered;
};

// Reads the text that "gio mime" prints, guided by its English headings. What follows the first ":
// " of the default line is the ID, and tab-indented lines under the registered heading are
// collected in order. With no output, both fields stay empty.
GioAnswer gioMime(const QString &type)
{
    QProcess p;
    p.start(QStringLiteral("gio"), {QStringLiteral("mime"), type});
    p.waitForFinished(30000);
    GioAnswer a;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    bool inRegistered = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Default application"))) {
            a.defaultId = line.section(QStringLiteral(": "), 1).trimmed();
        } else if (line.startsWith(QLatin1String("Registered applications"))) {
            inRegistered = true;
        } else if (line.startsWith(QLatin1String("Recommended applications")) || line.startsWith(QLatin1String("No "))) {
            // The recommended applications are indented with a tab as well, so collecting has to
            // stop at their heading.
            inRegistered = false;
        } else if (inRegistered && line.startsWith(u'\t')) {
            a.registered << line.trimmed();
        }
    }
    return a;
}

QString xdgMimeDefault(const QString &type)
{
    QProcess p;
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Keeps the order of the entries, which is part of what the tests compare.
QStringList ids(const ZKDesktopEntryList &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e->desktopId();
    return out;
}

} // namespace

TEST_F(LaunchFixture, HandlersEqualGioAndXdgMime)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
        GTEST_FAIL() << "gio, xdg-mime and update-desktop-database are needed (scripts/packages.txt)";
    // The user's folder has no cache (the entries' MimeType counts there); the system folders have one.
    // Every program exists (the recorder) except the ghost's, which no desktop offers.
    const QByteArray rec = QFile::encodeName(recorder);
    // The entries overlap on purpose. gedit.desktop exists in both system folders with different
    // types, ghost.desktop names a program that is not there, and the user's eog.desktop has
    // Hidden=true, which by the desktop entry standard counts as deleting the entry of that ID.
    // vendor/tool.desktop gets the ID vendor-tool.desktop, as a subfolder is joined with a dash.
    app(QStringLiteral("sys1/applications/gedit.desktop"), rec + " gedit %U", "MimeType=text/plain;text/x-csrc;\n");
    app(QStringLiteral("sys1/applications/kate.desktop"), rec + " kate %U", "MimeType=text/plain;\n");
    app(QStringLiteral("sys1/applications/hidden.desktop"), rec + " hidden %U", "MimeType=text/plain;\nNoDisplay=true\n");
    app(QStringLiteral("sys1/applications/ghost.desktop"), "ghost-program-not-installed %U", "MimeType=text/plain;image/png;\n");
    app(QStringLiteral("sys1/applications/gimp.desktop"), rec + " gimp %U", "MimeType=image/png;image/jpeg;\n");
    app(QStringLiteral("sys1/applications/eog.desktop"), rec + " eog %U", "MimeType=image/png;\n");
    app(QStringLiteral("sys2/applications/gedit.desktop"), rec + " gedit-old %U", "MimeType=application/pdf;\n");
    app(QStringLiteral("sys2/applications/evince.desktop"), rec + " evince %U", "MimeType=application/pdf;\n");
    app(QStringLiteral("sys2/applications/vendor/tool.desktop"), rec + " tool %U", "MimeType=application/pdf;text/x-csrc;\n");
    app(QStringLiteral("data/applications/mine.desktop"), rec + " mine %U", "MimeType=image/jpeg;\n");
    app(QStringLiteral("data/applications/eog.desktop"), rec + " eog", "Hidden=true\n");
    // Writes a mimeinfo.cache into all three folders, the user's included. It has to follow the
    // entries, since the cache lists what it finds at that moment.
    for (const char *dir : {"data/applications", "sys1/applications", "sys2/applications"})
        ASSERT_EQ(QProcess::execute(QStringLiteral("update-desktop-database"), {d.abs(QString::fromLatin1(dir))}), 0);
    // missing.desktop has no file, so the choice for text/plain passes on to kate.desktop. The
    // removal of evince.desktop meets the list in sys2, which names the same application first
    // among the defaults for PDF.
    d.file(QStringLiteral("config/mimeapps.list"),
           "# the user's choices\n"
           "[Default Applications]\n"
           "text/plain=missing.desktop;kate.desktop;\n"
           "image/jpeg=mine.desktop\n"
           "[Added Associations]\n"
           "image/png=kate.desktop;\n"
           "[Removed Associations]\n"
           "application/pdf=evince.desktop;\n");
    d.file(QStringLiteral("sys2/applications/mimeapps.list"), "[Default Applications]\napplication/pdf=evince.desktop;vendor-tool.desktop;\n");
    ZKLaunchServices::invalidate();

    // xdg-utils reads less of the rules (the first ID of a default only, no added associations):
    // it is compared where its reading gives the same answer.
    const struct {
        const char *type;
        bool xdgMimeAgrees;
    } types[] = {{"text/plain", false}, {"text/x-csrc", true}, {"image/png", false}, {"image/jpeg", true},
                 {"application/pdf", true}, {"application/x-nothing-here", true}};
    for (const auto &c : types) {
        const QString type = QString::fromLatin1(c.type);
        const GioAnswer gio = gioMime(type);
        const ZKDesktopEntryPtr def = ZKLaunchServices::defaultApplicationForMimeType(type);
        // A type without an application gives a null entry, which becomes an empty string to match
        // the empty answer of the tools. Standard strings are used because gtest prints them
        // readably when a comparison fails.
        const std::string ours = (def ? def->desktopId() : QString()).toStdString();
        EXPECT_EQ(ours, gio.defaultId.toStdString()) << c.type;
        // The joined IDs compare the order as well as the contents.
        EXPECT_EQ(ids(ZKLaunchServices::applicationsForMimeType(type)).join(u' ').toStdString(), gio.registered.join(u' ').toStdString()) << c.type;
        if (c.xdgMimeAgrees)
            EXPECT_EQ(ours, xdgMimeDefault(type).toStdString()) << c.type;
    }

    // A file's own binding comes before its type's default; the Open With list keeps the rest.
    const auto txt = ZKFileDesc::descNoResolve(d.file(QStringLiteral("bound.txt"), "x"));
    ASSERT_TRUE(ZKLaunchServices::setBoundApplication(txt, QStringLiteral("gedit.desktop")));
    EXPECT_EQ(ZKLaunchServices::boundApplication(txt), QStringLiteral("gedit.desktop"));
    EXPECT_EQ(ZKLaunchServices::defaultApplicationForItem(txt)->desktopId(), QStringLiteral("gedit.desktop"));
    // gedit.desktop, the bound application, leads. hidden.desktop is listed in spite of
    // NoDisplay=true, while ghost.desktop is left out because its program is not installed.
    EXPECT_EQ(ZKLaunchServices::applicationURLsForItem(txt),
              (QList<QUrl>{QUrl::fromLocalFile(d.abs(QStringLiteral("sys1/applications/gedit.desktop"))),
                           QUrl::fromLocalFile(d.abs(QStringLiteral("sys1/applications/hidden.desktop"))),
                           QUrl::fromLocalFile(d.abs(QStringLiteral("sys1/applications/kate.desktop")))}));

    // A folder without a cache: its entries' MimeType counts.
    QFile::remove(d.abs(QStringLiteral("data/applications/mimeinfo.cache")));
    app(QStringLiteral("data/applications/late.desktop"), rec + " late %U", "MimeType=image/jpeg;\n");
    ZKLaunchServices::invalidate();
    // Both entries of the user's folder come before gimp.desktop from sys1. late.desktop can only
    // be found by reading the entries themselves, as it was written after the cache was made.
    EXPECT_EQ(ids(ZKLaunchServices::applicationsForMimeType(QStringLiteral("image/jpeg"))),
              (QStringList{QStringLiteral("late.desktop"), QStringLiteral("mine.desktop"), QStringLiteral("gimp.desktop")}));
}

// gimp.desktop starts out under the removed associations for the very type it is to become the
// default of, so a new default has to undo that removal as well.
TEST_F(LaunchFixture, SettingTheDefaultKeepsTheOtherLinesAndAgreesWithGio)
{
    app(QStringLiteral("sys1/applications/gimp.desktop"), QFile::encodeName(recorder) + " gimp %U", "MimeType=image/png;\n");
    app(QStringLiteral("sys1/applications/eog.desktop"), QFile::encodeName(recorder) + " eog %U", "MimeType=image/png;\n");
    const QByteArray before = "# keep me\n"
                              "junk line without equals\n"
                              "[Default Applications]\n"
                              "text/plain=a.desktop;b.desktop;\n"
                              "image/png=eog.desktop;\n"
                              "\n"
                              "[X-Vendor Group]\n"
                              "key=value ; with spaces\n"
                              "[Removed Associations]\n"
                              "image/png=gimp.desktop;other.desktop;\n";
    d.file(QStringLiteral("config/mimeapps.list"), before);
    ZKLaunchServices::invalidate();
    EXPECT_EQ(ZKLaunchServices::defaultApplicationForMimeType(QStringLiteral("image/png"))->desktopId(), QStringLiteral("eog.desktop"));

    ASSERT_TRUE(ZKLaunchServices::setDefaultApplication(QStringLiteral("image/png"), QStringLiteral("gimp.desktop")));
    // Three things change: the default becomes gimp.desktop, gimp.desktop leaves the removed list
    // while other.desktop stays there, and a group of added associations is appended because the
    // file had none. The comment, the junk line and the unknown group stay byte for byte.
    EXPECT_EQ(d.read(QStringLiteral("config/mimeapps.list")),
              QByteArray("# keep me\n"
                         "junk line without equals\n"
                         "[Default Applications]\n"
                         "text/plain=a.desktop;b.desktop;\n"
                         "image/png=gimp.desktop;\n"
                         "\n"
                         "[X-Vendor Group]\n"
                         "key=value ; with spaces\n"
                         "[Removed Associations]\n"
                         "image/png=other.desktop;\n"
                         "\n"
                         "[Added Associations]\n"
                         "image/png=gimp.desktop;\n"));
    // There is no invalidate() in between: setting a default has to be visible to the next lookup
    // by itself.
    EXPECT_EQ(ZKLaunchServices::defaultApplicationForMimeType(QStringLiteral("image/png"))->desktopId(), QStringLiteral("gimp.desktop"));
    // GIO ignores a whole file that has a junk line; without it, it reads what we wrote as we do.
    QByteArray clean = d.read(QStringLiteral("config/mimeapps.list"));
    clean.replace("junk line without equals\n", "");
    d.file(QStringLiteral("config/mimeapps.list"), clean);
    EXPECT_EQ(gioMime(QStringLiteral("image/png")).defaultId.toStdString(), "gimp.desktop");
}

TEST_F(LaunchFixture, RunningApplicationsAreMatchedByTheProgramTheyStart)
{
    // A program reached through $PATH and a symbolic link, a shell script (the interpreter runs
    // with the script as its first argument), and one that is not running.
    const QString program = d.abs(QStringLiteral("bin/mysleep"));
    // A private copy has a path of its own, so a sleep that happens to run elsewhere on the
    // machine cannot be taken for this one.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program));
    const QString bin = d.dir(QStringLiteral("pathbin"));
    QFile::link(program, bin + QStringLiteral("/mysleep-link"));
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    // The read blocks on the pipe that QProcess holds open, which keeps the script alive until it
    // is killed.
    const QString script = d.file(QStringLiteral("bin/script"), "#!/bin/sh\nread line\n");
    const QString idle = d.file(QStringLiteral("bin/idle"), "#!/bin/sh\nexit 0\n");
    for (const char *f : {"bin/script", "bin/idle"})
        d.setMode(QString::fromLatin1(f), 0755);
    const auto binary = ZKLaunchServices::applicationForPath(app(QStringLiteral("data/applications/binary.desktop"), "mysleep-link %F"));
    const auto scripted = ZKLaunchServices::applicationForPath(app(QStringLiteral("data/applications/script.desktop"), QFile::encodeName(script)));
    const auto notRunning = ZKLaunchServices::applicationForPath(app(QStringLiteral("data/applications/idle.desktop"), QFile::encodeName(idle)));
    ASSERT_TRUE(binary && scripted && notRunning);

    QProcess p1, p2;
    // Started by its real path, while the entry names only the link in $PATH; a match needs both
    // to be followed to the same file.
    p1.start(program, {QStringLiteral("600")});
    p2.start(script, {});
    ASSERT_TRUE(p1.waitForStarted() && p2.waitForStarted());
    // The lookup needs both processes alive. They are killed before the check, so a failed
    // expectation leaves nothing running.
    const ZKDesktopEntryList found = ZKRunningAppManager::runningEntries({binary, scripted, notRunning});
    p1.kill();
    p2.kill();
    p1.waitForFinished();
    p2.waitForFinished();
    // This local hides the helper function of the same name, so the IDs are gathered by hand.
    QStringList ids;
    for (const auto &e : found)
        ids << e->desktopId();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("binary.desktop"), QStringLiteral("script.desktop")}));
}
