#pragma once
// Tests over the test menu plug-in Probemenu (Probemenu/): copies of its bundle in a plug-in
// folder of the test's own, each with its own Info.plist, the specs the loader finds there, and
// the calls each copy recorded.

#include "TestDir.h"
#include "ZKPluginLoader.h"
#include "ZKPropertyList.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline const QString kProbemenu = QStringLiteral("org.ombrix.tests.Probemenu");

class ProbemenuBundles {
public:
    // A copy of the bundle as "<name>.plugin" in the plug-in folder, its Info.plist with `info`
    // over the built one's; its path.
    QString install(const QString &name, const QVariantMap &info)
    {
        const QString bundle = folder() + QLatin1Char('/') + name + QStringLiteral(".plugin");
        const QString built = QStringLiteral(PROBEMENU_BUNDLE);
        QDir(bundle).removeRecursively();   // a copy an earlier test left in a shared folder
        QDir().mkpath(bundle + QStringLiteral("/Contents/Linux"));
        EXPECT_TRUE(QFile::copy(built + QStringLiteral("/Contents/Linux/Probemenu"), bundle + QStringLiteral("/Contents/Linux/Probemenu")));
        QVariantMap plist = ZKPropertyList::readFile(built + QStringLiteral("/Contents/Info.plist")).toMap();
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            plist.insert(it.key(), it.value());
        EXPECT_TRUE(ZKPropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), plist, ZKPropertyList::Format::Xml));
        return bundle;
    }
    // A plug-in of that identifier whose items carry the title.
    QString install(const QString &name, const QString &identifier, const QString &title, QVariantMap more = {})
    {
        more.insert(QStringLiteral("CFBundleIdentifier"), identifier);
        more.insert(QStringLiteral("ProbemenuTitle"), title);
        return install(name, more);
    }
    QList<ZKPluginSpecPtr> specs() const { return ZKPluginLoader::loadPluginsFromPath(folder(), false); }
    // The plug-in folder: pluginFolder, under dir when it is relative.
    QString folder() const { return QDir::isAbsolutePath(pluginFolder) ? pluginFolder : dir.abs(pluginFolder); }
    // The calls the copy "<name>.plugin" recorded.
    QStringList calls(const QString &name) const
    {
        QFile f(folder() + QLatin1Char('/') + name + QStringLiteral(".plugin/Contents/calls.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestDir dir;
    // The plug-in folder (relative: under dir).
    QString pluginFolder = QStringLiteral("PlugIns");
};

class ProbemenuFixture : public ::testing::Test, public ProbemenuBundles {
};
