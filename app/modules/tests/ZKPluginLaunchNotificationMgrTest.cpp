// Custom icons asked for by notification: a well-formed request gives the item its icon; anything
// else is logged once and leaves every item as it was.

#include "IconFamilyData.h"
#include "LogCapture.h"
#include "TestDir.h"
#include "ZKNotificationCenter.h"
#include "ZKPluginLaunchNotificationMgr.h"

#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

const QString kBadParams = QStringLiteral("bad params in pluginLaunchNotification:");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// A folder takes its icon in its ".directory" whatever the desktop; the GIO attribute is refused
// here by a stand-in `gio`, so no real metadata store is touched.
class LaunchNotifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString bin = t.abs(QStringLiteral("bin"));
        t.file(QStringLiteral("bin/gio"), "#!/bin/sh\necho 'gio: not supported' >&2\nexit 1\n");
        QFile::setPermissions(t.abs(QStringLiteral("bin/gio")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
        ZKPluginLaunchNotificationMgr::sharedInstance();
    }
    void TearDown() override { qputenv("PATH", m_path); }
    static void post(const QVariantMap &userInfo)
    {
        ZKNotificationCenter::defaultCenter().post(kZKPluginLaunchNotificationName, nullptr, userInfo);
    }
    // Asks for a folder's icon and waits until its ".directory" names it.
    bool setsIconOf(const QString &rel)
    {
        t.dir(rel);
        post({{QStringLiteral("action"), QStringLiteral("setIcon")}, {QStringLiteral("path"), t.abs(rel)},
              {QStringLiteral("icnsData"), icnsOf(Qt::green)}});
        return QTest::qWaitFor([&] { return readAll(t.abs(rel + QStringLiteral("/.directory"))).contains("Icon=/"); }, 20000);
    }
    TestDir t;
    QByteArray m_path;
};

} // namespace

TEST_F(LaunchNotifications, ARequestForAnItemGivesItTheIcon)
{
    LogCapture log;
    ASSERT_TRUE(setsIconOf(QStringLiteral("folder")));
    const QByteArray directory = readAll(t.abs(QStringLiteral("folder/.directory")));
    EXPECT_TRUE(directory.startsWith("[Desktop Entry]\n")) << directory.constData();
    const QByteArray iconPath = directory.mid(directory.indexOf("Icon=") + 5).trimmed();
    EXPECT_EQ(readAll(QFile::decodeName(iconPath)), icnsOf(Qt::green)) << "the icon named is the data sent";
    EXPECT_FALSE(log.contains(kBadParams));
}

TEST_F(LaunchNotifications, AnyOtherRequestIsLoggedAndChangesNothing)
{
    const QByteArray kept = "[Desktop Entry]\nIcon=old\n";
    t.file(QStringLiteral("kept/.directory"), kept);
    const QString folder = t.abs(QStringLiteral("kept"));
    const QByteArray red = icnsOf(Qt::red);
    const struct {
        const char *what;
        QVariantMap userInfo;
    } cases[] = {
        {"an item that is not there", {{"action", "setIcon"}, {"path", t.abs(QStringLiteral("gone"))}, {"icnsData", red}}},
        {"another action", {{"action", "removeIcon"}, {"path", folder}, {"icnsData", red}}},
        {"no action", {{"path", folder}, {"icnsData", red}}},
        {"a path that is not a string", {{"action", "setIcon"}, {"path", QUrl::fromLocalFile(folder)}, {"icnsData", red}}},
        {"no path", {{"action", "setIcon"}, {"icnsData", red}}},
        {"an empty path", {{"action", "setIcon"}, {"path", QString()}, {"icnsData", red}}},
        {"nothing at all", {}},
    };
    for (const auto &c : cases) {
        LogCapture log;
        post(c.userInfo);
        EXPECT_EQ(log.lines().filter(kBadParams).size(), 1) << c.what;
    }
    // A request that works, made after them all, has ended: none of them started anything.
    ASSERT_TRUE(setsIconOf(QStringLiteral("after")));
    EXPECT_EQ(readAll(t.abs(QStringLiteral("kept/.directory"))), kept);
    EXPECT_FALSE(t.exists(QStringLiteral("gone")));
}
