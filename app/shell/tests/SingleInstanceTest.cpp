// One Ombrix per session, with buses of the test's own: a real second `ombrix` hands its command
// line to the instance in the test and ends; Open names the items it refuses; a termination
// signal and a power-off (login1 on a bus standing in for the system bus) end the real program
// after it saved. Mounting an address through a stand-in for gio.

#include "OmbrixAppController.h"
#include "OmbrixDBusService.h"
#include "PrivateBus.h"
#include "QOOperationManager.h"
#include "TestDir.h"
#include "ZKQuitDisabler.h"
#include "ZKVolumeMountMgr.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <sqlite3.h>
#include <unistd.h>

namespace {

QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("no-bus"));
}

// The real program's environment: its own home, offscreen, only the buses given.
QProcessEnvironment programEnvironment(TestDir &d, const QString &sessionBus = {}, const QString &systemBus = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *var : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                            "OMBRIX_QUIT_AFTER_START", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        env.remove(QString::fromLatin1(var));
    const QString home = d.abs(QStringLiteral("home"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d.dir(QStringLiteral("runtime")));
    d.setMode(QStringLiteral("runtime"), 0700);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A bus address that leads nowhere keeps the program off the machine's buses.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               sessionBus.isEmpty() ? QStringLiteral("unix:path=") + d.abs(QStringLiteral("no-session-bus")) : sessionBus);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               systemBus.isEmpty() ? QStringLiteral("unix:path=") + d.abs(QStringLiteral("no-system-bus")) : systemBus);
    return env;
}

QString defaultsFile(const TestDir &d)
{
    return d.abs(QStringLiteral("home/.config/Ombrix/com.velnor.Ombrix.plist"));
}

// An instance in the test, serving the private session bus.
struct Instance {
    explicit Instance(const PrivateBus &bus)
    {
        controller.setBuses(bus.connection(), noBus());
        OmbrixAppController::Hooks hooks;
        hooks.openNewBrowserWindow = [this] { ++newWindows; };
        hooks.hasVisibleDocumentWindow = [] { return false; };
        hooks.revealItems = [this](const ZKFileDescList &descs) {
            for (const ZKFileDescPtr &desc : descs)
                revealed << desc->path();
        };
        controller.setHooks(hooks);
        controller.setWillTerminateSaver([] {});
        controller.launch();
    }
    OmbrixAppController controller;
    QStringList revealed;
    int newWindows = 0;
};

struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// Runs the program with `arguments` in `folder` while this process's event loop answers the bus.
ProgramRun runSecondStart(const QProcessEnvironment &env, const QString &folder, const QStringList &arguments)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OMBRIX_PROGRAM), arguments);
    ProgramRun r;
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("did not end\n");
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output += QString::fromLocal8Bit(p.readAll());
    return r;
}

TEST(SingleInstance, ASecondStartHandsOverItsItemsAndEnds)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    ASSERT_TRUE(instance.controller.ownsBusName());
    const QString a = d.file(QStringLiteral("work/a.txt")), b = d.file(QStringLiteral("b.txt"));
    const QProcessEnvironment env = programEnvironment(d, bus.address());

    const struct {
        const char *name;
        QStringList arguments;
        int exitCode;
        QStringList revealed;
        QString message;
        int newWindows;
    } cases[] = {
        {"a relative and an absolute path", {QStringLiteral("a.txt"), b}, 0, {a, b}, {}, 0},
        {"a missing path among them", {QStringLiteral("nope"), QStringLiteral("a.txt")}, 1, {a},
         QStringLiteral("ombrix: nope: No such file or directory"), 0},
        {"only a missing path", {QStringLiteral("nope")}, 1, {}, QStringLiteral("ombrix: nope: No such file or directory"), 0},
        {"nothing: brings the instance forward", {}, 0, {}, {}, 1},
    };
    for (const auto &c : cases) {
        instance.revealed.clear();
        instance.newWindows = 0;
        const ProgramRun r = runSecondStart(env, d.abs(QStringLiteral("work")), c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(r.output.contains(c.message)) << c.name << "\n" << r.output.toStdString();
        }
        if (!c.revealed.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return instance.revealed.size() >= c.revealed.size(); })) << c.name;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !instance.controller.isRevealTimerArmed(); })) << c.name;
        EXPECT_EQ(instance.revealed, c.revealed) << c.name;
        EXPECT_EQ(instance.newWindows, c.newWindows) << c.name;
    }
}

