// Real sessions on a pseudo-terminal. Each runs /bin/sh (or a named program) explicitly, never
// the user's login shell, in the test's own folder.

#include "PTYConnection.h"
#include "QtWriteWatcher.h"
#include "Terminal.h"

#include "TestDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <signal.h>

#include <functional>

namespace {

// The longest any of these waits for a child; reaching it fails the test.
constexpr int kPatienceMs = 20000;

struct Session {
    explicit Session(std::vector<std::string> command, const std::string &directory,
                     std::map<std::string, std::string> environment = {}, const char *terminalType = "xterm-256color")
    {
        // The command is given outright in Launch, so the child is the program under test and its
        // folder is the one passed in.
        auto c = std::make_unique<term::PTYConnection>(nullptr, nullptr, nullptr, 0, 80, 25, "C", terminalType,
                                                       environment,
                                                       term::PTYConnection::Launch{std::move(command), directory});
        // The plain pointer is taken before the move, because the terminal owns the connection
        // from then on. It is valid for as long as the terminal is.
        pty = c.get();
        terminal = std::make_unique<term::Terminal>(std::move(c), 80, 25, 10000);
    }

    // Every stored line, joined with newlines.
    std::string text() const
    {
        const term::TextArea &area = terminal->context().textArea();
        std::string all;
        for (uint64_t i = 0; i < area.totalLines(); ++i) {
            // A cell with no character becomes a space, and others are cut to one byte. That is
            // enough for the ASCII output these sessions produce. Reading by line index gives
            // scrolled-off lines too, and a wrapped line as one.
            for (const term::StyledChar &c : area.lineForIndex(i))
                all.push_back(c.character ? char(c.character) : ' ');
            all.push_back('\n');
        }
        return all;
    }

    // Pumps until the condition holds, waiting for output in between (the way a QTRY macro waits).
    bool pumpUntil(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(kPatienceMs);
        for (;;) {
            // Input is processed before the condition is looked at, so output that arrived during
            // the last wait counts even when the deadline has just passed.
            terminal->processInput();
            if (condition())
                return true;
            if (deadline.hasExpired())
                return false;
            // The wait ends as soon as there is output and after 20 ms at the latest, so the loop
            // doesn't spin and still looks at conditions that change without output.
            pollfd p{pty->descriptor(), POLLIN, 0};
            ::poll(&p, 1, 20);
            // Qt's notifiers and timers run only when events are processed, and this loop takes
            // the place of the event loop.
            QCoreApplication::processEvents();
        }
    }
    bool pumpUntilEnded()
    {
        return pumpUntil([this] { return pty->state() == term::Disconnected; });
    }

    // Not owned. The connection belongs to the terminal below.
    term::PTYConnection *pty;
    std::unique_ptr<term::Terminal> terminal;
};

std::string dirPath(const TestDir &dir)
{
    return dir.path().toStdString();
}

} // namespace

TEST(PTYConnectionTest, RunsACommandAndSeesItEnd)
{
    TestDir dir;
    // The doubled backslashes reach the shell's printf as \n and \033. The exit status 3 shows
    // that a failing command ends the session just as a successful one does.
    Session s({"/bin/sh", "-c", "printf 'hello\\n'; printf '\\033[31mred\\033[0m\\n'; exit 3"}, dirPath(dir));
    ASSERT_EQ(s.pty->state(), term::Connected);
    ASSERT_TRUE(s.pumpUntilEnded()) << s.text();
    EXPECT_EQ(s.text().substr(0, 10), "hello\nred\n");
    EXPECT_EQ(s.terminal->context().textArea().lineForIndex(1)[0].foreground, 1);
    // An ended connection refuses to read, even with no buffer and no room.
    EXPECT_EQ(s.pty->read(nullptr, 0), -1);
    EXPECT_EQ(s.pty->activeProcessName(), "none");
}

TEST(PTYConnectionTest, AnswersTheProgramsQuestions)
{
    TestDir dir;
    // The program asks for the cursor position and prints what came back (without the ESC).
    Session s({"/bin/sh", "-c",
               "stty raw -echo; printf 'ab\\033[6n'; r=$(dd bs=1 count=6 2>/dev/null | tr -d '\\033'); "
               "printf '\\r\\nanswer=%s\\r\\n' \"$r\""},
              dirPath(dir));
    // The pump also sends the reply, since processInput is what parses the question. After "ab"
    // the cursor is in the third column, so the answer is ESC [1;3R, the six bytes dd waits for.
    // Raw mode lets them through without a newline.
    ASSERT_TRUE(s.pumpUntilEnded()) << s.text();
    EXPECT_NE(s.text().find("answer=[1;3R"), std::string::npos) << s.text();
}

