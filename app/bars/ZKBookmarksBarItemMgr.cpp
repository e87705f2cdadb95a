/*
 * Reads the bookmarks from the user defaults at first use, caches them, and watches the places
 * they name. Loading and storing both end in updateItems, so the cache and the watched set change
 * together. A change seen by the watcher sends a copy of the list to a worker, and a rename found
 * there leads to a stored fresh list and a notification.
 */
#include "ZKBookmarksBarItemMgr.h"

#include "QODispatch.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileWatcher.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>

ZKBookmarksBarItemMgr &ZKBookmarksBarItemMgr::sharedInstance()
{
    static ZKBookmarksBarItemMgr *mgr = new ZKBookmarksBarItemMgr;
    return *mgr;
}

// The application object is the parent, so the first call of sharedInstance() belongs after it
// exists; before that instance() is null and the manager would have no owner.
ZKBookmarksBarItemMgr::ZKBookmarksBarItemMgr()
    : QObject(QCoreApplication::instance()), m_queue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.Bookmarks")))
{
    m_watcher = new ZKFSWatcher(this);
    // A bookmark on a mount that stops answering must not hold up the main thread.
    m_watcher->setWatchesInBackground(true);
    // What the bar shows of a bookmark follows its name and place: renamed or removed.
    m_watcher->setWatchNeeds(ZKFileWatcher::Needs::Entries);
    connect(m_watcher, &ZKFSWatcher::itemsChanged, this, [this] { itemsChanged(); });
}

ZKBookmarksBarItemMgr::~ZKBookmarksBarItemMgr()
{
    m_queue->setStopped(true);
}

// The order here is the order of the buttons, and the earlier of two equal places stays: with
// Documents set to home, home is listed and Documents is not.
ZKAliasList ZKBookmarksBarItemMgr::defaultBookmarksBarItems()
{
    ZKAliasList out;
    for (const ZKFileDescPtr &d : {ZKDefaultDirectory::home(), ZKDefaultDirectory::documents(), ZKDefaultDirectory::music(),
                                   ZKDefaultDirectory::movies(), ZKDefaultDirectory::pictures(), ZKDefaultDirectory::desktop(),
                                   ZKDefaultDirectory::applications()}) {
        if (!d || !d->stillExists())
            continue;
        // Two places may be one folder (an XDG folder set to home): it is shown once.
        const ZKAliasPtr alias = ZKAlias::aliasWithDesc(d);
        if (alias && std::none_of(out.cbegin(), out.cend(), [&](const ZKAliasPtr &a) { return a->node() == alias->node(); }))
            out << alias;
    }
    return out;
}

ZKAliasList ZKBookmarksBarItemMgr::bookmarksBarItems()
{
    if (!m_items) {
        const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(kBookmarksBarItemsDefaultsKey);
        // Stays unset for a missing value or one of another type, which selects the default list
        // below. One unreadable record drops the whole stored list, not just that entry.
        std::optional<ZKAliasList> list;
        if (stored.typeId() == QMetaType::QVariantList) {
            list = ZKAliasList{};
            for (const QVariant &v : stored.toList()) {
                const ZKAliasPtr alias = ZKAlias::fromPropertyList(v);
                if (!alias) {
                    list.reset();   // corrupt: the default list, the stored value untouched
                    break;
                }
                *list << alias;
            }
        }
        // Caches and watches without writing, so merely showing the default list does not store
        // it.
        updateItems(list ? *list : defaultBookmarksBarItems());
    }
    return *m_items;
}

// The cache takes the given list directly, so the next question is answered without reading the
// defaults again.
void ZKBookmarksBarItemMgr::setBookmarksBarItems(const ZKAliasList &items)
{
    QVariantList stored;
    for (const ZKAliasPtr &a : items)
        if (a)
            stored << a->propertyList();
    ZKUserDefaults::standardUserDefaults().setObject(kBookmarksBarItemsDefaultsKey, stored);
    ++m_writes;
    updateItems(items);
}

void ZKBookmarksBarItemMgr::reset()
{
    m_items.reset();
    m_watcher->watchItems({});
}

void ZKBookmarksBarItemMgr::updateItems(const ZKAliasList &items)
{
    m_items = items;
    ZKFileDescList descs;
    for (const ZKAliasPtr &a : items)
        descs << ZKFileDesc::descNoResolve(a->path());
    m_watcher->watchItems(descs);
}

void ZKBookmarksBarItemMgr::itemsChanged()
{
    if (!m_items)
        return;
    // The worker goes through its own copy, so the main thread may replace m_items meanwhile.
    const ZKAliasList copy = *m_items;
    // Shared by both handlers: the worker fills it, the second one reads it. Left unset, it says
    // that nothing was renamed.
    auto fresh = std::make_shared<std::optional<ZKAliasList>>();
    m_queue->dispatchHandler(
        [copy, fresh] {
            // One renamed alias is enough: if the third of seven was renamed, all seven are
            // refreshed and the remaining four are not checked.
            for (const ZKAliasPtr &a : copy)
                if (a->hasBeenRenamed()) {
                    *fresh = ZKAlias::freshAliases(copy);
                    return;
                }
        },
        [this, fresh] {
            if (!*fresh)
                return;
            // Stored before the post, because the bars answer the notification by asking for the
            // list.
            setBookmarksBarItems(**fresh);
            ZKNotificationCenter::defaultCenter().post(kZKBookmarksBarItemMgrNeedsRefresh, this);
        },
        this);
}
