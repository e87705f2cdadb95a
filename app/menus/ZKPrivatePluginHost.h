#pragma once
// A source-list row's complete context menu, built over a menu-plug-in host: the row's item with
// the commands that fit it, in this order:
//   Open in Tab (folders), Show Original, Show in New Window, —, Get Info, Rename… (items that can
//   be renamed), Eject (volumes other than the root one that can be ejected or are on the
//   network), Path (the item and the folders above it), the folder's contents (folders not on
//   the network), Show Package Contents (packages), lsof (volumes).
// The commands act on the item the menu was made for; what needs a window takes the host's sheet
// window. Main thread only.

#include "ZKFileDesc.h"

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class ZKPluginHostProtocol;

class ZKPrivatePluginHost : public QObject {
public:
    // A private host over the host (not owned: the host outlives it).
    static std::unique_ptr<ZKPrivatePluginHost> privateHost(ZKPluginHostProtocol *host);
    explicit ZKPrivatePluginHost(ZKPluginHostProtocol *host) : m_host(host) {}

    ZKPluginHostProtocol *host() const { return m_host; }
    // A new menu for the item (owned by the caller); empty for no item.
    QMenu *sourceListContextualMenu(const ZKFileDescPtr &item);

    // The commands, on the item an item of the menu carries.
    void openInTabAction(QAction *sender);
    void showOriginalAction(QAction *sender);
    void showInNewWindowAction(QAction *sender);
    void getInfoAction(QAction *sender);
    void renameAction(QAction *sender);
    void ejectAction(QAction *sender);
    void showPackageContentsAction(QAction *sender);
    void lsofAction(QAction *sender);

    // Whether the menu offers each command for the item.
    static bool isRenamable(const ZKFileDescPtr &item);
    static bool isEjectable(const ZKFileDescPtr &item);

    // How lsof on a volume is shown (the application installs it; none: nothing, logged once).
    using LsofRunner = std::function<void(const ZKFileDescPtr &volume)>;
    static void setLsofRunner(LsofRunner runner);

private:
    // Renames the item as the rename sheet asked: a name that is not empty and not the present
    // one, with no action token.
    void renameItem(const ZKFileDescPtr &item, const QString &name);
    QAction *add(QMenu *menu, const QString &title, void (ZKPrivatePluginHost::*action)(QAction *), const ZKFileDescPtr &item);

    ZKPluginHostProtocol *m_host;
};
