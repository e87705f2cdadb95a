/*
 * Drives a real ZKPluginHost against the fake task process, whose behaviour the bundle's base name
 * picks. Host starts the run, and a Recorder notes outputs and the end through its delegate proxy.
 * Host and test share one thread, so nothing arrives until waitFor turns the event loop; what a
 * test checks before the first wait is what the host did inside the call itself. Fakes that would
 * not end by themselves are killed by the test that started them.
 */
#include "ZKPluginHost.h"
#include "ZKPluginChannel.h"
#include "LogCapture.h"

#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <QFile>
#include <QtEndian>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Keeps processing events while it polls, so sockets and child processes get served; returns false
// after 20 seconds. A blocking wait here would stall the host under test.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 20000);
}

// Records what a run's delegate hears, in one list.
struct Recorder : ZKPluginHostDelegate {
    // Holds both kinds of call, so a test can check that no output comes after the end.
    QStringList events;
    QList<QVariantMap> outputs;
    // waitFinished reads 0 as "not finished yet", so it relies on the host never numbering a run
    // 0.
    quint64 finishedRun = 0;
    ZKPluginDelegateProxyPtr proxy = ZKPluginDelegateProxy::delegate(this);

    // A Recorder is declared after its Host and so destroyed first; clearing the proxy keeps a run
    // still going from calling into the dead recorder.
    ~Recorder() override { proxy->clearDelegate(); }
    void plugin(quint64, const QVariantMap &output) override
    {
        outputs << output;
        events << QStringLiteral("output");
    }
    void pluginFinished(quint64 identifier) override
    {
        finishedRun = identifier;
        events << QStringLiteral("finished");
    }
    bool waitFinished() { return waitFor([this] { return finishedRun != 0; }); }
    // The first reported error, or an empty string when no output carries the key.
    QString error() const
    {
        for (const QVariantMap &o : outputs)
            if (o.contains(kZKPluginKey_error))
                return o.value(kZKPluginKey_error).toString();
        return {};
    }
};

// Only the name matters to the fake: "echo" gives /fixtures/echo.plugin, whose base name is "echo"
// again. A bundle URL already in the extra parameters is replaced.
QVariantMap params(const QString &behaviour, QVariantMap more = {})
{
    more.insert(kZKPluginKey_bundleURL, QUrl::fromLocalFile(QStringLiteral("/fixtures/%1.plugin").arg(behaviour)));
    return more;
}

// Each test gets a host of its own, so run numbers and active counts do not mix between tests.
struct Host {
    ZKPluginHost host;
    Host() { host.setToolPath(QStringLiteral(OMBRIX_FAKE_TASK_PROCESS)); }
    quint64 start(Recorder &r, const QString &behaviour, QVariantMap more = {})
    {
        return host.startPlugin(params(behaviour, std::move(more)), false, r.proxy);
    }
};

} // namespace

TEST(ZKPluginHost, ARunGoesInTheProtocolsOrder)
{
    Host h;
    Recorder r;
    const quint64 id = h.start(r, "echo", {{QStringLiteral("key_commandID"), 2}});
    // The process is started inside startPlugin, so its pid is known before any event is handled.
    EXPECT_GT(h.host.launcherPid(id), 0);
    ASSERT_TRUE(waitFor([&] { return r.outputs.size() == 1; }));
    // the plug-in saw the parameters as given
    EXPECT_TRUE(r.outputs[0].value("paramsKnown").toBool());
    EXPECT_EQ(r.outputs[0].value("params").toMap().value("key_commandID").toLongLong(), 2);
    EXPECT_EQ(r.outputs[0].value("params").toMap().value(kZKPluginKey_bundleURL).toUrl(),
              QUrl::fromLocalFile("/fixtures/echo.plugin"));

    EXPECT_TRUE(h.host.sendInput({{QStringLiteral("ping"), 1}}, id));
    ASSERT_TRUE(waitFor([&] { return r.outputs.size() == 2; }));
    EXPECT_EQ(r.outputs[1].value("echo").toMap().value("ping").toLongLong(), 1);

    // The stop reaches the fake as an input with "key_stop"; it answers with "stopped" and then
    // unsubscribes, which ends the run without an error.
    h.host.stopPlugin(id);
    ASSERT_TRUE(r.waitFinished());
    EXPECT_EQ(r.finishedRun, id);
    EXPECT_EQ(r.outputs.last().value("stopped").toString(), QStringLiteral("YES"));
    // The three outputs are the parameters, the echoed ping and "stopped".
    EXPECT_EQ(r.events, (QStringList{"output", "output", "output", "finished"}));
    EXPECT_FALSE(h.host.isActive(id));
    EXPECT_FALSE(h.host.sendInput({{QStringLiteral("ping"), 2}}, id));
}

