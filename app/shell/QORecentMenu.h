#pragma once
// QORecentMenu: a submenu of recent items, filled into the item with its tag of a containing menu:
// 500 recent documents, 501 recent folders, 502 recent servers ("QOConnectToServerURLs"), 503
// recent applications (QOFileHistoryMgr). The list is read on a worker when the menu is made and
// again after each change notification of its list; the menu's items are rebuilt at the next
// opening after that, and only then. Choosing an item opens it (a folder is revealed, a server
// mounted). Main thread.

#include "ZKFileDesc.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "ZKNotificationCenter.h"

class QMenu;

class QORecentMenu : public QObject {
    Q_OBJECT
public:
    enum Tag { kDocuments = 500, kFolders = 501, kServers = 502, kApplications = 503 };

    // Makes a recent menu for the tag and installs it into the item with that tag anywhere in
    // `supermenu`; it lives as long as the containing menu. Null for a tag outside 500–503.
    static QORecentMenu *installWithTag(int tag, QMenu *supermenu);

    QORecentMenu(int tag, QMenu *supermenu);
    ~QORecentMenu() override;
    // Finds the item and makes the submenu its menu; false when the containing menu has no item
    // with the tag (the menu then never builds anything).
    bool install();

    int tag() const { return m_tag; }
    QMenu *menu() const { return m_menu; }
    bool needsRebuild() const { return m_needsRebuild; }
    // Rebuilds the items when the list changed since the last build (what opening the menu does).
    void menuNeedsUpdate();
    // The list read last, newest first (paths, or addresses for servers).
    const QStringList &entries() const { return m_entries; }
    // Reads the list again on a worker; `done` (tests) runs on the main thread after.
    void reload(std::function<void()> done = {});

private:
    int m_tag;
    QPointer<QMenu> m_supermenu;
    QMenu *m_menu = nullptr;
    bool m_needsRebuild = true;
    QStringList m_entries;
    ZKFileDescList m_descs;
    quint64 m_generation = 0;
    ZKObservation m_observation;
};
