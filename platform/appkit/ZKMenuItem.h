#pragma once
// Menu items are QActions. What a menu item carries beyond Qt's own properties:
// - its tag, an integer that names it among its siblings (property "ZKTag", 0 when unset);
// - its action, the selector string a click sends up the responder chain when it has no target
//   of its own (property "ZKAction", empty when it sends none);
// - its represented object, the QAction's data();
// - its state: off (0), on (1) or mixed (-1), shown as a check mark (ZKSetMenuItemState);
// - whether it is the alternate of the item before it, and the modifier that shows it
//   (ZKMenuExtensions::setAlternate).

#include <QAction>
#include <QVariant>

inline qint64 ZKMenuItemTag(const QAction *item) { return item->property("ZKTag").toLongLong(); }
inline bool ZKMenuItemHasTag(const QAction *item) { return item->property("ZKTag").isValid(); }
inline void ZKSetMenuItemTag(QAction *item, qint64 tag) { item->setProperty("ZKTag", tag); }
inline QString ZKMenuItemAction(const QAction *item) { return item->property("ZKAction").toString(); }
inline void ZKSetMenuItemAction(QAction *item, const QString &action) { item->setProperty("ZKAction", action); }

// Whether the item is being carried out for its key equivalent (set for the time a keystroke
// triggers it, by the menus that tell keystrokes from clicks).
inline bool ZKMenuItemIsKeyEquivalent(const QObject *item) { return item && item->property("ZKKeyEquivalent").toBool(); }

enum ZKMenuItemStateValue { ZKMenuItemStateMixed = -1, ZKMenuItemStateOff = 0, ZKMenuItemStateOn = 1 };
inline int ZKMenuItemState(const QAction *item) { return item->property("ZKState").toInt(); }
// Sets the state; an item with a state other than off shows a check mark.
inline void ZKSetMenuItemState(QAction *item, int state)
{
    item->setProperty("ZKState", state);
    if (state != ZKMenuItemStateOff)
        item->setCheckable(true);
    if (item->isCheckable())
        item->setChecked(state != ZKMenuItemStateOff);
}

// Tags of window commands, where the menus are built and where the commands are validated.
enum ZKWindowCommandTag : qint64 {
    kZKNewTabOptionsTag = 1,       // changeTabOptions: a new tab
    kZKCombineWindowsTag = 5,      // changeTabOptions: the other windows' tabs into this one
    kZKBookmarksBarTag = 98700,    // toggleBrowserWindowView:
    kZKPathBarTag = 98702,
    kZKStatusBarTag = 98706,
};
