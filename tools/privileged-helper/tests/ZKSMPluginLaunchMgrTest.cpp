// Root runs from the application's side: the plug-in host starts "pkexec <helper>" on a socket;
// here a stand-in takes pkexec's place (it exits as pkexec does when the authorization is refused,
// or starts the helper's test build), so no test ever needs a real password prompt.
#include "ActionTokenWait.h"
#include "PrivhelperSession.h"
#include "QOFileOperationRuns.h"
#include "QOSyncManager.h"
#include "QOTaskProcessRunner.h"
#include "QOOperationRunner.h"
#include "ZKPluginHost.h"
#include "ZKPluginKeys.h"
#include "ZKSMPluginLaunchMgr.h"

#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Records one run for the assertions. The end is counted, not flagged, so a second
// pluginFinished() shows up as 2 where a flag would hide it.
struct RootRun : ZKPluginHostDelegate {
    QList<QVariantMap> outputs;
    int finished = 0;
    ZKPluginDelegateProxyPtr proxy = ZKPluginDelegateProxy::delegate(this);
    // The tests declare the host before the run, so the host outlives this object; without the
    // clearing, a late message would go to a destroyed delegate.
    ~RootRun() override { proxy->clearDelegate(); }
    void plugin(quint64, const QVariantMap &o) override { outputs << o; }
    void pluginFinished(quint64) override { ++finished; }
};

// A stand-in for pkexec: a script running `body`.
QString standIn(const PluginFolder &folder, const QString &name, const QByteArray &body)
{
    const QString path = folder.path(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    // Closing writes out what QFile still buffers and gives up the write handle; Linux refuses to
    // execute a file that is still open for writing.
    f.close();
    ::chmod(qPrintable(path), 0755);
    return path;
}

// Points the shared launcher at the stand-in and the folder; the helper is the test build.
void useHelper(const PluginFolder &folder, const QString &pkexec)
{
    // The launch manager and the launcher are shared by the whole process, so what is set here
    // lasts until the next call. Each test therefore calls this with its own folder before it
    // starts a run.
    ZKSMPluginLaunchMgr::launchMgr().setPluginFolder(folder.folder());
    ZKSMHelperLaucher::launcher().setPkexecPath(pkexec);
    // The ids passed on are the test user's own, and the first test expects the same number back
    // as trustedOwner.
    ZKSMHelperLaucher::launcher().setHelper(QStringLiteral(OMBRIX_PRIVHELPER_TEST_BUILD),
                                            {QString::number(::getuid()), QString::number(::getuid()), folder.folder()});
}

QVariantMap rootParameters(const QString &bundle, const QString &right = kZKSecurityDefaultRight)
{
    return {{kZKPluginKey_bundleURL, QUrl::fromLocalFile(bundle)},
            {kZKPluginKey_authorizationRight, right},
            {QStringLiteral("echo"), QStringLiteral("as root")}};
}

} // namespace

TEST(ZKSMPluginLaunchMgr, RootRunGoesThroughPkexecToTheInstalledBundle)
{
    PluginFolder folder;
    folder.install(QStringLiteral("Oddjobs"));
    // The quoted "$@" hands on every argument unchanged, and exec puts the helper in the shell's
    // place, so the helper keeps the script's process id and its open descriptors.
    useHelper(folder, standIn(folder, QStringLiteral("pkexec"), "exec \"$@\""));
    // the run names the bundle where the application found it; the helper's copy is what runs
    folder.installElsewhere(QStringLiteral("app/Oddjobs.plugin"));
    ZKPluginHost host;
    RootRun run;
    const quint64 id = host.startPlugin(rootParameters(folder.path(QStringLiteral("app/Oddjobs.plugin"))), true, run.proxy);
    // qWaitFor keeps the event loop turning, which lets the delegate calls arrive, and returns as
    // soon as the condition holds; the 60 seconds are only the upper bound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished > 0; }, 60000));
    ASSERT_EQ(run.outputs.size(), 1) << run.outputs.value(0).value(kZKPluginKey_error).toString().toStdString();
    const QVariantMap out = run.outputs.first();
    EXPECT_EQ(out.value(QStringLiteral("echo")).toString(), QStringLiteral("as root"));
    // A plug-in that ran inside the test process would give this process's own id here.
    EXPECT_NE(out.value(QStringLiteral("canary")).toLongLong(), qint64(::getpid()));
    EXPECT_EQ(out.value(QStringLiteral("trustedOwner")).toLongLong(), qint64(::getuid()));
    EXPECT_FALSE(host.isActive(id));
    // the helper reports the run finished and leaves once its channel is closed: pkexec ends
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChildren<ZKSMHelperConnection *>().isEmpty(); }, 30000));
    // Counted again after the connection has gone, so that an end reported a second time during
    // the teardown is caught too.
    EXPECT_EQ(run.finished, 1);
}

