#pragma once
// One menu plug-in of the application: its bundle's spec, and the plug-in made from the bundle's
// class the first time it is asked for (with a menu host of its own, ZKCocoaPluginHost). A bundle
// without a usable class makes no plug-in; that is logged once, and its items are null and
// processItems() answers nothing. What the plug-in throws while it is made or asked is caught and
// logged: a plug-in that throws while it is made is not made again. Main thread only.

#include "ZKMenuPluginProtocol.h"
#include "ZKPluginSpec.h"

#include <memory>

class QAction;
class ZKCocoaPluginHost;

class ZKMenuPluginInstance {
public:
    explicit ZKMenuPluginInstance(ZKPluginSpecPtr spec);
    ~ZKMenuPluginInstance();
    ZKMenuPluginInstance(const ZKMenuPluginInstance &) = delete;
    ZKMenuPluginInstance &operator=(const ZKMenuPluginInstance &) = delete;

    const ZKPluginSpecPtr &pluginSpec() const { return m_spec; }
    // The plug-in, made on first read; null when the bundle has none.
    ZKMenuPluginProtocol *pluginInstance();
    // The host the plug-in was made with (null until it was).
    ZKCocoaPluginHost *menuHost() const { return m_host.get(); }

    QString identifier() const { return m_spec->bundleIdentifier(); }
    QString displayName() const { return m_spec->displayName(); }
    bool displayInPluginsMenu() const { return m_spec->displayInPluginsMenu(); }
    bool displayInContextualMenu() const { return m_spec->displayInContextualMenu(); }

    // The plug-in's items (new each call, owned by the caller), or null.
    QAction *menuItem();
    QAction *contextualMenuItem();
    // Whether the plug-in takes items, and its answer for them (nothing when it takes none).
    bool answersProcessItems();
    QVariant processItems(const ZKFileDescList &items, const QVariant &parameter);

private:
    // Runs a call into the plug-in; false (logged) when it threw.
    template <class Call> bool guarded(const char *method, Call &&call);

    ZKPluginSpecPtr m_spec;
    std::unique_ptr<ZKCocoaPluginHost> m_host;
    std::unique_ptr<ZKMenuPluginProtocol> m_plugin;   // goes before its host
    bool m_failed = false;                            // no class, or made nothing: not tried again
};
using ZKMenuPluginInstancePtr = std::shared_ptr<ZKMenuPluginInstance>;
