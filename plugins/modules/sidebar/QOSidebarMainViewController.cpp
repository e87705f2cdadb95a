/*
 * Runs one sidebar pane: it turns settings, devices, history and servers into rows, follows the
 * browser's folder, and handles clicks, menus and drops. Rebuilds go through rebuild(), which
 * makes rows on a one-thread pool and hands them to install() on the main thread, where the model
 * is changed. User actions mostly write to the settings, whose observers then trigger the next
 * rebuild, so the model is not edited directly. Drags carry a small property list that dragData()
 * writes and readDraggedItem() checks before validateDrop(), acceptDrop() or dragEnded() use it.
 */
#include "QOSidebarMainViewController.h"

#include "QODispatch.h"
#include "QOFileHistoryMgr.h"
#include "QOModulePluginHost.h"
#include "QOSidebarGtkBookmarks.h"
#include "QOSidebarGvfsMounts.h"
#include "QOSidebarItemsManager.h"
#include "QOSidebarOutlineModel.h"
#include "QOSidebarOutlineView.h"
#include "QOSidebarSettings.h"
#include "QOSidebarShares.h"
#include "ZKVolumeMountMgr.h"
#include "ZKAlias.h"
#include "ZKFileMetadata.h"
#include "ZKPropertyList.h"
#include "ZKVolume.h"
#include "ZKVolumeUnmounter.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCursor>
#include <QEventLoop>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <future>
#include <thread>

