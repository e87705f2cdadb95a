/*
 * Runs the real Launchstub program against small fixture bundles and checks what the host's side
 * sees of it. Most tests build a bundle in a temporary folder, start it through a ZKPluginHost and
 * follow the run through a Recorder, which gathers the messages while waitFor() turns the event
 * loop. The launcher's process id is taken while the run is alive, so that its disappearance can
 * be checked afterwards. Two tests do without a plug-in run: one starts the program directly with
 * wrong arguments, the other drives the run loop inside the test process.
 */
#include "ZKPluginHost.h"
#include "ZKPluginLauncher.h"
#include "ZKPropertyList.h"
#include "LogCapture.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>

namespace {

// The bound is generous for slow machines; a condition that comes true earlier ends the wait
// early.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 30000);
}

// A bundle folder: Contents/Info.plist from `info`, and `library` copied under Contents/Linux.
QString makeBundle(TestDir &t, const QString &name, const QVariantMap &info, const QString &library = OMBRIX_FIXTURE_TASK_PLUGINS)
{
    const QString path = t.dir(name + "/Contents/Linux");
    const QString bundle = t.abs(name);
    EXPECT_TRUE(ZKPropertyList::writeFile(bundle + "/Contents/Info.plist", info, ZKPropertyList::Format::Xml));
    if (!library.isEmpty()) {
        // The copy takes the name that Info.plist gives for the executable, so the two always
        // agree. With an empty `library` the folder stays empty and a test can put its own file
        // there.
        EXPECT_TRUE(QFile::copy(library, path + "/" + info.value(kZKBundleExecutableKey).toString()));
    }
    return bundle;
}

// `cls` becomes the principal class and must be a name that the fixture library's factory knows;
// for another one, such as "Missing", the factory returns null.
QVariantMap taskInfo(const QString &cls)
{
    return {{kZKBundleIdentifierKey, "com.velnor.Ombrix.Fixture" + cls},
            {kZKBundleNameKey, cls},
            {kZKBundleExecutableKey, QStringLiteral("libfixture.so")},
            {kZKPrincipalClassKey, cls},
            {QStringLiteral("ZKPluginBundleInfoKey_type"), QStringLiteral("TASK_PLUGIN")}};
}

struct Recorder : ZKPluginHostDelegate {
    QList<QVariantMap> outputs;
    bool finished = false;
    ZKPluginDelegateProxyPtr proxy = ZKPluginDelegateProxy::delegate(this);
    ~Recorder() override { proxy->clearDelegate(); }
    void plugin(quint64, const QVariantMap &o) override { outputs << o; }
    void pluginFinished(quint64) override { finished = true; }
    // The first error among the messages, or an empty string when no message carries one.
    QString error() const
    {
        for (const auto &o : outputs)
            if (o.contains(kZKPluginKey_error))
                return o.value(kZKPluginKey_error).toString();
        return {};
    }
};

struct Launch {
    // Held by pointer so that a test can destroy the host in the middle of a run.
    std::unique_ptr<ZKPluginHost> host = std::make_unique<ZKPluginHost>();
    Launch()
    {
        ::setenv("OMBRIX_LAUNCHER_TICK_MS", "50", 1);
        host->setToolPath(QStringLiteral(OMBRIX_LAUNCHSTUB));
    }
    // `more` is taken by value, so adding the bundle's URL leaves the caller's map alone. The
    // false asks for a run as the user, not as root.
    quint64 start(Recorder &r, const QString &bundle, QVariantMap more = {})
    {
        more.insert(kZKPluginKey_bundleURL, QUrl::fromLocalFile(bundle));
        return host->startPlugin(more, false, r.proxy);
    }
};

bool processGone(qint64 pid)
{
    // Signal 0 is not delivered, it only asks whether the process exists. One that has exited but
    // has not been reaped still exists, so this turns true only after both.
    return ::kill(pid_t(pid), 0) != 0;
}

} // namespace

TEST(Launchstub, RunsATaskPluginThroughTheWholeProtocol)
{
    TestDir t;
    Launch l;
    Recorder r;
    const QString bundle = makeBundle(t, "Echo.plugin", taskInfo("EchoPlugin"));
    // The one key_fileURL is what the plug-in later counts as its single target; without a target
    // list it would send -1.
    const QVariantMap given{{QStringLiteral("key_fileURL"), QUrl::fromLocalFile("/a")}, {QStringLiteral("key_commandID"), 3}};
    const quint64 id = l.start(r, bundle, given);
    const qint64 pid = l.host->launcherPid(id);
    ASSERT_TRUE(waitFor([&] { return !r.outputs.isEmpty(); }));
    EXPECT_EQ(r.outputs[0].value("params").toMap().value("key_commandID").toLongLong(), 3);
    EXPECT_EQ(r.outputs[0].value("targets").toLongLong(), 1);
    EXPECT_TRUE(l.host->sendInput({{QStringLiteral("ping"), QStringLiteral("pong")}}, id));
    // Message one is the parameters sent from start(), message two the echoed input; the stop adds
    // the done message as the third.
    ASSERT_TRUE(waitFor([&] { return r.outputs.size() == 2; }));
    EXPECT_EQ(r.outputs[1].value("echo").toMap().value("ping").toString(), QStringLiteral("pong"));
    l.host->stopPlugin(id);
    ASSERT_TRUE(waitFor([&] { return r.finished; }));
    ASSERT_EQ(r.outputs.size(), 3);
    EXPECT_TRUE(r.outputs[2].value(QStringLiteral("key_done")).toBool());
    EXPECT_TRUE(r.outputs[2].value("key_stoppedByUser").toBool());
    EXPECT_TRUE(r.error().isEmpty()) << r.error().toStdString();
    // the launcher notices the end at its next tick and leaves
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
}

