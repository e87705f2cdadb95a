#pragma once
// The sidebar pane: a tree of the shown groups of its settings record (devices, favourites,
// recent documents and folders, tags) that serves one browser of its window. The row of that
// browser's folder is highlighted; a click opens a row's place in that browser; a volume's eject
// button ejects it; Add to Sidebar adds the browser's selection to the favourites.
//
// Row lists are made on one serial worker (favourites are resolved there, each on a network
// volume on a job of its own that may take at most kNetworkCheckTimeout before the row shows by
// its recorded path) and swapped in on the main thread.

#include "QOManagedObject.h"
#include "QOSidebarItem.h"
#include "ZKAlias.h"
#include "ZKNotificationCenter.h"
#include "ZKRenameWatcher.h"

#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QODispatch;
class QOModulePluginHost;
class QOSidebarOutlineModel;
class QOSidebarSettings;
class QTimer;
class QTreeView;
class QUrl;

struct QOSidebarDropPlace;
class QMimeData;

// A row or group dragged from a sidebar: a binary property list {"0": the group type,
// "QOSidebarDraggedItem": the device identifier, the favourite's record or the tag}; a group alone
// has no second entry.
inline const QString kQOSidebarItemMimeType = QStringLiteral("com.velnor.Ombrix.pasteboard.SidebarItem");
inline const QString kQOSidebarDraggedItemKey = QStringLiteral("QOSidebarDraggedItem");

// Posted by a browser's Add to Sidebar (object: its window; {"browserID": the browser}).
inline const QString QOSidebarFavoriteAddedNotification = QStringLiteral("QOSidebarFavoriteAdded");

class QOSidebarMainViewController : public QWidget, public QOKeyValueObserver, public ZKRenameWatcherDelegate {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNetworkCheckTimeout{250};
    // A change of the expanded groups rebuilds the tree this long after the last one.
    static constexpr std::chrono::milliseconds kGroupsReloadDelay{750};
    // A clicked server row stays highlighted this long.
    static constexpr std::chrono::milliseconds kServerHighlight{1000};

    QOSidebarMainViewController(QOModulePluginHost *host, std::shared_ptr<QOSidebarSettings> settings, QWidget *parent = nullptr);
    ~QOSidebarMainViewController() override;

    // A browser of the window showed another folder: highlight the row of its folder.
    void updateSelectionWithBrowserID(quint16 browserID);
    quint16 browserID() const { return m_browserID; }

    QTreeView *outlineView() const { return m_outline; }
    QOSidebarOutlineModel *model() const { return m_model; }
    // Waits until every queued rebuild ran and was installed (tests).
    void waitForUpdates();

    // Opens the row's place (a click); ejects its volume.
    void reveal(const QModelIndex &index);
    void eject(const QModelIndex &index);
    // The commands of a row's contextual menu (owned by the caller).
    QList<QAction *> contextualMenuItems(const QModelIndex &index) const;
    // Adds the browser's selection to the favourites (Add to Sidebar), at the end.
    void addFavoriteItems(const ZKNotification &n);
    // Adds items to the favourites at a place of the list (a drop), and to the GTK bookmarks.
    void addFavorites(const ZKFileDescList &items, qsizetype index);
    // Takes a favourite row out of the list (and out of the GTK bookmarks): by its record.
    void removeFavorite(const QOSidebarDescItem &row);

    // ---- Dragging ----
    // What a drag of the row or group carries; null for rows that do not move (shared, recent).
    QMimeData *dragData(const QModelIndex &index) const;
    // What a drop at the place would do (none to refuse); the place may move to the row that
    // takes it. `fromHere`: the drag started in this sidebar.
    // Files dropped on a folder or volume row go into it through the host, with the drag's actions
    // and keys; elsewhere they name favourites, devices or tags.
    Qt::DropAction validateDrop(const QMimeData *data, bool fromHere, QOSidebarDropPlace &place,
                                Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                                Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    bool acceptDrop(const QMimeData *data, bool fromHere, const QOSidebarDropPlace &place,
                    Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Whether a drag resting on the row opens its place: a folder's row (no search, no server).
    bool springLoadable(const QModelIndex &index) const;
    // Opens the row's place in the browser the sidebar follows and selects the row.
    void springOpen(const QModelIndex &index);
    // A drag that started here ended at `globalEnd`: outside the sidebar, its entry is taken away.
    void dragEnded(const QByteArray &payload, const QPoint &globalEnd);
    // Reads a dragged entry; an empty map for anything that is not a well-formed one.
    static QVariantMap readDraggedItem(const QByteArray &payload);

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;
    // A favourite was renamed, moved or deleted by any program: the favourites are looked at again.
    void renameWatcher_renamed(ZKRenameWatcher *watcher, const ZKFileDescPtr &renamed) override;

    // How favourites are looked at: where a record's item is now, and whether a path is on a
    // network volume (checked on a job of its own). Empty members take the disk's answers.
    struct FavoriteChecks {
        std::function<ZKFileDescPtr(const ZKAliasPtr &)> resolve;
        std::function<bool(const QByteArray &)> isOnNetwork;
    };
    // Resolves the favourites' records (exposed for tests and the benchmark): each renamed one
    // gives a fresh record in *stale. Reads the disk.
    static QList<QOSidebarItemPtr> favoriteRows(const QVariantList &bookmarks, bool colorIcons,
                                                 QList<std::pair<QVariant, QVariant>> *stale, const FavoriteChecks &checks = {});

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateGroups(bool delayed);
    void reloadGroups();
    void updateExpandedGroups();
    void updateDevices();
    void updateFavorites();
    void updateSearches();
    // Favourites and searches alike: records resolved on the worker, renamed ones recorded anew.
    void updateBookmarks(int groupType, const QVariantList &bookmarks);
    void updateShares();
    void updateRecentDocuments();
    void updateRecentFolders();
    void updateTags();
    // Runs `make` on the update worker and installs its rows in the group.
    void rebuild(int groupType, std::function<QList<QOSidebarItemPtr>()> make, bool keepSelection);
    void install(int groupType, const QList<QOSidebarItemPtr> &rows, bool keepSelection);
    void watchFavorites(const QList<QOSidebarItemPtr> &rows);
    ZKFileDescPtr selectedDesc() const;
    void selectDesc(int groupType, const ZKFileDescPtr &desc);
    void groupExpansionChanged(const QModelIndex &index, bool expanded);
    // The record's look: fonts, row colours, alternate rows, grid, text colour.
    void applyAppearance();
    // The group type a drop place is in (-1 at the top level).
    int groupTypeOfPlace(const QOSidebarDropPlace &place) const;
    // Adds the row's tag to the files; false (nothing written) when their tags cannot be read.
    bool tagFiles(const QList<QUrl> &urls, const QString &tag);

    QOModulePluginHost *m_host;
    std::shared_ptr<QOSidebarSettings> m_settings;
    QTreeView *m_outline = nullptr;
    QOSidebarOutlineModel *m_model = nullptr;
    std::unique_ptr<QODispatch> m_dispatcher;
    QThreadPool m_updateQueue;
    QTimer *m_reloadTimer = nullptr;
    std::vector<ZKObservation> m_observations;
    // One per favourite on a local volume that is there.
    std::vector<std::unique_ptr<ZKRenameWatcher>> m_renameWatchers;
    quint16 m_browserID = 0;
    bool m_groupExpanding = false;
    bool m_applyingExpansion = false;
    bool m_active = false;
    bool m_initialized = false;
    int m_pendingInstalls = 0;
};
