/*
 * Builds the changing part of the New Window submenu and carries out its choices. Each opening
 * drops the old tail, appends fresh items, applies the shortcuts and then validates twice: the
 * main menu judges the chain items, this object the set items. A set item's data links the two
 * halves: an invalid QVariant means the default options and a string names a set, both for the
 * check marks and for newBrowserWithSetAction.
 */
#include "ZKNewBrowserSubmenu.h"

#include "ZKBrowserSetManager.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileBrowsersManager.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMainMenu.h"
#include "ZKMenuKeyManager.h"
#include "ZKMenuItem.h"

#include <QMenu>

namespace {
// Marks the items of the browser sets. They are carried out by this object, not sent up the
// responder chain, so they carry no chain action: the main menu's validation, which judges every
// item with an action by the chain when the menu opens, would disable them.
constexpr char kBrowserSetItemProperty[] = "ZKBrowserSetItem";

// An action without the property yields an invalid QVariant, which reads as false.
bool isBrowserSetItem(const QAction *item)
{
    return item->property(kBrowserSetItemProperty).toBool();
}
}

void ZKNewBrowserSubmenu::menuNeedsUpdate()
{
    QMenu *target = menu();
    if (!target)
        return;
    removeTail();
    appendBrowserMenuItems(target, false);
    // The person's own shortcuts for the items made now.
    ZKMenuKeyManager::sharedInstance().applyUserKeys(target);
    // The general pass goes first; validateMenuItem then has the last word on the set items.
    ZKMainMenu::validateMenu(target);
    for (QAction *a : target->actions())
        if (isBrowserSetItem(a))
            validateMenuItem(a);
}

void ZKNewBrowserSubmenu::appendBrowserMenuItems(QMenu *menu, bool smallFont)
{
    const auto setItem = [&](const QString &title, const QVariant &name) {
        QAction *a = menu->addAction(title);
        a->setProperty(kBrowserSetItemProperty, true);
        a->setData(name);
        a->setCheckable(true);
        // Sent to this object, not up the responder chain.
        QObject::connect(a, &QAction::triggered, a, [this, a] { newBrowserWithSetAction(a->data()); });
    };
    const auto chainItem = [&](const QString &title, const QString &action) {
        QAction *a = menu->addAction(title);
        ZKSetMenuItemAction(a, action);
        QObject::connect(a, &QAction::triggered, a, [a] { ZKMainMenu::sendAction(a); });
    };
    if (smallFont) {
        QFont font = menu->font();
        font.setPointSize(12);
        menu->setFont(font);
    }
    menu->addSeparator();
    setItem(ZKLocalizedString(QStringLiteral("Default Browser")), QVariant());
    // The indent is in the title only. The data keeps the bare name, which the lookup and the
    // comparison with the default need.
    for (const QString &name : ZKBrowserSetManager::sharedInstance().browserSetNames())
        setItem(QStringLiteral("    ") + name, name);
    menu->addSeparator();
    chainItem(ZKLocalizedString(QStringLiteral("Save Browser...")), QStringLiteral("saveFileWindowSet:"));
    chainItem(ZKLocalizedString(QStringLiteral("Edit Browsers...")), QStringLiteral("editFileWindowSet:"));
}

void ZKNewBrowserSubmenu::validateMenuItem(QAction *item) const
{
    item->setEnabled(true);
    if (!isBrowserSetItem(item))
        return;
    const QString defaultName = ZKBrowserSetManager::sharedInstance().defaultName();
    const QVariant name = item->data();
    // A null default name means no default, and then only the item without data is checked. The
    // explicit null test matters because a null and an empty QString compare equal.
    item->setChecked(name.isValid() ? (!defaultName.isNull() && name.toString() == defaultName) : defaultName.isNull());
}

void ZKNewBrowserSubmenu::newBrowserWithSetAction(const QVariant &representedObject)
{
    ZKBrowserSetManager &sets = ZKBrowserSetManager::sharedInstance();
    if (!representedObject.isValid()) {
        // Cleared before the command is sent, so whoever takes it already sees no default.
        sets.setDefaultName(QString());
        ZKMainMenu::sendAction(ZKMainMenu::sharedInstance().itemWithAction(QStringLiteral("newFileWindowAction:")));
        return;
    }
    if (representedObject.metaType().id() != QMetaType::QString)
        return;
    const QString name = representedObject.toString();
    const ZKBrowserSetPtr set = sets.browserSetWithName(name);
    if (!set) {
        ZKLog("ZKNewBrowserSubmenu", "newBrowserWithSetAction:", QStringLiteral("browserSetWithName returned nil for name: \"%1\"").arg(name));
        return;
    }
    // The set becomes the default only after its window has been asked for; an unknown name has
    // returned above with the old default kept.
    ZKFileBrowsersManager::sharedInstance().makeDocumentWithModel(set->options());
    sets.setDefaultName(name);
}