TEST(SingleInstance, OpenTakesTheGoodItemsAndNamesTheOthersInItsError)
{
    TestDir d;
    PrivateBus bus(d.abs(QStringLiteral("bus")));
    ASSERT_TRUE(bus.isRunning());
    Instance instance(bus);
    const QString good = d.file(QStringLiteral("good.txt"));
    const QString tooLong = QStringLiteral("/") + QString(4100, QLatin1Char('x'));
    QDBusConnection peer = bus.newConnection(QStringLiteral("peer"));
    QDBusMessage call = QDBusMessage::createMethodCall(kOmbrixBusName, kOmbrixObjectPath, kFreedesktopApplicationInterface,
                                                       QStringLiteral("Open"));
    call << QStringList{QStringLiteral("relative/x"), tooLong, QUrl::fromLocalFile(good).toString(), d.abs(QStringLiteral("gone"))}
         << QVariantMap();
    QDBusPendingCall pending = peer.asyncCall(call);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }));
    ASSERT_TRUE(pending.isError());
    const QString error = pending.error().message();
    EXPECT_TRUE(error.contains(QStringLiteral("relative/x: is not an absolute path"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("/xxxx"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("is 4096 bytes or longer"))) << error.toStdString();
    EXPECT_TRUE(error.contains(d.abs(QStringLiteral("gone")) + QStringLiteral(": No such file or directory"))) << error.toStdString();
    EXPECT_FALSE(error.contains(good));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !instance.revealed.isEmpty(); }));
    EXPECT_EQ(instance.revealed, QStringList{good});
}

TEST(SingleInstance, OpenItemsAreCheckedBeforeAnythingIsDone)
{
    TestDir d;
    const QString here = d.file(QStringLiteral("here"));
    const auto exists = [&](const QString &path) { return path == here; };
    const struct {
        QString item;
        QString refusal;   // empty: taken
    } cases[] = {
        {here, {}},
        {QUrl::fromLocalFile(here).toString(), {}},
        {QStringLiteral("smb://server/share"), {}},
        {QStringLiteral("relative"), QStringLiteral("relative: is not an absolute path")},
        {QStringLiteral("/a") + QChar(u'\0') + QStringLiteral("b"), QStringLiteral("/a\\0b: contains a NUL byte")},
        {QStringLiteral("file:///a%00b"), QStringLiteral("file:///a%00b: contains a NUL byte")},
        {QStringLiteral("/") + QString(4095, QLatin1Char('y')), QStringLiteral("is 4096 bytes or longer")},
        {QStringLiteral("/not/here"), QStringLiteral("/not/here: No such file or directory")},
    };
    for (const auto &c : cases) {
        const OmbrixOpenRequest r = ombrixCheckOpenItems({c.item}, exists);
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(r.refused.isEmpty()) << c.item.toStdString();
            EXPECT_EQ(r.paths.size() + r.urls.size(), 1) << c.item.toStdString();
        } else {
            ASSERT_EQ(r.refused.size(), 1) << c.item.toStdString();
            EXPECT_TRUE(r.refused[0].contains(c.refusal)) << r.refused[0].toStdString();
            EXPECT_TRUE(r.paths.isEmpty() && r.urls.isEmpty());
        }
    }
}

TEST(SingleInstance, WithoutASessionBusTheProgramRunsAlone)
{
    TestDir d;
    QProcessEnvironment env = programEnvironment(d);
    env.insert(QStringLiteral("OMBRIX_QUIT_AFTER_START"), QStringLiteral("1"));
    const ProgramRun r = runSecondStart(env, d.path(), {});
    EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(r.output.count(QStringLiteral("no D-Bus session bus")), 1) << r.output.toStdString();
}

// A settings store of the previous format: its taking over at launch tells the test that the
// program is up and catches signals.
void writeOldSettingsStore(TestDir &d)
{
    const QString folder = d.dir(QStringLiteral("home/.local/share/Ombrix/Settings"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + QStringLiteral("/settings9")).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE QOObjects (objectID INTEGER PRIMARY KEY, entity TEXT NOT NULL, lineage TEXT NOT NULL);"
                               "CREATE TABLE QOValues (objectID INTEGER NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL);",
                           nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST(SingleInstance, ATerminationSignalEndsTheProgramInOrderWithItsDefaultsSaved)
{
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        TestDir d;
        writeOldSettingsStore(d);
        QProcess p;
        p.setProcessEnvironment(programEnvironment(d));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(OMBRIX_PROGRAM), {});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.exists(QStringLiteral("home/.local/share/Ombrix/Settings/settings10")); }, 60000));
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(p.exitCode(), 0) << sig << p.readAll().toStdString();
        QFile defaults(defaultsFile(d));
        ASSERT_TRUE(defaults.open(QIODevice::ReadOnly)) << sig;
        EXPECT_TRUE(defaults.readAll().contains("ZKDefaultCompressionFormat")) << sig;
    }
}

// login1 as the program sees it on the system bus: locks are pipes whose other end the test keeps.
class FakeLogin1 : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    QList<int> lockReadEnds;
    ~FakeLogin1() override
    {
        for (int fd : std::as_const(lockReadEnds))
            ::close(fd);
    }
    QDBusUnixFileDescriptor inhibit(const QString &what, const QString &mode)
    {
        calls << what + QLatin1Char(' ') + mode;
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        lockReadEnds << fds[0];
        QDBusUnixFileDescriptor lock(fds[1]);   // a copy of the descriptor
        ::close(fds[1]);
        return lock;
    }
};

