#pragma once
// The user's own menu shortcuts. The application hands over its main menus once they are built
// (setMenusAllBuilt): the shortcuts they have then are the factory ones, and the user's, kept in
// the defaults under "ZKMenuKeys" as {entry path: [key, modifiers]} (ZKMenuKeyEntry), are put on
// their items. Menus rebuilt later get theirs again through applyUserKeys. A stored record whose
// path names no item, whose key is no single key or whose mask has other bits is left alone.
// Main thread only.

#include "ZKMenuKeyEntry.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariantMap>

class QMenu;

class ZKMenuKeyManager {
public:
    static inline const QString kMenuKeysKey = QStringLiteral("ZKMenuKeys");

    static ZKMenuKeyManager &sharedInstance();

    void setMenusAllBuilt(const QList<QMenu *> &menus);
    QList<QMenu *> menus() const;
    // Puts the user's shortcuts on the items of `menu` and its submenus (a menu built again).
    void applyUserKeys(QMenu *menu);

    // Whether an item of the menus other than `except` has that shortcut.
    bool isMenuKeyTaken(const QString &key, quint64 modifiers, const QAction *except = nullptr) const;
    // Keeps the entry's shortcut (forgets it when it is the factory one). `menuEntries` are the
    // entries of the entry's menu.
    void addEntry(const ZKMenuKeyEntry &entry, const QList<ZKMenuKeyEntryPtr> &menuEntries = {});
    // Entry path to the factory entry.
    const QMap<QString, ZKMenuKeyEntry> &defaultMenuEntries() const { return m_defaults; }
    // Forgets every user shortcut (the items keep theirs until they are set again).
    void restoreDefaults();
    // The user's shortcuts as stored, the unusable records left out.
    QMap<QString, std::pair<QString, quint64>> userEntries() const;

    // Every item of the menus and their submenus.
    static QList<QAction *> allItems(const QList<QMenu *> &menus);

private:
    ZKMenuKeyManager() = default;
    void recordDefaults(QMenu *menu);
    QList<QPointer<QMenu>> m_menus;
    QMap<QString, ZKMenuKeyEntry> m_defaults;
};
