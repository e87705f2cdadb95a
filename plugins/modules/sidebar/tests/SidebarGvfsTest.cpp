// GVfs mounts in the sidebar, with the real GVfs: a daemon of the test's own on a bus of its own
// mounts an archive, which the sidebar lists among its devices by its gvfsd-fuse path and ejects.
// Without GVfs (or without FUSE) the case is skipped, saying why.

#include "PrivateBus.h"
#include "QOSidebarGvfsMounts.h"
#include "QOSidebarItemsManager.h"
#include "QOSidebarMainViewController.h"
#include "QOSidebarOutlineModel.h"
#include "QOSidebarSettings.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKVolume.h"

#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
const QString kGvfsd = QStringLiteral("/usr/libexec/gvfsd");

QString missingTool()
{
    for (const QString &tool : {kGvfsd, QStringLiteral("/usr/libexec/gvfsd-fuse"), QStringLiteral("/usr/libexec/gvfsd-archive")})
        if (!QFileInfo(tool).isExecutable())
            return tool;
    for (const char *tool : {"gio", "python3", "fusermount3"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}

// A GVfs daemon on the test's bus; its FUSE folder is unmounted when it ends.
class GvfsDaemon {
public:
    explicit GvfsDaemon(const QString &busAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kGvfsd, {QStringLiteral("--replace")});
    }
    ~GvfsDaemon()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        const QString fuse = fusePath();
        if (ZKVolumeMgr::isMountPoint(QFile::encodeName(fuse)))
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), fuse});
    }
    static QString fusePath() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/gvfs"); }

private:
    QProcess m_process;
};

QStringList deviceRows(QOSidebarMainViewController &pane)
{
    QStringList out;
    for (const QOSidebarItemPtr &row : pane.model()->items(QOSidebarGroupTypeDevices))
        out << row->name();
    return out;
}
} // namespace

TEST(SidebarGvfs, AnArchiveMountedThroughGvfsIsADeviceThatEjects)
{
    if (const QString tool = missingTool(); !tool.isEmpty())
        GTEST_SKIP() << "GVfs is not installed here (" << tool.toStdString() << " missing): scripts/install-deps installs it";
    // GIO keeps the first session bus it met for the whole process, so the case runs in a process
    // of its own, where the bus is the test's.
    runInFreshProcess([] {
        TestDir d;
        PrivateBus bus(d.abs(QStringLiteral("bus")));
        ASSERT_TRUE(bus.isRunning());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        GvfsDaemon daemon(bus.address());
        ASSERT_TRUE(QTest::qWaitFor([&] { return bus.connection().interface()->isServiceRegistered(QStringLiteral("org.gtk.vfs.Daemon")); }, 20000));
        if (!QTest::qWaitFor([] { return ZKVolumeMgr::isMountPoint(QFile::encodeName(GvfsDaemon::fusePath())); }, 10000))
            GTEST_SKIP() << "gvfsd-fuse could not mount its folder here (no FUSE): GVfs mounts have no paths to show";

        d.file(QStringLiteral("content/note.txt"), "a note\n");
        const QString archive = d.abs(QStringLiteral("Holiday.zip"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                                QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.write(sys.argv[2],'note.txt'); z.close()"),
                                                                archive, d.abs(QStringLiteral("content/note.txt"))}),
                  0);

        const auto settings = QOSidebarSettings::create();
        QOSidebarMainViewController pane(nullptr, settings);
        pane.show();
        pane.waitForUpdates();
        const QStringList before = deviceRows(pane);

        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        gio.setProcessEnvironment(env);
        const QString uri = QStringLiteral("archive://") + QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromLocalFile(archive).toString())) + QLatin1Char('/');
        gio.start(QStringLiteral("gio"), {QStringLiteral("mount"), uri});
        ASSERT_TRUE(gio.waitForFinished(30000));
        ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().constData();

        // Listed after the volumes, by its name, reachable by its FUSE path, known by its root URI.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            pane.waitForUpdates();
            return deviceRows(pane).size() == before.size() + 1;
        }, 20000)) << deviceRows(pane).join(QStringLiteral(", ")).toStdString();
        const QList<QOSidebarItemPtr> rows = pane.model()->items(QOSidebarGroupTypeDevices);
        auto row = std::dynamic_pointer_cast<const QOSidebarDescItem>(rows.last());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->name(), QStringLiteral("Holiday.zip"));
        EXPECT_TRUE(row->desc()->nativePath().startsWith(QFile::encodeName(GvfsDaemon::fusePath())));
        EXPECT_TRUE(QFileInfo::exists(row->desc()->path() + QStringLiteral("/note.txt")));
        EXPECT_TRUE(row->identifier().startsWith(QStringLiteral("archive://")));
        EXPECT_EQ(settings->sortedDevices().last(), row->identifier());
        EXPECT_TRUE(row->isEjectable());

        // Its eject button unmounts it; the row goes.
        const QModelIndex group = pane.model()->groupIndex(QOSidebarGroupTypeDevices);
        pane.eject(pane.model()->index(int(rows.size()) - 1, 0, group));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            pane.waitForUpdates();
            return deviceRows(pane) == before;
        }, 20000)) << deviceRows(pane).join(QStringLiteral(", ")).toStdString();
    });
}