TEST(ZKSMPluginLaunchMgr, RootRunsThatCannotHappenEndWithAReadableError)
{
    struct Case {
        const char *what;
        QByteArray pkexec;          // the stand-in's body; empty: no pkexec at all
        QString right;
        bool helperInstalled;
        // Expected for the exit codes 126 and 127, with which pkexec speaks for itself, and for a
        // run without a right. Any other end, such as exit 1 or a kill, is an error but not a
        // failed authorization.
        bool authorizationFailed;
        const char *error;
    } cases[] = {
        {"authorization refused", "exit 126", kZKSecurityDefaultRight, true, true, "refused or cancelled"},
        {"pkexec failed before asking", "exit 127", kZKSecurityDefaultRight, true, true, "could not be asked for"},
        {"no right named", "exec \"$@\"", QString(), true, true, "needs the administrator"},
        {"pkexec ended otherwise", "exit 1", kZKSecurityDefaultRight, true, false, "without starting the run"},
        {"helper killed", "kill -9 $$", kZKSecurityDefaultRight, true, false, "was killed"},
        {"helper not installed", "exec \"$@\"", kZKSecurityDefaultRight, false, false, "not installed"},
        {"no pkexec", "", kZKSecurityDefaultRight, true, false, "pkexec is not installed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PluginFolder folder;
        folder.install(QStringLiteral("Oddjobs"));
        // Nothing creates "none" in the fresh folder, so that path leads to no file and plays the
        // system without pkexec.
        useHelper(folder, c.pkexec.isEmpty() ? folder.path(QStringLiteral("none")) : standIn(folder, QStringLiteral("pkexec"), c.pkexec));
        // Has to come after useHelper(), which sets the test build as the helper and would undo
        // this. The next case's useHelper() puts the test build back in the same way.
        if (!c.helperInstalled)
            ZKSMHelperLaucher::launcher().setHelper(folder.path(QStringLiteral("missing/Privhelper")));
        ZKPluginHost host;
        RootRun run;
        host.startPlugin(rootParameters(folder.bundle(QStringLiteral("Oddjobs")), c.right), true, run.proxy);
        // A run that never started must still report its end, or a caller waiting for
        // pluginFinished() would hang.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.finished > 0; }, 30000));
        ASSERT_EQ(run.outputs.size(), 1);
        const QVariantMap out = run.outputs.first();
        EXPECT_EQ(out.value(kZKPluginKey_authorizationFailed).toBool(), c.authorizationFailed);
        EXPECT_TRUE(out.value(kZKPluginKey_error).toString().contains(QLatin1String(c.error)))
            << out.value(kZKPluginKey_error).toString().toStdString();
        // The plug-in's own output carries this key in the successful root run, so its absence
        // shows that no plug-in code answered here.
        EXPECT_FALSE(out.contains(QStringLiteral("canary")));
    }
}

TEST(ZKSMPluginLaunchMgr, ARunAskingForRootIsRunAgainAsRootAndFinishesOnce)
{
    PluginFolder folder;
    folder.install(QStringLiteral("Oddjobs"));
    folder.installElsewhere(QStringLiteral("app/Oddjobs.plugin"));
    useHelper(folder, standIn(folder, QStringLiteral("pkexec"), "exec \"$@\""));
    ::setenv("OMBRIX_LAUNCHER_TICK_MS", "50", 1);
    ::setenv("OMBRIX_CANARY_ASK_ROOT", "1", 1);   // the user run asks for root; the helper clears it
    // The variables are set before the host starts anything, because a child process takes its
    // environment at the moment it is started.
    ZKPluginHost host;
    host.setToolPath(QStringLiteral(OMBRIX_LAUNCHSTUB));
    QString why;
    const auto bundle = ZKPluginBundle::bundleWithPath(folder.path(QStringLiteral("app/Oddjobs.plugin")), &why);
    ASSERT_TRUE(bundle) << why.toStdString();
    // runner.start() below names the plug-in by its identifier alone, so the host has to know the
    // bundle beforehand.
    host.setPlugins({ZKPluginSpec::spec(kZKTaskPluginType, *bundle)});
    QOTaskProcessRunner runner(host);
    QList<QVariantMap> results;
    runner.start(1, QStringLiteral("com.velnor.Ombrix.Oddjobs"), {{QStringLiteral("echo"), QStringLiteral("again")}},
                 std::make_shared<QOOperationControl>(), [&](const QVariantMap &r) { results << r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 60000));
    // The wait above ends at the first result. The loop turns for another 300 ms so that a second
    // result, say one from the user run beside the one from the root run, would be in the list
    // when it is counted.
    QTest::qWait(300);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results.first().contains(kZKPluginKey_error)) << results.first().value(kZKPluginKey_error).toString().toStdString();
    EXPECT_EQ(results.first().value(QStringLiteral("echo")).toString(), QStringLiteral("again"));
    EXPECT_TRUE(results.first().contains(QStringLiteral("canary")));
    ::unsetenv("OMBRIX_CANARY_ASK_ROOT");
}