namespace {
// The eject button's place at the right of a row.
QRect ejectRect(const QRect &row)
{
    // A row of 200 by 24 pixels at the origin has side min(20, 16) = 16, so the button starts at x
    // = 199 - 16 - 6 = 177 and y = 11 - 8 = 3. reveal() tests clicks against this same rectangle,
    // so drawing and hit area cannot drift apart.
    const int side = std::min(row.height() - 4, 16);
    return QRect(row.right() - side - 6, row.center().y() - side / 2, side, side);
}

class QOSidebarRowDelegate final : public QStyledItemDelegate {
public:
    // The delegate holds the settings weakly and locks them for each use, so it does not keep them
    // alive; without them there is no grid and the icon height falls back to 18.
    QOSidebarRowDelegate(std::weak_ptr<QOSidebarSettings> settings, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_settings(std::move(settings))
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Horizontal grid lines under the rows.
        if (const auto settings = m_settings.lock(); settings && settings->gridShown()) {
            const QColor grid = QOSidebarSettings::usesSystemColors() ? option.palette.color(QPalette::Mid) : settings->gridColor();
            painter->save();
            painter->setPen(grid);
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
        QStyleOptionViewItem opt = option;
        const bool ejectable = index.data(QOSidebarOutlineModel::EjectableRole).toBool();
        // Cuts the text area short of the button, so a long name is elided before it instead of
        // running underneath. With the button at x = 177 the row's content ends at 175.
        if (ejectable)
            opt.rect.setRight(ejectRect(option.rect).left() - 2);
        QStyledItemDelegate::paint(painter, opt, index);
        if (ejectable) {
            // Looked up once per process, at the first ejectable row painted. The second name is
            // the fallback, and a theme with neither leads to the drawn mark below.
            static const QIcon icon = QIcon::fromTheme(QStringLiteral("media-eject-symbolic"), QIcon::fromTheme(QStringLiteral("media-eject")));
            const QRect r = ejectRect(option.rect);
            if (!icon.isNull())
                icon.paint(painter, r);
            else {
                // A drawn eject mark: a triangle over a bar.
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setBrush(option.palette.text());
                painter->setPen(Qt::NoPen);
                const QPolygonF tri{QPointF(r.left() + 2, r.top() + r.height() * 0.6), QPointF(r.right() - 2, r.top() + r.height() * 0.6),
                                    QPointF(r.center().x(), r.top() + 2)};
                painter->drawPolygon(tri);
                painter->drawRect(QRectF(r.left() + 2, r.bottom() - r.height() * 0.25, r.width() - 4, 2));
                painter->restore();
            }
        }
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const auto settings = m_settings.lock();
        const int icon = settings ? int(settings->iconSize()) : 18;
        // The row fits the larger of icon and text plus 6 pixels: an icon of 32 with text 17 high
        // asks for 38. A taller default height is kept.
        s.setHeight(std::max(s.height(), std::max(icon, option.fontMetrics.height()) + 6));
        return s;
    }

private:
    std::weak_ptr<QOSidebarSettings> m_settings;
};

ZKFileDescPtr rowDesc(const QOSidebarItemPtr &row)
{
    // A null row, a tag row and a server row all give null here, so callers need a single check.
    auto *d = dynamic_cast<const QOSidebarDescItem *>(row.get());
    return d ? d->desc() : nullptr;
}

// Resolves a record on a job of its own, waiting at most `timeout` for it; null when it did not
// answer in time (the job is left to finish by itself).
ZKFileDescPtr resolveWithin(const ZKAliasPtr &alias, const std::function<ZKFileDescPtr(const ZKAliasPtr &)> &resolve,
                            std::chrono::milliseconds timeout)
{
    // Shared between both sides because the waiting side may give up first: the detached thread
    // then still has a valid promise to fulfil, and its late answer is simply dropped.
    auto promise = std::make_shared<std::promise<ZKFileDescPtr>>();
    std::future<ZKFileDescPtr> future = promise->get_future();
    // A detached thread with a promise is used because the future from std::async waits in its
    // destructor, which would undo the timeout.
    std::thread([alias, resolve, promise] {
        ZKFileDescPtr desc = resolve(alias);
        // Its attributes are read here too, not on the waiting side.
        promise->set_value(desc && desc->isValid() ? desc : nullptr);
    }).detach();
    // A timeout and an item that did not resolve both come back as null, so the caller treats a
    // silent server like a missing item.
    if (future.wait_for(timeout) != std::future_status::ready)
        return nullptr;
    return future.get();
}
} // namespace

QList<QOSidebarItemPtr> QOSidebarMainViewController::favoriteRows(const QVariantList &bookmarks, bool colorIcons,
                                                                  QList<std::pair<QVariant, QVariant>> *stale, const FavoriteChecks &checks)
{
    // Both checks can be replaced by the caller; where one is empty, the real alias resolution or
    // the mount table is used.
    const auto resolve = checks.resolve ? checks.resolve : [](const ZKAliasPtr &a) { return a->resolve(); };
    const auto isOnNetwork = checks.isOnNetwork ? checks.isOnNetwork : [](const QByteArray &path) {
        const ZKVolumePtr volume = ZKVolumeMgr::volumeForPath(path);
        return volume && volume->network;
    };
    QList<QOSidebarItemPtr> rows;
    for (const QVariant &bookmark : bookmarks) {
        // A record that cannot be read as an alias gives no row, so the rows can be fewer than the
        // bookmarks and positions in the two lists may differ.
        const ZKAliasPtr alias = ZKAlias::fromPropertyList(bookmark);
        if (!alias)
            continue;
        ZKFileDescPtr desc;
        // Decided from the recorded path, before resolving, because the resolution itself is what
        // may hang on a dead server.
        if (isOnNetwork(alias->path())) {
            // A server that does not answer must not hold up the other rows.
            desc = resolveWithin(alias, resolve, kNetworkCheckTimeout);
        } else {
            desc = resolve(alias);
            if (desc && !desc->isValid())
                desc = nullptr;
        }
        // Compares where the item is now with where the record says it was. A missing item has no
        // descriptor here, so its record is left alone and can still work when the item returns.
        const bool renamed = desc && desc->nativePath() != alias->path();
        if (renamed && stale) {
            // The old record goes first in the pair because the settings need it to find the entry
            // that the fresh one replaces.
            if (const ZKAliasPtr fresh = ZKAlias::aliasWithDesc(desc))
                stale->append({bookmark, fresh->propertyList()});
        }
        // A favourite that is gone, unmounted or silent stays, dimmed, at its recorded path.
        const bool missing = !desc;
        if (missing)
            desc = ZKFileDesc::descNoResolve(alias->path());
        if (!desc)
            continue;
        auto row = std::make_shared<QOSidebarDescItem>(desc, colorIcons, missing);
        // The row keeps the record it was made from, even when a fresh one was added to `stale`.
        // Dragging and removing a favourite find it in the settings by this value.
        row->setBookmark(bookmark);
        rows << row;
    }
    return rows;
}

QOSidebarMainViewController::QOSidebarMainViewController(QOModulePluginHost *host, std::shared_ptr<QOSidebarSettings> settings,
                                                         QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_settings(std::move(settings))
    , m_dispatcher(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.Navrail.selectionQueue")))
{
    // One thread makes the jobs run in the order they were asked for, so the rows installed last
    // for a group come from its latest rebuild. With more threads a slow older job could overwrite
    // newer rows.
    m_updateQueue.setMaxThreadCount(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outline = new QOSidebarOutlineView(this, this);
    m_outline->setObjectName(QStringLiteral("QOSidebarOutlineView"));
    m_outline->setHeaderHidden(true);
    m_outline->setFocusPolicy(Qt::NoFocus);
    m_outline->setRootIsDecorated(true);
    m_outline->setIndentation(8);
    m_outline->setFrameShape(QFrame::NoFrame);
    m_outline->setSelectionMode(QAbstractItemView::SingleSelection);
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outline->setUniformRowHeights(false);
    m_outline->setItemDelegate(new QOSidebarRowDelegate(m_settings, m_outline));
    m_model = new QOSidebarOutlineModel(this);
    m_outline->setModel(m_model);
    layout->addWidget(m_outline);

    m_reloadTimer = new QTimer(this);
    // A single-shot timer started again while it runs begins its interval anew, so a burst of
    // group changes ends in one reload.
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(kGroupsReloadDelay);
    connect(m_reloadTimer, &QTimer::timeout, this, &QOSidebarMainViewController::reloadGroups);

    connect(m_outline, &QTreeView::clicked, this, &QOSidebarMainViewController::reveal);
    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outline, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        const QModelIndex index = m_outline->indexAt(at);
        for (QAction *item : contextualMenuItems(index)) {
            // The menu lives on the stack and takes ownership of the actions, so they are deleted
            // with it when the handler returns.
            item->setParent(&menu);
            menu.addAction(item);
        }
        if (!menu.isEmpty())
            menu.exec(m_outline->viewport()->mapToGlobal(at));
    });
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex &i) { groupExpansionChanged(i, true); });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex &i) { groupExpansionChanged(i, false); });

    if (m_settings) {
        m_model->setIconSize(int(m_settings->iconSize()));
        m_model->setColorIcons(m_settings->colorIcons());
        // The settings get the address of a member of this pane and keep it, which is why the
        // destructor has to set it back to null. observeValueForKeyPath() reads the flag to choose
        // between an immediate and a delayed group update.
        m_settings->setGroupExpanding(&m_groupExpanding);
        applyAppearance();
        // Groups are set up without the delay, so they exist before the rows below are queued.
        updateGroups(false);
        updateDevices();
        updateFavorites();
        updateRecentDocuments();
        updateRecentFolders();
        updateSearches();
        updateShares();
        updateTags();
        for (const QString &key : QOSidebarSettings::observedKeys())
            m_settings->addObserver(this, key, QOKeyValueObservingNew, &m_groupExpanding);
    }

    QOFileHistoryMgr &history = QOFileHistoryMgr::sharedInstance();
    history.startWatching();
    auto &center = ZKNotificationCenter::defaultCenter();
    // Bound to the history object as sender. The favourite notification further down accepts any
    // sender instead, and addFavoriteItems() checks the window itself.
    m_observations.push_back(center.addObserver(QORecentDocumentsChangedNotification, &history, [this](const ZKNotification &) { updateRecentDocuments(); }));
    m_observations.push_back(center.addObserver(QORecentFoldersChangedNotification, &history, [this](const ZKNotification &) { updateRecentFolders(); }));
    m_observations.push_back(center.addObserver(QOSidebarFavoriteAddedNotification, nullptr, [this](const ZKNotification &n) { addFavoriteItems(n); }));
    QOSidebarShares::sharedInstance().start();
    connect(&QOSidebarShares::sharedInstance(), &QOSidebarShares::serversChanged, this, &QOSidebarMainViewController::updateShares);
    // Mounting and unmounting changes what the favourites and recent items can reach.
    connect(ZKVolumeMonitor::sharedInstance(), &ZKVolumeMonitor::volumesChanged, this, [this] {
        updateFavorites();
        updateRecentDocuments();
        updateRecentFolders();
    });
}

QOSidebarMainViewController::~QOSidebarMainViewController()
{
    // Watchers, observers and the selection queue call back into this pane, so they are detached
    // first, while its members still exist.
    for (const auto &w : m_renameWatchers)
        w->clearDelegate();
    m_dispatcher->setStopped(true);
    m_observations.clear();
    if (m_settings) {
        // The settings are shared and may outlive this pane, so neither the flag's address nor an
        // observer may stay behind in them.
        m_settings->setGroupExpanding(nullptr);
        for (const QString &key : QOSidebarSettings::observedKeys())
            m_settings->removeObserver(this, key);
    }
    // Waits for row jobs that are still running. Installs they have posted are delivered later,
    // find the guarded pointer null and do nothing.
    m_updateQueue.waitForDone();
}

// ---- Rebuilding ----------------------------------------------------------------------------------