TEST(ZKPluginHost, AStopAskedForBeforeSubscribingIsSentWhenThePluginSubscribes)
{
    Host h;
    Recorder r;
    const quint64 id = h.start(r, "echo");
    h.host.stopPlugin(id);   // the process has not even run yet
    ASSERT_TRUE(r.waitFinished());
    // The fake sends its parameters first, whatever input is waiting, so "stopped" is the second
    // output.
    ASSERT_EQ(r.outputs.size(), 2);
    EXPECT_EQ(r.outputs[1].value("stopped").toString(), QStringLiteral("YES"));
    EXPECT_TRUE(r.error().isEmpty());
}

TEST(ZKPluginHost, InputBeforeSubscribingEndsTheRun)
{
    Host h;
    Recorder r;
    const quint64 id = h.start(r, "echo");
    EXPECT_FALSE(h.host.sendInput({{QStringLiteral("ping"), 1}}, id));
    // Checked without a wait: the run is finished inside sendInput, and the delegate gets no
    // output, not even an error.
    EXPECT_EQ(r.events, (QStringList{"finished"}));
    EXPECT_FALSE(h.host.isActive(id));
}

TEST(ZKPluginHost, RunsThatEndWithoutUnsubscribingFailWithAnError)
{
    // The first two processes end by themselves. "garbage" stays connected and reads until the
    // host closes the socket, so there the host has to end the run because of the frame.
    const struct {
        const char *behaviour;
        const char *error;
    } cases[] = {
        {"nosubscribe", "exited with status 3 before finishing"},
        {"abort", "killed by signal 6"},
        {"garbage", "bad frame"},
    };
    for (const auto &c : cases) {
        Host h;
        Recorder r;
        const quint64 id = h.start(r, c.behaviour);
        ASSERT_TRUE(r.waitFinished()) << c.behaviour;
        EXPECT_TRUE(r.error().contains(QLatin1String(c.error))) << c.behaviour << ": " << r.error().toStdString();
        EXPECT_TRUE(r.error().startsWith(QStringLiteral("%1.plugin: ").arg(c.behaviour))) << r.error().toStdString();
        EXPECT_EQ(r.events.last(), QStringLiteral("finished")) << c.behaviour;
        // A lost connection and an ended process both tell of the same end; together they may
        // finish the run only once.
        EXPECT_EQ(r.events.count("finished"), 1) << c.behaviour;
        EXPECT_FALSE(h.host.isActive(id));
        if (QLatin1String(c.behaviour) == QLatin1String("abort")) {
            // value(0) gives an empty map when there was no output, so the check fails instead of
            // reading out of range.
            EXPECT_TRUE(r.outputs.value(0).value("before").toBool()) << "what came before the crash is kept";
        }
    }
}

TEST(ZKPluginHost, AKilledProcessFailsItsRunAndTheHostGoesOn)
{
    for (const char *behaviour : {"hang", "silent"}) {   // subscribed, and never subscribed
        Host h;
        Recorder r;
        const quint64 id = h.start(r, behaviour);
        const qint64 pid = h.host.launcherPid(id);
        // kill with pid 0 would signal the test's own process group, so a missing pid must stop
        // the test here.
        ASSERT_GT(pid, 0);
        if (QLatin1String(behaviour) == QLatin1String("hang"))
            QTest::qWait(200);   // let it subscribe
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(r.waitFinished()) << behaviour;
        EXPECT_TRUE(r.error().contains("killed by signal 9")) << r.error().toStdString();
        EXPECT_EQ(r.events.last(), QStringLiteral("finished"));
    }
}

