/*
 * Runs real tools through ZKPluginTask and checks what a recording delegate receives. Each test
 * builds a ToolRun, which owns the recorder and the runner, asks it to run a tool, and lets
 * finish() spin the Qt event loop until the finished report is there. The scripts need /bin/sh and
 * /bin/cat.
 */
#include "ZKPluginTask.h"
#include "TestDir.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Reports : ZKPluginTaskDelegateProtocol {
    // Chunks are kept apart so that their number can be checked, while errors are joined, because
    // their borders depend on timing.
    QStringList outputs;
    QString errors;
    QStringList order;   // "out", "err" and "finished", as they came
    std::optional<bool> success;
    // A count and not a flag, so that a second report would show.
    int finishedCount = 0;
    void delegate_handleTask_output(ZKPluginTask *, const QString &o) override
    {
        outputs << o;
        order << QStringLiteral("out");
    }
    void delegate_handleTask_errors(ZKPluginTask *, const QString &e) override
    {
        errors += e;
        order << QStringLiteral("err");
    }
    void delegate_handleTask_finished(ZKPluginTask *, bool ok) override
    {
        success = ok;
        ++finishedCount;
        order << QStringLiteral("finished");
    }
};

struct ToolRun {
    Reports reports;
    std::unique_ptr<ZKPluginTask> task = ZKPluginTask::task(&reports);
    // The runner raises if its delegate is still set when it goes. Members are destroyed in
    // reverse order, so task also goes before the reports it points to.
    ~ToolRun() { task->clearDelegate(); }
    // QProcess signals and zero timers need the event loop, which runs here for up to 30 seconds;
    // false means that no report came.
    bool finish() { return QTest::qWaitFor([&] { return reports.finishedCount > 0; }, 30000); }
};

} // namespace

// What the tool writes and how it ends, as the delegate sees it: all output, all errors, the
// exit status after both streams, and one finished report.
TEST(ZKPluginTask, ReportsBothStreamsAndTheExitStatusOnceTheToolHasEnded)
{
    // The octal escapes split characters between writes: 303 and 251 are the two bytes C3 A9, and
    // 342 202 followed by 254 are the three bytes E2 82 AC of the euro sign.
    const struct {
        const char *name;
        const char *script;
        const char *output;
        const char *errors;
        int status;
    } cases[] = {
        {"plain success", "printf 'one\\ntwo\\n'", "one\ntwo\n", "", 0},
        {"exit status kept", "printf out; printf err >&2; exit 3", "out", "err", 3},
        // a character split across writes (and reads) comes out whole
        {"split UTF-8", "printf '\\303'; sleep 0.05; printf '\\251t\\342\\202'; sleep 0.05; printf '\\254'", "\u00e9t\u20ac", "", 0},
        {"split UTF-8 on errors", "printf '\\342\\202' >&2; sleep 0.05; printf '\\254' >&2", "", "\u20ac", 0},
        // the stream ending early is not the end of the tool: later errors and the status count
        {"standard output closed early", "printf early; exec 1>&-; sleep 0.05; printf late >&2; exit 4", "early", "late", 4},
        {"killed by a signal", "printf x; kill -9 $$", "x", "", 128 + 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r;
        r.task->runTool(QStringLiteral("/bin/sh"), {}, {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(r.finish());
        EXPECT_EQ(r.reports.outputs.join(QString()), QString::fromUtf8(c.output));
        EXPECT_EQ(r.reports.errors, QString::fromUtf8(c.errors));
        // A decoder that lost its state between two reads would leave U+FFFD in the text.
        EXPECT_FALSE(r.reports.outputs.join(QString()).contains(QChar::ReplacementCharacter));
        EXPECT_EQ(r.task->exitStatus(), c.status);
        EXPECT_EQ(*r.reports.success, c.status == 0);
        EXPECT_EQ(r.reports.order.last(), QStringLiteral("finished"));
        // One more pass of the event loop gives a report still queued the chance to arrive before
        // the count is checked.
        QTest::qWait(0);
        EXPECT_EQ(r.reports.finishedCount, 1);
    }
}

TEST(ZKPluginTask, AToolThatCannotStartEndsWithWhyOnTheErrorStream)
{
    TestDir t;
    const QString notExecutable = t.file("plain.txt", "not a program");
    const struct {
        const char *name;
        QString tool;
    } cases[] = {
        {"no path", QString()},
        {"missing", t.abs("missing-tool")},
        {"not executable", notExecutable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r;
        r.task->runTool(c.tool);
        // reported from the event loop, never inside runTool
        EXPECT_EQ(r.reports.finishedCount, 0);
        ASSERT_TRUE(r.finish());
        EXPECT_FALSE(*r.reports.success);
        EXPECT_FALSE(r.reports.errors.isEmpty());
        // Only taskDidTerminate() sets the status, and it does not run for a tool that never
        // started.
        EXPECT_FALSE(r.task->exitStatus().has_value());
        EXPECT_TRUE(r.reports.outputs.isEmpty());
    }
}

TEST(ZKPluginTask, OutputReadWithinOnePassReachesTheDelegateAsOneChunkInTheToolsDirectory)
{
    TestDir t;
    ToolRun r;
    // 64 KiB in many small writes: far fewer chunks than writes, nothing lost, in order
    r.task->runTool(QStringLiteral("/bin/sh"), t.path(),
                    {QStringLiteral("-c"), QStringLiteral("pwd; i=0; while [ $i -lt 4096 ]; do printf '%015d\\n' $i; i=$((i+1)); done")});
    ASSERT_TRUE(r.finish());
    const QString all = r.reports.outputs.join(QString());
    const QStringList lines = all.split('\n', Qt::SkipEmptyParts);
    // One line comes from pwd and 4096 from the loop; each of those has 15 digits and a newline,
    // so 4096 times 16 bytes make the 64 KiB.
    ASSERT_EQ(lines.size(), 4097);
    EXPECT_EQ(lines.first(), t.path());
    EXPECT_EQ(lines.last(), QStringLiteral("%1").arg(4095, 15, 10, QChar('0')));
    // One chunk for each write would give about 4097, so a smaller number shows that reads were
    // merged.
    EXPECT_LT(r.reports.outputs.size(), 4096);
}

TEST(ZKPluginTask, WritesTheToolsInputAndStopsARunningTool)
{
    ToolRun r;
    r.task->runTool(QStringLiteral("/bin/cat"));
    r.task->writeString(QStringLiteral("h\u00e9llo "));
    r.task->writeData(QByteArray("world"));
    // A null pointer is ignored whatever the length, so this adds nothing to the text expected
    // below.
    r.task->writeBytes(nullptr, 3);
    // cat ends only at the end of its input; without this the wait below would time out.
    r.task->closeFile();
    ASSERT_TRUE(r.finish());
    EXPECT_EQ(r.reports.outputs.join(QString()), QStringLiteral("h\u00e9llo world"));

    ToolRun stopped;
    stopped.task->runTool(QStringLiteral("/bin/cat"));   // waits on its input for ever
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped.task->isRunning(); }, 30000));
    stopped.task->stopTask();
    ASSERT_TRUE(stopped.finish());
    EXPECT_FALSE(stopped.task->isRunning());
    // stopTask() sends SIGTERM, which is signal 15 and which cat does not handle, so the status is
    // 143.
    EXPECT_EQ(stopped.task->exitStatus(), 128 + 15);
}
