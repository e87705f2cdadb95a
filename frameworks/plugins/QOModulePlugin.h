#pragma once
// What the principal class of a module framework bundle implements (QOPluginLoader.h): a module
// plug-in's class makes one module per module pane, a view plug-in's class one view for a browser
// pane, a menu plug-in's class is only checked here. Each principal class is a ZKPluginObject made
// by the bundle library's factory:
//     ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className);
// and its kind is a dynamic_cast.
//
// A module implements identifier() and mainViewController(); every other member is optional, and
// is used only when optionalMembers() names it. A module with settings presets implements the
// four preset members together with settings(); one with settingsViewController() implements
// settings() and the presets too.

#include "ZKPluginBundle.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class QOSettings;
// The host of the module's window or inspector (QOModulePluginHost.h); modules keep it without owning it.
class QOModulePluginHost;

class QOModulePlugin {
public:
    // The optional members, as bits of optionalMembers().
    enum Member : unsigned {
        BrowserEventOfType = 1u << 0,
        SettingsViewController = 1u << 1,
        Settings = 1u << 2,
        SavedSettingsIdentifiers = 1u << 3,
        RestoreSettingsWithIdentifier = 1u << 4,
        SaveSettingsWithIdentifier = 1u << 5,
        DeleteSettingsWithIdentifiers = 1u << 6,
        RunningProcessNames = 1u << 7,
        // The four preset members, which go together.
        Presets = SavedSettingsIdentifiers | RestoreSettingsWithIdentifier | SaveSettingsWithIdentifier
                  | DeleteSettingsWithIdentifiers,
    };

    virtual ~QOModulePlugin();

    // The identifier of the module's own settings record; after a copy, the new record's.
    virtual QString identifier() const = 0;
    // The pane's view, made once; the module keeps owning it unless the pane takes it.
    virtual QWidget *mainViewController() = 0;

    // Which optional members the module implements.
    virtual unsigned optionalMembers() const { return 0; }
    bool answers(Member member) const { return (optionalMembers() & member) == unsigned(member); }

    // Optional: a browser of the window changed (event bits: 1 selection, 2 folder, 4 displayed
    // items, 8 sort order; 7 all but the order may have changed).
    virtual void browserEventOfType(unsigned type, quint16 browserID);
    // Optional: the module's own options, shown in the settings popover.
    virtual QWidget *settingsViewController() { return nullptr; }
    // Optional: the module's own settings record.
    virtual QOSettings *settings() const { return nullptr; }
    // Optional presets: their names (the one equal to the current values ends in
    // "_QOSelectedSettings"); applying one (an empty name restores the defaults); saving the
    // current values under a name; deleting some.
    virtual QStringList savedSettingsIdentifiers() const { return {}; }
    virtual void restoreSettingsWithIdentifier(const QString &name);
    virtual bool saveSettingsWithIdentifier(const QString &name);
    virtual void deleteSettingsWithIdentifiers(const QStringList &names);
    // Optional: the programs running in the module that closing its window would end (a
    // terminal's, other than its shell); the host asks before closing while there are any.
    virtual QStringList runningProcessNames() { return {}; }
};

// A module bundle's principal class.
class QOModulePluginClass : public virtual ZKPluginObject {
public:
    ~QOModulePluginClass() override;
    // The module for the settings identifier, with the window's host. When copied, the module
    // makes a settings record of its own under a new identifier, holding a copy of the stored
    // values of the given identifier's record when there is one.
    virtual std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host,
                                                                 bool copied) = 0;
};

// A view plug-in: a view shown inside a browser pane.
class QOViewPlugin {
public:
    virtual ~QOViewPlugin();
    virtual QWidget *viewController() = 0;
};

class QOViewPluginClass : public virtual ZKPluginObject {
public:
    ~QOViewPluginClass() override;
    virtual std::unique_ptr<QOViewPlugin> plugin() = 0;
};

// A menu plug-in of the module framework; this framework checks its class but never makes one.
class QOMenuPlugin {
public:
    virtual ~QOMenuPlugin();
};

class QOMenuPluginClass : public virtual ZKPluginObject {
public:
    ~QOMenuPluginClass() override;
    virtual std::unique_ptr<QOMenuPlugin> plugin() = 0;
};