TEST(ZKPluginHost, AProcessThatLeavesRightAfterUnsubscribingStillSucceeds)
{
    Host h;
    Recorder r;
    h.start(r, "quick");
    ASSERT_TRUE(r.waitFinished());
    EXPECT_TRUE(r.error().isEmpty()) << r.error().toStdString();
    // The process may be gone before its last frames are read; they still count, and its exit must
    // not turn the run into a failure.
    EXPECT_EQ(r.events, (QStringList{"output", "finished"}));
}

TEST(ZKPluginHost, RunsThatCannotStartFailWithAnError)
{
    Host h;
    Recorder missing, noBundle;
    h.host.setToolPath(QStringLiteral("/nonexistent/Launchstub"));
    h.host.startPlugin(params("echo"), false, missing.proxy);
    // Has no bundle URL, so it fails for that reason and not for the bad tool path.
    h.host.startPlugin({{QStringLiteral("key_commandID"), 1}}, false, noBundle.proxy);
    ASSERT_TRUE(missing.waitFinished());
    ASSERT_TRUE(noBundle.waitFinished());
    EXPECT_TRUE(missing.error().contains("could not be started")) << missing.error().toStdString();
    EXPECT_TRUE(noBundle.error().contains("no task bundle")) << noBundle.error().toStdString();
    EXPECT_EQ(h.host.activeCount(), 0);
}

TEST(ZKPluginHost, AnExceptionReportGoesToTheCrashReporterNeverToTheDelegate)
{
    std::vector<std::pair<ZKCodecException, qint64>> reports;
    ZKPluginHost::setCrashReporter([&](const ZKCodecException &e, qint64 pid) { reports.emplace_back(e, pid); });
    Host h;
    Recorder r;
    const quint64 id = h.start(r, "exception");
    // The fake's message claims pid 1, so the real pid cannot be mistaken for it.
    const qint64 pid = h.host.launcherPid(id);
    ASSERT_TRUE(r.waitFinished());
    // The reporter is shared by all hosts and refers to the local vector, so it must not stay set
    // after this test.
    ZKPluginHost::setCrashReporter(nullptr);
    ASSERT_EQ(reports.size(), 1u);   // the one without "key_pid" is dropped
    EXPECT_EQ(reports[0].first.name, QStringLiteral("NSInvalidArgumentException"));
    EXPECT_EQ(reports[0].first.reason, QStringLiteral("bad argument"));
    EXPECT_EQ(reports[0].second, pid);   // the connection's pid, not the one the message claims
    // Neither exception report shows up as an output, not even the dropped one.
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_TRUE(r.outputs[0].value("after").toBool());
}

TEST(ZKPluginHost, FramesForAnotherRunAreDroppedAndLogged)
{
    LogCapture log;
    Host h;
    Recorder r, other;
    h.start(r, "otherrun");
    // The fake forges frames for its own number plus one, so this run has to be started directly
    // after it to be the target.
    const quint64 otherID = h.start(other, "silent");   // a real run the forger aims at
    ASSERT_TRUE(r.waitFinished());
    ASSERT_EQ(r.outputs.size(), 1);
    EXPECT_TRUE(r.outputs[0].value("real").toBool());
    EXPECT_TRUE(other.outputs.isEmpty());
    EXPECT_TRUE(log.contains("dropped"));
    ::kill(pid_t(h.host.launcherPid(otherID)), SIGKILL);
    EXPECT_TRUE(other.waitFinished());
}

