#pragma once
// Finds the module bundles and makes their modules. A module bundle ("Name.plugin") is one whose
// Info.plist has the type QOPluginTypeModule; it is looked for in the built-in folder ("PlugIns"
// beside the program) and then in the user's ($XDG_DATA_HOME/Ombrix/PlugIns), the first bundle
// with an identifier winning. The folders are read again whenever their bundles or the bundles'
// Info.plist files changed. A library, once loaded, stays loaded. Main thread only.

#include <QString>
#include <QStringList>

#include <memory>

class QOModulePlugin;
class QOModulePluginClass;
class QOPluginHost;

class QOModulePluginLoader {
public:
    // The folders searched, in order.
    static QStringList searchPaths();
    // The bundle of that identifier, or empty when none is installed.
    static QString bundlePathForIdentifier(const QString &bundleIdentifier);
    static bool isInstalled(const QString &bundleIdentifier) { return !bundlePathForIdentifier(bundleIdentifier).isEmpty(); }
    // The principal class of the installed bundle; null (logged once per bundle) when there is no
    // such bundle, its library does not load or it names no class its factory knows.
    static QOModulePluginClass *principalClassForIdentifier(const QString &bundleIdentifier);
    // A module instance of the bundle for a pane whose settings record has `identifier`; null when
    // the bundle has no principal class.
    static std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &bundleIdentifier, const QString &identifier,
                                                                QOPluginHost *host, bool copied);
};
