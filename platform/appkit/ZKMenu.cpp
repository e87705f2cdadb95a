/*
 * Collects titles, descriptors, icon names and nested menus as plain values, then turns them into
 * QMenu actions in one recursive pass. The factories and add methods fill the model, sortItems()
 * may reorder it, and addToMenu() is the step that makes icons and actions.
 */
#include "ZKMenu.h"

#include "ZKDesktopEntry.h"
#include "ZKImageStore.h"

#include <QCollator>
#include <QFile>
#include <QMenu>

ZKMenuPtr ZKMenu::menuWithArray(const ZKFileDescList &descs, const ZKFileDescPtr &rootDesc)
{
    auto menu = std::make_shared<ZKMenu>();
    if (rootDesc) {
        menu->m_title = rootDesc->displayName();
        // The root goes in as an ordinary first item, so a later sortItems() sorts it in with the
        // rest.
        menu->addDesc(rootDesc);
    }
    for (const ZKFileDescPtr &d : descs)
        menu->addDesc(d);
    return menu;
}

ZKMenuPtr ZKMenu::menuWithTitle(const QString &title, int tag)
{
    auto menu = std::make_shared<ZKMenu>();
    menu->m_title = title;
    menu->m_tag = tag;
    return menu;
}

void ZKMenu::addDesc(const ZKFileDescPtr &desc)
{
    if (!desc)
        return;
    ZKMenuItem item{desc->displayName(), desc, {}, nullptr};
    if (desc->isApplication()) {
        // When no entry can be read, the display name and the type icon stay.
        if (const ZKDesktopEntryPtr e = ZKDesktopEntry::read(desc->path(), ZKDesktopEntry::desktopIdForPath(desc->path()))) {
            item.title = e->name();
            item.iconName = e->iconName();
        }
    }
    m_items.append(std::move(item));
}

void ZKMenu::addSubmenu(const ZKMenuPtr &submenu, const QString &iconName)
{
    // The title is copied now while the submenu is shared, so items may still be added to it
    // afterwards.
    m_items.append(ZKMenuItem{submenu->title(), nullptr, iconName, submenu});
}

void ZKMenu::sortItems()
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // "File 2" comes before "File 10"; titles that compare equal, such as "readme" and "README",
    // keep the order they were added in.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&](const ZKMenuItem &a, const ZKMenuItem &b) { return collator.compare(a.title, b.title) < 0; });
}

void ZKMenu::setAutoenablesItems(bool autoenables, bool setSubmenus)
{
    m_autoenables = autoenables;
    if (setSubmenus)
        for (const ZKMenuItem &i : m_items)
            if (i.submenu)
                i.submenu->setAutoenablesItems(autoenables, true);
}

void ZKMenu::addToMenu(QMenu *menu, const Action &action, bool smallIcon) const
{
    const int size = smallIcon ? 16 : 22;
    for (const ZKMenuItem &item : m_items) {
        QIcon icon;
        if (item.iconName.startsWith(u'/'))
            icon = QIcon(item.iconName);
        else if (!item.iconName.isEmpty())
            icon = QIcon::fromTheme(item.iconName);
        if (icon.isNull() && item.desc)
            icon = QIcon(ZKImageStore::sharedInstance().iconImage(item.desc, size));
        if (icon.isNull() && item.submenu)
            icon = ZKImageStore::sharedInstance().namedIcon(ZKImageStore::MiniFolder);
        if (item.submenu) {
            QMenu *sub = menu->addMenu(icon, item.title);
            item.submenu->addToMenu(sub, action, smallIcon);
            continue;
        }
        QAction *a = menu->addAction(icon, item.title);
        if (item.desc)
            a->setData(QVariant::fromValue(item.desc));   // the item's represented object
        // The lambda owns copies of the callback and the item, so the actions keep working after
        // this model is gone.
        if (action)
            QObject::connect(a, &QAction::triggered, a, [action, item] { action(item); });
    }
}