// A synchronisation asked to run as root goes from the manager through the helper to the real
// synchronisation bundle.
TEST(ZKSMPluginLaunchMgr, ASynchronisationAskedAsRootRunsThroughTheHelper)
{
    PluginFolder folder;
    const QString built = QStringLiteral(OMBRIX_BUILD_DIR "/lib/ombrix/plugins/Matchpane.plugin");
    // Two copies take part: this one in the plug-in folder given to the launch manager, and the
    // built one, which the host is told about below.
    PluginFolder::copyBundle(built, folder.bundle(QStringLiteral("Matchpane")));
    // $0 is the script's own path, so the touch leaves "pkexec.ran" beside "pkexec" in the folder.
    // That marker is checked at the end.
    useHelper(folder, standIn(folder, QStringLiteral("pkexec"), "touch \"$0.ran\"\nexec \"$@\""));
    ::setenv("OMBRIX_LAUNCHER_TICK_MS", "50", 1);
    ZKPluginHost host;
    host.setToolPath(QStringLiteral(OMBRIX_LAUNCHSTUB));
    QString why;
    const auto bundle = ZKPluginBundle::bundleWithPath(built, &why);
    ASSERT_TRUE(bundle) << why.toStdString();
    host.setPlugins({ZKPluginSpec::spec(kZKTaskPluginType, *bundle)});
    // The runner is shared state built on this test's local host, so it must not stay set once
    // that host is gone.
    QOFileOperationRuns::setRunner(std::make_shared<QOTaskProcessRunner>(host));
    // only new items: a run as root must not need a trash here
    const QString left = folder.path(QStringLiteral("L")), right = folder.path(QStringLiteral("R"));
    QDir().mkpath(left + QStringLiteral("/dir"));
    QDir().mkpath(right);
    QFile f(left + QStringLiteral("/dir/new.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new");
    f.close();
    TokenWaiter w(ZKActionToken::kopy());
    QOSyncManager::sharedManager().syncURL(QUrl::fromLocalFile(left), QUrl::fromLocalFile(right),
                                           {QUrl::fromLocalFile(left + QStringLiteral("/dir"))}, {QUrl::fromLocalFile(right)}, {}, {},
                                           true, w.token());
    const QString name = w.wait(60000);
    // Taken back before the result is asserted, since a failing ASSERT returns from the test at
    // once and would skip the line.
    QOFileOperationRuns::setRunner(nullptr);
    ASSERT_EQ(name, kActionTokenNotificationName) << w.result().value(kZKPluginKey_error).toString().toStdString();
    // The copied file alone would prove little, because the test's user may write to this folder
    // too; the marker shows that the run went through pkexec.
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("pkexec.ran"))));
    QFile copied(right + QStringLiteral("/dir/new.txt"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "new");
}
