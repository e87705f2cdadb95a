#pragma once
// Finds the plug-in bundles: the built-in folder (lib/ombrix/plugins beside the program's bin
// folder, in the build and in the installed tree; experimental bundles skipped) and the user's
// folder ($XDG_DATA_HOME/Ombrix/PlugIns). A bundle needs "ZKPluginBundleInfoKey_type"; one whose
// "LSMinimumSystemVersion" is above kZKPluginInterfaceVersion is skipped. The built-in specs,
// then the user's, become the host's plug-ins.

#include "ZKPluginSpec.h"

#include <QList>

class ZKPluginHost;

// The version of the plug-in interface this program offers ("LSMinimumSystemVersion" is
// compared with it, read by the three-number rule: anything else reads as 0.0.0).
inline constexpr qint64 kZKPluginInterfaceVersion[3] = {1, 0, 0};

class ZKPluginLoader {
public:
    // Loads once, into the shared host.
    static ZKPluginLoader &sharedInstance();
    void loadPlugins(ZKPluginHost &host);
    static QList<ZKPluginSpecPtr> loadPluginsFromPath(const QString &path, bool filter);
    static QString builtInPluginsPath();

private:
    ZKPluginLoader() = default;
};
