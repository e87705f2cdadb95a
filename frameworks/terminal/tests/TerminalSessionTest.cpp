// The controller over real pseudo-terminals: programs run, switch screens, end, and the folder a
// terminal starts in or changes to is never typed where it could run something.

#include "PTYConnection.h"
#include "ScreenRuns.h"
#include "TerminalController.h"
#include "TerminalMacView.h"
#include "TestDir.h"
#include "ZKNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An upper bound for a slow machine; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 10000;

// The constructor does not start the command, so a test can first add observers or choose a
// folder. The view is declared before the controller and is therefore destroyed after it, so the
// controller's pointer to it stays valid.
struct Session {
    explicit Session(const QStringList &command)
    {
        view.resize(640, 400);
        controller.setTerminalView(&view);
        controller.setCommand(command);
    }
    std::string screenText()
    {
        const term::Context *context = controller.getContext();
        if (!context)
            return {};
        std::string text;
        term::RowRuns row;
        for (int r = 0; r < int(context->textArea().height()); ++r) {
            // Passing false leaves the cursor's cell out, so the text holds only what the programs
            // printed. Zero entries in the characters are skipped below, as they carry no text.
            term::buildRowRuns(*context, r, false, row);
            for (char32_t c : row.characters)
                if (c)
                    term::appendUtf8(text, c);
            // The line end lets a test ask for text that closes its row: "ready\n" does not match
            // a row where more text follows the word.
            text += '\n';
        }
        return text;
    }
    bool shows(const std::string &s)
    {
        // Waiting this way keeps the event loop running, so output can still arrive from the
        // pseudo-terminal; a plain sleep would block it.
        return QTest::qWaitFor([&] { return screenText().find(s) != std::string::npos; }, kWaitMs);
    }
    TerminalMacView view;
    TerminalController controller;
};

QStringList bash(const QStringList &extra = {})
{
    return QStringList{QStringLiteral("/bin/bash"), QStringLiteral("--norc"), QStringLiteral("--noprofile")} + extra;
}

bool haveBash()
{
    return QFileInfo(QStringLiteral("/bin/bash")).isExecutable();
}

} // namespace

TEST(TerminalSessionTest, FullScreenProgramsLeaveTheMainScreenAsItWas)
{
    // The first read holds the script on the alternate screen until the test sends a return. The
    // second keeps the shell alive afterwards, so the restored main screen is checked in a running
    // session.
    Session s({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
               QStringLiteral("printf 'main text\\n'; printf '\\033[?1049h\\033[Halternate'; read x; "
                              "printf '\\033[?1049l'; read y")});
    s.controller.start();
    ASSERT_TRUE(s.shows("alternate"));
    EXPECT_EQ(s.controller.getContext()->bufferIndex(), 1);
    EXPECT_EQ(s.screenText().find("main text"), std::string::npos);
    s.controller.writeString(QStringLiteral("\r"));
    // The switch back is awaited through the buffer index, because the main text alone would not
    // tell when the program's answer has been parsed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.controller.getContext()->bufferIndex() == 0; }, kWaitMs));
    EXPECT_TRUE(s.shows("main text"));
    EXPECT_EQ(s.screenText().find("alternate"), std::string::npos);
}

TEST(TerminalSessionTest, TitleFollowsTheForegroundProgram)
{
    if (!haveBash())
        GTEST_SKIP() << "no bash";
    Session s(bash({QStringLiteral("-i")}));
    s.controller.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.controller.descriptiveTitle().contains(QLatin1String(": bash (")); },
                                kWaitMs))
        << s.controller.descriptiveTitle().toStdString();
    // The sleep has to last long enough for its title and the process list to be checked, yet end
    // by itself so that the title returns to bash well within the wait.
    s.controller.writeString(QStringLiteral("sleep 2\r"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.controller.descriptiveTitle().contains(QLatin1String(": sleep (")); },
                                kWaitMs))
        << s.controller.descriptiveTitle().toStdString();
    // The shell comes first and the program it started second; the last test relies on the same
    // order when it looks for cat at index 1.
    EXPECT_EQ(s.controller.allProcessNames(), (QStringList{QStringLiteral("bash"), QStringLiteral("sleep")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.controller.descriptiveTitle().contains(QLatin1String(": bash (")); },
                                kWaitMs))
        << s.controller.descriptiveTitle().toStdString();
    EXPECT_EQ(s.controller.processCount(), 1);
}

