#pragma once
// What the application knows of one plug-in bundle: its type, names, folder and principal class.
// A task plug-in's code is never loaded here (it runs in a task process): its spec carries the
// class name from the manifest. A menu plug-in's class object is made in this process and must be
// a ZKMenuPluginClass; the plug-in itself is made later, by whoever first needs it.

#include "ZKMenuPluginProtocol.h"
#include "ZKPluginBundle.h"

#include <QList>
#include <QString>
#include <memory>

inline const QString kZKPluginBundleInfoKey_type = QStringLiteral("ZKPluginBundleInfoKey_type");
inline const QString kZKPluginBundleInfoKey_experimental = QStringLiteral("ZKPluginBundleInfoKey_experimental");
inline const QString kZKPluginBundleInfoKey_displayInPluginsMenu = QStringLiteral("ZKPluginBundleInfoKey_displayInPluginsMenu");
inline const QString kZKPluginBundleInfoKey_displayInContextualMenu = QStringLiteral("ZKPluginBundleInfoKey_displayInContextualMenu");
inline const QString kZKPluginBundleInfoKey_displayInModulesMenu = QStringLiteral("ZKPluginBundleInfoKey_displayInModulesMenu");
inline const QString kZKMenuPluginType = QStringLiteral("MENU_PLUGIN");
inline const QString kZKTaskPluginType = QStringLiteral("TASK_PLUGIN");
inline const QString kZKModulePluginType = QStringLiteral("MODULE_PLUGIN");

class ZKPluginSpec {
public:
    static std::shared_ptr<ZKPluginSpec> spec(const QString &type, const ZKPluginBundle &bundle);
    // The principal class's name when it can be used: a task plug-in's as its manifest names it,
    // a menu plug-in's once its class object was made and is a ZKMenuPluginClass. Empty otherwise
    // (logged).
    static QString findPrincipalClass(const QString &type, const ZKPluginBundle &bundle,
                                      std::unique_ptr<ZKPluginObject> *object = nullptr);

    const ZKPluginBundle &bundle() const { return m_bundle; }
    const QString &type() const { return m_type; }
    const QString &displayName() const { return m_displayName; }
    const QString &bundleIdentifier() const { return m_bundleIdentifier; }
    QString bundleFolder() const { return m_bundle.bundlePath(); }
    const QString &principalClass() const { return m_principalClass; }
    // A menu plug-in's class object, made when its class was found.
    ZKPluginObject *principalObject() const { return m_object.get(); }
    ZKMenuPluginClass *menuPluginClass() const { return dynamic_cast<ZKMenuPluginClass *>(m_object.get()); }

    bool displayInPluginsMenu() const { return m_bundle.infoBool(kZKPluginBundleInfoKey_displayInPluginsMenu, true); }
    bool displayInContextualMenu() const { return m_bundle.infoBool(kZKPluginBundleInfoKey_displayInContextualMenu, true); }
    bool displayInModulesMenu() const { return m_bundle.infoBool(kZKPluginBundleInfoKey_displayInModulesMenu, true); }
    QString description() const { return m_bundle.bundlePath(); }

private:
    explicit ZKPluginSpec(const ZKPluginBundle &b) : m_bundle(b) {}
    ZKPluginBundle m_bundle;
    QString m_type, m_displayName, m_bundleIdentifier, m_principalClass;
    std::shared_ptr<ZKPluginObject> m_object;
};
using ZKPluginSpecPtr = std::shared_ptr<ZKPluginSpec>;
