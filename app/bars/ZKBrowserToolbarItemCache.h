#pragma once
// The catalogue of the browser window's toolbar items. Every item is made once, as a prototype,
// on first use; the toolbar's delegate asks for a fresh copy by identifier (itemForIdentifier)
// and lists the identifiers for the customisation palette (allKeys). An absolute path is an
// identifier too: its item (a folder, file or application the person put on the toolbar) is made
// on request and never catalogued.
//
// Items whose controls live elsewhere (back and forward, the shelves control, the search field,
// the progress button) join through addToolbarItem, whichever part of the program makes them.
// Main thread only.

#include "ZKSingleton.h"
#include "ZKToolbarItem.h"

#include <QHash>
#include <QStringList>

class QMenu;
class QObject;

class ZKBrowserToolbarItemCache : public ZKSingleton<ZKBrowserToolbarItemCache> {
public:
    // A new item for the identifier (the caller owns it), or null when the identifier is neither
    // catalogued nor a path to an existing item. `toolbar` is not used; `target` becomes the
    // target of items that take one (path items and the trash).
    ZKToolbarItem *itemForIdentifier(const QString &identifier, QObject *toolbar, ZKResponder *target);
    // The catalogued identifiers in palette order (path items never).
    QStringList allKeys() const;
    // Stores one more prototype (the catalogue owns it); an item of the same identifier is
    // replaced.
    void addToolbarItem(ZKToolbarItem *prototype, bool nilTarget = true);
    void addToolbarItem(const ZKToolbarItemSpecPtr &spec);
    // The prototype of a catalogued identifier, or null (not to be put in a toolbar).
    ZKToolbarItemSpecPtr specForIdentifier(const QString &identifier) const { return m_items.value(identifier); }

    // The longest label a path item shows.
    static constexpr int kPathItemLabelLength = 16;

private:
    friend ZKSingleton;
    ZKBrowserToolbarItemCache();
    void addPopUpButton(const QString &identifier, const QString &label, const QString &action);
    void addSimpleButton(const QString &identifier, const QString &label, const QString &action);
    void addBrowserViewItem();
    void addFolderItems();
    ZKToolbarItem *pathItem(const QString &path) const;

    QHash<QString, ZKToolbarItemSpecPtr> m_items;
};
