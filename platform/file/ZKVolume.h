#pragma once
// Mounted volumes, from the kernel's mount table (/proc/self/mountinfo).
//
// ZKVolume is one mount: its mount point, device, file-system type, name and flags; capacity and
// free space are read on demand (statvfs, may block on a network volume: ask on a worker).
// ZKVolumeMgr answers from a cached copy of the mount table on any thread; the copy is read again
// whenever the kernel says the table changed (poll on the table's file), so it is never stale.
// ZKVolumeMonitor tells the main thread when volumes are mounted or unmounted.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class ZKFileDesc;
using ZKFileDescPtr = std::shared_ptr<const ZKFileDesc>;

class ZKVolume {
public:
    quint64 mountID = 0;          // the kernel's mount id (statx STATX_MNT_ID); the volume reference
    quint64 parentID = 0;
    quint64 devNumber = 0;        // st_dev of files on it
    QByteArray mountPoint;
    QByteArray root;              // the folder of the file system mounted there ("/" for a whole one)
    QByteArray source;            // "/dev/sda1", "server:/export", …
    QString fsType;
    QString name;                 // the file-system label, else the mount point's last component
    bool readOnly = false;
    bool ejectable = false;       // removable media or a USB disk
    bool network = false;
    bool userVisible = false;     // a volume a person would expect to see in a file manager

    ZKFileDescPtr desc() const;
    // statvfs; false when it cannot be read. Reads the disk.
    bool spaceInfo(quint64 *total, quint64 *freeBytes, quint64 *available) const;
    quint64 capacity() const;
    quint64 freeSpace() const;    // available to this user
    bool supportsSymbolicLinks() const;
    bool caseSensitive() const;

    static quint64 volumeFreeBytes(const QByteArray &nativePath);
    static quint64 volumeTotalBytes(const QByteArray &nativePath);
};
using ZKVolumePtr = std::shared_ptr<const ZKVolume>;

class ZKVolumeMgr {
public:
    static QList<ZKVolumePtr> allVolumes();      // every mount, in table order
    static QList<ZKVolumePtr> volumes();         // the ones a user sees, one per device
    static ZKVolumePtr volumeForMountID(quint64 mountID);
    static ZKVolumePtr volumeForPath(const QByteArray &nativePath);  // the deepest mount point above
    static bool isMountPoint(const QByteArray &nativePath);
    // Parses a mount table in the mountinfo format (exposed for tests).
    static QList<ZKVolumePtr> parseMountInfo(const QByteArray &text);
};

class ZKVolumeMonitor : public QObject {
    Q_OBJECT
public:
    // Lives on the main thread; starts watching the mount table when first asked for.
    static ZKVolumeMonitor *sharedInstance();
    // Compares the table with the last one seen and reports the difference (also called by the
    // watch itself).
    void check();

Q_SIGNALS:
    void volumesChanged(const QList<ZKVolumePtr> &mounted, const QList<ZKVolumePtr> &unmounted);

private:
    explicit ZKVolumeMonitor(QObject *parent = nullptr);
    int m_fd = -1;
    QList<ZKVolumePtr> m_last;
};
