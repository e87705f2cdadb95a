#pragma once
// What an icon grid (ZKIconView) shows and whom it tells of clicks, keys and drags: the icon
// browser's controller, or the icon form of the find window's results. Renaming in place, drops
// onto the grid and spring-loaded folders belong to a browser and only work for the browser's
// controller.
// Main thread only.

#include "ZKFileServerItem.h"
#include "ZKFileServerSettings.h"

#include <QList>
#include <QString>
#include <Qt>

class QKeyEvent;

// One group of a grouped listing: its band's title and its items.
struct ZKIconViewGroup {
    QString title;
    qsizetype location = 0;   // the first item of the group among the items
    qsizetype length = 0;
    friend bool operator==(const ZKIconViewGroup &, const ZKIconViewGroup &) = default;
};

class ZKIconViewSource {
public:
    virtual ~ZKIconViewSource() = default;
    // The items and their groups, read again at each reloadData() of the grid.
    virtual ZKFileServerItemList iconSource_items() const = 0;
    virtual QList<ZKIconViewGroup> iconSource_groups() const = 0;
    // The listing's settings the items are drawn with (null: plain).
    virtual ZKFileServerSettingsPtr iconSource_serverSettings() const = 0;
    // Whether the options turn the inline previews on, and the browser they are for.
    virtual bool iconSource_showsInlinePreviews() const = 0;
    virtual quint16 iconSource_browserID() const = 0;
    // A double click on the selection (or a click on a selected icon when that opens).
    virtual void iconSource_doubleClick() = 0;
    // Keys go here first; true when taken.
    virtual bool iconSource_keyDown(QKeyEvent *event) = 0;
    // A drag of the selection is about to start, and ended with the action.
    virtual void iconSource_dragWillBegin() {}
    virtual void iconSource_dragEnded(Qt::DropAction action) = 0;
};