TEST(TerminalSessionTest, SessionLifeIsAnnouncedInOrderAndTheLastScreenStays)
{
    // Declared before the session, so a notification posted while the session is torn down still
    // finds the vector alive.
    std::vector<QString> seen;
    std::vector<ZKObservation> observations;
    Session s({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("printf 'goodbye'; read x")});
    for (const QString &name : {TerminalTextDidChangeNotification, TerminalSessionWillBeginNotification,
                                TerminalSessionDidBeginNotification, TerminalSessionWillEndNotification,
                                TerminalSessionDidEndNotification}) {
        observations.push_back(ZKNotificationCenter::defaultCenter().addObserver(
            name, &s.controller, [&seen, name](const ZKNotification &) {
                // Text changes can be announced several times in a row, depending on how the
                // output is split up. Folding repeats into one entry makes the expected order
                // independent of timing.
                if (seen.empty() || seen.back() != name)
                    seen.push_back(name);
            }));
    }
    s.controller.start();
    ASSERT_TRUE(s.shows("goodbye"));
    s.controller.writeString(QStringLiteral("\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.controller.disconnected(); }, kWaitMs));
    const std::vector<QString> expected = {TerminalSessionWillBeginNotification, TerminalSessionDidBeginNotification,
                                           TerminalTextDidChangeNotification, TerminalSessionWillEndNotification,
                                           TerminalSessionDidEndNotification};
    EXPECT_EQ(seen, expected);
    EXPECT_NE(s.screenText().find("goodbye"), std::string::npos) << "the ended session's screen stays";
    EXPECT_EQ(s.controller.startTime(), 0);
    // No check follows: writing after the end just has to return without crashing.
    s.controller.writeString(QStringLiteral("ignored"));
}

TEST(TerminalSessionTest, AwkwardFolderNamesAreEnteredWithNothingRun)
{
    if (!haveBash())
        GTEST_SKIP() << "no bash";
    const QString root = testRoot();
    // A touch x that ran would create its file in the shell's folder at that moment, so the root
    // and both awkward folders are looked at in the end.
    const QString marker = root + QStringLiteral("/x");
    // Quotes, dollar, backquotes, a newline and ^U (which would erase a typed line and let the
    // rest run).
    const QString first = root + QString::fromUtf8("/a'b\"$HOME`touch x`\nnew\x15touch x;#");
    const QString second = root + QString::fromUtf8("/second \x15touch x;# 'q' $(touch x)");
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));

    Session s(bash());
    // Before the start the folder is only recorded and the shell begins there; once it runs, the
    // same call has to change the folder by typing a command.
    s.controller.resetInDirectory(first);
    EXPECT_EQ(s.controller.startDirectory(), first);
    s.controller.start();
    // Quotes in the typed commands keep their echo from passing for their output.
    s.controller.writeString(QStringLiteral("echo rea''dy\r"));
    ASSERT_TRUE(s.shows("ready\n"));
    // The process id is known only to the real connection class, and the shell's folder is read
    // from /proc with it.
    auto *pty = dynamic_cast<term::PTYConnection *>(&s.controller.terminal()->connection());
    ASSERT_NE(pty, nullptr);
    const auto cwd = [&] {
        return QFile::decodeName(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pty->childProcessId())).toLocal8Bit());
    };
    // Both sides are resolved to canonical paths, so a symbolic link somewhere above the test
    // folder cannot make equal folders look different.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pty->childProcessId())).canonicalFilePath(),
              QFileInfo(first).canonicalFilePath());

    s.controller.resetInDirectory(second);
    // The typed cd takes effect whenever the shell gets to it, so its folder is polled.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pty->childProcessId())).canonicalFilePath()
                == QFileInfo(second).canonicalFilePath();
        },
        kWaitMs))
        << cwd().toStdString();
    // The shell handles its input in order. Once "done" is printed, the cd line and anything it
    // might have started in the foreground have finished, and only then does a missing marker file
    // prove something.
    s.controller.writeString(QStringLiteral("echo do''ne\r"));
    EXPECT_TRUE(s.shows("done\n"));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "something ran";
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(second + QStringLiteral("/x")));

    // While a program runs, nothing is typed into it.
    s.controller.writeString(QStringLiteral("cat\r"));
    // value(1) gives an empty string while the list has a single entry, so polling before cat has
    // started is harmless.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.controller.allProcessNames().value(1) == QLatin1String("cat"); }, kWaitMs));
    s.controller.resetInDirectory(first);
    EXPECT_EQ(s.controller.terminal()->pendingInputSize(), 0u);
    // Character 4 is Ctrl+D, which ends cat's input and brings the shell back for the last
    // command.
    s.controller.writeString(QString(QChar(4)));
    s.controller.writeString(QStringLiteral("echo aft''er\r"));
    EXPECT_TRUE(s.shows("after\n"));
    EXPECT_EQ(s.screenText().find("cd --"), std::string::npos) << "the folder was typed into cat:\n" << s.screenText();
}
