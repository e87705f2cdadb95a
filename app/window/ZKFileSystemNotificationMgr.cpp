/*
 * Keeps two tables: the folder each owner stands for, and one shared watch per folder with a count
 * of its owners. Reports from the watcher, from the check for a folder that is already gone and
 * from callers of noteChangedPaths all meet in one pending list, which a coalesced perform empties
 * into a single notification.
 */
#include "ZKFileSystemNotificationMgr.h"

#include "ZKListingPool.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

ZKFileSystemNotificationMgr &ZKFileSystemNotificationMgr::sharedInstance()
{
    // Allocated once and never deleted, so static destruction at exit does not tear it down under
    // objects that still call it.
    static ZKFileSystemNotificationMgr *mgr = new ZKFileSystemNotificationMgr;
    return *mgr;
}

ZKFileSystemNotificationMgr::ZKFileSystemNotificationMgr() = default;

ZKFileSystemNotificationMgr::~ZKFileSystemNotificationMgr() = default;

void ZKFileSystemNotificationMgr::watchFolder(QObject *owner, const QString &path)
{
    if (!owner)
        return;
    // Naming the same folder again leaves the running watch alone instead of releasing it and
    // setting it up anew.
    const auto old = m_owners.constFind(owner);
    if (old != m_owners.cend() && *old == path)
        return;
    unwatch(owner);
    if (path.isEmpty())
        return;
    m_owners.insert(owner, path);
    Watch &watch = m_folders[path];
    // The count before the increment decides: the first owner sees 0 and starts the watch, a
    // second sees 1 and shares it.
    if (watch.count++ > 0)
        return;
    // Set up off the main thread: a folder on a mount that stops answering holds up only that. The
    // watch reports only what happens once it is in place: a folder that went before is told of
    // then (looked for on a worker).
    QPointer<ZKFileSystemNotificationMgr> self(this);
    watch.token = ZKFileWatcher::sharedInstance().watchItemInBackground(
        QFile::encodeName(path), this,
        [this](const QList<ZKFileChange> &changes) {
            QStringList paths;
            for (const ZKFileChange &c : changes)
                paths << QFile::decodeName(c.path);
            noteChangedPaths(paths);
        },
        [self, path](bool) {
            ZKListingPool::run([self, path] {
                if (QFileInfo::exists(path))
                    return;
                // Back on the main thread before `self` is tested and used, since the pending list
                // belongs to that thread.
                ZKPerform::onMainThread([self, path] {
                    if (self)
                        self->noteChangedPaths({path});
                });
            });
        },
        // A tab needs to hear that its folder went (removed or renamed), not what is written in it.
        ZKFileWatcher::Needs::Entries);
}

void ZKFileSystemNotificationMgr::unwatch(QObject *owner)
{
    const auto it = m_owners.find(owner);
    if (it == m_owners.end())
        return;
    // Copied before the erase, which destroys the entry the iterator points to.
    const QString path = *it;
    m_owners.erase(it);
    release(path);
}

void ZKFileSystemNotificationMgr::release(const QString &path)
{
    const auto it = m_folders.find(path);
    // With two owners the count goes from 2 to 1 and the watch stays; from 1 to 0 it falls through
    // and is removed.
    if (it == m_folders.end() || --it->count > 0)
        return;
    if (it->token)
        ZKFileWatcher::sharedInstance().unwatch(it->token);
    m_folders.erase(it);
}

void ZKFileSystemNotificationMgr::noteChangedPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    m_pending << paths;
    m_post.schedule();
}

void ZKFileSystemNotificationMgr::post()
{
    // The list is emptied before posting, so paths noted by an observer during the post are kept
    // for the next burst.
    QStringList paths = std::move(m_pending);
    m_pending.clear();
    paths.removeDuplicates();
    if (!paths.isEmpty())
        ZKNotificationCenter::defaultCenter().post(ZKFileSystemNotificationMgrNotification, this,
                                                   {{ZKFileSystemNotificationMgrPathsKey, paths}});
}

bool ZKFileSystemNotificationMgr::affectsFolder(const QStringList &changed, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    for (const QString &path : changed) {
        if (path.isEmpty())
            continue;
        if (folder == path)
            return true;
        // The closing slash keeps the match to whole names: "/a/b" affects "/a/b/c" but not
        // "/a/bc".
        const QString prefix = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
        if (folder.startsWith(prefix))
            return true;
    }
    return false;
}
