// File operations where a fault showed only in the whole program: the items of a cut coming back
// when another program takes the clipboard, a copy whose task process is killed (kill -9) keeping
// its error row until seen, and a cut whose move is killed staying on the clipboard.

#include "SandboxSession.h"

#include <QDir>
#include <QFile>

#include <csignal>

using namespace e2e;

class FileOperations : public SandboxSession {
protected:
    // The program's task processes (its Launchstub children), running or idle.
    QList<pid_t> taskProcesses()
    {
        QList<pid_t> out;
        for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = e.toInt(&number);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
            if (!number || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (line.contains("(Launchstub)") && rest.size() > 2 && rest[1].toInt() == s.pid() && rest[0] != "Z")
                out << pid;
        }
        return out;
    }
    // Pastes what the clipboard holds into beta, where an item of the same name holds the run at
    // its question (shown in the progress button's popover, a window of its own), then kills every
    // task process of the program and waits until the program has noticed.
    ::testing::AssertionResult pasteIntoBetaAndKill(qsizetype *windowsBefore)
    {
        if (!showFolder(beta))
            return ::testing::AssertionFailure() << "beta not shown";
        *windowsBefore = s.programWindows().size();
        if (!s.key(QStringLiteral("ctrl+v")))
            return ::testing::AssertionFailure() << "xdotool failed";
        if (!waitFor([&] { return s.programWindows().size() > *windowsBefore; }))
            return ::testing::AssertionFailure() << "no question was shown; " << s.report();
        const QList<pid_t> launchers = taskProcesses();
        if (launchers.isEmpty())
            return ::testing::AssertionFailure() << "no task process";
        for (pid_t pid : launchers)
            ::kill(pid, SIGKILL);
        if (!waitFor([&] { return s.programStderr().contains("killed by signal 9"); }))
            return ::testing::AssertionFailure() << "the kill went unnoticed; " << s.report();
        return s.alive();   // answered after the program handled the end of the run
    }
    // What the clipboard holds as a GLib file manager reads it: "copy" or "cut", then the URIs.
    QStringList clipboardAsGLibReadsIt()
    {
        QByteArray out;
        if (s.run({QStringLiteral("/usr/bin/python3"), clipboardClient(), QStringLiteral("get")}, &out) != 0)
            return {};
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(FileOperations, CutItemsComeBackWhenAnotherProgramTakesTheClipboard)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+x")));
    // The cut item leaves the list (and so the selection).
    ASSERT_TRUE(waitFor([&] { return s.selection().isEmpty(); })) << s.report();

    const QString other = s.file(QStringLiteral("elsewhere/other.txt"), "other\n");
    ASSERT_TRUE(gtkProgramTakesTheClipboard(QStringLiteral("copy"), other));
    // The cut is over: the item is in the list again and can be selected.
    EXPECT_TRUE(waitFor([&] {
        s.setSelection({text});
        return s.selection() == QStringList{text};
    })) << "the cut item stayed hidden; " << s.report();
    EXPECT_TRUE(s.exists(QStringLiteral("sandbox/a.txt")));
    EXPECT_TRUE(s.alive());
}

TEST_F(FileOperations, ACopyWhoseTaskProcessIsKilledKeepsItsErrorRowUntilSeen)
{
    s.file(QStringLiteral("sandbox/beta/a.txt"), "old\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+c")));
    qsizetype windows = 0;
    ASSERT_TRUE(pasteIntoBetaAndKill(&windows));
    // The popover stays with the failed operation's row; its OK (the default button) takes it away.
    EXPECT_GT(s.programWindows().size(), windows) << "the failed operation vanished; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return s.programWindows().size() == windows; })) << s.report();
    EXPECT_EQ(s.read(QStringLiteral("sandbox/a.txt")), QByteArray("alpha text\n"));
    EXPECT_EQ(s.read(QStringLiteral("sandbox/beta/a.txt")), QByteArray("old\n"));
    EXPECT_TRUE(s.alive());
}

TEST_F(FileOperations, ACutWhoseMoveIsKilledStaysOnTheClipboard)
{
    s.file(QStringLiteral("sandbox/beta/a.txt"), "old\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(selectOnly(text));
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+x")));
    qsizetype windows = 0;
    ASSERT_TRUE(pasteIntoBetaAndKill(&windows));

    // Nothing moved or lost, and the cut is still there to be pasted again.
    EXPECT_EQ(s.read(QStringLiteral("sandbox/a.txt")), QByteArray("alpha text\n"));
    EXPECT_EQ(s.read(QStringLiteral("sandbox/beta/a.txt")), QByteArray("old\n"));
    EXPECT_TRUE(waitFor([&] { return clipboardAsGLibReadsIt() == QStringList({QStringLiteral("cut"), uri(text)}); }))
        << clipboardAsGLibReadsIt().join(QLatin1Char('|')).toStdString() << "; " << s.report();
}
