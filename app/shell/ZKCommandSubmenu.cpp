/*
 * Ties a rebuildable tail to the menu holding one command: installAround() finds that menu and
 * remembers the command's index, and removeTail() later clears what follows it.
 */
#include "ZKCommandSubmenu.h"

#include "ZKMainMenu.h"

#include <QAction>
#include <QMenu>

bool ZKCommandSubmenu::installAround(const QString &action)
{
    QAction *item = ZKMainMenu::sharedInstance().itemWithAction(action);
    auto *menu = item ? qobject_cast<QMenu *>(item->parent()) : nullptr;
    // A second call attaches nothing; it only answers whether the command sits in the menu already
    // taken.
    if (!menu || m_menu)
        return menu && menu == m_menu;
    m_menu = menu;
    m_newTabIndex = menu->actions().indexOf(item);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { menuNeedsUpdate(); });
    return true;
}

void ZKCommandSubmenu::removeTail()
{
    if (!m_menu)
        return;
    const QList<QAction *> items = m_menu->actions();
    for (qsizetype i = m_newTabIndex + 1; i < items.size(); ++i) {
        m_menu->removeAction(items.at(i));
        items.at(i)->deleteLater();
    }
}
