#pragma once
// What a module plug-in offers: one module instance per module pane, made by the principal class
// of its bundle. A bundle ("Name.plugin") holds an Info.plist naming the principal class
// ("NSPrincipalClass") and the type "QOPluginTypeModule" (key "QOPluginType"), and its library under
// Contents/Linux, which exports the C function QOPrincipalClass: given the class name, it answers
// the class object (null for a name it does not know).

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class QOSettings;
// The module host of a browser window (QOPluginHost.h); modules keep it without owning it.
class QOModulePluginHost;

inline const QString QOPluginTypeKey = QStringLiteral("QOPluginType");
inline const QString QOPluginTypeModule = QStringLiteral("QOPluginTypeModule");
// The name of the factory every module library exports.
inline constexpr const char *kQOPrincipalClassSymbol = "QOPrincipalClass";

class QOModulePlugin {
public:
    virtual ~QOModulePlugin();

    // The module instance's identifier: the identifier of its settings record.
    virtual QString identifier() const = 0;
    // The pane's view, made once; the module keeps owning it unless the pane takes it.
    virtual QWidget *mainViewController() = 0;

    // Optional.
    virtual bool answersBrowserEvents() const { return false; }
    virtual void browserEventOfType(int type, quint16 browserID);
    virtual QWidget *settingsViewController() { return nullptr; }
    virtual QOSettings *settings() const { return nullptr; }
    virtual QStringList savedSettingsIdentifiers() const { return {}; }
    virtual void restoreSettingsWithIdentifier(const QString &name);
    virtual bool saveSettingsWithIdentifier(const QString &name);
    virtual void deleteSettingsWithIdentifiers(const QStringList &names);
    // The programs running in the module that closing its window would end (a terminal's, other
    // than its shell); the host asks before closing while there are any.
    virtual QStringList runningProcessNames() { return {}; }
};

// A module's principal class.
class QOModulePluginClass {
public:
    virtual ~QOModulePluginClass();
    // A module instance for a pane: its settings record's identifier, the window's host, and whether
    // the pane is a copy of another (the instance then takes a new identifier).
    virtual std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host,
                                                                 bool copied) = 0;
};

extern "C" {
using QOPrincipalClassFunction = QOModulePluginClass *(*)(const char *className);
}
