/*
 * Records the shortcuts the main menus were built with, lays the stored user shortcuts over them
 * and writes changes back to the defaults. setMenusAllBuilt records first and applies second; the
 * other way round a user's key would be taken for a factory one. Items and stored records are
 * matched by entry path. The stored dictionary is read afresh whenever it is needed, so the only
 * state kept here is the factory entries and the guarded menu pointers.
 */
#include "ZKMenuKeyManager.h"

#include "ZKMenuExtensions.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QMenu>

ZKMenuKeyManager &ZKMenuKeyManager::sharedInstance()
{
    static ZKMenuKeyManager manager;
    return manager;
}

QList<QAction *> ZKMenuKeyManager::allItems(const QList<QMenu *> &menus)
{
    QList<QAction *> out;
    QList<const QMenu *> seen;
    // Depth first: an item comes before the items of its submenu. A menu met twice is walked once,
    // which also ends a ring of submenus.
    std::function<void(const QMenu *)> walk = [&](const QMenu *menu) {
        if (!menu || seen.contains(menu))
            return;
        seen << menu;
        for (QAction *item : menu->actions()) {
            out << item;
            if (item->menu())
                walk(item->menu());
        }
    };
    for (const QMenu *menu : menus)
        walk(menu);
    return out;
}

void ZKMenuKeyManager::setMenusAllBuilt(const QList<QMenu *> &menus)
{
    m_menus.clear();
    m_defaults.clear();
    for (QMenu *menu : menus) {
        m_menus << menu;
        recordDefaults(menu);
    }
    // A placeholder given its submenu after its menu was validated still shows disabled, and the
    // keys of a disabled item's submenu never reach their items: enabled as its menu would
    // validate it.
    for (QAction *item : allItems(menus))
        if (ZKMenuExtensions::isPlaceholder(item) && item->menu())
            item->setEnabled(true);
    for (QMenu *menu : menus)
        applyUserKeys(menu);
}

QList<QMenu *> ZKMenuKeyManager::menus() const
{
    QList<QMenu *> out;
    for (const QPointer<QMenu> &menu : m_menus)
        if (menu)
            out << menu;
    return out;
}

void ZKMenuKeyManager::recordDefaults(QMenu *menu)
{
    // The first item with a path wins and a recorded path keeps its entry, so a later pass over
    // the same menu does not take the user's keys for factory ones.
    for (QAction *item : allItems({menu}))
        if (const auto entry = ZKMenuKeyEntry::entryWithMenuItem(item); entry && !m_defaults.contains(entry->path))
            m_defaults.insert(entry->path, *entry);
}

QMap<QString, std::pair<QString, quint64>> ZKMenuKeyManager::userEntries() const
{
    QMap<QString, std::pair<QString, quint64>> out;
    const QVariantMap stored = ZKUserDefaults::standardUserDefaults().dictionaryForKey(kMenuKeysKey);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QVariantList record = it.value().toList();
        if (record.size() != 2 || record.at(0).typeId() != QMetaType::QString)
            continue;
        bool ok = false;
        const qlonglong modifiers = record.at(1).toLongLong(&ok);
        // toLongLong also reads a number out of a string, so a string in the mask's place is
        // turned down by its type.
        if (!ok || modifiers < 0 || record.at(1).typeId() == QMetaType::QString)
            continue;
        const QString key = record.at(0).toString();
        if (!ZKMenuKeyEntry::isValidKey(key, quint64(modifiers)))
            continue;
        // A key no key sequence writes is no shortcut.
        if (!key.isEmpty() && ZKMenuKeyEntry::keySequence(key, quint64(modifiers)).isEmpty())
            continue;
        // An empty key with mask 0 gets this far: the user took the shortcut away, and
        // applyUserKeys then clears it on the item.
        out.insert(it.key(), {key, quint64(modifiers)});
    }
    return out;
}

void ZKMenuKeyManager::applyUserKeys(QMenu *menu)
{
    const auto user = userEntries();
    if (user.isEmpty())
        return;
    // Items recorded after launch (a menu built again) get their factory keys recorded first.
    recordDefaults(menu);
    for (QAction *item : allItems({menu})) {
        const auto entry = ZKMenuKeyEntry::entryWithMenuItem(item);
        if (!entry || entry->isReserved() || !user.contains(entry->path))
            continue;
        const auto &[key, modifiers] = user.value(entry->path);
        entry->key = key;
        entry->modifiers = modifiers;
        entry->syncWithMenuItem();
    }
}

bool ZKMenuKeyManager::isMenuKeyTaken(const QString &key, quint64 modifiers, const QAction *except) const
{
    // Compared as key sequences, so "C" with Command and "c" with Command and Shift ask about the
    // same shortcut.
    const QKeySequence wanted = ZKMenuKeyEntry::keySequence(key, modifiers);
    if (wanted.isEmpty())
        return false;
    for (QAction *item : allItems(menus()))
        if (item != except && !item->isSeparator() && ZKMenuExtensions::keyEquivalent(item) == wanted)
            return true;
    return false;
}

void ZKMenuKeyManager::addEntry(const ZKMenuKeyEntry &entry, const QList<ZKMenuKeyEntryPtr> &)
{
    if (entry.path.isEmpty() || !ZKMenuKeyEntry::isValidKey(entry.key, entry.modifiers))
        return;
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // Read as stored, not through userEntries, so that the records userEntries leaves out survive
    // this write.
    QVariantMap stored = defaults.dictionaryForKey(kMenuKeysKey);
    const auto factory = m_defaults.constFind(entry.path);
    // A path without a factory entry counts as having no factory key, so an empty key for it needs
    // no record.
    const bool isFactory = factory != m_defaults.cend() ? factory->key == entry.key && factory->modifiers == entry.modifiers
                                                         : entry.key.isEmpty();
    if (isFactory)
        stored.remove(entry.path);
    else
        stored.insert(entry.path, QVariantList{entry.key, qint64(entry.modifiers)});
    defaults.setObject(kMenuKeysKey, stored.isEmpty() ? QVariant() : QVariant(stored));
}

void ZKMenuKeyManager::restoreDefaults()
{
    // m_defaults stays, so the factory keys can still be read from defaultMenuEntries().
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kMenuKeysKey);
}
