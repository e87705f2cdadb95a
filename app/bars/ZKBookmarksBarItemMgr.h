#pragma once
// The one list of bookmarks that every window's bookmarks bar shows, kept in the user defaults
// under "kBookmarksBarItems_BrowserWindowDefaultsKey" as a list of alias records.
//
// - A missing key means the default list: home, Documents, Music, Videos, Pictures, Desktop and
//   the applications folder, each when it exists. A stored empty list stays empty (the user
//   removed every bookmark). A stored value that is not a list of alias records also gives the
//   default list, and the value is left as it is until the user changes the bar.
// - The bookmarked items are watched; after a change the aliases are resolved on a worker, over a
//   copy of the list, and when one was renamed the fresh list is stored and
//   "ZKBookmarksBarItemMgrNeedsRefresh" (object: the manager) tells every window's bar.
// Main thread.

#include "ZKAlias.h"

#include <QObject>
#include <optional>

class QODispatch;
class ZKFSWatcher;

inline const QString kZKBookmarksBarItemMgrNeedsRefresh = QStringLiteral("ZKBookmarksBarItemMgrNeedsRefresh");
inline const QString kBookmarksBarItemsDefaultsKey = QStringLiteral("kBookmarksBarItems_BrowserWindowDefaultsKey");

class ZKBookmarksBarItemMgr : public QObject {
    Q_OBJECT
public:
    static ZKBookmarksBarItemMgr &sharedInstance();
    ~ZKBookmarksBarItemMgr() override;

    ZKAliasList bookmarksBarItems();
    // Stores the list (an empty one too) and watches its items. Does not post the refresh.
    void setBookmarksBarItems(const ZKAliasList &items);
    static ZKAliasList defaultBookmarksBarItems();
    // Forgets the list read (tests: the next question reads the defaults again).
    void reset();
    // How many times the list was written (tests).
    int writeCount() const { return m_writes; }

private:
    ZKBookmarksBarItemMgr();
    void updateItems(const ZKAliasList &items);
    void itemsChanged();

    std::optional<ZKAliasList> m_items;
    ZKFSWatcher *m_watcher = nullptr;
    std::unique_ptr<QODispatch> m_queue;
    int m_writes = 0;
};
