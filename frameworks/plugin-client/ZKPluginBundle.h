#pragma once
// A plug-in bundle: a folder "Name.plugin/Contents/" holding "Info.plist" (read with the keys as
// they stand: "CFBundleIdentifier", "CFBundleName", "CFBundleExecutable", "NSPrincipalClass",
// "ZKPluginBundleInfoKey_type", …) and the shared library under "Contents/Linux/" named by
// "CFBundleExecutable".
//
// The library exports one C function, kZKPluginFactorySymbol, that makes an object of the class
// named to it (the "NSPrincipalClass") or answers null. Every object it makes derives from
// ZKPluginObject, so that "does it conform" is a dynamic_cast in the process that loaded it.

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <sys/types.h>

class ZKPluginObject {
public:
    virtual ~ZKPluginObject();
};

// extern "C" ZKPluginObject *ombrix_plugin_create(const char *className);
inline constexpr const char *kZKPluginFactorySymbol = "ombrix_plugin_create";
using ZKPluginFactory = ZKPluginObject *(*)(const char *className);

#define ZK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

inline const QString kZKBundleIdentifierKey = QStringLiteral("CFBundleIdentifier");
inline const QString kZKBundleNameKey = QStringLiteral("CFBundleName");
inline const QString kZKBundleExecutableKey = QStringLiteral("CFBundleExecutable");
inline const QString kZKPrincipalClassKey = QStringLiteral("NSPrincipalClass");
inline const QString kZKMinimumSystemVersionKey = QStringLiteral("LSMinimumSystemVersion");
// The kind key of the module framework's bundles (module, menu and view plug-ins); the plug-in
// host's bundles carry "ZKPluginBundleInfoKey_type" instead. Both kinds share the plug-in folders.
inline const QString QOPluginTypeKey = QStringLiteral("QOPluginType");

class ZKPluginBundle {
public:
    // nullopt when the path is no bundle: no folder, or no "Contents/Info.plist" that reads as a
    // dictionary.
    static std::optional<ZKPluginBundle> bundleWithPath(const QString &path, QString *error = nullptr);
    // The same for code run with more rights than its files' owners have: "Info.plist" and the
    // library must pass ZKTrustedPath for `owner` (every component opened without following
    // links, owned by root or `owner`, writable by nobody else). Both are read through the
    // descriptors that were checked, so a file swapped in later is never read or loaded.
    static std::optional<ZKPluginBundle> trustedBundleWithPath(const QString &path, uid_t owner, QString *error = nullptr);

    const QString &bundlePath() const { return m_path; }
    const QVariantMap &infoDictionary() const { return m_info; }
    // A text value of the information dictionary; empty when absent or of another type.
    QString infoString(const QString &key) const;
    // A boolean value; `def` when absent or of another type.
    bool infoBool(const QString &key, bool def) const;
    QString bundleIdentifier() const { return infoString(kZKBundleIdentifierKey); }
    // Contents/Linux/<CFBundleExecutable>; empty when the name holds "/" or starts with ".".
    QString executablePath() const;

    // Loads the library and makes its principal class; null (and why) when the bundle names no
    // class or executable, the library does not load, has no factory, or its factory throws or
    // makes no such object.
    std::unique_ptr<ZKPluginObject> makePrincipalObject(QString *error = nullptr) const;

private:
    QString m_path;
    QVariantMap m_info;
    std::shared_ptr<const int> m_checkedLibrary;   // descriptor of the checked library, when trusted
};
