#pragma once
// The module framework's bundles: module plug-ins (the panes of shelves, Get Info windows and the
// inspector), menu plug-ins and view plug-ins. One loader per process finds them once, in the
// folder every kind of plug-in is built into (lib/ombrix/plugins beside the program's bin folder),
// then in the user's ($XDG_DATA_HOME/Ombrix/PlugIns); the plug-in host's bundles share those folders
// and are told apart by their key ("ZKPluginBundleInfoKey_type" there, "QOPluginType" here).
//
// A bundle's library is loaded when its principal class is first asked for (the first module
// made of it), never while the folders are read. The principal class is the object the library's
// factory (ombrix_plugin_create) makes for the bundle's "NSPrincipalClass"; it must be a
// QOModulePluginClass for a module bundle and a QOMenuPluginClass for a menu bundle (a view
// bundle's is taken as it is, and used only when it is a QOViewPluginClass). A bundle whose class
// cannot be had stays listed without one (logged), and nothing can be made of it.
//
// A spec also travels in a drag's data when a module is dragged out of the modules shelf (the
// plug-in form of the module pasteboard type, QOModulePasteboard.h). Main thread only.

#include "QOPluginSettings.h"
#include "ZKPluginBundle.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;
class QOModulePluginClass;
class QOMenuPluginClass;
class QOViewPluginClass;

inline const QString QOPluginTypeModule = QStringLiteral("QOPluginTypeModule");
inline const QString QOPluginTypeMenu = QStringLiteral("QOPluginTypeMenu");
inline const QString QOPluginTypeView = QStringLiteral("QOPluginTypeView");
// The bundle's module may sit in Get Info windows and the inspector (a boolean).
inline const QString QOPluginInfoModuleKey = QStringLiteral("QOPluginInfoModule");
// The sidebar module, which a browser's Add to Sidebar hands its selection to.
inline const QString kQONavrailBundleIdentifier = QStringLiteral("com.velnor.Ombrix.Navrail");
// Bundles the loader never lists: the empty file-operations module and the system-log module.
inline const QString kQOTransferpaneBundleIdentifier = QStringLiteral("com.velnor.Ombrix.Transferpane");
inline const QString kQOSyslogviewBundleIdentifier = QStringLiteral("com.velnor.Ombrix.Syslogview");

class QOPluginSpec;
using QOPluginSpecPtr = std::shared_ptr<const QOPluginSpec>;

class QOPluginSpec {
public:
    // A spec of the bundle, of the type its "QOPluginType" named when it was found.
    static QOPluginSpecPtr pluginSpecWithType(const QString &type, const ZKPluginBundle &bundle);
    // The bundle's principal class, made by its own library's factory (the library loaded): null
    // when the bundle names none, the library does not load, the factory throws or answers null, or
    // a module or menu bundle's class is not of its kind (logged).
    static std::shared_ptr<ZKPluginObject> principalClassForType(const QString &type, const ZKPluginBundle &bundle);

    // The type as found; the kind tests below read the bundle's dictionary instead.
    const QString &type() const { return m_type; }
    const ZKPluginBundle &bundle() const { return *m_bundle; }
    const QString &bundleIdentifier() const { return m_bundleIdentifier; }
    const QString &displayName() const { return m_displayName; }
    // The bundle's folder, as found (links not resolved); its description.
    QString bundleFolder() const { return m_bundle ? m_bundle->bundlePath() : QString(); }
    QString description() const { return bundleFolder(); }
    bool infoModulePlugin() const { return m_infoModulePlugin; }

    bool isModulePlugin() const;
    bool isMenuPlugin() const;
    bool isViewPlugin() const;

    // Whether the bundle names a principal class and holds a library for it (nothing loaded).
    bool hasCode() const;
    // The principal class, loaded on the first call; null when unusable. A spec read from a drag
    // has none.
    ZKPluginObject *principalClass() const;
    QOModulePluginClass *modulePluginClass() const;
    QOMenuPluginClass *menuPluginClass() const;
    QOViewPluginClass *viewPluginClass() const;

    // The module's picture: the image named after the bundle identifier's last component less its
    // last six characters, from the framework's resources, else from the bundle's
    // Contents/Resources (.png or .svg), else the theme's plug-in icon. A found image is kept.
    QIcon image() const;
    // The image's name by that rule; empty when the last component has six characters or fewer.
    static QString imageNameForBundleIdentifier(const QString &bundleIdentifier);

    // The drag form: {"bundleIdentifier", "infoModulePlugin"}. Written only into a drag's data;
    // read back as a spec that carries those two values and nothing else.
    void writeToDragData(QMimeData *data) const;
    static QOPluginSpecPtr fromDragData(const QMimeData *data);
    static std::optional<QVariantMap> pasteboardPropertyList(const QOPluginSpec &spec);
    static QOPluginSpecPtr fromPasteboardPropertyList(const QVariantMap &plist);

private:
    QString m_type;
    std::optional<ZKPluginBundle> m_bundle;
    QString m_bundleIdentifier;
    QString m_displayName;
    bool m_infoModulePlugin = false;
    mutable bool m_loaded = false;
    mutable std::shared_ptr<ZKPluginObject> m_principalClass;
    mutable QIcon m_image;
};

class QOPluginLoader {
public:
    // Made on first use (it then answers QOPluginSettings::infoModulePlugin), from the two folders.
    static QOPluginLoader &sharedLoader();
    // A loader over the given folders, in order (tests).
    explicit QOPluginLoader(const QStringList &folders);

    // Reads the folders again (bundles installed or removed since). Specs handed out before stay
    // valid, and a library once loaded stays loaded.
    void loadPlugins();
    // The folders read from the next loadPlugins() on (tests: the shared loader without the
    // program's own modules).
    void setFolders(const QStringList &folders) { m_folders = folders; }

    static QString builtInPluginsPath();
    // The specs of the bundles in one folder, in listing order (hidden entries, entries that are no
    // bundle and bundles for a newer plug-in interface left out silently; bundles whose dictionary
    // does not read, and bundles without "QOPluginType" unless they are the plug-in host's, left
    // out and logged).
    static QList<QOPluginSpecPtr> pluginSpecsAtPath(const QString &folder);

    // Every accepted spec by bundle identifier; a later folder's spec of an identifier wins.
    const QHash<QString, QOPluginSpecPtr> &allPlugins() const { return m_all; }
    QOPluginSpecPtr pluginWithIdentifier(const QString &bundleIdentifier) const { return m_all.value(bundleIdentifier); }
    // Whether a module bundle of that identifier is there with its code (not loaded yet).
    bool hasModule(const QString &bundleIdentifier) const;
    // Each kind sorted by display name, letter case aside; both specs of a shared identifier stay.
    const QList<QOPluginSpecPtr> &modulePlugins() const { return m_modules; }
    const QList<QOPluginSpecPtr> &menuPlugins() const { return m_menus; }
    const QList<QOPluginSpecPtr> &viewPlugins() const { return m_views; }

private:
    QStringList m_folders;
    QHash<QString, QOPluginSpecPtr> m_all;
    QList<QOPluginSpecPtr> m_modules, m_menus, m_views;
};