class FakeLogin1Adaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogin1Adaptor(FakeLogin1 *login1) : QDBusAbstractAdaptor(login1), m_login1(login1) {}
public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &, const QString &, const QString &mode)
    {
        return m_login1->inhibit(what, mode);
    }
Q_SIGNALS:
    void PrepareForShutdown(bool start);

private:
    FakeLogin1 *m_login1;
};

TEST(SingleInstance, APowerOffEndsTheProgramWithoutAQuestionAfterItSaved)
{
    TestDir d;
    PrivateBus system(d.abs(QStringLiteral("system")));
    ASSERT_TRUE(system.isRunning());
    FakeLogin1 login1;
    auto *adaptor = new FakeLogin1Adaptor(&login1);
    ASSERT_TRUE(system.connection().registerObject(QStringLiteral("/org/freedesktop/login1"), &login1,
                                                   QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(system.connection().registerService(QStringLiteral("org.freedesktop.login1")));

    QProcess p;
    p.setProcessEnvironment(programEnvironment(d, {}, system.address()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OMBRIX_PROGRAM), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return login1.calls.contains(QStringLiteral("shutdown delay")); }, 60000))
        << p.readAll().toStdString();
    ASSERT_EQ(login1.lockReadEnds.size(), 1);
    Q_EMIT adaptor->PrepareForShutdown(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    QFile defaults(defaultsFile(d));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    EXPECT_TRUE(defaults.readAll().contains("ZKDefaultCompressionFormat"));
    // The delay lock was let go: its other end reads the end of the pipe.
    char byte;
    EXPECT_EQ(::read(login1.lockReadEnds[0], &byte, 1), 0);
}

TEST(SingleInstance, WhileAnOperationRunsTheSystemIsKeptFromSleeping)
{
    TestDir d;
    PrivateBus system(d.abs(QStringLiteral("system")));
    ASSERT_TRUE(system.isRunning());
    FakeLogin1 login1;
    new FakeLogin1Adaptor(&login1);
    ASSERT_TRUE(system.connection().registerObject(QStringLiteral("/org/freedesktop/login1"), &login1,
                                                   QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(system.connection().registerService(QStringLiteral("org.freedesktop.login1")));
    ZKSleepDisabler guard(system.newConnection(QStringLiteral("ombrix")));
    EXPECT_TRUE(login1.calls.isEmpty());
    const quint64 copy = QOOperationManager::sharedManager().addOperation(QStringLiteral("Copy"), std::make_shared<QOOperationControl>());
    const quint64 move = QOOperationManager::sharedManager().addOperation(QStringLiteral("Move"), std::make_shared<QOOperationControl>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isHoldingLock(); }));
    EXPECT_EQ(login1.calls, QStringList{QStringLiteral("sleep block")});   // one lock for both
    QOOperationManager::sharedManager().removeOperation(copy);
    EXPECT_TRUE(guard.isHoldingLock());
    QOOperationManager::sharedManager().removeOperation(move);
    EXPECT_FALSE(guard.isHoldingLock());
    char byte;
    EXPECT_EQ(::read(login1.lockReadEnds.value(0), &byte, 1), 0);   // released
}

TEST(VolumeMount, AFailedMountIsReportedWithGiosMessageAndThePasswordNeverReachesTheCommandLine)
{
    TestDir d;
    const QString argumentsFile = d.abs(QStringLiteral("arguments"));
    const QString program = d.file(QStringLiteral("gio"), QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n"
                                                                          "echo 'gio: smb://host/share: Location is not mountable' >&2\n"
                                                                          "exit 2\n").arg(argumentsFile).toUtf8());
    d.setMode(QStringLiteral("gio"), 0755);
    ZKVolumeMountMgr::setMountProgram(program);
    QStringList failures;
    ZKVolumeMountMgr::setFailureReporter([&](const QString &url, const QString &message) { failures << url + QStringLiteral(" | ") + message; });

    EXPECT_TRUE(ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(QUrl(QStringLiteral("smb://ann:secret@host/share"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 30000));
    EXPECT_EQ(failures, QStringList{QStringLiteral("smb://ann@host/share | gio: smb://host/share: Location is not mountable")});
    EXPECT_EQ(d.read(QStringLiteral("arguments")), QByteArray("mount\n--\nsmb://ann@host/share\n"));

    failures.clear();
    EXPECT_FALSE(ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(QUrl(QStringLiteral("not an address"))));
    EXPECT_EQ(failures.size(), 1);
    ZKVolumeMountMgr::setMountProgram({});
    ZKVolumeMountMgr::setFailureReporter({});
}

} // namespace

#include "SingleInstanceTest.moc"
