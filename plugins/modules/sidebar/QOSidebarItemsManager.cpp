/*
 * Builds the shared device list and follows the GTK bookmarks file. Signals from the volume
 * monitor and from the GVfs mounts both lead to updateDevices(), which rebuilds the whole list and
 * posts one notification for the panes. For bookmarks it keeps the set of URLs seen at the last
 * reading and announces folders that are new against it. Code here that writes the file itself has
 * to call noteSharedFolder() first, or its folder is announced as a foreign one.
 */
#include "QOSidebarItemsManager.h"

#include "QOSidebarGtkBookmarks.h"
#include "QOSidebarGvfsMounts.h"
#include "ZKAlias.h"
#include "ZKNotificationCenter.h"
#include "ZKVolume.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>

QOSidebarItemsManager &QOSidebarItemsManager::sharedManager()
{
    static QOSidebarItemsManager *manager = new QOSidebarItemsManager;
    return *manager;
}

QOSidebarItemsManager::QOSidebarItemsManager()
{
    QOSidebarGvfsMounts &gvfs = QOSidebarGvfsMounts::sharedInstance();
    // Started before the first list is built, so GVfs mounts that exist already are in it. The
    // signals are connected after that, as the initial load needs no second rebuild.
    gvfs.start();
    m_devices = devicesForVolumes(ZKVolumeMgr::volumes()) + gvfsDevices();
    connect(ZKVolumeMonitor::sharedInstance(), &ZKVolumeMonitor::volumesChanged, this, [this] { updateDevices(); });
    connect(&gvfs, &QOSidebarGvfsMounts::mountsChanged, this, [this] { updateDevices(); });
    // Entries present at the start count as known; without this the first change of the file would
    // announce all of them.
    for (const QOSidebarGtkBookmarks::Entry &e : QOSidebarGtkBookmarks::readGtk())
        m_knownShared.insert(e.url.adjusted(QUrl::StripTrailingSlash).toString());
    watchSharedFolders();
}

int QOSidebarItemsManager::volumeKind(const ZKVolume &v)
{
    // The numbers are the sort order of devicesForVolumes(), and the first match wins: a volume
    // both ejectable and on the network gets 4.
    if (v.mountPoint == "/")
        return 1;
    if (v.network)
        return 4;
    if (v.ejectable)
        return 3;
    return 2;
}

int QOSidebarItemsManager::volumeKind(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer())
        return 0;
    // GVfs mounts are asked first because they come from GIO's list, not from the volume list.
    if (QOSidebarGvfsMounts::sharedInstance().mountForPath(desc->nativePath(), nullptr))
        return 4;
    const auto volume = desc->volume();
    return volume ? volumeKind(*volume) : 2;
}

ZKFileDescList QOSidebarItemsManager::devicesForVolumes(const QList<ZKVolumePtr> &volumes)
{
    QList<ZKVolumePtr> sorted = volumes;
    // Stable, so volumes of the same kind keep the order in which the volume manager lists them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ZKVolumePtr &a, const ZKVolumePtr &b) { return volumeKind(*a) < volumeKind(*b); });
    ZKFileDescList out{ZKFileDesc::computer()};
    for (const ZKVolumePtr &v : sorted)
        if (const ZKFileDescPtr d = v->desc())
            out << d;
    return out;
}

ZKFileDescList QOSidebarItemsManager::gvfsDevices()
{
    ZKFileDescList out;
    for (const QOSidebarGvfsMounts::Mount &m : QOSidebarGvfsMounts::sharedInstance().mounts())
        if (const ZKFileDescPtr d = ZKFileDesc::descNoResolve(m.path))
            out << d;
    return out;
}

void QOSidebarItemsManager::updateDevices()
{
    setDevices(devicesForVolumes(ZKVolumeMgr::volumes()) + gvfsDevices());
}

void QOSidebarItemsManager::setDevices(const ZKFileDescList &devices)
{
    m_devices = devices;
    ZKNotificationCenter::defaultCenter().post(QOSidebarDevicesUpdatedNotification, this);
}

void QOSidebarItemsManager::watchSharedFolders()
{
    m_watcher = new QFileSystemWatcher(this);
    const QString file = QOSidebarGtkBookmarks::gtkPath();
    const QString folder = QFileInfo(file).absolutePath();
    // The folder too: GTK programs replace the file by a rename, and it may not exist yet.
    QDir().mkpath(folder);
    m_watcher->addPath(folder);
    if (QFileInfo::exists(file))
        m_watcher->addPath(file);
    const auto changed = [this, file] {
        // A watched file that is replaced by a rename drops out of the watcher, so it is added
        // again once a file of that name exists. The folder watch brings control here in that
        // case.
        if (QFileInfo::exists(file) && !m_watcher->files().contains(file))
            m_watcher->addPath(file);
        checkSharedFolders();
    };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void QOSidebarItemsManager::noteSharedFolder(const QUrl &url)
{
    m_knownShared.insert(url.adjusted(QUrl::StripTrailingSlash).toString());
}

void QOSidebarItemsManager::checkSharedFolders()
{
    QSet<QString> now;
    QList<QUrl> added;
    for (const QOSidebarGtkBookmarks::Entry &e : QOSidebarGtkBookmarks::readGtk()) {
        const QString key = e.url.adjusted(QUrl::StripTrailingSlash).toString();
        now.insert(key);
        if (!m_knownShared.contains(key))
            added << e.url;
    }
    // Replaced, not merged: a folder taken out of the file is forgotten and announced again if it
    // returns. It is set before posting, so a handler that leads back here does not find the same
    // folders new.
    m_knownShared = now;
    for (const QUrl &url : added) {
        const ZKFileDescPtr desc = ZKFileDesc::descWithURL(url);
        if (!desc || !desc->isDirectory() || desc->isInvisible())
            continue;
        if (const ZKAliasPtr alias = ZKAlias::aliasWithDesc(desc))
            ZKNotificationCenter::defaultCenter().post(QOSidebarSharedFolderAddedNotification, nullptr,
                                                       {{QStringLiteral("bookmark"), alias->propertyList()}});
    }
}
