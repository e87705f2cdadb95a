#pragma once
// What a menu plug-in implements. Its bundle's "NSPrincipalClass" names a ZKMenuPluginClass that
// the bundle library's factory makes:
//     ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className);
// Whether a bundle's class is one is a dynamic_cast of that class object; nothing more is made
// when the bundles are found. The application makes the plug-in itself (plugin()) the first time
// it needs it, with a host of the plug-in's own, and keeps both as long as it runs.
//
// menuItem() and contextualMenuItem() make a new item at each call (or answer null); the menu it
// goes into owns it. A submenu of the item goes when the item goes (the plug-in sees to that), and
// the application may move the submenu's items elsewhere. A plug-in that takes items implements processItems() and says so with
// answersProcessItems(). The application catches what a plug-in throws from these and logs it.

#include "ZKFileDesc.h"
#include "ZKPluginBundle.h"

#include <QVariant>
#include <memory>

class QAction;
class ZKPluginHostProtocol;

class ZKMenuPluginProtocol {
public:
    virtual ~ZKMenuPluginProtocol();
    // The item of the Plug-ins menu, of context menus.
    virtual QAction *menuItem() = 0;
    virtual QAction *contextualMenuItem() = 0;
    // Whether processItems() does anything.
    virtual bool answersProcessItems() const { return false; }
    virtual QVariant processItems(const ZKFileDescList &items, const QVariant &parameter);
};

// A menu plug-in bundle's principal class.
class ZKMenuPluginClass : public virtual ZKPluginObject {
public:
    ~ZKMenuPluginClass() override;
    // The plug-in, made with its host (not owned: the host outlives the plug-in).
    virtual std::unique_ptr<ZKMenuPluginProtocol> plugin(ZKPluginHostProtocol *host) = 0;
};
