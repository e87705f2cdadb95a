#include "QOLoginItem.h"
#include "DesktopFileValidation.h"
#include "TestDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

// Reads the entry as an INI file, with a new QSettings for each call. A missing key gives an empty
// string, which is how the test sees that Hidden is gone.
QString entryValue(const QString &key)
{
    return QSettings(QOLoginItem::entryPath(), QSettings::IniFormat).value(QStringLiteral("Desktop Entry/") + key).toString();
}

} // namespace

TEST(QOLoginItem, TurningItOnWritesASoundAutostartEntryAndOffRemovesOrHidesIt)
{
    TestDir t;
    const QString system = t.dir("system");
    ::setenv("XDG_CONFIG_DIRS", QFile::encodeName(system).constData(), 1);
    // The space in the directory name is deliberate: without quotes in the Exec line, the path
    // would be split into a command and an argument.
    QOLoginItem::setLauncherPath(t.abs("Applications dir/bin/OmbrixLauncher"));

    ASSERT_TRUE(QOLoginItem::setEnabled(true));
    EXPECT_TRUE(QOLoginItem::isEnabled());
    EXPECT_EQ(desktopFileValidation(QOLoginItem::entryPath()), QString());
    // a path with a space is quoted for the desktop
    QFile entry(QOLoginItem::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFile::encodeName(t.abs("Applications dir/bin/OmbrixLauncher")) + "\"\n"));
    entry.close();

    ASSERT_TRUE(QOLoginItem::setEnabled(false));
    // No system entry exists at this point, so removing the user's file is enough to turn the item
    // off.
    EXPECT_FALSE(QFile::exists(QOLoginItem::entryPath()));
    EXPECT_FALSE(QOLoginItem::isEnabled());

    // over an entry of the system's, off is an entry of the user's that hides it
    t.file("system/autostart/org.ombrix.Ombrix.desktop", "[Desktop Entry]\nType=Application\nName=Ombrix\nExec=ombrix\n");
    // The user has no entry now, so the system's one alone makes the item enabled.
    EXPECT_TRUE(QOLoginItem::isEnabled());
    // Deleting the user's entry would leave the system's in force, so off is written as an entry
    // with Hidden=true.
    ASSERT_TRUE(QOLoginItem::setEnabled(false));
    EXPECT_EQ(entryValue(QStringLiteral("Hidden")), QStringLiteral("true"));
    EXPECT_EQ(desktopFileValidation(QOLoginItem::entryPath()), QString());
    EXPECT_FALSE(QOLoginItem::isEnabled());
    ASSERT_TRUE(QOLoginItem::setEnabled(true));
    EXPECT_TRUE(entryValue(QStringLiteral("Hidden")).isEmpty());
    EXPECT_TRUE(QOLoginItem::isEnabled());
}

TEST(OmbrixLauncher, StartsOmbrixBesideItUnlessItsBusNameHasAnOwner)
{
    TestDir t;
    // a private session bus
    QProcess bus;
    // --nofork keeps the daemon as the direct child, so kill() at the end reaches it, and
    // --print-address sends its address to standard output, where the test reads it.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                                              QStringLiteral("--address=unix:path=") + t.abs("bus")});
    ASSERT_TRUE(bus.waitForStarted(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus.canReadLine(); }, 30000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);

    // the launcher, with an ombrix beside it that says it was started
    const QString launcher = t.abs("bin/OmbrixLauncher");
    // The directory has to exist first, because QFile::copy doesn't create it.
    t.dir("bin");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OMBRIX_LOGIN_LAUNCHER), launcher));
    const QString marker = t.abs("started");
    // The script stands in for the application; it only appends a line to the marker file.
    t.file("bin/ombrix", QStringLiteral("#!/bin/sh\necho started >> '%1'\n").arg(marker).toUtf8());
    t.setMode("bin/ombrix", 0755);
    auto runLauncher = [&] {
        QProcess p;
        p.start(launcher, {});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
    };

    runLauncher();
    // The launcher can exit before the script has written anything, so its exit alone doesn't show
    // the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 30000));
    // Without this removal, the marker of the first run would make the second look like a start.
    QFile::remove(marker);

    // A separate connection takes the application's name on the private bus, so the launcher finds
    // an owner without the application running.
    QDBusConnection owner = QDBusConnection::connectToBus(address, QStringLiteral("ombrix-owner"));
    ASSERT_TRUE(owner.isConnected());
    ASSERT_TRUE(owner.registerService(QStringLiteral("org.ombrix.Ombrix")));
    runLauncher();
    EXPECT_FALSE(QFile::exists(marker));
    QDBusConnection::disconnectFromBus(QStringLiteral("ombrix-owner"));
    bus.kill();
    bus.waitForFinished();
}
