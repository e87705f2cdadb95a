// Discovery through a real Avahi daemon: a private one, on a system bus of its own, in a network
// namespace of its own whose only interface is loopback, so nothing leaves the machine and a
// daemon the machine runs is not disturbed. The outer case runs the inner one in that namespace,
// made with a user namespace of its own so that no root is needed (as root or as anyone else); the inner one starts the bus, the daemon, a test receiver and its
// announcement, and checks what the browser finds against avahi-browse.

#include "QOAirDropBrowser.h"
#include "QOAirDropService.h"
#include "TestDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <signal.h>

namespace {

const char *const kInsideVariable = "NEARSEND_AVAHI_INSIDE";

QString missingTool()
{
    for (const char *tool : {"unshare", "ip", "mount", "dbus-daemon", "avahi-daemon", "avahi-publish", "avahi-browse"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
            && QStandardPaths::findExecutable(QLatin1String(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
            return QLatin1String(tool);
    return {};
}

// A child of the inner case, ended with it.
struct Child {
    QProcess process;
    explicit Child(const QString &program, const QStringList &arguments, const QString &outputFile = {})
    {
        process.setProgram(program);
        process.setArguments(arguments);
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        process.setStandardErrorFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile + QStringLiteral(".err"));
        process.start();
        process.waitForStarted(5000);
    }
    ~Child() { stop(); }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};

} // namespace

TEST(NearsendAvahi, ReceiversAreFoundThroughAPrivateAvahiDaemon)
{
    if (const QString tool = missingTool(); !tool.isEmpty())
        GTEST_SKIP() << "the machine lacks " << tool.toStdString();
    TestDir d;
    // Loopback up and multicast-capable, and a /run of our own (the daemon keeps its pid there). The
    // daemon hands its run folder to its own user, whom the user namespace does not map: inside the
    // mount namespace that user is made root, the one user mapped.
    const QString self = QCoreApplication::applicationFilePath();
    const QString script = QStringLiteral(
        "set -e; mount -t tmpfs tmpfs /run; mkdir -p /run/avahi-daemon; ip link set lo up; ip link set lo multicast on; "
        "sed 's/^avahi:x:[0-9]*:[0-9]*:/avahi:x:0:0:/' /etc/passwd > \"$1/passwd\"; "
        "sed 's/^avahi:x:[0-9]*:/avahi:x:0:/' /etc/group > \"$1/group\"; "
        "mount --bind \"$1/passwd\" /etc/passwd; mount --bind \"$1/group\" /etc/group; "
        "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=NearsendAvahi.DISABLED_Inside");
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kInsideVariable), d.path());
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--net"),
                                            QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"), script, self, d.path()});
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Run only by the case above, inside its namespace.
TEST(NearsendAvahi, DISABLED_Inside)
{
    const QString root = qEnvironmentVariable(kInsideVariable);
    ASSERT_FALSE(root.isEmpty()) << "runs only inside the namespace the other case makes";
    const QString bus = root + QStringLiteral("/bus");
    QFile config(root + QStringLiteral("/bus.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                     "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/>"
                     "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n")
                     .arg(bus)
                     .toUtf8());
    config.close();
    QFile daemonConfig(root + QStringLiteral("/avahi.conf"));
    ASSERT_TRUE(daemonConfig.open(QIODevice::WriteOnly));
    daemonConfig.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                       "[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    daemonConfig.close();
    Child dbus(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(bus); }, 10000));
    const QByteArray address = "unix:path=" + QFile::encodeName(bus);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

    // No daemon yet: the view's note shows; the client waits for the daemon.
    QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
    browser.setIncludesOwnServices(true);   // the receiver runs on this machine
    browser.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.daemonState() == QOAirDropBrowser::DaemonState::DaemonMissing; }, 10000));

    Child avahi(QStringLiteral("avahi-daemon"), {QStringLiteral("-f"), daemonConfig.fileName(), QStringLiteral("--no-drop-root"),
                                                 QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"), QStringLiteral("--no-proc-title")},
                root + QStringLiteral("/avahi.log"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.daemonState() == QOAirDropBrowser::DaemonState::Running; }, 20000))
        << "the browser never reached the private daemon";

    // A receiver, announced with its key; one announced without a key is never listed.
    QProcess receiver;
    receiver.start(QStringLiteral(NEARBY_TEST_RECEIVER), {QStringLiteral("--folder"), root + QStringLiteral("/receiver"),
                                                          QStringLiteral("--name"), QStringLiteral("Loopback Desk")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(root + QStringLiteral("/receiver/ready")); }, 20000));
    QFile ready(root + QStringLiteral("/receiver/ready"));
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly));
    const QList<QByteArray> parts = ready.readAll().trimmed().split(' ');
    const QString port = QString::fromLatin1(parts.value(0));
    Child publish(QStringLiteral("avahi-publish"), {QStringLiteral("-s"), QStringLiteral("Loopback Desk"), QLatin1String(QOAirDropBrowser::kServiceType),
                                                    port, QStringLiteral("txtvers=1"), QStringLiteral("pk=") + QString::fromLatin1(parts.value(1))});
    Child unpinned(QStringLiteral("avahi-publish"), {QStringLiteral("-s"), QStringLiteral("No Key"), QLatin1String(QOAirDropBrowser::kServiceType),
                                                     port, QStringLiteral("txtvers=1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.services().size() == 1; }, 20000)) << "pending: "
        << browser.pendingIdentifiers().join(QLatin1Char(',')).toStdString();
    const std::shared_ptr<QOAirDropService> found = browser.services().first();
    EXPECT_EQ(found->identifier(), QStringLiteral("Loopback Desk"));
    EXPECT_EQ(found->name(), QStringLiteral("Loopback Desk"));
    EXPECT_TRUE(found->discoverable());
    EXPECT_TRUE(browser.pendingIdentifiers().contains(QStringLiteral("No Key")));

    // What avahi-browse sees of it: the same address and port.
    QProcess reference;
    reference.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rtp"), QLatin1String(QOAirDropBrowser::kServiceType)});
    ASSERT_TRUE(reference.waitForFinished(20000));
    QString line;
    for (const QByteArray &l : reference.readAllStandardOutput().split('\n'))
        if (l.startsWith("=;") && l.contains("Loopback\\032Desk"))
            line = QString::fromUtf8(l);
    ASSERT_FALSE(line.isEmpty());
    const QStringList fields = line.split(QLatin1Char(';'));
    EXPECT_EQ(found->connection()->url().host(), fields.value(7));
    EXPECT_EQ(QString::number(found->connection()->url().port()), fields.value(8));

    // The announcement withdrawn: the receiver goes.
    publish.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.services().isEmpty(); }, 20000));
    // The daemon gone: the note comes back.
    avahi.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return browser.daemonState() == QOAirDropBrowser::DaemonState::DaemonMissing; }, 20000));
    browser.stop();
    receiver.kill();
    receiver.waitForFinished(5000);
}
