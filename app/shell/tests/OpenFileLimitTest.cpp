// The open-file limit at start-up: raised to the hard limit in a real process whose limits the test
// set first, capped at the kernel's maximum when the hard limit is unlimited, and left alone with a
// log line when the change is refused or the limit cannot be read.

#include "OmbrixProcess.h"

#include <QList>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Qt's message handler is a plain function pointer with no context argument, so the lines go to a
// static list. Each new capture empties that list, and the destructor puts the previous handler
// back, so captures must not overlap.
struct LogCapture {
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { s_lines << msg; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Limits kept in memory; `refuse` makes every change fail as the kernel refuses one.
struct FakeLimits {
    rlimit limit;
    // An empty value plays a kernel maximum that could not be found out.
    std::optional<rlim_t> nrOpen;
    bool refuse = false;
    bool failRead = false;
    QList<rlimit> sets;

    // The three callbacks read the limit, change it and give the kernel's maximum. They capture
    // `this`, so the fake must outlive the returned object.
    OmbrixProcess::LimitCalls calls()
    {
        return {
            [this](rlimit *l) {
                if (failRead) { errno = EPERM; return -1; }
                *l = limit;
                return 0;
            },
            [this](const rlimit &l) {
                // Recorded before the refusal check, so a refused attempt still counts as a call
                // while `limit` keeps its old value.
                sets << l;
                if (refuse) { errno = EINVAL; return -1; }
                limit = l;
                return 0;
            },
            [this] { return nrOpen; },
        };
    }
};

} // namespace

TEST(OpenFileLimit, RaisedToTheHardLimitInAProcessWhoseLimitsWereSetFirst)
{
    // The limits are changed in a child process because they belong to the process, and an
    // unprivileged one cannot raise its hard limit again after lowering it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit start{256, 4096};
        if (setrlimit(RLIMIT_NOFILE, &start) != 0)
            _exit(2);
        const std::optional<rlim_t> answered = OmbrixProcess::raiseOpenFileLimit();
        rlimit now{};
        if (getrlimit(RLIMIT_NOFILE, &now) != 0)
            _exit(3);
        // `_exit` ends the child without running the test runner's exit handlers. The status tells
        // the parent what happened: 0 as expected, 1 wrong limits or answer, 2 limits not set, 3
        // limits not read back.
        _exit(now.rlim_cur == 4096 && now.rlim_max == 4096 && answered == rlim_t(4096) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OpenFileLimit, CasesOfTheChange)
{
    constexpr rlim_t inf = RLIM_INFINITY;
    // For example, a start of {1024, inf} with a kernel maximum of 1048576 expects one call that
    // sets {1048576, inf}: only the soft limit moves.
    const struct Case {
        const char *name;
        rlimit start;
        std::optional<rlim_t> nrOpen;
        bool refuse;
        rlimit expected;
        int setCalls;
        bool logs;
    } cases[] = {
        {"raised to the hard limit", {1024, 524288}, 1048576, false, {524288, 524288}, 1, false},
        {"unlimited hard limit: capped at the kernel's maximum", {1024, inf}, 1048576, false, {1048576, inf}, 1, false},
        {"unlimited hard limit, kernel maximum unknown: left alone", {1024, inf}, std::nullopt, false, {1024, inf}, 0, true},
        {"already at the hard limit: no change", {4096, 4096}, 1048576, false, {4096, 4096}, 0, false},
        {"soft limit unlimited: no change", {inf, inf}, 1048576, false, {inf, inf}, 0, false},
        {"refused: the old limit stays, with a log line", {1024, 524288}, 1048576, true, {1024, 524288}, 1, true},
    };
    for (const Case &c : cases) {
        LogCapture log;
        FakeLimits fake{c.start, c.nrOpen, c.refuse, false, {}};
        const std::optional<rlim_t> answered = OmbrixProcess::raiseOpenFileLimit(fake.calls());
        EXPECT_EQ(fake.limit.rlim_cur, c.expected.rlim_cur) << c.name;
        EXPECT_EQ(fake.limit.rlim_max, c.expected.rlim_max) << c.name;
        // The answer is the soft limit in force afterwards, so the refused case answers 1024, not
        // an empty value.
        EXPECT_EQ(answered, std::optional<rlim_t>(c.expected.rlim_cur)) << c.name;
        EXPECT_EQ(fake.sets.size(), c.setCalls) << c.name;
        for (const rlimit &set : fake.sets)
            EXPECT_EQ(set.rlim_max, c.start.rlim_max) << c.name << ": the hard limit is never changed";
        EXPECT_EQ(!LogCapture::s_lines.isEmpty(), c.logs) << c.name;
    }
}

TEST(OpenFileLimit, UnreadableLimitChangesNothing)
{
    LogCapture log;
    FakeLimits fake{{1024, 4096}, 1048576, false, false, {}};
    // With 1024 below 4096 a readable limit would be raised, so an empty `sets` shows that the
    // failed read stopped the change.
    fake.failRead = true;
    EXPECT_EQ(OmbrixProcess::raiseOpenFileLimit(fake.calls()), std::nullopt);
    EXPECT_TRUE(fake.sets.isEmpty());
    EXPECT_EQ(LogCapture::s_lines.size(), 1);
}
