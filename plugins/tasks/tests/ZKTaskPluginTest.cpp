/*
 * Runs the task plug-in through TaskBundleRun with real child processes, mostly `/bin/sh` scripts,
 * and checks the outputs it sends back. Each test builds a parameter map, starts a run, waits for
 * it to finish and then reads the collected outputs by key. A map with a tool path gives single
 * mode, where text and status come as separate outputs; a map with a parameter array gives queue
 * mode, where one array of results comes at the end. Stopping and the limit on kept text are
 * checked in both modes.
 */
#include "TaskBundleRun.h"
#include "TestDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// These keys are spelled out here, so a change of their text on the plug-in's side makes the
// lookups below come back empty and the tests fail.
const QString kText = QStringLiteral("key_textOuput");
const QString kResults = QStringLiteral("key_resultArray");
const QString kStatus = QStringLiteral("key_exitStatus");

// The script is one argument after `-c`, so its quotes, pipes and redirections reach the shell
// untouched.
QVariantMap shell(const QString &script)
{
    return {{kZKPluginKey_toolPath, QStringLiteral("/bin/sh")}, {kZKPluginKey_toolArguments, QVariantList{QStringLiteral("-c"), script}}};
}

} // namespace

TEST(VelnorTaskPlugin, SingleModeStreamsOutputAndErrorsThenTheExitStatus)
{
    TestDir t;
    // In this table an error text of "*" stands for some non-empty message, and an invalid status
    // means that no status may be sent.
    const struct {
        const char *name;
        QVariantMap parameters;
        QString output, errors;
        QVariant status;
    } cases[] = {
        {"output, errors and status", shell("printf 'a\\n'; printf oops >&2; printf 'b\\n'; exit 2"), "a\nb\n", "oops", 2},
        {"in the folder given", [&] {
             // `pwd` reports the folder the child really runs in, which shows that the URL was
             // turned into its working directory.
             QVariantMap p = shell("pwd");
             p.insert(kZKPluginKey_toolDirectory, QUrl::fromLocalFile(t.path()));
             return p;
         }(), t.path() + "\n", "", 0},
        {"no arguments", {{kZKPluginKey_toolPath, QStringLiteral("/bin/true")}}, "", "", 0},
        // the tool cannot run: why, and no status
        {"missing tool", {{kZKPluginKey_toolPath, t.abs("none")}}, "", "*", QVariant()},
        {"no tool path", {}, "", "*", QVariant()},
        {"tool path not text", {{kZKPluginKey_toolPath, 5}}, "", "*", QVariant()},
        {"arguments not text", {{kZKPluginKey_toolPath, QStringLiteral("/bin/true")}, {kZKPluginKey_toolArguments, QVariantList{1}}}, "", "*", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskBundleRun r;
        r.start(QStringLiteral("VelnorTaskPlugin"), c.parameters);
        ASSERT_TRUE(r.finish());
        // The pieces are compared joined, because how a pipe's text is split over outputs depends
        // on timing.
        EXPECT_EQ(r.joined(kText), c.output);
        if (c.errors == QStringLiteral("*"))
            EXPECT_FALSE(r.joined(kZKPluginKey_error).isEmpty());
        else
            EXPECT_EQ(r.joined(kZKPluginKey_error), c.errors);
        // Exactly one status for a tool that ran, and an empty list for one that did not.
        EXPECT_EQ(r.values(kStatus), c.status.isValid() ? QVariantList{c.status} : QVariantList());
        // The status closes the run: nothing may follow it.
        if (c.status.isValid())
            EXPECT_TRUE(r.outputs.last().contains(kStatus));
        EXPECT_TRUE(r.values(kResults).isEmpty());
        EXPECT_TRUE(r.values(kZKPluginKey_done).isEmpty());
    }
}

TEST(VelnorTaskPlugin, QueueModeSendsOneResultArrayAtTheEnd)
{
    const struct {
        const char *name;
        QVariantList queue;
        // One triple per queued tool, in queue order; "*" again accepts any non-empty error, and
        // an invalid QVariant means the result holds no status.
        QVariantList expected;   // of {output, errors, status}
    } cases[] = {
        {"empty queue", {}, {}},
        {"three tools in order, a silent one included",
         {shell("printf one"), shell("exit 0"), shell("printf three; printf bad >&2; exit 7")},
         {QVariantList{"one", "", 0}, QVariantList{"", "", 0}, QVariantList{"three", "bad", 7}}},
        {"a tool that cannot start does not stop the queue",
         {QVariantMap{{kZKPluginKey_toolPath, QStringLiteral("/no/such/tool")}}, shell("printf after")},
         {QVariantList{"", "*", QVariant()}, QVariantList{"after", "", 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TaskBundleRun r;
        // the top-level tool is ignored in queue mode
        QVariantMap p = shell("printf top-level");
        p.insert(kZKPluginKey_paramArray, c.queue);
        r.start(QStringLiteral("VelnorTaskPlugin"), p);
        ASSERT_TRUE(r.finish());
        // Even the empty queue sends its one output. The assertion also guards the index on the
        // next line.
        ASSERT_EQ(r.outputs.size(), 1);
        const QVariantList results = r.outputs[0].value(kResults).toList();
        // Stops here on a wrong count, since the loop indexes `expected` by the position in
        // `results`.
        ASSERT_EQ(results.size(), c.expected.size());
        for (qsizetype i = 0; i < results.size(); ++i) {
            const QVariantMap got = results[i].toMap();
            const QVariantList want = c.expected[i].toList();
            EXPECT_EQ(got.value(kText).toString(), want[0].toString()) << i;
            if (want[1].toString() == QStringLiteral("*"))
                EXPECT_FALSE(got.value(kZKPluginKey_error).toString().isEmpty()) << i;
            else
                EXPECT_EQ(got.value(kZKPluginKey_error).toString(), want[1].toString()) << i;
            // For a tool that could not start the key is absent, so value() returns an invalid
            // QVariant, equal to the one in the table.
            EXPECT_EQ(got.value(kStatus), want[2]) << i;
        }
    }
}

TEST(VelnorTaskPlugin, AStopLetsTheRunningToolFinishAndStartsNoOther)
{
    TestDir t;
    // Two files serve as signals: the tool creates `started`, and the test creates `go` to release
    // it. This fixes the moment of the stop without relying on sleeps of a guessed length.
    const QString started = t.abs("started"), go = t.abs("go");
    // the tool says it runs, then waits for the test's word
    const QString waiting = QStringLiteral("printf running; : > '%1'; while [ ! -e '%2' ]; do sleep 0.01; done; printf done").arg(started, go);

    TaskBundleRun queue;
    queue.start(QStringLiteral("VelnorTaskPlugin"), {{kZKPluginKey_paramArray, QVariantList{shell("printf first"), shell(waiting), shell("printf third")}}});
    // Once the file exists the second tool is running, so the stop falls in the middle of the
    // queue.
    ASSERT_TRUE(queue.waitFor([&] { return QFile::exists(started); }));
    queue.host.stopPlugin(queue.id);
    // Lets events already pending be handled before the tool is released.
    QTest::qWait(0);
    // Creating the file is enough, as the script tests its existence and not its content.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(queue.finish());
    const QVariantList results = queue.values(kResults).value(0).toList();
    // Results for the first and the interrupted tool; the third was not started.
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].toMap().value(kText).toString(), QStringLiteral("runningdone"));

    // The same script runs again. A leftover `started` would end the wait below at once, and a
    // leftover `go` would let the tool end before the stop.
    QFile::remove(started);
    QFile::remove(go);
    TaskBundleRun single;
    single.start(QStringLiteral("VelnorTaskPlugin"), shell(waiting));
    ASSERT_TRUE(single.waitFor([&] { return QFile::exists(started); }));
    single.host.stopPlugin(single.id);
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(single.finish());
    EXPECT_EQ(single.joined(kText), QStringLiteral("runningdone"));
    // Status 0 and the complete text show that the tool came to its own end and was not killed.
    EXPECT_EQ(single.values(kStatus), QVariantList{0});
}

TEST(VelnorTaskPlugin, TextKeptForARunIsCappedWithOneMarker)
{
    ::setenv("OMBRIX_TASK_OUTPUT_CAP", "1000", 1);
    const QString marker = QStringLiteral("\n[output truncated]\n");
    TaskBundleRun single;
    // `tr` turns the 5,000 zero bytes into as many x, five times the cap, while the error text is
    // 4 characters.
    single.start(QStringLiteral("VelnorTaskPlugin"), shell("head -c 5000 /dev/zero | tr '\\0' x; printf tail >&2; exit 1"));
    ASSERT_TRUE(single.finish());
    // Both pipes can be ready when the plug-in wakes, so the error text may be read before or after
    // the output; either way 1,000 characters are kept in all, then one marker, then nothing.
    const QString text = single.joined(kText), error = single.joined(kZKPluginKey_error);
    const QString kept = text + error;
    EXPECT_EQ(kept.count(marker), 1) << kept.toStdString();
    EXPECT_TRUE(text.endsWith(marker) || error.endsWith(marker));
    QString withoutMarker = kept;
    withoutMarker.remove(marker);
    // Output first fills the cap with 1,000 x and leaves no room for the error text; if "tail" is
    // read before the cap is reached, it takes 4 of the 1,000 and 996 x remain.
    EXPECT_TRUE(withoutMarker == QString(1000, 'x') || withoutMarker == QString(996, 'x') + QStringLiteral("tail")) << withoutMarker.toStdString();
    EXPECT_EQ(single.values(kStatus), QVariantList{1});

    TaskBundleRun queue;
    // The cap covers the whole queue and not each tool: the first takes 600 of 1,000, so the
    // second keeps 400 of its 600 and gets the marker.
    queue.start(QStringLiteral("VelnorTaskPlugin"), {{kZKPluginKey_paramArray, QVariantList{shell("head -c 600 /dev/zero | tr '\\0' a"), shell("head -c 600 /dev/zero | tr '\\0' b")}}});
    ASSERT_TRUE(queue.finish());
    const QVariantList results = queue.values(kResults).value(0).toList();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].toMap().value(kText).toString(), QString(600, 'a'));
    EXPECT_EQ(results[1].toMap().value(kText).toString(), QString(400, 'b') + marker);
    ::unsetenv("OMBRIX_TASK_OUTPUT_CAP");
}
