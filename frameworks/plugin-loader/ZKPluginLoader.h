#pragma once
// Finds the plug-in bundles: the built-in folder (lib/ombrix/plugins beside the program's bin
// folder, in the build and in the installed tree; experimental bundles skipped) and the user's
// folder ($XDG_DATA_HOME/Ombrix/PlugIns). A bundle needs "ZKPluginBundleInfoKey_type"; one whose
// "LSMinimumSystemVersion" is above kZKPluginInterfaceVersion is skipped. The built-in specs,
// then the user's, become the host's plug-ins. The module framework's bundles ("QOPluginType")
// share the folders and are its loader's (QOPluginLoader): left out here without a word.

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
    // The folder every kind of plug-in bundle is built into.
    static QString builtInPluginsPath();
    // Whether the bundle's "LSMinimumSystemVersion" asks for a newer plug-in interface than this
    // program offers (no such key: no).
    static bool needsNewerInterface(const ZKPluginBundle &bundle);

private:
    ZKPluginLoader() = default;
};