TEST(ZKPluginHost, OnlyTheProcessStartedForARunMaySubscribeToIt)
{
    LogCapture log;
    Host h;
    Recorder r;
    // This process never connects, so whatever the host hears for the run comes from the test's
    // own socket.
    const quint64 id = h.start(r, "silent");
    // a raw socket: the host answers on this same thread while the test waits
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, QFile::encodeName(h.host.hostConnectionName()).constData());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // The request goes last: frames are handled in order, so its reply shows that the forged
    // subscription and output have been dealt with too.
    const QByteArray frames =
        *ZKPluginFrame{ZKPluginOp::Subscribe, qint64(id), 0, std::nullopt}.encode()
        + *ZKPluginFrame{ZKPluginOp::Output, qint64(id), 0, QVariantMap{{"key_resultURL", "forged"}}}.encode()
        + *ZKPluginFrame{ZKPluginOp::ParamsReq, qint64(id), 5, std::nullopt}.encode();
    ASSERT_EQ(::write(fd, frames.constData(), size_t(frames.size())), frames.size());
    // Polls with a zero timeout between event rounds; blocking in recv before the reply is there
    // would stop the host that has to write it.
    ASSERT_TRUE(waitFor([&] {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }));
    char len[4];
    ASSERT_EQ(::recv(fd, len, 4, MSG_WAITALL), 4);
    // A frame starts with its body length in four big-endian bytes: 0, 0, 1, 4 would announce 260
    // bytes.
    QByteArray body(qsizetype(qFromBigEndian<quint32>(len)), Qt::Uninitialized);
    ASSERT_EQ(::recv(fd, body.data(), size_t(body.size()), MSG_WAITALL), body.size());
    const auto reply = ZKPluginFrame::decodeBody(body);
    ::close(fd);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->op, ZKPluginOp::ParamsResp);
    // The reply repeats the request's sequence number.
    EXPECT_EQ(reply->seq, 5);
    EXPECT_FALSE(reply->data.has_value()) << "no parameters for a process that is not the run's";
    EXPECT_TRUE(r.outputs.isEmpty());
    EXPECT_TRUE(log.contains("refused"));
    // the run's own process could still subscribe: input is not yet possible
    EXPECT_TRUE(h.host.isActive(id));
    ::kill(pid_t(h.host.launcherPid(id)), SIGKILL);
    EXPECT_TRUE(r.waitFinished());
}

TEST(ZKPluginHost, ManyOutputsArriveInOrder)
{
    Host h;
    Recorder r;
    constexpr int kCount = 20000;
    h.start(r, "flood", {{QStringLiteral("count"), kCount}});
    ASSERT_TRUE(r.waitFinished());
    // Checked first, so that the loop below stays in range; the fake sends 0 to 19999 and then
    // unsubscribes.
    ASSERT_EQ(r.outputs.size(), kCount);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(r.outputs[i].value("n").toLongLong(), i);
}

TEST(ZKPluginHost, ARootRunWithoutARightIsRefusedWithItsParametersAndTheFlag)
{
    Host h;
    Recorder r;
    const QVariantMap p = params("echo", {{kZKPluginKey_authorizationRight, QString()}});
    const quint64 id = h.host.startPlugin(p, true, r.proxy);
    // No process is started for a refused run, hence pid 0.
    EXPECT_EQ(h.host.launcherPid(id), 0);
    ASSERT_TRUE(r.waitFinished());
    ASSERT_EQ(r.outputs.size(), 1);
    // The whole map is compared, so a lost parameter or an extra key fails the test.
    QVariantMap expected = p;
    expected.insert(kZKPluginKey_authorizationFailed, true);
    expected.insert(kZKPluginKey_error, QStringLiteral("The operation needs the administrator's authorization."));
    EXPECT_EQ(r.outputs[0], expected);
    EXPECT_EQ(r.events, (QStringList{"output", "finished"}));
}

TEST(ZKPluginHost, RunsOfAClearedDelegateStillEnd)
{
    Host h;
    Recorder r;
    const quint64 a = h.host.startPlugin(params("quick"), false, r.proxy);
    const quint64 b = h.host.startPlugin(params("quick"), false, r.proxy);
    EXPECT_NE(a, b);
    r.proxy->clearDelegate();
    // The recorder hears nothing any more and its finishedRun stays 0, so the end has to be read
    // from the host.
    EXPECT_TRUE(waitFor([&] { return h.host.activeCount() == 0; }));
    EXPECT_TRUE(r.outputs.isEmpty());
    EXPECT_EQ(h.host.activeCount(), 0);
}