void QOSidebarMainViewController::rebuild(int groupType, std::function<QList<QOSidebarItemPtr>()> make, bool keepSelection)
{
    // `make` runs on the worker, so it has to carry its input by value and must not touch this
    // pane or its widgets. Values from the settings are therefore read by the callers before they
    // get here.
    QPointer<QOSidebarMainViewController> self(this);
    // Raised here and lowered when the rows are installed, both on the main thread, so it also
    // counts jobs whose rows are made but not yet shown. waitForUpdates() relies on that.
    ++m_pendingInstalls;
    m_updateQueue.start([self, groupType, make = std::move(make), keepSelection] {
        const QList<QOSidebarItemPtr> rows = make();
        // Posted to the application object, which outlives the pane. The pane may be gone when the
        // job ends, so the guarded pointer is tested on the main thread, where the pane is also
        // destroyed.
        QMetaObject::invokeMethod(qApp, [self, groupType, rows, keepSelection] {
            if (!self)
                return;
            --self->m_pendingInstalls;
            self->install(groupType, rows, keepSelection);
        }, Qt::QueuedConnection);
    });
}

void QOSidebarMainViewController::waitForUpdates()
{
    // Finishing the pool is not enough, as the installs are events still to be delivered. An
    // install may also lead to another rebuild, such as after a stale bookmark was replaced, so
    // this repeats until nothing is pending.
    while (m_pendingInstalls > 0) {
        m_updateQueue.waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void QOSidebarMainViewController::install(int groupType, const QList<QOSidebarItemPtr> &rows, bool keepSelection)
{
    // The row selected when the rows are swapped (a highlight may have come after the rebuild was
    // asked for) is selected again among the new ones.
    const QModelIndexList selected = m_outline->selectionModel()->selectedIndexes();
    // Selection is restored just for the group being replaced; a row selected in another group is
    // not touched by this.
    const bool inGroup = !selected.isEmpty() && m_model->groupTypeAt(selected.first()) == groupType;
    // Taken before setItems(), because afterwards the old index no longer leads to its row. The
    // descriptor stays valid through its shared pointer.
    const ZKFileDescPtr again = keepSelection && inGroup ? selectedDesc() : nullptr;
    m_model->setItems(groupType, rows);
    // Expansion is applied again from the settings after the swap, since the view may have lost it
    // with the old rows.
    updateExpandedGroups();
    if (again)
        selectDesc(groupType, again);
    // Favourites are the one group with rename watchers, and those have to match the rows just
    // installed.
    if (groupType == QOSidebarGroupTypeFavorites)
        watchFavorites(rows);
}

void QOSidebarMainViewController::watchFavorites(const QList<QOSidebarItemPtr> &rows)
{
    // The old watchers are detached before they are released, so a rename they still report does
    // not reach this pane for a row already replaced.
    for (const auto &w : m_renameWatchers)
        w->clearDelegate();
    m_renameWatchers.clear();
    for (const QOSidebarItemPtr &row : rows) {
        auto *desc = dynamic_cast<const QOSidebarDescItem *>(row.get());
        // Dimmed rows are skipped because their item could not be found, so there is nothing to
        // watch at the recorded path.
        if (!desc || !desc->desc() || desc->isDimmed())
            continue;
        // Never opened on the main thread where a server could keep it waiting.
        const ZKVolumePtr volume = ZKVolumeMgr::volumeForPath(desc->desc()->nativePath());
        if (volume && volume->network)
            continue;
        if (auto watcher = ZKRenameWatcher::watcher(desc->desc(), this))
            m_renameWatchers.push_back(std::move(watcher));
    }
}

void QOSidebarMainViewController::renameWatcher_renamed(ZKRenameWatcher *, const ZKFileDescPtr &)
{
    // Rebuilding is enough: favoriteRows() resolves the record to the new place, reports the old
    // record as stale, and updateBookmarks() then writes the fresh one.
    updateFavorites();
}

ZKFileDescPtr QOSidebarMainViewController::selectedDesc() const
{
    const QModelIndexList selected = m_outline->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : rowDesc(m_model->itemAt(selected.first()));
}

void QOSidebarMainViewController::selectDesc(int groupType, const ZKFileDescPtr &desc)
{
    const QModelIndex group = m_model->groupIndex(groupType);
    for (int r = 0; group.isValid() && r < m_model->rowCount(group); ++r) {
        const QModelIndex i = m_model->index(r, 0, group);
        const ZKFileDescPtr d = rowDesc(m_model->itemAt(i));
        // Matched by path, not by pointer, because a rebuild makes new descriptors. The first row
        // with the path wins, and without a match the selection is left as it is.
        if (d && desc && d->nativePath() == desc->nativePath()) {
            m_outline->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

void QOSidebarMainViewController::updateGroups(bool delayed)
{
    QVariantList shown;
    // Hidden groups stay in the settings but not in the model, so a group's place in the model can
    // differ from its place in the settings.
    for (const QVariant &g : m_settings->groups())
        if (g.toMap().value(QOSidebarGroupShownKey).toBool())
            shown << g;
    if (delayed) {
        // Nothing is changed yet in the delayed case: the timer's reloadGroups() calls back
        // without the delay and reads the settings afresh.
        m_reloadTimer->start();
        return;
    }
    m_reloadTimer->stop();
    // Setting the groups replaces the model's content, so it is skipped when the list is the same.
    // Whole group entries are compared, so a changed expansion flag also counts as a difference.
    if (shown != m_model->groups())
        m_model->setGroups(shown);
    updateExpandedGroups();
}

void QOSidebarMainViewController::reloadGroups()
{
    updateGroups(false);
}

void QOSidebarMainViewController::updateExpandedGroups()
{
    // setExpanded() emits expanded or collapsed before it returns. The flag makes
    // groupExpansionChanged() ignore these, so applying the settings does not write them back as
    // if the user had clicked.
    m_applyingExpansion = true;
    for (const QVariant &g : m_settings->groups()) {
        const QVariantMap map = g.toMap();
        const QModelIndex i = m_model->groupIndex(map.value(QOSidebarGroupTypeKey).toInt());
        if (i.isValid())
            m_outline->setExpanded(i, map.value(QOSidebarGroupExpandedKey).toBool());
    }
    m_applyingExpansion = false;
}

void QOSidebarMainViewController::groupExpansionChanged(const QModelIndex &index, bool expanded)
{
    // An index with a parent is an item row, and expansion is recorded for groups alone.
    if (m_applyingExpansion || index.parent().isValid())
        return;
    const int type = m_model->groupTypeAt(index);
    for (const QVariant &g : m_settings->groups())
        if (g.toMap().value(QOSidebarGroupTypeKey).toInt() == type) {
            // The settings receive the full group entry, as found by its type in their own list,
            // not the copy held by the model.
            m_settings->expand(expanded, g.toMap());
            return;
        }
}

void QOSidebarMainViewController::updateDevices()
{
    const ZKFileDescList devices = m_settings->devices();
    const bool color = m_settings->colorIcons();
    rebuild(QOSidebarGroupTypeDevices, [devices, color] {
        QList<QOSidebarItemPtr> rows;
        // The computer is let through without the validity check that other devices must pass, so
        // its row shows even where nothing else does.
        for (const ZKFileDescPtr &d : devices)
            if (d && (d->isComputer() || d->isValid()))
                rows << std::make_shared<QOSidebarDescItem>(d, color);
        return rows;
    }, true);
}

void QOSidebarMainViewController::updateFavorites()
{
    updateBookmarks(QOSidebarGroupTypeFavorites, m_settings->favorites());
}

void QOSidebarMainViewController::updateSearches()
{
    updateBookmarks(QOSidebarGroupTypeSearches, m_settings->searches());
}

void QOSidebarMainViewController::updateBookmarks(int groupType, const QVariantList &bookmarks)
{
    const bool color = m_settings->colorIcons();
    // Held weakly, so a job still in the queue does not keep closed settings alive; the
    // replacement further down is then skipped.
    std::weak_ptr<QOSidebarSettings> weak = m_settings;
    rebuild(groupType, [groupType, bookmarks, color, weak] {
        QList<std::pair<QVariant, QVariant>> stale;
        // Search bundles go through the same path as favourites: they are aliases too, and the
        // row's constructor recognises them by extension.
        QList<QOSidebarItemPtr> rows = favoriteRows(bookmarks, color, &stale);
        if (!stale.isEmpty()) {
            // A renamed item is recorded at its new place; that change rebuilds the group.
            QMetaObject::invokeMethod(qApp, [weak, stale, groupType] {
                if (const auto settings = weak.lock())
                    for (const auto &[old, fresh] : stale)
                        settings->replaceStaleBookmark(old, ZKAlias::fromPropertyList(fresh), groupType);
            }, Qt::QueuedConnection);
        }
        return rows;
    }, true);
}

void QOSidebarMainViewController::updateShares()
{
    // The server list is copied here on the main thread, so the job does not touch the shared
    // object.
    const QList<QOSidebarShares::Server> servers = QOSidebarShares::sharedInstance().servers();
    rebuild(QOSidebarGroupTypeShared, [servers] {
        QList<QOSidebarItemPtr> rows;
        for (const QOSidebarShares::Server &server : servers)
            rows << std::make_shared<QOSidebarNetItem>(server.name, server.target, server.iconName);
        return rows;
    }, false);
}

void QOSidebarMainViewController::updateRecentDocuments()
{
    const bool color = m_settings->colorIcons();
    // The history is read when the job runs, not when it is asked for, so a job that waited in the
    // queue shows the list as it is by then.
    rebuild(QOSidebarGroupTypeRecentDocuments, [color] {
        QList<QOSidebarItemPtr> rows;
        for (const ZKFileDescPtr &d : QOFileHistoryMgr::sharedInstance().recentDocuments())
            rows << std::make_shared<QOSidebarDescItem>(d, color);
        return rows;
    }, false);
}

void QOSidebarMainViewController::updateRecentFolders()
{
    const bool color = m_settings->colorIcons();
    rebuild(QOSidebarGroupTypeRecentFolders, [color] {
        QList<QOSidebarItemPtr> rows;
        for (const ZKFileDescPtr &d : QOFileHistoryMgr::sharedInstance().recentFolders())
            rows << std::make_shared<QOSidebarDescItem>(d, color);
        return rows;
    }, true);
}

void QOSidebarMainViewController::updateTags()
{
    const QStringList tags = m_settings->tags();
    rebuild(QOSidebarGroupTypeTags, [tags] {
        QList<QOSidebarItemPtr> rows;
        for (const QString &t : tags)
            rows << std::make_shared<QOSidebarTagItem>(t);
        return rows;
    }, false);
}

void QOSidebarMainViewController::observeValueForKeyPath(const QString &keyPath, QOManagedObject *, const QVariantMap &, void *)
{
    // While an expansion is under way the group update is delayed, so the view is not rebuilt in
    // the middle of it; otherwise it happens at once.
    if (keyPath == QLatin1String("groups"))
        updateGroups(m_groupExpanding);
    else if (keyPath == QLatin1String("devices"))
        updateDevices();
    else if (keyPath == QLatin1String("favorites"))
        updateFavorites();
    else if (keyPath == QLatin1String("searches"))
        updateSearches();
    else if (keyPath == QLatin1String("tags"))
        updateTags();
    else if (keyPath == QLatin1String("iconSize") || keyPath == QLatin1String("colorIcons")) {
        m_model->setIconSize(int(m_settings->iconSize()));
        m_model->setColorIcons(m_settings->colorIcons());
        applyAppearance();
        // The new icon size and style may have reset rows in the model, so the expansion is put
        // back from the settings.
        updateExpandedGroups();
    } else {
        // Any other observed key needs no new rows, just the font, palette and row colours applied
        // again.
        applyAppearance();
    }
}

void QOSidebarMainViewController::applyAppearance()
{
    const int icon = int(m_settings->iconSize());
    m_outline->setIconSize(QSize(icon, icon));
    m_outline->setFont(m_settings->textFont());
    // Striped rows are turned off with the translucent background, where just the base colour is
    // set and stripes would stand out against it.
    m_outline->setAlternatingRowColors(m_settings->alternateRowsShown() && !m_settings->translucentBackground());
    // Starts from the application's palette each time, so custom colours set earlier are gone once
    // the settings return to the system's.
    QPalette palette = QApplication::palette(m_outline);
    if (m_settings->translucentBackground()) {
        // The window's own background, as a source list.
        palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    } else if (!QOSidebarSettings::usesSystemColors()) {
        palette.setColor(QPalette::Base, m_settings->backgroundColor());
        palette.setColor(QPalette::AlternateBase, m_settings->alternateRowColor());
        palette.setColor(QPalette::Text, m_settings->textColor());
    }
    m_outline->setPalette(palette);
    m_outline->viewport()->update();
    // Row heights come from the delegate's sizeHint(), which depends on icon size and font, so the
    // view has to lay out its rows again and not just repaint.
    m_outline->doItemsLayout();
}

// ---- Following the browser -------------------------------------------------------------------------

void QOSidebarMainViewController::updateSelectionWithBrowserID(quint16 browserID)
{
    // Stored before the checks, so a pane that is hidden now picks up the right browser in
    // showEvent().
    m_browserID = browserID;
    if (!m_active || !m_host)
        return;
    const QModelIndexList selected = m_outline->selectionModel()->selectedIndexes();
    const QOSidebarItemPtr current = selected.isEmpty() ? nullptr : m_model->itemAt(selected.first());
    // A selected tag row stays selected.
    if (current && !dynamic_cast<const QOSidebarDescItem *>(current.get()))
        return;
    const ZKFileDescPtr root = m_host->rootDirectoryInWindow(window(), browserID);
    // The browser shows no folder, as with search results. A selected canned search stays
    // highlighted because it may be what produced them; another selection is cleared.
    if (!root) {
        const ZKFileDescPtr d = rowDesc(current);
        if (!(d && d->extension().compare(QLatin1String("cannedSearch"), Qt::CaseInsensitive) == 0))
            m_outline->selectionModel()->clearSelection();
        return;
    }
    // Keeps the row the user chose when the folder stands in several groups: a folder clicked
    // among the favourites does not jump to its row among the devices.
    if (const ZKFileDescPtr d = rowDesc(current); d && d->nativePath() == root->nativePath())
        return;
    // The first shown, expanded group of devices, favourites or recent folders holding the folder.
    QList<std::pair<int, QList<QOSidebarItemPtr>>> snapshot;
    for (const QVariant &g : m_model->groups()) {
        const QVariantMap map = g.toMap();
        const int type = map.value(QOSidebarGroupTypeKey).toInt();
        // Rows are taken from the model here because it belongs to the main thread. They are
        // shared pointers to const rows, so the worker can read them while the model moves on.
        if (map.value(QOSidebarGroupExpandedKey).toBool()
            && (type == QOSidebarGroupTypeDevices || type == QOSidebarGroupTypeFavorites || type == QOSidebarGroupTypeRecentFolders))
            snapshot << std::pair{type, m_model->items(type)};
    }
    // Shared by the two steps: the search writes group type and row, the second step reads them.
    // Both stay at -1 when nothing matches, which ends in a cleared selection.
    auto found = std::make_shared<std::pair<int, int>>(-1, -1);
    QPointer<QOSidebarMainViewController> self(this);
    m_dispatcher->dispatchHandler(
        [snapshot, root, found] {
            for (const auto &[type, rows] : snapshot)
                for (int r = 0; r < rows.size(); ++r) {
                    const ZKFileDescPtr d = rowDesc(rows.at(r));
                    // The plain path comparison comes first because it is cheap; the fuller
                    // comparison is made when the paths differ. The computer is excluded here and
                    // matches below just when the browser shows the computer too.
                    if (d && !d->isComputer() && (d->nativePath() == root->nativePath() || d->isEqualToDesc(root))) {
                        *found = {type, r};
                        return;
                    }
                    if (d && d->isComputer() && root->isComputer()) {
                        *found = {type, r};
                        return;
                    }
                }
        },
        [self, found] {
            // The pane may have been destroyed while the search ran, so it is reached through the
            // guarded pointer.
            if (!self)
                return;
            const QModelIndex group = self->m_model->groupIndex(found->first);
            // The model may have changed since the snapshot, so the row is looked up anew and can
            // turn out invalid, in which case the selection is cleared.
            const QModelIndex row = group.isValid() ? self->m_model->index(found->second, 0, group) : QModelIndex();
            if (row.isValid())
                self->m_outline->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
            else
                self->m_outline->selectionModel()->clearSelection();
        },
        this);
}

void QOSidebarMainViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_active = true;
    updateExpandedGroups();
    // The first show does not follow the browser, as no browser may have been named yet. Later
    // shows catch up with whatever changed while the pane was hidden.
    if (m_initialized)
        updateSelectionWithBrowserID(m_browserID);
    m_initialized = true;
}

void QOSidebarMainViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_active = false;
    // The queue is stopped so that work from before hiding is not carried on, and left running
    // again because the next show uses the same queue.
    m_dispatcher->setStopped(true);
    m_dispatcher->setStopped(false);
}

// ---- Rows the user acts on --------------------------------------------------------------------------

void QOSidebarMainViewController::reveal(const QModelIndex &index)
{
    const QOSidebarItemPtr row = m_model->itemAt(index);
    if (!row)
        return;
    if (row->isEjectable()) {
        // The clicked signal carries no position, so the cursor is asked and mapped to the
        // viewport, the coordinates visualRect() uses.
        const QPoint at = m_outline->viewport()->mapFromGlobal(QCursor::pos());
        if (ejectRect(m_outline->visualRect(index)).contains(at)) {
            eject(index);
            // Returns so that a click on the button does not also open the volume that is about to
            // go away.
            return;
        }
    }
    if (auto *desc = dynamic_cast<const QOSidebarDescItem *>(row.get())) {
        if (!m_host || !desc->desc())
            return;
        // A search runs in the browser.
        if (desc->search()) {
            // The predicate is run instead of opening the descriptor, which for such a row is the
            // bundle file of the search.
            m_host->searchWithPrecidate(desc->search(), window(), m_browserID);
            return;
        }
        m_host->openItems({desc->desc()}, window(), m_browserID);
        if (desc->isSelectable())
            m_host->selectItems({}, false, window(), m_browserID);
        return;
    }
    // A server is mounted; it then shows among the devices.
    if (auto *server = dynamic_cast<const QOSidebarNetItem *>(row.get())) {
        // A target that is not a share address cannot be mounted, so it ends in a beep; the
        // delayed update below follows in both cases.
        if (QOSidebarShares::isShareAddress(server->target()))
            ZKVolumeMountMgr::sharedInstance().mountVolumeWithURL(server->target());
        else
            QApplication::beep();
        // The row is a command, not a place: the highlight goes back to the browser's folder.
        QTimer::singleShot(kServerHighlight, this, [this] { updateSelectionWithBrowserID(m_browserID); });
        return;
    }
    // A tag shows the items that carry it.
    if (auto *tag = dynamic_cast<const QOSidebarTagItem *>(row.get()); tag && m_host) {
        if (const ZKSpotlightPredicatePtr search = ZKSpotlightPredicate::tagPredicate(QOSidebarSettings::tagName(tag->tag())))
            m_host->searchWithPrecidate(search, window(), m_browserID);
        return;
    }
    QApplication::beep();
}

QList<QAction *> QOSidebarMainViewController::contextualMenuItems(const QModelIndex &index) const
{
    // The recent groups' rows list their items, as the Go menu's recent submenus do: choosing one
    // opens it in the browser the sidebar follows.
    if (index.isValid() && !index.parent().isValid()) {
        // A top-level index is a group row. The two recent groups get a menu of their items and
        // the other groups none.
        const int group = m_model->groupTypeAt(index);
        if (group != QOSidebarGroupTypeRecentDocuments && group != QOSidebarGroupTypeRecentFolders)
            return {};
        QList<QAction *> items;
        // The actions belong to the menu and not to the pane, so their handlers reach the pane
        // through a guarded pointer.
        QPointer<const QOSidebarMainViewController> self(this);
        for (const QOSidebarItemPtr &row : m_model->items(group)) {
            auto *desc = dynamic_cast<const QOSidebarDescItem *>(row.get());
            if (!desc || !desc->desc())
                continue;
            auto *item = new QAction(QIcon::fromTheme(row->iconName()), row->name());
            // The descriptor is captured by value: a rebuild while the menu is open may replace
            // the row it came from.
            QObject::connect(item, &QAction::triggered, item, [self, target = desc->desc()] {
                if (self && self->m_host)
                    self->m_host->openItems({target}, self->window(), self->m_browserID);
            });
            items << item;
        }
        if (items.isEmpty()) {
            // A disabled entry keeps the menu from being empty, as the caller does not show an
            // empty one.
            items << new QAction(tr("No Items"));
            items.last()->setEnabled(false);
        }
        return items;
    }
    // A file's row gets the host's commands for it; a search, a tag, a server or a group nothing.
    auto *desc = dynamic_cast<const QOSidebarDescItem *>(m_model->itemAt(index).get());
    // The search group is ruled out by type as well, which covers a row whose bundle could not be
    // read and so has no predicate.
    if (!m_host || !desc || !desc->desc() || desc->search() || m_model->groupTypeAt(index) == QOSidebarGroupTypeSearches)
        return {};
    return m_host->contextualMenuItemsForItem(QOModuleItemValue(desc->desc()));
}

void QOSidebarMainViewController::eject(const QModelIndex &index)
{
    const QOSidebarItemPtr row = m_model->itemAt(index);
    auto *desc = dynamic_cast<const QOSidebarDescItem *>(row.get());
    if (!desc || !desc->isEjectable())
        return;
    // A GVfs mount is identified by its URI and unmounted through GIO. Other volumes go to the
    // unmounter, which also gets the modifier keys held at this moment.
    if (!desc->gvfsURI().isEmpty())
        QOSidebarGvfsMounts::sharedInstance().unmount(desc->gvfsURI());
    else
        ZKVolumeUnmounter::ejectVolumeWithModifiers(desc->desc(), int(QApplication::keyboardModifiers()));
}

void QOSidebarMainViewController::addFavoriteItems(const ZKNotification &n)
{
    // The notification reaches the panes of all windows, so the sender has to be this pane's
    // window; otherwise each window's pane would add the items.
    if (!m_host || n.object != static_cast<const void *>(window()))
        return;
    const quint16 browserID = quint16(n.userInfo.value(QStringLiteral("browserID")).toUInt());
    // While this pane has no browser yet its ID is 0, and then a request from any browser in the
    // window is accepted.
    if (m_browserID != 0 && browserID != m_browserID)
        return;
    // The current number of favourites as the index puts the new ones at the end.
    addFavorites(m_host->selectedItemsInWindow(window(), m_browserID), m_settings->favorites().size());
}

void QOSidebarMainViewController::addFavorites(const ZKFileDescList &items, qsizetype index)
{
    QVariantList bookmarks;
    for (const ZKFileDescPtr &d : items) {
        // The computer and null entries have no alias and are passed over, so the rest of a mixed
        // selection is still added.
        const ZKAliasPtr alias = d && !d->isComputer() ? ZKAlias::aliasWithDesc(d) : nullptr;
        if (!alias)
            continue;
        bookmarks << alias->propertyList();
        // Folders show in the GTK file managers' sidebars too.
        if (d->isDirectory()) {
            // Noted before the write: appending changes the watched file, and checkSharedFolders()
            // would otherwise take the folder for one added by another program and announce it.
            QOSidebarItemsManager::sharedManager().noteSharedFolder(d->URL());
            QOSidebarGtkBookmarks::append(d->URL(), d->name());
        }
    }
    // All records go in with one call, so they stay together and in order at `index`.
    if (!bookmarks.isEmpty())
        m_settings->insertBookmarks(bookmarks, index, QOSidebarGroupTypeFavorites);
}

void QOSidebarMainViewController::removeFavorite(const QOSidebarDescItem &row)
{
    // A row without a record was not made from a favourite, so there is nothing in the settings to
    // remove.
    if (!row.bookmark().isValid())
        return;
    m_settings->removeBookmark(row.bookmark(), QOSidebarGroupTypeFavorites);
    if (row.desc())
        QOSidebarGtkBookmarks::remove(row.desc()->URL());
    // Reading the file again drops the folder from the known set, so another program adding it
    // later is noticed.
    QOSidebarItemsManager::sharedManager().checkSharedFolders();
}

// ---- Dragging -------------------------------------------------------------------------------------

QMimeData *QOSidebarMainViewController::dragData(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    const int type = m_model->groupTypeAt(index);
    // An entry with just the type stands for a dragged group; a second key makes it a row.
    // readDraggedItem() and the drop code tell the two apart by the entry's size.
    QVariantMap entry{{QOSidebarGroupTypeKey, type}};
    if (index.parent().isValid()) {
        const QOSidebarItemPtr row = m_model->itemAt(index);
        if (type == QOSidebarGroupTypeDevices) {
            auto *d = dynamic_cast<const QOSidebarDescItem *>(row.get());
            if (!d || d->identifier().isEmpty())
                return nullptr;
            // Devices are named by identifier because their rows carry no bookmark. One without an
            // identifier could not be found again in the settings, so its drag is refused.
            entry.insert(kQOSidebarDraggedItemKey, d->identifier());
        } else if (type == QOSidebarGroupTypeFavorites || type == QOSidebarGroupTypeSearches) {
            auto *d = dynamic_cast<const QOSidebarDescItem *>(row.get());
            if (!d || !d->bookmark().isValid())
                return nullptr;
            entry.insert(kQOSidebarDraggedItemKey, d->bookmark());
        } else if (type == QOSidebarGroupTypeTags) {
            auto *t = dynamic_cast<const QOSidebarTagItem *>(row.get());
            if (!t)
                return nullptr;
            entry.insert(kQOSidebarDraggedItemKey, t->tag());
        } else {
            // Rows of the recent groups and servers have no place of their own in the settings to
            // move or remove, so they cannot be dragged.
            return nullptr;
        }
    }
    auto *data = new QMimeData;
    data->setData(kQOSidebarItemMimeType, ZKPropertyList::toData(entry));
    return data;
}

QVariantMap QOSidebarMainViewController::readDraggedItem(const QByteArray &payload)
{
    // The payload is raw bytes from a drag, so its shape is checked in full here and its users can
    // rely on it. An empty map means it is not usable.
    const QVariant value = ZKPropertyList::fromData(payload);
    if (value.metaType().id() != QMetaType::QVariantMap)
        return {};
    const QVariantMap entry = value.toMap();
    bool ok = false;
    const int type = entry.value(QOSidebarGroupTypeKey).toInt(&ok);
    // The range check relies on the devices type being the lowest and the tags type the highest.
    // More than two keys cannot come from dragData().
    if (!ok || type < QOSidebarGroupTypeDevices || type > QOSidebarGroupTypeTags || entry.size() > 2)
        return {};
    if (entry.size() == 1)
        return entry;
    // With two keys where the second is not the item key, this value is invalid and fails both the
    // string test and the alias test below.
    const QVariant item = entry.value(kQOSidebarDraggedItemKey);
    const bool isString = item.metaType().id() == QMetaType::QString;
    switch (type) {
    case QOSidebarGroupTypeDevices:
    case QOSidebarGroupTypeTags:
        return isString && !item.toString().isEmpty() ? entry : QVariantMap();
    case QOSidebarGroupTypeFavorites:
    case QOSidebarGroupTypeSearches:
        return ZKAlias::fromPropertyList(item) ? entry : QVariantMap();
    default: return {};
    }
}

int QOSidebarMainViewController::groupTypeOfPlace(const QOSidebarDropPlace &place) const
{
    if (!place.parent.isValid())
        return -1;
    // Works for both forms of a place: the parent is the group for a gap between rows, or the row
    // itself for a drop onto it, and groupTypeAt() is asked either way.
    return m_model->groupTypeAt(place.parent);
}

namespace {
QList<QUrl> fileURLs(const QMimeData *data)
{
    QList<QUrl> out;
    // URLs that are not local files are left out, so a drag of web links alone counts as holding
    // no files.
    if (data->hasUrls())
        for (const QUrl &u : data->urls())
            if (u.isLocalFile())
                out << u;
    return out;
}
} // namespace

// Changes nothing but `place`, which it may move to where the drop will really land. acceptDrop()
// expects that adjusted place, so the caller has to pass it on.
Qt::DropAction QOSidebarMainViewController::validateDrop(const QMimeData *data, bool fromHere, QOSidebarDropPlace &place,
                                                         Qt::DropActions allowed, Qt::KeyboardModifiers modifiers) const
{
    if (!data)
        return Qt::IgnoreAction;
    if (fromHere) {
        const QVariantMap entry = readDraggedItem(data->data(kQOSidebarItemMimeType));
        if (entry.isEmpty())
            return Qt::IgnoreAction;
        const int type = entry.value(QOSidebarGroupTypeKey).toInt();
        if (entry.size() == 1) {
            // A group goes between groups: over a group's upper rows before it, its lower rows after.
            if (!place.parent.isValid()) {
                // Below the last group there is no parent, so the group goes to the end.
                place = {QModelIndex(), int(m_model->rowCount())};
            } else {
                // The pointer may be over a row of the group or in a gap directly under it; either
                // way the group and the position within it are worked out first.
                const QModelIndex group = place.parent.parent().isValid() ? place.parent.parent() : place.parent;
                const int rows = m_model->rowCount(group);
                const int child = place.parent.parent().isValid() ? place.parent.row() : place.child;
                // For a group at position 2 with 6 rows, the pointer at row 1 gives 3 < 1, false,
                // so the place is 2, before it; at row 4 it is 3 < 4, so 3, after it. On the
                // header the child is -1, which also means before.
                place = {QModelIndex(), group.row() + (rows / 2 < child ? 1 : 0)};
            }
            return Qt::MoveAction;
        }
        // A row moves within its own group only, between rows.
        return place.child >= 0 && place.parent.isValid() && !place.parent.parent().isValid()
                       && m_model->groupTypeAt(place.parent) == type
                   ? Qt::MoveAction
                   : Qt::IgnoreAction;
    }

    // From elsewhere: files.
    const int group = groupTypeOfPlace(place);
    const QList<QUrl> urls = fileURLs(data);
    if (urls.isEmpty() || group < 0)
        return Qt::IgnoreAction;
    // A child of -1 means onto the parent, and a parent that has a parent itself is a row, not a
    // group header.
    const bool onRow = place.child < 0 && place.parent.parent().isValid();
    if (onRow && m_host)
        if (auto *row = dynamic_cast<const QOSidebarDescItem *>(m_model->itemAt(place.parent).get()); row && row->desc())
            return m_host->validateFileDrop(data, allowed, modifiers, row->desc());
    switch (group) {
    case QOSidebarGroupTypeTags: {
        // On a tag row, or between tags onto the row below the gap.
        QModelIndex target = onRow ? place.parent : QModelIndex();
        // A gap between tags counts as the tag below it. Past the last row there is none, and the
        // drop is refused.
        if (!onRow && place.child >= 0 && place.child < m_model->rowCount(place.parent))
            target = m_model->index(place.child, 0, place.parent);
        if (!target.isValid())
            return Qt::IgnoreAction;
        // Rewritten to lie on the tag row, which is the form acceptDrop() needs to hand the files
        // to tagFiles().
        place = {target, -1};
        return Qt::CopyAction;
    }
    case QOSidebarGroupTypeFavorites:
        // Between rows the files become favourites, shown as a link because the files themselves
        // stay where they are. On the group's header nothing happens.
        return place.child >= 0 ? Qt::LinkAction : Qt::IgnoreAction;
    case QOSidebarGroupTypeDevices: {
        if (place.child < 0)
            return Qt::IgnoreAction;
        for (const QUrl &u : urls) {
            // One item that is not a volume refuses the whole drop, so a mixed drag is not half
            // accepted.
            const ZKFileDescPtr d = ZKFileDesc::descNoResolve(u.toLocalFile());
            if (!d || !d->isVolume())
                return Qt::IgnoreAction;
        }
        return Qt::LinkAction;
    }
    default: return Qt::IgnoreAction;
    }
}

// Performs what validateDrop() allowed. Its own rows change the order in the settings; files go to
// the row below them, to a tag, or into the favourites or devices. False means nothing was taken.
bool QOSidebarMainViewController::acceptDrop(const QMimeData *data, bool fromHere, const QOSidebarDropPlace &place,
                                             Qt::DropActions allowed, Qt::KeyboardModifiers modifiers)
{
    if (!data || !m_settings)
        return false;
    if (fromHere) {
        const QVariantMap entry = readDraggedItem(data->data(kQOSidebarItemMimeType));
        if (entry.isEmpty())
            return false;
        const int type = entry.value(QOSidebarGroupTypeKey).toInt();
        if (entry.size() == 1) {
            m_settings->reorderGroupWithIdentifier(type, place.child, false);
            return true;
        }
        const QVariant item = entry.value(kQOSidebarDraggedItemKey);
        const QList<QOSidebarItemPtr> rows = m_model->items(type);
        if (type == QOSidebarGroupTypeDevices) {
            // The place among the rows shown, as a place in the whole order (which also holds
            // devices that are not mounted or hidden).
            const QStringList order = m_settings->sortedDevices();
            // With the order A, B, C, D and just A and C shown, a drop before row 1 finds C and
            // gives index 2; a drop after the last row gives 4, the end. A device not in the order
            // would give -1, which becomes 0, the front.
            qsizetype index = order.size();
            if (place.child < rows.size())
                if (auto *d = dynamic_cast<const QOSidebarDescItem *>(rows.at(place.child).get()))
                    index = std::max<qsizetype>(0, order.indexOf(QOSidebarSettings::deviceIdentifier(d->desc())));
            m_settings->insertDevices({item.toString()}, index);
        } else if (type == QOSidebarGroupTypeTags) {
            m_settings->insertTags({item.toString()}, place.child);
        } else {
            m_settings->insertBookmarks({item}, place.child, type);
        }
        return true;
    }

    const QList<QUrl> urls = fileURLs(data);
    if (urls.isEmpty())
        return false;
    if (place.child < 0) {
        // A row for a file system item takes precedence and the host decides what to do with the
        // files. What remains in this branch is a tag row; any other row refuses.
        if (auto *row = dynamic_cast<const QOSidebarDescItem *>(m_model->itemAt(place.parent).get()); row && row->desc())
            return m_host && m_host->acceptFileDrop(data, allowed, modifiers, row->desc(), window()) != Qt::IgnoreAction;
        auto *tag = dynamic_cast<const QOSidebarTagItem *>(m_model->itemAt(place.parent).get());
        return tag && tagFiles(urls, tag->tag());
    }
    const int group = groupTypeOfPlace(place);
    if (group == QOSidebarGroupTypeFavorites) {
        ZKFileDescList items;
        // Files that no longer exist are left out, and the drop fails only if none remain.
        for (const QUrl &u : urls)
            if (const ZKFileDescPtr d = ZKFileDesc::descNoResolve(u.toLocalFile()); d && d->isValid())
                items << d;
        if (items.isEmpty())
            return false;
        addFavorites(items, place.child);
        return true;
    }
    if (group == QOSidebarGroupTypeDevices) {
        QStringList ids;
        for (const QUrl &u : urls)
            if (const ZKFileDescPtr d = ZKFileDesc::descNoResolve(u.toLocalFile()); d && d->isValid())
                ids << QOSidebarSettings::deviceIdentifier(d);
        if (ids.isEmpty())
            return false;
        const QList<QOSidebarItemPtr> rows = m_model->items(group);
        const QStringList order = m_settings->sortedDevices();
        // Same mapping from shown row to place in the full order as for a moved device above.
        qsizetype index = order.size();
        if (place.child < rows.size())
            if (auto *d = dynamic_cast<const QOSidebarDescItem *>(rows.at(place.child).get()))
                index = std::max<qsizetype>(0, order.indexOf(QOSidebarSettings::deviceIdentifier(d->desc())));
        // Brings back devices that were removed from the pane by dragging them out, at the place
        // of the drop.
        m_settings->unremoveDevices(ids, index);
        return true;
    }
    return false;
}

bool QOSidebarMainViewController::tagFiles(const QList<QUrl> &urls, const QString &tag)
{
    if (!m_host || urls.isEmpty())
        return false;
    // Tags are compared by the settings' own rule and not as raw strings, as a tag string may
    // carry a label after the name.
    const auto hasTag = [&tag](const QStringList &tags) {
        return std::any_of(tags.begin(), tags.end(), [&tag](const QString &t) { return QOSidebarSettings::tagsNameSameTag(t, tag); });
    };
    // A file whose tags cannot be read is not written: its tags would be lost.
    int error = 0;
    // One file needs no common set: its own tags are read and the new one appended. If it has the
    // tag already, the result is true without a write.
    if (urls.size() == 1) {
        const QStringList tags = QOTags::tagsWithUrl(urls.first(), &error);
        if (error)
            return false;
        if (!hasTag(tags))
            m_host->setValue(QStringList(tags) << tag, kZKFileAttributeTags, {ZKFileDesc::descNoResolve(urls.first().toLocalFile())});
        return true;
    }
    // Several files may have different tags, so the new tag is added to the set they share and
    // then worked out per file. If the shared set holds it already, all of them have it.
    const QStringList common = QOTags::commonTagsWithUrls(urls, &error);
    if (error)
        return false;
    if (hasTag(common))
        return true;
    // For files tagged A, B and A, C that receive T, the call is given the wanted common set A, T,
    // and returns one list for each URL.
    const QList<QStringList> perItem = QOTags::tagsForCommonTags(QStringList(common) << tag, urls, &error);
    // The lists are matched to the files by position below, so a different count would write tags
    // to the wrong file.
    if (error || perItem.size() != urls.size())
        return false;
    QVariantList lists;
    ZKFileDescList descs;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        // A file that had the tag already keeps it once.
        QStringList own;
        for (const QString &t : perItem.at(i))
            if (!std::any_of(own.begin(), own.end(), [&t](const QString &o) { return QOSidebarSettings::tagsNameSameTag(o, t); }))
                own << t;
        lists << QVariant(own);
        descs << ZKFileDesc::descNoResolve(urls.at(i).toLocalFile());
    }
    // Entry i of the lists belongs to entry i of the descriptors; the single-file case above
    // passes its one list directly instead.
    m_host->setValue(lists, kZKFileAttributeTags, descs);
    return true;
}

bool QOSidebarMainViewController::springLoadable(const QModelIndex &index) const
{
    auto *desc = dynamic_cast<const QOSidebarDescItem *>(m_model->itemAt(index).get());
    // Excludes rows that opening would not help during a drag: searches, plain files and items
    // that are missing.
    return desc && desc->desc() && !desc->search() && desc->isSelectable() && !desc->isDimmed();
}

void QOSidebarMainViewController::springOpen(const QModelIndex &index)
{
    auto *desc = dynamic_cast<const QOSidebarDescItem *>(m_model->itemAt(index).get());
    if (!m_host || !desc || !desc->desc())
        return;
    m_host->openItems({desc->desc()}, window(), m_browserID);
    // The row is selected here because a hover, unlike a click, does not select it in the view.
    m_outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void QOSidebarMainViewController::dragEnded(const QByteArray &payload, const QPoint &globalEnd)
{
    // Both the area and the end point are in global coordinates. An end inside the view is a drop
    // for acceptDrop() or no drop at all; an end outside removes what was dragged.
    const QRect area(m_outline->mapToGlobal(QPoint(0, 0)), m_outline->size());
    if (area.contains(globalEnd) || !m_settings)
        return;
    const QVariantMap entry = readDraggedItem(payload);
    if (entry.isEmpty())
        return;
    const int type = entry.value(QOSidebarGroupTypeKey).toInt();
    // Without an item the entry stands for a whole group, so the group is removed from the pane.
    if (entry.size() == 1) {
        m_settings->removeGroupWithIdentifier(type);
        return;
    }
    const QVariant item = entry.value(kQOSidebarDraggedItemKey);
    if (type == QOSidebarGroupTypeDevices) {
        m_settings->removeDevice(item.toString());
    } else if (type == QOSidebarGroupTypeTags) {
        m_settings->removeTag(item.toString());
    } else if (type == QOSidebarGroupTypeFavorites) {
        // The row is looked up by its record because removeFavorite() needs its descriptor to
        // clear the GTK bookmark as well.
        for (const QOSidebarItemPtr &row : m_model->items(type))
            if (auto *d = dynamic_cast<const QOSidebarDescItem *>(row.get()); d && d->bookmark() == item) {
                removeFavorite(*d);
                return;
            }
        // The rows may have been rebuilt during the drag, so the record may match none of them; it
        // is then removed from the settings alone.
        m_settings->removeBookmark(item, type);
    } else {
        m_settings->removeBookmark(item, type);
    }
}