TEST(Launchstub, ABundleThatCannotRunEndsItsRunWithAnErrorNamingIt)
{
    TestDir t;
    const QString notBundle = t.dir("Plain.plugin");
    const QString mistyped = t.dir("Mistyped.plugin/Contents");
    ASSERT_TRUE(ZKPropertyList::writeFile(mistyped + "/Info.plist", QVariantList{1, 2}, ZKPropertyList::Format::Xml));
    const struct {
        const char *name;
        QString bundle;
        const char *error;
    } cases[] = {
        {"not a bundle", notBundle, "Plain.plugin"},
        {"Info.plist not a dictionary", t.abs("Mistyped.plugin"), "Mistyped.plugin"},
        {"no such class", makeBundle(t, "NoClass.plugin", taskInfo("Missing")), "NoClass.plugin"},
        {"class that is no task plug-in", makeBundle(t, "NotTask.plugin", taskInfo("NotATaskPlugin")), "NotTask.plugin"},
        {"library without a factory", makeBundle(t, "NoFactory.plugin", taskInfo("EchoPlugin"), OMBRIX_CLIENT_LIBRARY), "NoFactory.plugin"},
        {"library that does not load", [&] {
             // The empty library name makes makeBundle() skip the copy, and a text file then takes
             // the library's place under the same name.
             const QString b = makeBundle(t, "Broken.plugin", taskInfo("EchoPlugin"), {});
             t.file("Broken.plugin/Contents/Linux/libfixture.so", "not a library");
             return b;
         }(), "Broken.plugin"},
    };
    for (const auto &c : cases) {
        Launch l;
        Recorder r;
        l.start(r, c.bundle);
        ASSERT_TRUE(waitFor([&] { return r.finished; })) << c.name;
        // The message has to begin with the bundle's folder name, as in "NotTask.plugin:
        // NotATaskPlugin is no task plug-in", which loadBundle() composes.
        EXPECT_TRUE(r.error().startsWith(QLatin1String(c.error))) << c.name << ": " << r.error().toStdString();
    }
}

TEST(Launchstub, AnExceptionInThePluginIsReportedOnceAndEndsTheRun)
{
    TestDir t;
    const struct {
        const char *cls;
        const char *name;
        const char *reason;
    } cases[] = {
        {"ThrowingPlugin", "ZKFixtureException", "thrown in start"},
        {"TimerThrowingPlugin", "", "thrown from a timer"},
    };
    for (const auto &c : cases) {
        std::vector<std::pair<ZKCodecException, qint64>> reports;
        // The reporter is shared by all hosts and refers to this pass's `reports`, so it is set
        // anew in each pass and taken back once the run has ended.
        ZKPluginHost::setCrashReporter([&](const ZKCodecException &e, qint64 pid) { reports.emplace_back(e, pid); });
        Launch l;
        Recorder r;
        const quint64 id = l.start(r, makeBundle(t, QStringLiteral("%1.plugin").arg(c.cls), taskInfo(c.cls)));
        const qint64 pid = l.host->launcherPid(id);
        ASSERT_TRUE(waitFor([&] { return r.finished; })) << c.cls;
        ZKPluginHost::setCrashReporter(nullptr);
        ASSERT_EQ(reports.size(), 1u) << c.cls;
        // An empty name in the table leaves the name unchecked; for the std::runtime_error only
        // the reason is compared.
        if (*c.name) {
            EXPECT_EQ(reports[0].first.name, QLatin1String(c.name));
        }
        EXPECT_EQ(reports[0].first.reason, QLatin1String(c.reason));
        EXPECT_EQ(reports[0].second, pid);
        EXPECT_FALSE(r.error().isEmpty()) << c.cls;   // the run failed, it did not hang
        // The exception goes to the crash reporter alone; the delegate gets an ordinary error and
        // never the raw exception key.
        for (const auto &o : r.outputs)
            EXPECT_FALSE(o.contains(kZKPluginKey_exception));
    }
}

