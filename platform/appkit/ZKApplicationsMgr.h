#pragma once
// ZKApplicationsMgr: the index of installed applications, kept current while Ombrix runs, and the
// menus that list them.
//
// An application is a desktop entry of Type=Application that is not Hidden and can be started
// (ZKDesktopEntry::isUsableApplication); its identity is its desktop-file ID, so an entry in
// $XDG_DATA_HOME/applications shadows the one of the same ID further down $XDG_DATA_DIRS (a Hidden
// entry there hides it). NoDisplay entries are indexed (they open files) but never listed.
//
// The first full search runs on a worker fullSearchDelay() after the manager is first used; the
// application folders are then watched, and changes are coalesced for coalesceDelay() before only
// the changed folders are searched again. Lists are immutable snapshots swapped whole on the main
// thread; readers on workers take the current one. "kApplicationManagerUpdated" is posted (object
// the manager) when a list is delivered or changed.

#include "ZKDesktopEntry.h"
#include "ZKFileDesc.h"
#include "ZKMenu.h"
#include "ZKPerform.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <atomic>
#include <memory>
#include <mutex>

inline const QString kApplicationManagerUpdated = QStringLiteral("kApplicationManagerUpdated");
inline const QString kRunningApplicationManagerUpdated = QStringLiteral("kRunningApplicationManagerUpdated");

class QMenu;

// One snapshot of the index.
class ZKApplicationsList {
public:
    // Entries by desktop-file ID.
    explicit ZKApplicationsList(QHash<QString, ZKDesktopEntryPtr> entries);
    const QHash<QString, ZKDesktopEntryPtr> &entries() const { return m_entries; }
    ZKDesktopEntryList applications() const { return m_entries.values(); }
    // The entries whose file lies in the folder or below it.
    ZKDesktopEntryList applicationsInDirectory(const QString &folder) const;
    // The list with what a search of `searchedFolders` found now: entries of those folders that
    // were not found again go (also when nothing was found at all), new ones come; null when
    // nothing changed.
    std::shared_ptr<const ZKApplicationsList> updatedList(const QHash<QString, ZKDesktopEntryPtr> &found,
                                                          const QStringList &searchedFolders) const;

private:
    QHash<QString, ZKDesktopEntryPtr> m_entries;
};
using ZKApplicationsListPtr = std::shared_ptr<const ZKApplicationsList>;

class ZKApplicationsMgr : public QObject {
public:
    static ZKApplicationsMgr &sharedInstance();

    // The applications of the current list, as their ".desktop" files / entries; empty before the
    // first search. Any thread.
    ZKFileDescList installedApplications() const;
    ZKDesktopEntryList installedEntries() const;
    ZKApplicationsListPtr applicationsList() const;

    // The applications listed to the user (not NoDisplay, shown in this desktop), by freedesktop
    // main category ("Other" for the rest), each sorted by localized Name.
    QMap<QString, ZKDesktopEntryList> applicationsByCategory() const;
    // The Applications menu: one submenu per main category; choosing an item calls `action`.
    void fillApplicationsMenu(QMenu *menu, const ZKMenu::Action &action, bool smallFont) const;
    static QString mainCategory(const ZKDesktopEntryPtr &entry);

    // The applications that open the item (ZKLaunchServices), and them as a sorted menu; null
    // when none. Any thread.
    static QList<QUrl> applicationsForFile(const ZKFileDescPtr &desc);
    static ZKMenuPtr openWithZKMenuForFile(const ZKFileDescPtr &desc);

    // The running applications as a menu, built on first request and dropped when they change;
    // the build number goes up each time the stored menu changes (1 before the first build).
    ZKMenuPtr runningApplicationsVNMenu();
    quint64 runningApplicationsMenuBuildID() const { return m_runningMenuBuildID; }

    // Asks for a coalesced update of the changed folders.
    void updateInstalledApplications();
    // Whether an update is scheduled or running.
    bool isUpdating() const { return m_updatePending || m_asyncRunning; }
    // Folders reported changed (the watchers call this; tests too).
    void noteChangedPaths(const QList<QByteArray> &paths);

    // Delays of the first search and of the coalescing (tests shorten them).
    static void setDelays(double fullSearchSeconds, double coalesceSeconds);
    static double fullSearchDelay();
    static double coalesceDelay();

    // The search (any thread): the usable applications under the folders, by desktop-file ID,
    // the first folder's entry winning; hidden entries in an earlier folder hide later ones.
    static QHash<QString, ZKDesktopEntryPtr> searchFolders(const QStringList &folders);

private:
    ZKApplicationsMgr();
    void startFullSearch();
    void watchFolders();
    void updateAfterDelay();
    void setList(ZKApplicationsListPtr list);
    void setRunningMenu(ZKMenuPtr menu);

    mutable std::mutex m_listMutex;
    ZKApplicationsListPtr m_list;
    bool m_asyncRunning = false;
    bool m_updatePending = false;
    QSet<QByteArray> m_updatedPaths;
    QList<quint64> m_watchTokens;
    ZKMenuPtr m_runningMenu;
    quint64 m_runningMenuBuildID = 1;
};
