// Opening folders in a terminal: the argument vectors of the known terminals, a recording fake
// terminal started for real (folders with blanks, quotes and a leading dash arrive as one
// argument and as the working folder), the first four distinct folders, and the fallback to
// Ombrix's own terminal.

#include "TestDir.h"
#include "ZKTerminalMgr.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Argument vectors are compared as bytes, the form in which the manager builds them.
QList<QByteArray> bytes(const QStringList &list)
{
    QList<QByteArray> out;
    for (const QString &s : list)
        out << s.toUtf8();
    return out;
}

// Both lists grow together: argvs[i] and dirs[i] describe the same start.
struct StarterRecord {
    QList<QList<QByteArray>> argvs;
    QList<QByteArray> dirs;
};

// Puts a recorder in place of the real process start. Returning true reports success to the
// manager. The shared instance keeps the lambda, which holds only a pointer, so the record must
// live until the starter is reset.
void recordStarts(StarterRecord *record)
{
    ZKTerminalMgr::sharedInstance().setStarterForTesting([record](const QList<QByteArray> &argv, const QByteArray &dir, QString *) {
        record->argvs << argv;
        record->dirs << dir;
        return true;
    });
}
} // namespace

TEST(TerminalMgr, KnownTerminalsGetTheirFolderAndTabOrWindowOptions)
{
    // Behaviours 0 to 2 ask for a tab and 3 for a window; terminals listed without such an option
    // simply ignore it. A full path is recognised by its last part and kept as argv[0]. xterm and
    // unknown programs get no folder option and depend on the working folder alone. The blank in
    // "/w d" shows that the folder stays one argument.
    const struct {
        const char *terminal;
        int behaviour;
        QStringList argv;
    } cases[] = {
        {"/usr/bin/gnome-terminal", 0, {"/usr/bin/gnome-terminal", "--tab", "--working-directory", "/w d"}},
        {"/usr/bin/gnome-terminal", 3, {"/usr/bin/gnome-terminal", "--window", "--working-directory", "/w d"}},
        {"konsole", 2, {"konsole", "--new-tab", "--workdir", "/w d"}},
        {"konsole", 3, {"konsole", "--workdir", "/w d"}},
        {"xfce4-terminal", 1, {"xfce4-terminal", "--tab", "--working-directory", "/w d"}},
        {"kitty", 0, {"kitty", "--directory", "/w d"}},
        {"alacritty", 3, {"alacritty", "--working-directory", "/w d"}},
        {"foot", 0, {"foot", "--working-directory", "/w d"}},
        {"xterm", 0, {"xterm"}},
        {"/opt/unknown-term", 3, {"/opt/unknown-term"}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(std::string(t.terminal) + " " + std::to_string(t.behaviour));
        // The terminal is passed as a list because a configured command can bring arguments of its
        // own.
        EXPECT_EQ(ZKTerminalMgr::terminalCommand({t.terminal}, "/w d", t.behaviour), bytes(t.argv));
    }
    // Without a folder no folder option is given.
    EXPECT_EQ(ZKTerminalMgr::terminalCommand({"foot"}, {}, 0), bytes({"foot"}));
}

TEST(TerminalMgr, AFakeTerminalGetsEachFolderAsOneArgumentAndAsItsWorkingFolder)
{
    TestDir d;
    // A recording terminal named like a known one: it writes its arguments (one per line, NUL
    // ended) and its working folder.
    const QString terminal = d.file(QStringLiteral("bin/xfce4-terminal"),
                                    "#!/bin/sh\nout=\"$RECORD_DIR/$$\"\n"
                                    "{ pwd; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$out.tmp\"\nmv \"$out.tmp\" \"$out.rec\"\n");
    ::chmod(QFile::encodeName(terminal).constData(), 0755);
    const QString records = d.dir(QStringLiteral("records"));
    // The script inherits this variable. It names its record after its process id, so three
    // terminals do not overwrite each other, and renames it from .tmp to .rec when done, so
    // counting *.rec sees only complete records.
    qputenv("RECORD_DIR", QFile::encodeName(records));
    ZKUserDefaults::standardUserDefaults().setObject(kTerminalApplicationPathKey, terminal);
    // Behaviour 3 is the source of the "--window" expected below.
    ZKUserDefaults::standardUserDefaults().setInteger(kOpenInTerminalBehaviorKey, 3);

    // Each name would change if a shell got hold of it: the blank would split it, the quotes would
    // vanish and $HOME would be expanded. The leading dash could be taken for an option.
    const QStringList folders = {d.dir(QStringLiteral("with blank")), d.dir(QStringLiteral("quote\"s 'and' $HOME")),
                                 d.dir(QStringLiteral("-dash"))};
    ZKFileDescList descs;
    for (const QString &f : folders)
        descs << ZKFileDesc::descNoResolve(f);
    ZKTerminalMgr::sharedInstance().showInTerminal(descs);

    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(records).entryList({QStringLiteral("*.rec")}).size() == 3; }, 30000));
    QStringList seenFolders;
    for (const QString &name : QDir(records).entryList({QStringLiteral("*.rec")})) {
        QFile f(records + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The first line is the output of pwd without its line end; everything after it is the
        // arguments, each ended by a NUL.
        const QByteArray cwd = f.readLine().chopped(1);
        const QList<QByteArray> args = f.readAll().split('\0');
        ASSERT_EQ(args.size(), 4);   // three arguments and the empty rest after the last NUL
        EXPECT_EQ(args[0], "--window");
        EXPECT_EQ(args[1], "--working-directory");
        EXPECT_EQ(args[2], cwd);
        seenFolders << QString::fromUtf8(args[2]);
    }
    // The terminals run at the same time and their records are listed by process id, so the order
    // says nothing and both lists are sorted.
    seenFolders.sort();
    QStringList expected = folders;
    expected.sort();
    EXPECT_EQ(seenFolders, expected);
    qunsetenv("RECORD_DIR");
}