TEST(Launchstub, APluginWhoseHostGoesAwayIsStoppedAndItsProcessEnds)
{
    TestDir t;
    Launch l;
    Recorder r;
    const QString marker = t.abs("stopped");
    const quint64 id = l.start(r, makeBundle(t, "Worker.plugin", taskInfo("WorkerPlugin")), {{"stopMarker", marker}});
    const qint64 pid = l.host->launcherPid(id);
    // The plug-in reads the marker's path before it sends its first message, so from here on a
    // stop is sure to know which file to create.
    ASSERT_TRUE(waitFor([&] { return !r.outputs.isEmpty(); }));
    r.proxy->clearDelegate();
    // Destroying the host is the event under test. WorkerPlugin does not call pluginCompleted() on
    // a stop, so the process has to end without the plug-in's help.
    l.host.reset();
    EXPECT_TRUE(waitFor([&] { return processGone(pid); }));
    // Checked only after the process has gone, when the file can no longer be on its way.
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(Launchstub, OtherThanThreeArgumentsIsLoggedAndEndsAtOnce)
{
    const QList<QStringList> arguments{{}, {"1"}, {"1", "/x.plugin"}, {"1", "/x.plugin", "/s", "extra"}};
    for (const QStringList &args : arguments) {
        QProcess p;
        p.start(QStringLiteral(OMBRIX_LAUNCHSTUB), args);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // The program counts its own name as well: no arguments give "bad params: 1", four give 5.
        EXPECT_EQ(p.readAllStandardError().trimmed(),
                  QStringLiteral("Launchstub: bad params: %1").arg(args.size() + 1).toUtf8());
    }
}

TEST(Launchstub, AWarmLauncherTakesTheNextRunAndEndsWhenNoRunComes)
{
    TestDir t;
    Launch l;
    const QString bundle = makeBundle(t, "Echo.plugin", taskInfo("EchoPlugin"));
    l.host->setKeepsWarmLauncher(true, bundle);
    // Two passes, because the second one shows that a used launcher was replaced by a new one that
    // works as well.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Read before the run starts, since the run uses this launcher up.
        const qint64 warm = l.host->warmLauncherPid();
        ASSERT_GT(warm, 0);
        Recorder r;
        const quint64 id = l.start(r, bundle, {{QStringLiteral("key_commandID"), i}});
        // the run went to the launcher that was waiting, and the whole protocol follows
        EXPECT_EQ(l.host->launcherPid(id), warm);
        ASSERT_TRUE(waitFor([&] { return !r.outputs.isEmpty(); }));
        EXPECT_EQ(r.outputs[0].value("params").toMap().value("key_commandID").toLongLong(), i);
        l.host->stopPlugin(id);
        ASSERT_TRUE(waitFor([&] { return r.finished; }));
        EXPECT_TRUE(r.error().isEmpty()) << r.error().toStdString();
        EXPECT_TRUE(waitFor([&] { return processGone(warm); }));
        // the next one was started for the next run
        ASSERT_TRUE(waitFor([&] { return l.host->warmLauncherPid() > 0; }));
    }
    const qint64 unused = l.host->warmLauncherPid();
    // Turning the feature off must also end the launcher that is still waiting, not just stop new
    // ones from being started.
    l.host->setKeepsWarmLauncher(false);
    EXPECT_EQ(l.host->warmLauncherPid(), 0);
    EXPECT_TRUE(waitFor([&] { return processGone(unused); }));

    // without the host's word a launcher started with "-" is no run: the usual log, no wait
    QProcess plain;
    // main() waits for a line only with OMBRIX_LAUNCHER_SPARE set. Otherwise "-" is read as run 0
    // with "-" as the bundle path; that does not load, so the loop ends without a tick.
    plain.start(QStringLiteral(OMBRIX_LAUNCHSTUB), {"-", "-", l.host->hostConnectionName()});
    plain.closeWriteChannel();
    ASSERT_TRUE(plain.waitForFinished(30000));
    EXPECT_EQ(plain.exitCode(), 0);
}

TEST(ZKPluginLauncherRunLoop, AFinishedLauncherIsRemovedOnceAndTheLoopEndsOneIdleTickLater)
{
    ::setenv("OMBRIX_LAUNCHER_TICK_MS", "10", 1);
    struct Counting : ZKPluginLauncherRunLoop {
        int done = 0;
        void launcherIsDone(ZKPluginLauncher &) override { ++done; }
    } loop;
    loop.idleCountLimit = 1;
    loop.add(ZKPluginLauncher::launch(0, QStringLiteral("/nonexistent.plugin"), {}));   // no instance: finished
    // add() ignores a null launcher, so the list still holds one entry.
    loop.add(nullptr);
    EXPECT_EQ(loop.runningLaunchers().size(), 1u);
    loop.removeFinishedLaunchers();
    // The second call finds the list empty, so launcherIsDone() is not called again and the count
    // stays at 1.
    loop.removeFinishedLaunchers();
    EXPECT_EQ(loop.done, 1);
    EXPECT_TRUE(loop.runningLaunchers().empty());
    // With nothing left in the list, the first tick of 10 ms raises the idle count to 1, which is
    // the limit.
    loop.startRunloop();   // returns after one idle tick
}
