#pragma once
// File > New Window: the plain New Window command, then a tail rebuilt each time the menu opens:
// "Default Browser", one item per browser set (the default one checked; "Default Browser" checked
// while there is no default), "Save Browser..." and "Edit Browsers...". Choosing a set opens a
// window from it and makes it the default; "Default Browser" clears the default and opens a window
// with the default options. Main thread only.

#include "ZKCommandSubmenu.h"
#include "ZKSingleton.h"

#include <QVariant>

class QAction;
class QMenu;

class ZKNewBrowserSubmenu : public ZKCommandSubmenu, public ZKSingleton<ZKNewBrowserSubmenu> {
public:
    bool install() { return installAround(QStringLiteral("newFileWindowAction:")); }
    void menuNeedsUpdate() override;
    void appendBrowserMenuItems(QMenu *menu, bool smallFont);
    // The menu items' check marks (every item stays enabled).
    void validateMenuItem(QAction *item) const;
    // The sets' command: no data the default options, a set's name that set.
    void newBrowserWithSetAction(const QVariant &representedObject);

private:
    friend ZKSingleton;
    ZKNewBrowserSubmenu() = default;
};
