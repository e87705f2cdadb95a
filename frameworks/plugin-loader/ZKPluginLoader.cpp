/*
 * Scans the plug-in folders, makes a spec of each usable bundle and gives the host the whole list
 * in one setPlugins call. sharedInstance does this once, on first use; loadPluginsFromPath decides
 * bundle by bundle what is left out.
 */
#include "ZKPluginLoader.h"
#include "QOUtilities.h"
#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPluginHost.h"

#include <QCoreApplication>
#include <QDir>
#include <tuple>

ZKPluginLoader &ZKPluginLoader::sharedInstance()
{
    static ZKPluginLoader *loader = [] {
        auto *l = new ZKPluginLoader;
        // The built-in path comes from applicationDirPath, so the application object must exist
        // before the first call.
        l->loadPlugins(ZKPluginHost::sharedInstance());
        return l;
    }();
    return *loader;
}

QString ZKPluginLoader::builtInPluginsPath()
{
    // A program in /opt/x/bin gives /opt/x/lib/ombrix/plugins.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/ombrix/plugins"));
}

void ZKPluginLoader::loadPlugins(ZKPluginHost &host)
{
    QList<ZKPluginSpecPtr> all = loadPluginsFromPath(builtInPluginsPath(), true);
    all += loadPluginsFromPath(ZKDefaultDirectory::userApplicationSupportPluginsPath(), false);
    host.setPlugins(all);
}

bool ZKPluginLoader::needsNewerInterface(const ZKPluginBundle &bundle)
{
    if (!bundle.infoDictionary().contains(kZKMinimumSystemVersionKey))
        return false;
    const auto v = QOUtilities::operatingSystemVersionFromString(bundle.infoString(kZKMinimumSystemVersionKey));
    // Compares major, then minor, then patch: with 1.0.0 offered, a bundle asking for 1.0.1 is too
    // new, while 1.0.0 and 0.9.9 are not.
    return std::tie(kZKPluginInterfaceVersion[0], kZKPluginInterfaceVersion[1], kZKPluginInterfaceVersion[2])
           < std::tie(v.majorVersion, v.minorVersion, v.patchVersion);
}

QList<ZKPluginSpecPtr> ZKPluginLoader::loadPluginsFromPath(const QString &path, bool filter)
{
    QList<ZKPluginSpecPtr> specs;
    // Sorted by name for a steady order; a missing folder gives no names and so no specs.
    const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString full = path + QLatin1Char('/') + name;
        const auto bundle = ZKPluginBundle::bundleWithPath(full);
        if (!bundle)
            continue;
        if (needsNewerInterface(*bundle))
            continue;
        const QString type = bundle->infoString(kZKPluginBundleInfoKey_type);
        if (type.isEmpty()) {
            // A module framework bundle is not this loader's to complain about.
            if (!bundle->infoDictionary().contains(QOPluginTypeKey))
                ZKLog("ZKPluginLoader", "loadPluginsFromPath",
                      QStringLiteral("kZKPluginBundleInfoKey_type not set in plugins plist: %1").arg(full));
            continue;
        }
        if (filter && bundle->infoBool(kZKPluginBundleInfoKey_experimental, false))
            continue;
        specs << ZKPluginSpec::spec(type, *bundle);
    }
    return specs;
}
