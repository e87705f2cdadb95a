#pragma once
// The one list of devices every sidebar pane shows: the computer first, then the mounted volumes
// a person sees, ordered by kind (the root volume, internal disks, removable media, network
// volumes), then the GVfs mounts (shares, phones, cameras) by their gvfsd-fuse paths; rebuilt
// when any is mounted or unmounted. It also follows the GTK bookmarks
// file, announcing folders other programs add there.

#include "ZKFileDesc.h"

#include <QObject>
#include <QSet>

class QFileSystemWatcher;

inline const QString QOSidebarDevicesUpdatedNotification = QStringLiteral("QOSidebarDevicesUpdated");
// A folder another program added to the GTK bookmarks: {"bookmark": its alias property list}.
inline const QString QOSidebarSharedFolderAddedNotification = QStringLiteral("QOSidebarSharedFolderAdded");

class ZKVolume;

class QOSidebarItemsManager : public QObject {
    Q_OBJECT
public:
    static QOSidebarItemsManager &sharedManager();

    const ZKFileDescList &devices() const { return m_devices; }
    // Rebuilds the devices from the volume list and posts QOSidebarDevicesUpdated.
    void updateDevices();
    // Takes the list as it is and posts QOSidebarDevicesUpdated (tests stand in mount tables).
    void setDevices(const ZKFileDescList &devices);

    // 0 the computer, 1 the root volume, 2 internal, 3 removable, 4 network.
    static int volumeKind(const ZKFileDescPtr &desc);
    static int volumeKind(const ZKVolume &volume);
    // The devices for a list of volumes (exposed for tests): the computer, then the volumes by kind.
    static ZKFileDescList devicesForVolumes(const QList<std::shared_ptr<const ZKVolume>> &volumes);

    // The GVfs mounts as devices, in GIO's order.
    static ZKFileDescList gvfsDevices();

    // Reads the GTK file again and announces the folders that were not in it before.
    void checkSharedFolders();
    // Notes the URL as known, so that our own writes are not announced back.
    void noteSharedFolder(const QUrl &url);

private:
    QOSidebarItemsManager();
    void watchSharedFolders();

    ZKFileDescList m_devices;
    QFileSystemWatcher *m_watcher = nullptr;
    QSet<QString> m_knownShared;
};
