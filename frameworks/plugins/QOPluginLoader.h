#pragma once
// Finds the module bundles once per process (again on reload()): those built beside the program
// (its folder's "PlugIns"), then the user's ($XDG_DATA_HOME/Ombrix/PlugIns). A bundle is a folder
// with Contents/Info.plist naming its type ("QOPluginType"), identifier, display name
// ("CFBundleName"), executable and principal class; a later bundle of an identifier already found
// takes its place, so a user's bundle overrides the built-in one.
// A module's library (Contents/Linux/<executable>) is loaded when its first module is made; a
// library that does not load, or whose factory does not know its principal class, leaves the bundle's description
// without one (logged), and no module of it can be made. Main thread only.

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QOModulePluginClass;

class QOPluginSpec {
public:
    QString type;
    QString bundleIdentifier;
    QString displayName;
    QString bundlePath;
    QString executable;
    QString principalClassName;

    bool isModulePlugin() const;
    // Whether the bundle names a principal class and holds its library (nothing loaded yet).
    bool hasCode() const;
    // The module's principal class, its library loaded on the first call; null when unusable.
    QOModulePluginClass *principalClass() const;

private:
    mutable bool m_loaded = false;
    mutable QOModulePluginClass *m_principalClass = nullptr;
};
using QOPluginSpecPtr = std::shared_ptr<const QOPluginSpec>;

class QOPluginLoader {
public:
    // Made on first use, from the two folders.
    static QOPluginLoader &sharedLoader();
    // A loader over the given folders, in order (tests).
    explicit QOPluginLoader(const QStringList &folders);

    // Reads the folders again (bundles installed or removed since). Specs handed out before stay
    // valid, and a library once loaded stays loaded.
    void reload();

    static QString builtInPluginsPath();
    static QList<QOPluginSpecPtr> pluginSpecsAtPath(const QString &folder);

    QOPluginSpecPtr pluginWithIdentifier(const QString &bundleIdentifier) const { return m_all.value(bundleIdentifier); }
    // Whether a module bundle of that identifier is there with its code (not loaded yet).
    bool hasModule(const QString &bundleIdentifier) const;
    // Sorted by display name, letter case aside.
    const QList<QOPluginSpecPtr> &modulePlugins() const { return m_modules; }

private:
    QStringList m_folders;
    QHash<QString, QOPluginSpecPtr> m_all;
    QList<QOPluginSpecPtr> m_modules;
};
