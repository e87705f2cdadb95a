/*
 * Adds a picker item to an existing menu and rebuilds its content each time that menu is about to
 * show. Installing finds the anchor's menu and puts the item behind it; aboutToShow then drives
 * the refresh. A refresh validates first, because that answer decides whether the selection source
 * is asked at all and whether picker and holder are enabled.
 */
#include "ZKTagsViewMenuItem.h"

#include "QOTagColorViewController.h"
#include "ZKMainMenu.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuItem.h"

#include <QHBoxLayout>
#include <QMenu>

ZKTagsViewMenuItem::ZKTagsViewMenuItem(QMenu *menu, SelectionSource selection)
    : QWidgetAction(menu)
    , m_selection(std::move(selection))
{
    ZKSetMenuItemAction(this, QStringLiteral("tagsViewAction:"));
    // A plain holder the menu keeps for good: each opening puts a new picker's swatches inside.
    m_host = new QWidget;
    auto *layout = new QHBoxLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    setDefaultWidget(m_host);
    connect(menu, &QMenu::aboutToShow, this, &ZKTagsViewMenuItem::refresh);
}

ZKTagsViewMenuItem *ZKTagsViewMenuItem::install(QAction *after, SelectionSource selection)
{
    auto *menu = after ? qobject_cast<QMenu *>(after->parent()) : nullptr;
    if (!menu || !menu->actions().contains(after))
        return nullptr;
    // One item per menu: a second call gets the first item back and its own selection source is
    // dropped.
    for (QAction *a : menu->actions())
        if (auto *existing = qobject_cast<ZKTagsViewMenuItem *>(a))
            return existing;
    auto *item = new ZKTagsViewMenuItem(menu, std::move(selection));
    const QList<QAction *> items = menu->actions();
    const qsizetype at = items.indexOf(after) + 1;
    // QMenu inserts before the given action, and null means append. With `after` last of five, at
    // is 5, so the item goes to the end.
    menu->insertAction(at < items.size() ? items[at] : nullptr, item);
    return item;
}

void ZKTagsViewMenuItem::refresh()
{
    const bool enabled = ZKMainMenu::validateItem(this);
    setEnabled(enabled);
    // takeAt gives up ownership of the layout item but does not delete the widget it wraps, so
    // both are deleted here. On the first opening the layout is empty and this is skipped.
    if (QLayoutItem *old = m_host->layout()->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    ZKSelectionHandOver selected = enabled && m_selection ? m_selection() : ZKSelectionHandOver();
    QOTagColorViewController *picker = ZKMenuCommandMgr::sharedInstance().labelPicker(nullptr, std::move(selected));
    picker->setEnabled(enabled);
    QWidget *view = picker->view();
    m_host->layout()->addWidget(view);
    m_host->setEnabled(enabled);
    m_picker = picker;
    // The manager replaces its picker when another menu asks for one: the swatches left here would
    // answer nobody.
    connect(picker, &QObject::destroyed, view, &QObject::deleteLater);
}