TEST(TerminalMgr, OnlyTheFirstFourDistinctFoldersOpenAndFilesOpenTheirFolder)
{
    TestDir d;
    // The recorder keeps this script from being run, but the file must exist and be executable, or
    // the setting would not count as a terminal.
    const QString terminal = d.file(QStringLiteral("bin/foot"), "#!/bin/sh\n");
    ::chmod(QFile::encodeName(terminal).constData(), 0755);
    ZKUserDefaults::standardUserDefaults().setObject(kTerminalApplicationPathKey, terminal);
    StarterRecord record;
    recordStarts(&record);

    const QString a = d.dir(QStringLiteral("a")), b = d.dir(QStringLiteral("b")), file = d.file(QStringLiteral("b/f.txt"));
    ZKFileDescList descs;
    // The limit of four applies to the entries as passed, before repeats are dropped. Dropping
    // repeats first would give a, b, c and e, four starts instead of two, which is why c and e are
    // in the list.
    for (const QString &p : {a, a, file, b, d.dir(QStringLiteral("c")), d.dir(QStringLiteral("e"))})
        descs << ZKFileDesc::descNoResolve(p);
    ZKTerminalMgr::sharedInstance().showInTerminal(descs);
    // a, (a again), f.txt's folder b, (b again): four entries, two terminals.
    ASSERT_EQ(record.dirs.size(), 2);
    EXPECT_EQ(record.dirs[0], QFile::encodeName(a));
    EXPECT_EQ(record.dirs[1], QFile::encodeName(b));

    // No folder: one terminal in the home folder; an unknown behaviour opens nothing.
    record = {};
    ZKTerminalMgr::sharedInstance().showInTerminal({});
    ASSERT_EQ(record.dirs.size(), 1);
    // An empty selection still opens one terminal. With no folder to name, its command is the bare
    // program.
    EXPECT_EQ(record.argvs[0], QList<QByteArray>{QFile::encodeName(terminal)});
    ZKUserDefaults::standardUserDefaults().setInteger(kOpenInTerminalBehaviorKey, 9);
    ZKTerminalMgr::sharedInstance().showInTerminal({ZKFileDesc::descNoResolve(a)});
    // The record was not cleared, so a count still at one means that behaviour 9 started nothing.
    EXPECT_EQ(record.dirs.size(), 1);
    // Takes the recorder out of the shared instance before the record it points to goes out of
    // scope.
    ZKTerminalMgr::sharedInstance().setStarterForTesting({});
}

TEST(TerminalMgr, ASettingThatNamesNothingRunnableMeansOmbrixsOwnTerminal)
{
    TestDir d;
    const QString notExecutable = d.file(QStringLiteral("plain"));
    const QString entry = d.file(QStringLiteral("apps/term.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=Term\nExec=/usr/bin/konsole --profile \"My Profile\" %U\n");
    // An empty vector stands for Ombrix's own terminal. From the desktop entry, the quoted "My
    // Profile" stays one argument and %U is dropped. A bare name is resolved to its full path
    // through PATH; the expected path of sh is looked up because it differs between systems.
    const struct {
        const char *name;
        QString setting;
        QList<QByteArray> terminal;
    } cases[] = {
        {"empty", QString(), {}},
        {"a missing path", d.abs(QStringLiteral("none")), {}},
        {"a file that cannot be run", notExecutable, {}},
        {"a name not in PATH", QStringLiteral("no-such-terminal-here"), {}},
        {"a desktop entry: its command without the file codes", entry, {"/usr/bin/konsole", "--profile", "My Profile"}},
        {"a program in PATH", QStringLiteral("sh"), {QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("sh")))}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        ZKUserDefaults::standardUserDefaults().setObject(kTerminalApplicationPathKey, t.setting);
        // The setting is read afresh on each call, so changing it between rows is enough.
        EXPECT_EQ(ZKTerminalMgr::configuredTerminal(), t.terminal);
    }
}
