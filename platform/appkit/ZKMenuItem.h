#pragma once
// Menu items are QActions. What a menu item carries beyond Qt's own properties:
// - its tag, an integer that names it among its siblings (property "ZKTag", 0 when unset);
// - its action, the selector string a click sends up the responder chain when it has no target
//   of its own (property "ZKAction", empty when it sends none);
// - its represented object, the QAction's data().

#include <QAction>
#include <QVariant>

inline qint64 ZKMenuItemTag(const QAction *item) { return item->property("ZKTag").toLongLong(); }
inline bool ZKMenuItemHasTag(const QAction *item) { return item->property("ZKTag").isValid(); }
inline void ZKSetMenuItemTag(QAction *item, qint64 tag) { item->setProperty("ZKTag", tag); }
inline QString ZKMenuItemAction(const QAction *item) { return item->property("ZKAction").toString(); }
inline void ZKSetMenuItemAction(QAction *item, const QString &action) { item->setProperty("ZKAction", action); }