TEST(PTYConnectionTest, ChildEnvironmentInOrder)
{
    ::setenv("TMPDIR", "/tmp/ombrix-test-tmp", 1);
    // The map sorts its keys, so ALPHA comes before ZED although it is given second. TMPDIR is
    // taken over from this process.
    const auto env = term::PTYConnection::childEnvironment("C", "xterm-256color", {{"ZED", "1"}, {"ALPHA", "2"}});
    ASSERT_GE(env.size(), 5u);
    EXPECT_EQ(env[0], "TERM=xterm-256color");
    EXPECT_EQ(env[1], "LANG=C.UTF-8");
    EXPECT_EQ(env[2], "ALPHA=2");
    EXPECT_EQ(env[3], "ZED=1");
    EXPECT_EQ(env[4], "TMPDIR=/tmp/ombrix-test-tmp");
    for (const char *name : {"HOME=", "SHELL=", "USER=", "LOGNAME=", "PATH="}) {
        EXPECT_TRUE(std::any_of(env.begin(), env.end(), [&](const std::string &e) { return e.rfind(name, 0) == 0; }))
            << name;
    }
    // For a locale that isn't known only the character type is set, in place of LANG.
    const auto unknown = term::PTYConnection::childEnvironment("xx_YY", "vt100", {{"PATH", "/mine"}});
    EXPECT_EQ(unknown[1], "LC_CTYPE=C.UTF-8");
    EXPECT_EQ(std::count_if(unknown.begin(), unknown.end(), [](const std::string &e) { return e.rfind("PATH=", 0) == 0; }),
              1) << "a given PATH is not replaced";
    ::unsetenv("TMPDIR");
}

TEST(PTYConnectionTest, ShellReceivesTheEnvironmentWhole)
{
    TestDir dir;
    // With "TERM=" the line is 305 characters long and covers four rows of 80 columns.
    const std::string longType(300, 't');
    std::map<std::string, std::string> environment;
    // Starting at 1000 keeps the names equally long, from 1000 to 1099.
    for (int i = 0; i < 100; ++i)
        environment["OMBRIX_VAR_" + std::to_string(1000 + i)] = std::to_string(i);
    Session s({"/usr/bin/env"}, dirPath(dir), environment, longType.c_str());
    ASSERT_TRUE(s.pumpUntilEnded());
    const std::string text = s.text();
    // Long values wrap on the screen but stay one logical line each.
    EXPECT_EQ(text.rfind("TERM=" + longType + "\n", 0), 0u) << text.substr(0, 400);
    EXPECT_NE(text.find("\nLANG=C.UTF-8\n"), std::string::npos);
    EXPECT_NE(text.find("\nOMBRIX_VAR_1000=0\n"), std::string::npos);
    EXPECT_NE(text.find("\nOMBRIX_VAR_1099=99\n"), std::string::npos) << "more than 64 entries arrive";
}

TEST(PTYConnectionTest, FailedStartIsReportedAndEnds)
{
    TestDir dir;
    Session s({"/nonexistent/program"}, dirPath(dir));
    ASSERT_TRUE(s.pumpUntilEnded());
    // Error 2 is ENOENT. The failure arrives as text on the terminal, like any output of the
    // child.
    EXPECT_NE(s.text().find("execve failed with error 2"), std::string::npos) << s.text();
}

TEST(PTYConnectionTest, EachSessionEndsOnItsOwn)
{
    TestDir dir;
    // This shell blocks in read, so the end of the other session must leave it connected.
    Session waiting({"/bin/sh", "-c", "read line; printf 'got %s\\n' \"$line\""}, dirPath(dir));
    Session quick({"/bin/sh", "-c", "exit 0"}, dirPath(dir));
    ASSERT_TRUE(quick.pumpUntilEnded());
    waiting.terminal->processInput();
    EXPECT_EQ(waiting.pty->state(), term::Connected);
    // The terminal's line discipline turns the carriage return into the newline that read waits
    // for.
    waiting.terminal->writeAll("x\r");
    ASSERT_TRUE(waiting.pumpUntilEnded());
    EXPECT_NE(waiting.text().find("got x"), std::string::npos) << waiting.text();
}

