#pragma once
// ZKMenu: the model of a menu of items (files, folders, applications) before it becomes a QMenu.
// Built anywhere, also on workers (it holds texts and descriptors, no pixmaps); added to a QMenu
// on the main thread, where the icons are made. An application (a ".desktop" file) shows its
// localized Name and its Icon, any other item its display name and its type's icon.

#include "ZKFileDesc.h"

#include <QString>
#include <functional>
#include <memory>

class QMenu;
class ZKMenu;
using ZKMenuPtr = std::shared_ptr<ZKMenu>;

struct ZKMenuItem {
    QString title;
    ZKFileDescPtr desc;
    QString iconName;    // a theme name or an absolute path; "" for the item's type icon
    ZKMenuPtr submenu;   // a submenu item has no descriptor
};

class ZKMenu {
public:
    // A menu of the items (no root: no "open this folder" item above them).
    static ZKMenuPtr menuWithArray(const ZKFileDescList &descs, const ZKFileDescPtr &rootDesc = nullptr);
    static ZKMenuPtr menuWithTitle(const QString &title, int tag = 0);

    const QString &title() const { return m_title; }
    int tag() const { return m_tag; }
    const QList<ZKMenuItem> &items() const { return m_items; }
    void addItem(ZKMenuItem item) { m_items.append(std::move(item)); }
    void addDesc(const ZKFileDescPtr &desc);
    void addSubmenu(const ZKMenuPtr &submenu, const QString &iconName = {});
    // Orders the items by title as people read them (case-insensitive, numbers by value).
    void sortItems();
    void setAutoenablesItems(bool autoenables, bool setSubmenus);
    bool autoenablesItems() const { return m_autoenables; }

    // Adds the items (and submenus) to `menu`; choosing an item calls `action` with it.
    // A small icon is 16 pixels, a normal one 22.
    using Action = std::function<void(const ZKMenuItem &)>;
    void addToMenu(QMenu *menu, const Action &action, bool smallIcon) const;

private:
    QString m_title;
    int m_tag = 0;
    bool m_autoenables = true;
    QList<ZKMenuItem> m_items;
};
