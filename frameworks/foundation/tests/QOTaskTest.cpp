/*
 * Runs small system commands through QOTask and checks the result map it returns: exit status,
 * standard output and standard error under the three kQOTask keys. The synchronous tests mostly go
 * through sh(), which hands a script to /bin/sh; those that must show that no shell is involved
 * call launchSync directly. The last test uses launchAsync, whose callback needs a running event
 * loop.
 */
#include "QOTask.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
QVariantMap sh(const QString &script, const QString &input = {}, int timeoutMsec = QOTask::kDefaultTimeoutMsec)
{
    return QOTask::launchSync(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, input, QString(), timeoutMsec);
}
} // namespace

TEST(QOTask, ResultDictionary)
{
    QVariantMap r = sh(QStringLiteral("exit 3"));
    // Comparing the whole map also proves that silent streams add no keys: exit 3 gives exactly
    // one entry.
    EXPECT_EQ(r, (QVariantMap{{kQOTaskStatus, 3}}));

    r = sh(QStringLiteral("printf 'out é'; printf err >&2"));
    EXPECT_EQ(r.value(kQOTaskStatus).toInt(), 0);
    EXPECT_EQ(r.value(kQOTaskOutput).toString(), QStringLiteral("out é"));
    EXPECT_EQ(r.value(kQOTaskError).toString(), QStringLiteral("err"));

    // A program that cannot start is reported through the same map, with its own status and a text
    // but no output key.
    r = QOTask::launchSync(QStringLiteral("/nonexistent/tool"), {});
    EXPECT_EQ(r.value(kQOTaskStatus).toInt(), kQOTaskLaunchFailed);
    EXPECT_FALSE(r.value(kQOTaskError).toString().isEmpty());
    EXPECT_FALSE(r.contains(kQOTaskOutput));
}

TEST(QOTask, InputDirectoryAndArgumentsAreNotInterpreted)
{
    // cat ends only at end of input, so stdin must be closed once the text is written.
    QVariantMap r = sh(QStringLiteral("cat"), QStringLiteral("fed in"));
    EXPECT_EQ(r.value(kQOTaskOutput).toString(), QStringLiteral("fed in"));
    // no input: stdin is closed, so a tool that reads it ends instead of waiting
    r = sh(QStringLiteral("cat; echo done"));
    EXPECT_EQ(r.value(kQOTaskOutput).toString(), QStringLiteral("done\n"));
    r = QOTask::launchSync(QStringLiteral("/bin/pwd"), {}, {}, QStringLiteral("/tmp"));
    EXPECT_EQ(r.value(kQOTaskOutput).toString(), QStringLiteral("/tmp\n"));
    // A shell would run id here; echo receives the characters as one plain argument.
    r = QOTask::launchSync(QStringLiteral("/bin/echo"), {QStringLiteral("$(id); x")});
    EXPECT_EQ(r.value(kQOTaskOutput).toString(), QStringLiteral("$(id); x\n"));
}

TEST(QOTask, LargeStderrSignalsAndTimeouts)
{
    // 1 MB to standard error with nothing on standard output must not deadlock.
    QVariantMap r = sh(QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' x >&2"));
    EXPECT_EQ(r.value(kQOTaskStatus).toInt(), 0);
    EXPECT_EQ(r.value(kQOTaskError).toString().size(), 1048576);

    // $$ is the shell itself, so it dies of signal 9 and the status follows the shell convention:
    // 128 + 9 = 137.
    r = sh(QStringLiteral("kill -KILL $$"));
    EXPECT_EQ(r.value(kQOTaskStatus).toInt(), 128 + 9);
    EXPECT_TRUE(r.value(kQOTaskError).toString().contains(QStringLiteral("signal 9")));

    r = sh(QStringLiteral("sleep 30"), {}, 200);
    EXPECT_EQ(r.value(kQOTaskStatus).toInt(), kQOTaskTimedOut);
    EXPECT_FALSE(r.value(kQOTaskError).toString().isEmpty());
}

TEST(QOTask, AsyncDeliversOnTheMainThread)
{
    int status = -1;
    QString out;
    bool mainThread = false;
    QObject context;
    QOTask::launchAsync(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo hi; exit 2")}, &context,
                        [&](int s, const QString &o, const QString &e) {
                            status = s;
                            out = o;
                            mainThread = QThread::currentThread() == qApp->thread();
                            EXPECT_TRUE(e.isNull());
                        });
    // Waiting must turn the event loop, or a callback due on this thread could never run. The
    // callback sets status first, but finishes before the condition is looked at again, so the
    // other values are set too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (status) == (2); }, 10000)) << "status";
    EXPECT_EQ(out, QStringLiteral("hi\n"));
    EXPECT_TRUE(mainThread);
}