TEST(PTYConnectionTest, LogoutLeavesTheShellUntilTheConnectionGoes)
{
    TestDir dir;
    Session s({"/bin/sh", "-c", "printf ready; read line"}, dirPath(dir));
    // Waiting for the output makes sure the shell is running before logout.
    ASSERT_TRUE(s.pumpUntil([&] { return s.text().find("ready") != std::string::npos; }));
    const pid_t child = s.pty->childProcessId();
    s.pty->logout();
    EXPECT_EQ(s.pty->state(), term::Disconnected);
    char buffer[16];
    EXPECT_EQ(s.pty->read(buffer, sizeof buffer), -1);
    // Signal 0 is not delivered and only asks whether the process exists.
    EXPECT_EQ(::kill(child, 0), 0) << "the shell still runs";
}

TEST(PTYConnectionTest, ForegroundProcessFacts)
{
    TestDir dir;
    // exec replaces the shell, so sleep is the only process there is to list.
    Session s({"/bin/sh", "-c", "printf ready; exec sleep 30"}, dirPath(dir));
    ASSERT_TRUE(s.pumpUntil([&] {
        s.pty->updateProcessInfo();
        return s.pty->activeProcessName() == "sleep";
    }));
    EXPECT_EQ(s.pty->allProcessNames(), (std::vector<std::string>{"sleep"}));
    // The folder is compared in canonical form, since the temporary path may lead through a
    // symbolic link.
    EXPECT_EQ(s.pty->workingPath(), QDir(dir.path()).canonicalPath().toStdString());

    // With job control on, sleep gets a process group of its own in the foreground. The exit after
    // it keeps the shell from replacing itself with sleep, so both names are listed, the
    // foreground one first.
    Session job({"/bin/sh", "-c", "set -m; sleep 30; exit 0"}, dirPath(dir));
    ASSERT_TRUE(job.pumpUntil([&] {
        job.pty->updateProcessInfo();
        return job.pty->activeProcessName() == "sleep";
    }));
    EXPECT_EQ(job.pty->allProcessNames(), (std::vector<std::string>{"sleep", "sh"}));
}

TEST(PTYConnectionTest, LargeInputIsSentWhenTheShellReadsIt)
{
    TestDir dir;
    // The shell reads nothing until the test says so through a FIFO, so the terminal fills up.
    const std::string go = dirPath(dir) + "/go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    // The shell stops at the FIFO until a writer opens it, and head then takes exactly the 300000
    // bytes sent below. With echo off none of them comes back.
    Session s({"/bin/sh", "-c", "stty raw -echo; printf ready; read g < go; head -c 300000 >/dev/null; printf done"},
              dirPath(dir));
    ASSERT_TRUE(s.pumpUntil([&] { return s.text().find("ready") != std::string::npos; }));
    term::QtWriteWatcher watcher(*s.terminal);
    s.terminal->writeAll(std::string(300000, 'x'));
    EXPECT_GT(s.terminal->pendingInputSize(), 0u) << "the terminal does not take it all at once";
    EXPECT_TRUE(watcher.isWatching());

    // Opening for writing waits until the shell has the FIFO open for reading, so the write can't
    // come too early.
    const int fifo = ::open(go.c_str(), O_WRONLY);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "go\n", 3), 3);
    ::close(fifo);
    // Only the event loop runs here: the watcher alone must get the rest through.
    QDeadlineTimer deadline(kPatienceMs);
    // pumpUntil is not used here because it calls processInput, which could hide a watcher that
    // does nothing.
    while (s.terminal->pendingInputSize() > 0 && !deadline.hasExpired())
        QTest::qWait(5);
    EXPECT_EQ(s.terminal->pendingInputSize(), 0u);
    // With nothing left to send, the watcher must stop, as a writable descriptor would otherwise
    // keep waking the event loop.
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_TRUE(s.pumpUntilEnded());
    // The two words stand side by side only if none of the x were echoed.
    EXPECT_NE(s.text().find("readydone"), std::string::npos) << s.text();
}
